#include "RootFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <pwd.h>
#include <unistd.h>

QString runTool(const QString& program, const QStringList& arguments, int timeoutMs)
{
    const QString path = QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                                  QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    if (path.isEmpty())
        return program + QStringLiteral(" is not installed");
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(path, arguments);
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished(1000);
        return program + QStringLiteral(" did not end");
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return program + QStringLiteral(": ") + QString::fromLocal8Bit(tool.readAll()).trimmed();
    return {};
}

LoopVolume::LoopVolume(const QString& image, const QString& mountPoint, int gib, const QString& rootOwner)
    : m_image(image), m_mountPoint(mountPoint)
{
    if (::geteuid() != 0) {
        m_error = QStringLiteral("mounting a volume needs root");
        return;
    }
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(gib) << 30)) {
        m_error = QStringLiteral("cannot make the sparse file ") + image;
        return;
    }
    file.close();
    // No reserved blocks, and lazy initialisation: formatting writes a few megabytes, not the volume.
    QString extended = QStringLiteral("lazy_itable_init=1,lazy_journal_init=1");
    if (!rootOwner.isEmpty())
        extended += QStringLiteral(",root_owner=") + rootOwner;
    m_error = runTool(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-m"),
                                                    QStringLiteral("0"), QStringLiteral("-E"), extended, image});
    if (!m_error.isEmpty())
        return;
    if (!QFileInfo::exists(mountPoint)) {
        if (!QDir().mkpath(mountPoint)) {
            m_error = QStringLiteral("cannot make ") + mountPoint;
            return;
        }
        m_madeMountPoint = true;
    }
    m_error = runTool(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, mountPoint});
    m_mounted = m_error.isEmpty();
}

LoopVolume::~LoopVolume()
{
    if (m_mounted) {
        // A lazy unmount as a last resort: a process of the test may still hold a file open.
        if (!runTool(QStringLiteral("umount"), {m_mountPoint}).isEmpty())
            runTool(QStringLiteral("umount"), {QStringLiteral("-l"), m_mountPoint});
    }
    if (m_madeMountPoint)
        QDir().rmdir(m_mountPoint);
    QFile::remove(m_image);
}

ThrowawayUser::ThrowawayUser()
{
    if (::geteuid() != 0) {
        m_error = QStringLiteral("making an account needs root");
        return;
    }
    const QString name = QStringLiteral("orvt%1").arg(QCoreApplication::applicationPid());
    m_error = runTool(QStringLiteral("useradd"), {QStringLiteral("--system"), QStringLiteral("--user-group"),
                                                  QStringLiteral("--no-create-home"), QStringLiteral("--home-dir"),
                                                  QStringLiteral("/nonexistent"), QStringLiteral("--shell"),
                                                  QStringLiteral("/usr/sbin/nologin"), name});
    if (!m_error.isEmpty())
        return;
    m_name = name;
    const passwd* entry = ::getpwnam(name.toLocal8Bit().constData());
    if (!entry || entry->pw_uid == 0) {
        m_error = QStringLiteral("the new account cannot be found");
        return;
    }
    m_uid = entry->pw_uid;
    m_gid = entry->pw_gid;
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        m_error = QStringLiteral("setpriv is not installed");
}

ThrowawayUser::~ThrowawayUser()
{
    if (!m_name.isEmpty())
        runTool(QStringLiteral("userdel"), {m_name});
}

QStringList ThrowawayUser::launcher() const
{
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(m_uid), QStringLiteral("--regid=%1").arg(m_gid),
            QStringLiteral("--clear-groups"), QStringLiteral("--")};
}

bool ThrowawayUser::give(const QString& path) const
{
    return runTool(QStringLiteral("chown"), {QStringLiteral("-R"), owner(), path}).isEmpty();
}
