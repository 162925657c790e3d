#include "SystemCommandsLinux.h"

#include "BuildConfig.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoroTimer>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readSmall(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

// A zombie has ended; it only waits for its parent to collect it.
bool isLive(int pid)
{
    const QByteArray stat = readSmall(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    if (stat.isEmpty() || close < 0 || close + 2 >= stat.size())
        return false;
    return stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

} // namespace

SystemCommandsLinux::SystemCommandsLinux() : m_daemonName(QStringLiteral(ORVANE_DAEMON_NAME)) {}

SystemCommandsLinux::SystemCommandsLinux(QString daemonName) : m_daemonName(std::move(daemonName)) {}

QList<int> SystemCommandsLinux::daemonProcesses() const
{
    QList<int> pids;
    const int self = int(::getpid());
    const uid_t user = ::getuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        if (!numeric || pid == self)
            continue;
        const QString base = QStringLiteral("/proc/") + entry;
        struct stat info {};
        if (::stat(QFile::encodeName(base).constData(), &info) != 0 || info.st_uid != user)
            continue;
        // The executable's name, as the kernel keeps it (the first 15 bytes) or by its link.
        const QString comm = QString::fromUtf8(readSmall(base + QStringLiteral("/comm"))).trimmed();
        const QString exe = QFileInfo(QFile::symLinkTarget(base + QStringLiteral("/exe"))).fileName();
        if ((comm == m_daemonName.left(15) || exe == m_daemonName) && isLive(pid))
            pids.append(pid);
    }
    return pids;
}

QCoro::Task<bool> SystemCommandsLinux::endAllDaemons()
{
    // Signals need no system program: the kill is immediate and its wait short.
    if (!QFileInfo(QStringLiteral("/proc/self")).exists())
        co_return false;
    QList<int> pids = daemonProcesses();
    for (int pid : pids)
        ::kill(pid, SIGKILL);
    // A process stuck in the kernel (on a network share gone away) outlives its kill for a
    // while: it is waited for with the event loop running, so the window and the tray still
    // answer meanwhile.
    const QDeadlineTimer deadline(endWaitMs);
    while (true) {
        pids.removeIf([](int pid) { return !isLive(pid); });
        if (pids.isEmpty() || deadline.hasExpired())
            break;
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    }
    co_return true;
}
