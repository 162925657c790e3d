#include "DaemonProcess.h"

#include "platform/ChildOutputPipe.h"
#include "platform/InheritedHandles.h"

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include "platform/win/Processes.h"
#include <memory>
#include <windows.h>
#endif

void startDaemonProcess(QProcess& process, const QString& program, const QStringList& arguments,
                        const QString& workingFolder, DaemonOutput output, ChildOutputPipe* outputPipe)
{
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
#ifdef Q_OS_UNIX
    const int childOutput = outputPipe && outputPipe->isOpen() ? outputPipe->childEnd() : -1;
    process.setChildProcessModifier([childOutput] {
#ifdef Q_OS_LINUX
        // The kernel ends the daemon when the client dies, however it dies.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
        if (childOutput >= 0)
            ::dup2(childOutput, STDOUT_FILENO);
    });
#endif
    if (outputPipe && outputPipe->isOpen())
        outputPipe->handTo(process);
    if (output == DaemonOutput::StandardOutputOnly)
        process.setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    // The daemon is created suspended and joins the client's kill-on-close job before it runs
    // an instruction, so it ends with the client however the client ends. Qt itself starts
    // processes running, and keeps the process information it passes here until the process
    // has ended.
    const QProcess::CreateProcessArgumentModifier outputModifier = process.createProcessArgumentsModifier();
    auto created = std::make_shared<LPPROCESS_INFORMATION>(nullptr);
    process.setCreateProcessArgumentsModifier([outputModifier, created](QProcess::CreateProcessArguments* arguments) {
        if (outputModifier)
            outputModifier(arguments);
        arguments->flags |= CREATE_SUSPENDED;
        *created = arguments->processInformation;
    });
#endif
    limitInheritedHandles(process);
    process.start(QIODevice::ReadOnly);
#ifdef Q_OS_WIN
    if (*created && process.state() != QProcess::NotRunning)
        win::runInJob(win::daemonJob(), (*created)->hProcess, (*created)->hThread);
#endif
    if (outputPipe)
        outputPipe->closeChildEnd();
}
