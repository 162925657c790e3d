#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>

// The waits before a daemon that ended by itself is started again: the first wait is `first`,
// each next one twice the last, at most `longest`; a run that lasted `steady` or longer starts
// the series anew.
struct RestartTiming {
    std::chrono::milliseconds first{std::chrono::seconds(10)};
    std::chrono::milliseconds longest{std::chrono::minutes(10)};
    std::chrono::milliseconds steady{std::chrono::minutes(10)};
};

class RestartBackOff {
public:
    using Timing = RestartTiming;

    explicit RestartBackOff(Timing timing = {}) : m_timing(timing), m_next(timing.first) {}
    // The wait after a run that ended after `ranFor` (zero: it never started).
    std::chrono::milliseconds afterEnd(std::chrono::milliseconds ranFor);
    void reset() { m_next = m_timing.first; }

private:
    Timing m_timing;
    std::chrono::milliseconds m_next;
};

// Keeps the mining daemon connected to the endpoint the service names: starts it on the first
// endpoint, restarts it when the endpoint changes, starts it again after a wait when it ends by
// itself or cannot start, and ends it with the home screen.
class DaemonSupervisor : public QObject {
    Q_OBJECT
public:
    struct Launch {
        QString program;
        QString workingFolder;
        // Read when the daemon starts: the current user name and API key.
        std::function<QPair<QString, QString>()> credentials;
        RestartTiming restartTiming{};
    };

    explicit DaemonSupervisor(Launch launch, QObject* parent = nullptr);
    ~DaemonSupervisor() override;

    // Restarts the daemon when the endpoint differs from the last one applied. No wait inside:
    // two polls overlapping cannot both act on one change.
    void applyServerEndpoint(const QString& address, const QString& port);
    // Starts an ended daemon at once with its last arguments, and the waits after its next ends
    // from the first again (after a wake, say). Nothing happens while no endpoint is known, while
    // a daemon runs or starts, or after `stop`.
    void restartNow();
    // Ends the daemon without waiting; no start follows.
    void stop();

    const QString& serverIp() const { return m_serverIp; }
    const QString& serverPort() const { return m_serverPort; }
    QProcess* daemonProcess() const { return m_daemon; }
    bool restartPending() const { return m_restart.isActive(); }

    static QString encodedUserName(const QString& userName);

    // Whether mining runs, for the dashboard: no endpoint named yet, a daemon running, or ended
    // (a next start may be pending).
    enum class MiningState { Waiting, Running, Ended };
    MiningState miningState() const;
    QString miningStatusText() const;

signals:
    // Also every second while a start is pending, so the line's countdown stays current.
    void daemonStateChanged();

private:
    // How the last run ended, for the mining line.
    struct RunEnd {
        enum class Kind { None, Exited, Crashed, NotStarted } kind = Kind::None;
        int code = 0;   // exit code; the signal for a crash on Linux
        QString reason; // why it could not start
    };

    void startMiningDaemon(const QStringList& arguments);
    void endCurrentRun();
    void cancelRestart();
    void onRunEnded(QProcess* process, const RunEnd& end);
    QString runEndText() const;

    Launch m_launch;
    QString m_serverIp;
    QString m_serverPort;
    QStringList m_arguments; // of the last start: a restart uses them again
    QPointer<QProcess> m_daemon; // the current run's process, set once it has started
    // The newest run handed to the process runner, from that moment on: an endpoint change or a
    // stop before it reports its start still ends it.
    QPointer<QProcess> m_latest;
    QElapsedTimer m_runningSince;
    bool m_stopped = false;
    RestartBackOff m_backOff;
    RunEnd m_lastEnd;
    QTimer m_restart;       // the pending start
    QDeadlineTimer m_restartAt;
    QTimer m_countdown;     // redraws the wait on the mining line
};
