#pragma once

// Parts of a real system that only root can make: a mounted volume and another account. Each
// says why it could not be made, so a test can skip by name instead of passing.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <atomic>
#include <sys/types.h>
#include <thread>

// A sparse file of `gib` GiB formatted ext4 and loop-mounted at `mountPoint` (made when missing,
// removed again if it was). Unmounted, and its image removed, when it goes.
class LoopVolume {
public:
    // `rootOwner` "uid:gid" gives the volume's root to that account, as a desktop's mount of
    // removable media does; empty leaves it root's.
    LoopVolume(const QString& image, const QString& mountPoint, int gib, const QString& rootOwner = {});
    ~LoopVolume();
    LoopVolume(const LoopVolume&) = delete;
    LoopVolume& operator=(const LoopVolume&) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString mountPoint() const { return m_mountPoint; }

private:
    QString m_image;
    QString m_mountPoint;
    bool m_madeMountPoint = false;
    bool m_mounted = false;
    QString m_error;
};

// A throw-away account made with useradd and removed with userdel. Its programs run through
// setpriv with its ids and no supplementary groups.
class ThrowawayUser {
public:
    ThrowawayUser();
    ~ThrowawayUser();
    ThrowawayUser(const ThrowawayUser&) = delete;
    ThrowawayUser& operator=(const ThrowawayUser&) = delete;

    bool exists() const { return m_uid != 0 && m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString name() const { return m_name; }
    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }
    QString owner() const { return QStringLiteral("%1:%2").arg(m_uid).arg(m_gid); }
    // The command that runs a program as this account.
    QStringList launcher() const;
    // Hands a folder and everything in it to this account.
    bool give(const QString& path) const;

private:
    QString m_name;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    QString m_error;
};

// Runs a system program to its end; its output on failure, empty on success.
QString runTool(const QString& program, const QStringList& arguments, int timeoutMs = 60'000);

// A network share that has gone away: a FUSE file system of type "fuse.sshfs" mounted at
// `mountPoint` whose server reads every question (lookup, getattr, statfs, open ...) and never
// answers one, as a hard-mounted share whose server is unreachable does. A process asking it is
// stuck in the kernel, a killed one too, until `release` (or the end of this object) cuts the
// connection. Needs root and /dev/fuse; made in a mount namespace of the test's own (see
// tools/run-with-private-mounts.sh), since every program on the machine that lists volumes
// would otherwise hang on it.
class HungShare {
public:
    // `killable`: like a network file system mounted so that a killed process's question is let
    // go (NFS's default, sshfs): the kernel's interrupt of a question is answered. Otherwise no
    // question is ever let go, and a process that asked cannot end until `release`.
    explicit HungShare(const QString& mountPoint, bool killable = false);
    ~HungShare();
    HungShare(const HungShare&) = delete;
    HungShare& operator=(const HungShare&) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }
    // How many statfs requests the server has read (and left unanswered).
    int statfsRequests() const;
    // How many questions of any kind it has read and left unanswered.
    int unansweredRequests() const;
    // Cuts the connection: every request under way fails, and so does every later one.
    void release();

private:
    void serve();
    QString m_mountPoint;
    int m_device = -1;
    int m_stop = -1;
    bool m_mounted = false;
    QString m_error;
    std::atomic<int> m_statfs{0};
    std::atomic<int> m_unanswered{0};
    bool m_killable = false;
    std::thread m_server;
};
