#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <functional>

// Keeps the mining daemon connected to the endpoint the service names: starts it on the first
// endpoint, restarts it when the endpoint changes, ends it with the home screen.
class DaemonSupervisor : public QObject {
    Q_OBJECT
public:
    struct Launch {
        QString program;
        QString workingFolder;
        // Read when the daemon starts: the current user name and API key.
        std::function<QPair<QString, QString>()> credentials;
    };

    explicit DaemonSupervisor(Launch launch, QObject* parent = nullptr);
    ~DaemonSupervisor() override;

    // Restarts the daemon when the endpoint differs from the last one applied. No wait inside:
    // two polls overlapping cannot both act on one change.
    void applyServerEndpoint(const QString& address, const QString& port);
    // Ends the daemon without waiting.
    void stop();
    // Starts the daemon again under the endpoint applied last, at once; nothing happens when no
    // endpoint is known yet or a daemon runs.
    void restartNow();

    const QString& serverIp() const { return m_serverIp; }
    const QString& serverPort() const { return m_serverPort; }
    QProcess* daemonProcess() const { return m_daemon; }

    static QString encodedUserName(const QString& userName);

    // Whether mining runs, for the dashboard: no endpoint named yet, a daemon running, or ended.
    enum class MiningState { Waiting, Running, Ended };
    MiningState miningState() const;
    QString miningStatusText() const;

signals:
    void daemonStateChanged();

private:
    void startMiningDaemon();
    void endCurrentRun();

    Launch m_launch;
    QString m_serverIp;
    QString m_serverPort;
    QPointer<QProcess> m_daemon; // the current run's process, set once it has started
    // The newest run handed to the process runner, from that moment on: an endpoint change or a
    // stop before it reports its start still ends it.
    QPointer<QProcess> m_latest;
    QElapsedTimer m_runningSince;
};
