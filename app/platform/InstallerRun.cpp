/*
 * Starts an installer and suspends the calling coroutine, not its thread, until the process ends.
 * Windows waits on the process handle through an event notifier; elsewhere a QProcess reports
 * through one signal that covers both the end and a failed start. The exit code is not looked at:
 * `ran` says only that it started and ended.
 */
#include "InstallerRun.h"

#include <QCoroSignal>
#include <QDir>
#include <QObject>

#ifdef Q_OS_WIN
#include "win/InstallerStart.h"

#include <QWinEventNotifier>
#include <windows.h>
#else
#include "DaemonProcess.h"

#include <QProcess>
#include <memory>
#include <optional>
#endif

#ifdef Q_OS_WIN

QCoro::Task<InstallerRun> runInstallerAndWait(QString program)
{
    const win::StartedInstaller started =
        win::startInstaller(QDir::toNativeSeparators(program).toStdWString());
    if (!started.process)
        co_return InstallerRun{false, qt_error_string(int(started.error)).trimmed()};
    const HANDLE process = started.process;
    QWinEventNotifier notifier(process);
    // An installer that has already ended needs no wait.
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0)
        co_await qCoro(&notifier, &QWinEventNotifier::activated);
    CloseHandle(process);
    co_return InstallerRun{true, {}};
}

#else

namespace {
// One signal for the two ways a run ends, so a chain can wait on it.
class ProcessEnd : public QObject {
    Q_OBJECT
signals:
    void ended();
};
} // namespace

QCoro::Task<InstallerRun> runInstallerAndWait(QString program)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    ProcessEnd end;
    std::optional<InstallerRun> outcome;
    QObject::connect(process.get(), &QProcess::finished, &end, [&end, &outcome] {
        outcome = InstallerRun{true, {}};
        emit end.ended();
    });
    QObject::connect(process.get(), &QProcess::errorOccurred, &end,
                     [&end, &outcome, &process](QProcess::ProcessError error) {
                         // Other errors, such as a crash, come after a successful start; the run's
                         // outcome is then left to `finished`.
                         if (error != QProcess::FailedToStart)
                             return;
                         outcome = InstallerRun{false, startFailureReason(*process)};
                         emit end.ended();
                     });
    process->start(QIODevice::NotOpen);
    // A failed start may be reported inside start() itself. The signal has then passed already,
    // and awaiting it would never complete.
    if (!outcome)
        co_await qCoro(&end, &ProcessEnd::ended);
    co_return *outcome;
}

#include "InstallerRun.moc"

#endif
