#include "DaemonProcess.h"

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

QProcess* startDaemonProcess(const QString& program, const QStringList& arguments,
                             const QString& workingFolder, DaemonOutput output, QObject* parent)
{
    auto* process = new QProcess(parent);
    process->setProgram(program);
    process->setArguments(arguments);
    if (!workingFolder.isEmpty())
        process->setWorkingDirectory(workingFolder);
#ifdef Q_OS_LINUX
    // The kernel ends the daemon when the client dies, however it dies.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    if (output == DaemonOutput::StandardOutputOnly)
        process->setStandardErrorFile(QProcess::nullDevice());
    process->start(QIODevice::ReadOnly);
    return process;
}
