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

enum class DaemonPriority {
    Normal, // the mining daemon: its answers to the server are timed
    Low,    // planet runs: below normal for the processor (Linux: nice 10) and, on Linux, for the
            // disks (best-effort class, its lowest level), so the desktop stays responsive
};

// Starts `process`, whose signals must already be connected: on Windows `started`, and
// `errorOccurred` for a daemon that cannot start, are emitted before start returns. With
// `outputPipe`, the daemon's standard output goes into that pipe instead of the process.
void startDaemonProcess(QProcess& process, const QString& program, const QStringList& arguments,
                        const QString& workingFolder, DaemonOutput output, ChildOutputPipe* outputPipe = nullptr,
                        DaemonPriority priority = DaemonPriority::Normal);

// The system's own words for why a daemon could not start, from the process's error: Linux the
// text of the errno ("Permission denied"), Windows the message of the error code.
QString startFailureReason(const QProcess& process);
