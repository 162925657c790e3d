#include "DaemonProcess.h"

#include "platform/ChildOutputPipe.h"
#include "platform/InheritedHandles.h"

#include <algorithm>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#endif
#ifdef Q_OS_UNIX
#include <cstring>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include "platform/win/DaemonStart.h"
#include "platform/win/Processes.h"
#include <memory>
#include <windows.h>
#endif

#ifdef Q_OS_LINUX
namespace {
constexpr int lowNice = 10;
// ioprio_set(2): no wrapper in the C library.
constexpr int ioprioWhoProcess = 1;
constexpr int ioprioClassBestEffort = 2;
constexpr int ioprioClassIdle = 3;
constexpr int ioprioClassShift = 13;
constexpr int ioprioLowestBestEffort = (ioprioClassBestEffort << ioprioClassShift) | 7;

// In the child, before it runs the daemon: only system calls. A client that already runs at a
// lower priority than this passes its own on, as every child does.
void lowerOwnPriority()
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    if (errno == 0 && nice < lowNice)
        ::setpriority(PRIO_PROCESS, 0, lowNice);
    const long io = ::syscall(SYS_ioprio_get, ioprioWhoProcess, 0);
    if (io < 0 || (io >> ioprioClassShift) != ioprioClassIdle)
        ::syscall(SYS_ioprio_set, ioprioWhoProcess, 0, ioprioLowestBestEffort);
}
} // namespace
#endif

void startDaemonProcess(QProcess& process, const QString& program, const QStringList& arguments,
                        const QString& workingFolder, DaemonOutput output, ChildOutputPipe* outputPipe,
                        DaemonPriority priority)
{
    const bool low = priority == DaemonPriority::Low;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
#ifdef Q_OS_UNIX
    const int childOutput = outputPipe && outputPipe->isOpen() ? outputPipe->childEnd() : -1;
    process.setChildProcessModifier([childOutput, low] {
#ifdef Q_OS_LINUX
        // The kernel ends the daemon when the client dies, however it dies.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (low)
            lowerOwnPriority();
#else
        Q_UNUSED(low);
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
    process.setCreateProcessArgumentsModifier([outputModifier, created, low](QProcess::CreateProcessArguments* arguments) {
        if (outputModifier)
            outputModifier(arguments);
        arguments->flags |= win::daemonCreationFlags(low);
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

QString startFailureReason(const QProcess& process)
{
    const QString text = process.errorString();
#ifdef Q_OS_WIN
    // Qt puts its own lead-in before the system's message of CreateProcessW's error, which it
    // takes from FormatMessageW.
    const QString leadIn = QStringLiteral("Process failed to start: ");
    return text.startsWith(leadIn) ? text.mid(leadIn.size()).trimmed() : text;
#else
    // Qt names the call that failed before the text of its errno ("execve: Permission
    // denied"); the user needs the system's text alone. The longest text of an errno that ends
    // the message is that errno's.
    QString reason;
    for (int code = 1; code < 256; ++code) {
        const QString message = QString::fromLocal8Bit(::strerror(code));
        if (message.size() > reason.size() && text.endsWith(message))
            reason = message;
    }
    if (!reason.isEmpty())
        return reason;
    const qsizetype colon = text.indexOf(QLatin1String(": "));
    const bool namesACall = colon > 0 && std::all_of(text.begin(), text.begin() + colon, [](QChar c) {
        return c.isLower() || c == u'_';
    });
    return namesACall ? text.mid(colon + 2) : text;
#endif
}
