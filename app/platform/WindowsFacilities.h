#pragma once

// The Qt adapters around the plain Win32 facilities in win/. Built only for Windows.
#include "KeySealer.h"
#include "LaunchAtStartup.h"
#include "SystemCommands.h"
#include "VolumeFiguresQuery.h"
#include "VolumeSource.h"
#include "WorkingSet.h"

#include <chrono>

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

// Drive letters and mapped network drives; their figures are asked on threads of their own with
// a deadline, and a drive that does not answer in time is listed unanswered.
class VolumeSourceWindows final : public VolumeSource {
public:
    explicit VolumeSourceWindows(std::chrono::milliseconds answerDeadline = std::chrono::milliseconds(3000));
    QCoro::Task<VolumeList> queryVolumes() override;
    QCoro::Task<VolumeList> queryVolumesWaitingForLocalDisks() override;
    Qt::CaseSensitivity pathCaseSensitivity() const override { return Qt::CaseInsensitive; }

private:
    QCoro::Task<VolumeList> queryVolumesWithin(std::chrono::milliseconds localDeadline);
    VolumeFiguresQuery m_figures;
};

class WorkingSetWindows final : public WorkingSet {
public:
    void releaseFreeHeap() override;
    void trim() override;
};
