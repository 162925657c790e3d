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
#include "win/InstancePipe.h"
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

// The pipe's thread ends before the object it delivers to.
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
    const QByteArray message =
        QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
#ifdef Q_OS_WIN
    // Only a process that may take the foreground can hand that right on; the running client,
    // in the background, could otherwise only flash its taskbar button.
    if (const qint64 running = runningClientId(); running > 0)
        AllowSetForegroundWindow(DWORD(running));
    return win::sendPipeMessage(win::localPipePath(socketPath().toStdWString()), message.toStdString(),
                                DWORD(qMax(0, timeoutMs))) == win::PipeSendResult::Sent;
#else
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
#endif
}

#ifdef Q_OS_WIN

bool SingleInstance::serve()
{
    // Qt's local server would neither insist on the pipe's first instance nor keep other
    // accounts out of the name: the pipe is served by our own Win32 code.
    m_pipe = std::make_unique<win::InstancePipeServer>();
    const auto delivered = [this](std::string message) {
        // On the pipe's thread: the arguments go to this object's thread.
        QMetaObject::invokeMethod(
            this,
            [this, bytes = QByteArray::fromStdString(message)] {
                if (const auto arguments = parseMessage(bytes))
                    emit argumentsReceived(*arguments);
            },
            Qt::QueuedConnection);
    };
    switch (m_pipe->start(win::localPipePath(socketPath().toStdWString()), std::size_t(maxMessageBytes),
                          perConnectionTimeoutMs, delivered)) {
    case win::PipeServeResult::Serving:
        m_serveError = ServeError::None;
        return true;
    case win::PipeServeResult::NameTaken:
        m_serveError = ServeError::NameTaken;
        break;
    case win::PipeServeResult::Failed:
        m_serveError = ServeError::Failed;
        break;
    }
    m_pipe.reset();
    return false;
}

#else

bool SingleInstance::serve()
{
    // We hold the lock, so a socket file left here belongs to a client that is gone.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    // The folder is this user's alone, so no other account can have taken the name.
    const bool serving = m_server->listen(socketPath());
    m_serveError = serving ? ServeError::None : ServeError::Failed;
    return serving;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(socket)) {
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

#endif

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
