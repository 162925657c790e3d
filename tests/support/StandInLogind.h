#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

// A message bus of the test's own (dbus-daemon with a configuration that lets every local client
// own and call anything), named in DBUS_SYSTEM_BUS_ADDRESS while it lives. Without a bus daemon
// on this machine it does not run.
class PrivateSystemBus {
public:
    PrivateSystemBus();
    ~PrivateSystemBus();
    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    std::optional<QByteArray> m_previousAddress;
};

// Stands in for logind on a bus: owns org.freedesktop.login1, answers Manager.Inhibit with the
// write end of a pipe (as logind does with a FIFO) and sees when every copy of it has been
// closed, and emits Manager.PrepareForSleep.
class StandInLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    struct Inhibitor {
        QString what;
        QString who;
        QString why;
        QString mode;
        bool closed = false;
    };

    explicit StandInLogind(const QString& busAddress);
    ~StandInLogind() override;
    bool isServing() const { return m_serving; }

    // Every Inhibit call so far, oldest first.
    const QList<Inhibitor>& inhibitors() const { return m_inhibitors; }
    int openInhibitors() const;
    // While set, Inhibit calls are answered only by `answerWaitingCalls`.
    void holdAnswers(bool hold) { m_holdAnswers = hold; }
    int waitingCalls() const { return int(m_waiting.size()); }
    void answerWaitingCalls();
    void prepareForSleep(bool beforeSleep);

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode,
                                    const QDBusMessage& message);

private:
    QDBusUnixFileDescriptor newInhibitor(const QString& what, const QString& who, const QString& why,
                                         const QString& mode);

    QString m_connectionName;
    QDBusConnection m_bus;
    bool m_serving = false;
    bool m_holdAnswers = false;
    QList<Inhibitor> m_inhibitors;
    struct Waiting {
        QDBusMessage call;
        Inhibitor inhibitor;
    };
    QList<Waiting> m_waiting;
    std::vector<std::unique_ptr<QSocketNotifier>> m_readEnds;
};
