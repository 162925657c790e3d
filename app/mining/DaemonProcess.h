#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Starts a daemon as a child that ends when the client ends, even when the client is killed.
// No shell is involved: the arguments reach the daemon as they are.
QProcess* startDaemonProcess(const QString& program, const QStringList& arguments,
                             const QString& workingFolder, QObject* parent);
