#pragma once

// The Qt adapters around the plain Win32 facilities in win/. Built only for Windows.
#include "KeySealer.h"
#include "LaunchAtStartup.h"
#include "SystemCommands.h"
#include "VolumeSource.h"
#include "WorkingSet.h"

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

// taskkill.exe and powercfg.exe are waited for on a worker thread, each for a bounded time, so
// the window and the single-instance pipe stay live and a hung program cannot hang the client.
class SystemCommandsWindows final : public SystemCommands {
public:
    QCoro::Task<bool> endAllDaemons() override;
    QCoro::Task<> relaxDiskTimeout() override;
};

class VolumeSourceWindows final : public VolumeSource {
public:
    QCoro::Task<VolumeList> queryVolumes() override;
    Qt::CaseSensitivity pathCaseSensitivity() const override { return Qt::CaseInsensitive; }
};

class WorkingSetWindows final : public WorkingSet {
public:
    void releaseFreeHeap() override;
    void trim() override;
};
