#include "DaemonSupervisor.h"

#include "platform/DaemonProcess.h"

#include <algorithm>

using namespace std::chrono_literals;

std::chrono::milliseconds RestartBackOff::afterEnd(std::chrono::milliseconds ranFor)
{
    if (ranFor >= m_timing.steady)
        m_next = m_timing.first;
    const std::chrono::milliseconds wait = std::min(m_next, m_timing.longest);
    m_next = std::min(wait * 2, m_timing.longest);
    return wait;
}

DaemonSupervisor::DaemonSupervisor(Launch launch, QObject* parent)
    : QObject(parent), m_launch(std::move(launch)), m_backOff(m_launch.restartTiming)
{
    m_restart.setSingleShot(true);
    m_restart.setTimerType(Qt::PreciseTimer);
    connect(&m_restart, &QTimer::timeout, this, [this] {
        m_countdown.stop();
        if (m_stopped || m_daemon || (m_latest && m_latest->state() != QProcess::NotRunning))
            return; // never two daemons at once
        startMiningDaemon(m_arguments);
        emit daemonStateChanged();
    });
    m_countdown.setInterval(1s);
    connect(&m_countdown, &QTimer::timeout, this, &DaemonSupervisor::daemonStateChanged);
}

DaemonSupervisor::~DaemonSupervisor()
{
    m_stopped = true; // the ends collected here start nothing
    // A forced end is immediate; collect it here so no process outlives its handle.
    for (QProcess* process : {m_daemon.data(), m_latest.data()}) {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
}

void DaemonSupervisor::endCurrentRun()
{
    // The started run, and a newer one that has not told its start yet (a fork has its pid).
    if (m_daemon)
        m_daemon->kill();
    if (m_latest && m_latest != m_daemon && m_latest->state() != QProcess::NotRunning)
        m_latest->kill();
}

void DaemonSupervisor::cancelRestart()
{
    m_restart.stop();
    m_countdown.stop();
}

QString DaemonSupervisor::encodedUserName(const QString& userName)
{
    return QString::fromLatin1(userName.toUtf8().toBase64());
}

void DaemonSupervisor::applyServerEndpoint(const QString& address, const QString& port)
{
    if (m_stopped)
        return;
    if (address == m_serverIp && port == m_serverPort)
        return; // unchanged: a daemon that ended comes back through its own pending start
    m_serverIp = address;
    m_serverPort = port;
    // A new server: whatever was pending for the old one is over.
    cancelRestart();
    m_backOff.reset();
    m_lastEnd = {};
    endCurrentRun();
    const auto [userName, apiKey] = m_launch.credentials();
    startMiningDaemon({m_serverIp, m_serverPort, encodedUserName(userName), apiKey});
}

void DaemonSupervisor::restartNow()
{
    if (m_stopped || miningState() != MiningState::Ended || (m_latest && m_latest->state() != QProcess::NotRunning))
        return;
    cancelRestart();
    m_backOff.reset();
    startMiningDaemon(m_arguments);
    emit daemonStateChanged();
}

void DaemonSupervisor::startMiningDaemon(const QStringList& arguments)
{
    m_arguments = arguments;
    auto* process = new QProcess(this);
    // Its output is read and dropped so the pipes never fill.
    process->setReadChannel(QProcess::StandardOutput);
    connect(process, &QProcess::readyReadStandardOutput, process, [process] { process->readAllStandardOutput(); });
    connect(process, &QProcess::readyReadStandardError, process, [process] { process->readAllStandardError(); });
    m_latest = process;
    connect(process, &QProcess::started, this, [this, process] {
        if (m_latest != process)
            return; // ended by a newer endpoint before it told its start
        m_daemon = process;
        m_runningSince.start();
        emit daemonStateChanged();
    });
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        onRunEnded(process, {status == QProcess::CrashExit ? RunEnd::Kind::Crashed : RunEnd::Kind::Exited, exitCode, {}});
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onRunEnded(process, {RunEnd::Kind::NotStarted, 0, startFailureReason(*process)});
    });
    // Connected first: the start may report itself before it returns.
    startDaemonProcess(*process, m_launch.program, arguments, m_launch.workingFolder, DaemonOutput::Both);
}

void DaemonSupervisor::onRunEnded(QProcess* process, const RunEnd& end)
{
    const bool ran = m_daemon == process;
    // A run that ends after a newer daemon started leaves the newer one in place.
    if (ran)
        m_daemon = nullptr;
    process->deleteLater();
    // Only the newest run's own end brings a next start: the ends this supervisor asked for
    // (a new endpoint, a stop) are followed by what asked for them.
    if (m_latest == process && !m_stopped) {
        m_lastEnd = end;
        const std::chrono::milliseconds wait =
            m_backOff.afterEnd(ran ? std::chrono::milliseconds(m_runningSince.elapsed()) : 0ms);
        m_restartAt.setRemainingTime(wait);
        m_restart.start(wait);
        m_countdown.start();
    }
    emit daemonStateChanged();
}

DaemonSupervisor::MiningState DaemonSupervisor::miningState() const
{
    if (m_serverIp.isEmpty() && m_serverPort.isEmpty())
        return MiningState::Waiting;
    return m_daemon ? MiningState::Running : MiningState::Ended;
}

QString DaemonSupervisor::runEndText() const
{
    switch (m_lastEnd.kind) {
    case RunEnd::Kind::Exited:
        return QStringLiteral("the daemon ended (code %1)").arg(m_lastEnd.code);
    case RunEnd::Kind::Crashed:
#ifdef Q_OS_WIN
        // The exception's status, as Windows writes such codes.
        return QStringLiteral("the daemon crashed (code 0x%1)").arg(QString::number(uint(m_lastEnd.code), 16).toUpper());
#else
        return QStringLiteral("the daemon crashed (signal %1)").arg(m_lastEnd.code);
#endif
    case RunEnd::Kind::NotStarted:
        return QStringLiteral("the daemon could not start (%1)").arg(m_lastEnd.reason);
    case RunEnd::Kind::None:
        break;
    }
    return QStringLiteral("the daemon has ended");
}

namespace {
// "40 s", "2 min 30 s", "10 min": the wait rounded up to whole seconds, never below one.
QString waitText(std::chrono::milliseconds remaining)
{
    const qint64 seconds = std::max<qint64>(1, (remaining.count() + 999) / 1000);
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds % 60 == 0)
        return QStringLiteral("%1 min").arg(seconds / 60);
    return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
}
} // namespace

QString DaemonSupervisor::miningStatusText() const
{
    switch (miningState()) {
    case MiningState::Waiting:
        return QStringLiteral("Mining: waiting for the service to name a server");
    case MiningState::Ended:
        if (m_restart.isActive())
            return QStringLiteral("Mining: %1; trying again in %2")
                .arg(runEndText(), waitText(std::chrono::milliseconds(m_restartAt.remainingTime())));
        if (m_latest && m_latest->state() != QProcess::NotRunning)
            return QStringLiteral("Mining: starting the daemon");
        return QStringLiteral("Mining: %1").arg(runEndText());
    case MiningState::Running:
        break;
    }
    const qint64 minutes = m_runningSince.elapsed() / 60'000;
    if (minutes < 1)
        return QStringLiteral("Mining: running, started less than a minute ago");
    if (minutes < 60)
        return QStringLiteral("Mining: running for %1 min").arg(minutes);
    return QStringLiteral("Mining: running for %1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

void DaemonSupervisor::stop()
{
    m_stopped = true;
    cancelRestart();
    endCurrentRun();
}

