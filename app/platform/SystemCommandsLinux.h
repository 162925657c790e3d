#pragma once

#include "SystemCommands.h"

#include <QList>

class SystemCommandsLinux final : public SystemCommands {
public:
    explicit SystemCommandsLinux(QString daemonName = QStringLiteral("orvane_daemon"));
    QCoro::Task<bool> endAllDaemons() override;
    // Linux has no per-user disk idle time-out to relax: nothing to run.
    QCoro::Task<> relaxDiskTimeout() override { co_return; }

    // Process ids of this user's live processes running the daemon executable.
    QList<int> daemonProcesses() const;

private:
    QString m_daemonName;
};
