#pragma once

#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLocalSocket;
namespace win {
class InstancePipeServer;
}

// One client per user: a lock file decides who runs, a local socket carries the argument lists
// of later starts to the running client. Both live in a folder only this user can enter.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxMessageBytes = 64 * 1024;

    // `folder` empty: the user's runtime folder.
    explicit SingleInstance(const QString& name, QString folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the only client; it then owns the lock until it ends.
    bool claim();
    // Hands the argument list to the running client as one JSON array of UTF-8 strings.
    bool sendToRunning(const QStringList& arguments, int timeoutMs = 3000);
    // Accepts any number of messages; each well-formed one raises `argumentsReceived`, on this
    // object's thread. False when the socket or pipe cannot be served: later starts could not
    // reach this client. `serveError` then tells why.
    bool serve();
    enum class ServeError {
        None,
        NameTaken, // another process serves the name first (on Windows possibly another account's)
        Failed,    // the system refused otherwise
    };
    ServeError serveError() const { return m_serveError; }
    // The process id the lock file names, after a claim that found another client; 0 if unknown.
    qint64 runningClientId() const;

    // On Windows a pipe name of this user's own ("Orvane-" and the user's SID) in place of the
    // fixed name. Any account may still create that name first: the first client insists on the
    // pipe's first instance, and a later start writes only to a server of this user's.
    QString socketPath() const;

    // Parses one message; none unless it is a JSON array of strings.
    static std::optional<QStringList> parseMessage(const QByteArray& bytes);

signals:
    void argumentsReceived(const QStringList& arguments);

private:
#ifndef Q_OS_WIN
    void onConnection();
#endif

    QString m_name;
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    ServeError m_serveError = ServeError::None;
#ifdef Q_OS_WIN
    std::unique_ptr<win::InstancePipeServer> m_pipe;
#else
    QLocalServer* m_server = nullptr;
#endif
};

// The user's private runtime folder ($XDG_RUNTIME_DIR, else a 0700 folder of the user's own).
QString userRuntimeFolder();
