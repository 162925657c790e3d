#include "DaemonSupervisor.h"

#include "DaemonProcess.h"

DaemonSupervisor::DaemonSupervisor(Launch launch, QObject* parent)
    : QObject(parent), m_launch(std::move(launch))
{
}

DaemonSupervisor::~DaemonSupervisor()
{
    // A forced end is immediate; collect it here so no process outlives its handle.
    if (m_daemon) {
        m_daemon->kill();
        m_daemon->waitForFinished(2000);
    }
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
    if (m_daemon)
        m_daemon->kill();
    startMiningDaemon();
}

void DaemonSupervisor::startMiningDaemon()
{
    const auto [userName, apiKey] = m_launch.credentials();
    QProcess* process = startDaemonProcess(
        m_launch.program, {m_serverIp, m_serverPort, encodedUserName(userName), apiKey},
        m_launch.workingFolder, DaemonOutput::Both, this);
    // Its output is read and dropped so the pipes never fill.
    process->setReadChannel(QProcess::StandardOutput);
    connect(process, &QProcess::readyReadStandardOutput, process, [process] { process->readAllStandardOutput(); });
    connect(process, &QProcess::readyReadStandardError, process, [process] { process->readAllStandardError(); });
    connect(process, &QProcess::started, this, [this, process] {
        m_daemon = process;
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
}

void DaemonSupervisor::stop()
{
    if (m_daemon)
        m_daemon->kill();
}
