#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

struct InstallerRun {
    bool ran = false; // started, and ended since
    // When the system would not start it: its own words (empty where it gave none).
    std::optional<QString> refusal;
};

// Runs the installer at `program` (an absolute path) with no arguments and no shell, and
// completes when it has ended, or at once when the system refuses to start it. On Windows an
// installer that needs elevation is started through the elevation prompt.
QCoro::Task<InstallerRun> runInstallerAndWait(QString program);
