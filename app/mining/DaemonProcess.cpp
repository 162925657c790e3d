/*
 * Prepares a QProcess completely and then starts it without waiting, so the caller gets the
 * process back before it knows whether the start worked.
 */
#include "DaemonProcess.h"

#include "platform/ChildOutputPipe.h"

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

QProcess* startDaemonProcess(const QString& program, const QStringList& arguments,
                             const QString& workingFolder, DaemonOutput output, QObject* parent,
                             ChildOutputPipe* outputPipe)
{
    auto* process = new QProcess(parent);
    process->setProgram(program);
    process->setArguments(arguments);
    if (!workingFolder.isEmpty())
        process->setWorkingDirectory(workingFolder);
#ifdef Q_OS_UNIX
    // Taken before the start and captured by value, because the modifier runs in the child between
    // fork and exec; -1 leaves standard output alone.
    const int childOutput = outputPipe && outputPipe->isOpen() ? outputPipe->childEnd() : -1;
    process->setChildProcessModifier([childOutput] {
#ifdef Q_OS_LINUX
        // The kernel ends the daemon when the client dies, however it dies.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
        if (childOutput >= 0)
            ::dup2(childOutput, STDOUT_FILENO);
    });
#endif
    if (outputPipe && outputPipe->isOpen())
        outputPipe->handTo(*process);
    if (output == DaemonOutput::StandardOutputOnly)
        process->setStandardErrorFile(QProcess::nullDevice());
    process->start(QIODevice::ReadOnly);
    // Comes after start(), since the child needs that end open while it is being started.
    if (outputPipe)
        outputPipe->closeChildEnd();
    return process;
}
