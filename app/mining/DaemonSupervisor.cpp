#include "DaemonSupervisor.h"

#include "platform/DaemonProcess.h"

DaemonSupervisor::DaemonSupervisor(Launch launch, QObject* parent)
    : QObject(parent), m_launch(std::move(launch))
{
}

DaemonSupervisor::~DaemonSupervisor()
{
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

QString DaemonSupervisor::encodedUserName(const QString& userName)
{
    return QString::fromLatin1(userName.toUtf8().toBase64());
}

void DaemonSupervisor::applyServerEndpoint(const QString& address, const QString& port)
{
    if (address == m_serverIp && port == m_serverPort)
        return; // unchanged: never restarts, even when the daemon has ended since
    m_serverIp = address;
    m_serverPort = port;
    endCurrentRun();
    startMiningDaemon();
}

void DaemonSupervisor::startMiningDaemon()
{
    const auto [userName, apiKey] = m_launch.credentials();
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
    auto ended = [this, process] {
        // A run that ends after a newer daemon started leaves the newer one in place.
        if (m_daemon == process)
            m_daemon = nullptr;
        process->deleteLater();
        emit daemonStateChanged();
    };
    connect(process, &QProcess::finished, this, ended);
    connect(process, &QProcess::errorOccurred, this, [ended](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ended(); // no daemon: nothing retried until the endpoint changes
    });
    // Connected first: the start may report itself before it returns.
    startDaemonProcess(*process, m_launch.program, {m_serverIp, m_serverPort, encodedUserName(userName), apiKey},
                       m_launch.workingFolder, DaemonOutput::Both);
}

DaemonSupervisor::MiningState DaemonSupervisor::miningState() const
{
    if (m_serverIp.isEmpty() && m_serverPort.isEmpty())
        return MiningState::Waiting;
    return m_daemon ? MiningState::Running : MiningState::Ended;
}

QString DaemonSupervisor::miningStatusText() const
{
    switch (miningState()) {
    case MiningState::Waiting:
        return QStringLiteral("Mining: waiting for the service to name a server");
    case MiningState::Ended:
        return QStringLiteral("Mining: the daemon has ended");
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
    endCurrentRun();
}

void DaemonSupervisor::restartNow()
{
    if (m_serverIp.isEmpty() && m_serverPort.isEmpty())
        return;
    if (m_daemon || (m_latest && m_latest->state() != QProcess::NotRunning))
        return;
    startMiningDaemon();
}
