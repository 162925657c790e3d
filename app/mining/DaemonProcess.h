#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

class ChildOutputPipe;

// Starts a daemon as a child that ends when the client ends, even when the client is killed.
// No shell is involved: the arguments reach the daemon as they are.
enum class DaemonOutput {
    Both,               // standard output and error both come back through the process
    StandardOutputOnly, // standard error goes nowhere, so an unread pipe can never block the daemon
};

// With `outputPipe`, the daemon's standard output goes into that pipe instead of the process.
QProcess* startDaemonProcess(const QString& program, const QStringList& arguments,
                             const QString& workingFolder, DaemonOutput output, QObject* parent,
                             ChildOutputPipe* outputPipe = nullptr);
