#pragma once

#include "SystemCommands.h"

#include <QList>

class SystemCommandsLinux final : public SystemCommands {
public:
    // By default the name of the daemon this build ships.
    SystemCommandsLinux();
    explicit SystemCommandsLinux(QString daemonName);
    QCoro::Task<bool> endAllDaemons() override;
    // Linux has no per-user disk idle time-out to relax: nothing to run.
    QCoro::Task<> relaxDiskTimeout() override { co_return; }

    // Process ids of this user's live processes running the daemon executable.
    QList<int> daemonProcesses() const;

    // How long the end waits for killed daemons to be gone.
    static constexpr int endWaitMs = 5000;

private:
    QString m_daemonName;
};
