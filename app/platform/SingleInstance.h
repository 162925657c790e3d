#pragma once

#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLocalSocket;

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
    // Accepts any number of messages; each well-formed one raises `argumentsReceived`. False
    // when the socket or pipe cannot be served: later starts could not reach this client.
    bool serve();
    // The process id the lock file names, after a claim that found another client; 0 if unknown.
    qint64 runningClientId() const;

    // On Windows a pipe name of this user's own ("Orvane-" and the user's SID) in place of the
    // fixed name, which any account of the machine could take first or write to.
    QString socketPath() const;

    // Parses one message; none unless it is a JSON array of strings.
    static std::optional<QStringList> parseMessage(const QByteArray& bytes);

signals:
    void argumentsReceived(const QStringList& arguments);

private:
    void onConnection();

    QString m_name;
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

// The user's private runtime folder ($XDG_RUNTIME_DIR, else a 0700 folder of the user's own).
QString userRuntimeFolder();
