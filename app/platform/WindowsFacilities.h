#pragma once

// The Qt adapters around the plain Win32 facilities in win/. Built only for Windows.
#include "KeySealer.h"
#include "LaunchAtStartup.h"
#include "SystemCommands.h"
#include "VolumeSource.h"

class DpapiSealer final : public KeySealer {
public:
    std::optional<QByteArray> seal(const QByteArray& plain) override;
    std::optional<QByteArray> unseal(const QByteArray& sealed) override;
    const char* scheme() const override { return "dpapi"; }
};

class RunKeyLaunchAtStartup final : public LaunchAtStartup {
public:
    void setup(const QString& appName, const QString& programPath) override;
    bool enable() override;
    bool disable() override;
    bool isEnabled() const override;

private:
    QString m_name;
    QString m_program;
};

class SystemCommandsWindows final : public SystemCommands {
public:
    bool endAllDaemons() override;
    void relaxDiskTimeout() override;
};

class VolumeSourceWindows final : public VolumeSource {
public:
    QCoro::Task<VolumeList> queryVolumes() override;
    Qt::CaseSensitivity pathCaseSensitivity() const override { return Qt::CaseInsensitive; }
};
