#pragma once

#include <QCoroTask>
#include <QString>

// Runs the installer at `program` (an absolute path) with no arguments and no shell, and
// completes when it has ended: true then, false when it could not be started. On Windows an
// installer that needs elevation is started through the elevation prompt.
QCoro::Task<bool> runInstallerAndWait(QString program);
