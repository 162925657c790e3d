#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include "win/UserSecurity.h"
#include <windows.h>
#endif

namespace {

constexpr int perConnectionTimeoutMs = 5000;

#ifdef Q_OS_UNIX
bool ownedPrivateFolder(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// Only the same user may hand us arguments.
bool peerIsThisUser(QLocalSocket* socket)
{
#ifdef SO_PEERCRED
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                     &length) != 0)
        return false;
    return credentials.uid == ::getuid();
#else
    Q_UNUSED(socket);
    return true; // the folder's 0700 mode keeps others out
#endif
}
#endif

} // namespace

QString userRuntimeFolder()
{
#ifdef Q_OS_UNIX
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && ownedPrivateFolder(runtime))
        return runtime;
    const QString own = QDir(QDir::tempPath()).filePath(QStringLiteral("orvane-%1").arg(::getuid()));
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    if (ownedPrivateFolder(own))
        return own;
    // Someone else owns that name: fall back to a folder in the user's home.
    const QString home = QDir::home().filePath(QStringLiteral(".cache/orvane-run"));
    QDir().mkpath(home);
    ::chmod(QFile::encodeName(home).constData(), 0700);
    return home;
#else
    return QDir::tempPath();
#endif
}

SingleInstance::SingleInstance(const QString& name, QString folder, QObject* parent)
    : QObject(parent), m_name(name), m_folder(folder.isEmpty() ? userRuntimeFolder() : folder)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const
{
#ifdef Q_OS_WIN
    if (const std::optional<std::wstring> user = win::currentUserSid())
        return m_name + QLatin1Char('-') + QString::fromStdWString(*user);
    return m_name; // the user's check on every connection still keeps others' messages out
#else
    return QDir(m_folder).filePath(m_name + QStringLiteral(".socket"));
#endif
}

bool SingleInstance::claim()
{
    m_lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(m_name + QStringLiteral(".lock")));
    // The client runs for months: only a lock whose process is gone counts as stale.
    m_lock->setStaleLockTime(0);
    return m_lock->tryLock(0);
}

qint64 SingleInstance::runningClientId() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!m_lock || !m_lock->getLockInfo(&pid, &host, &application))
        return 0;
    return pid;
}

bool SingleInstance::sendToRunning(const QStringList& arguments, int timeoutMs)
{
#ifdef Q_OS_WIN
    // Only a process that may take the foreground can hand that right on; the running client,
    // in the background, could otherwise only flash its taskbar button.
    if (const qint64 running = runningClientId(); running > 0)
        AllowSetForegroundWindow(DWORD(running));
#endif
    const QByteArray message =
        QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
            socket.write(message);
            const bool written = socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(500);
            return written;
        }
        // The running client may still be setting up its server.
        QThread::msleep(50);
    }
    return false;
}

bool SingleInstance::serve()
{
    // We hold the lock, so a socket file left here belongs to a client that is gone.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    return m_server->listen(socketPath());
}

void SingleInstance::onConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
#ifdef Q_OS_UNIX
        const bool sameUser = peerIsThisUser(socket);
#else
        const bool sameUser = win::pipeClientIsThisUser(reinterpret_cast<void*>(socket->socketDescriptor()));
#endif
        if (!sameUser) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* buffer = new QByteArray;
        auto* guard = new QTimer(socket);
        guard->setSingleShot(true);
        connect(guard, &QTimer::timeout, socket, &QLocalSocket::abort);
        guard->start(perConnectionTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
            buffer->append(socket->read(maxMessageBytes + 1 - buffer->size()));
            if (buffer->size() > maxMessageBytes)
                socket->abort(); // oversized: dropped, never parsed
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
            buffer->append(socket->read(maxMessageBytes + 1 - buffer->size()));
            const QByteArray message = *buffer;
            delete buffer;
            socket->deleteLater();
            if (message.size() > maxMessageBytes)
                return;
            if (const auto arguments = parseMessage(message))
                emit argumentsReceived(*arguments);
        });
    }
}

std::optional<QStringList> SingleInstance::parseMessage(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QStringList arguments;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            return std::nullopt;
        arguments.append(value.toString());
    }
    return arguments;
}
