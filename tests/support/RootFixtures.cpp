/*
 * Fixtures for tests run as root: a small ext4 volume in a file, a temporary system account, and a
 * mounted share that never answers. Each constructor stops at its first failure and leaves the
 * reason in m_error, while separate flags and names record what was really made, so the
 * destructors undo just that. HungShare speaks the kernel's FUSE protocol on its own thread: it
 * answers the opening handshake, then reads requests and leaves them waiting until release()
 * closes the connection.
 */
#include "RootFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

// Returns an empty string on success and a message otherwise, so callers can store the result
// directly as their error. Standard error is merged in to give that message the tool's own words.
QString runTool(const QString& program, const QStringList& arguments, int timeoutMs)
{
    // The sbin folders are named because they are often not on PATH, and mkfs and useradd usually
    // live there.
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
    // The size is widened before the shift, as 2 << 30 already overflows an int: 2 gives
    // 2147483648 bytes. The file is sparse, so they take no disk space until written.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(gib) << 30)) {
        m_error = QStringLiteral("cannot make the sparse file ") + image;
        return;
    }
    file.close();
    // No reserved blocks, and lazy initialisation: formatting writes a few megabytes, not the volume.
    QString extended = QStringLiteral("lazy_itable_init=1,lazy_journal_init=1");
    // The volume's top folder belongs to root by default; "1000:1000" here hands it to that user
    // and group, who can then write to it as soon as it is mounted.
    if (!rootOwner.isEmpty())
        extended += QStringLiteral(",root_owner=") + rootOwner;
    // -F is needed because the target is a regular file, not a block device.
    m_error = runTool(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-m"),
                                                    QStringLiteral("0"), QStringLiteral("-E"), extended, image});
    if (!m_error.isEmpty())
        return;
    if (!QFileInfo::exists(mountPoint)) {
        if (!QDir().mkpath(mountPoint)) {
            m_error = QStringLiteral("cannot make ") + mountPoint;
            return;
        }
        // Remembered so that the destructor removes only a folder made here, not one the caller
        // already had.
        m_madeMountPoint = true;
    }
    m_error = runTool(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, mountPoint});
    m_mounted = m_error.isEmpty();
}

LoopVolume::~LoopVolume()
{
    // Unmounting comes first: the mount point cannot be removed while the volume is on it.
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
    // The process number keeps test processes running side by side apart: process 4321 makes
    // "orvt4321". A second account in the same process would get the same name and be refused by
    // useradd.
    const QString name = QStringLiteral("orvt%1").arg(QCoreApplication::applicationPid());
    m_error = runTool(QStringLiteral("useradd"), {QStringLiteral("--system"), QStringLiteral("--user-group"),
                                                  QStringLiteral("--no-create-home"), QStringLiteral("--home-dir"),
                                                  QStringLiteral("/nonexistent"), QStringLiteral("--shell"),
                                                  QStringLiteral("/usr/sbin/nologin"), name});
    if (!m_error.isEmpty())
        return;
    // Set as soon as the account exists, so the destructor deletes it even when a later check
    // fails.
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
    // Fits IsolatedUser::setLauncher(). The groups are cleared because changing the user and group
    // alone would leave root's supplementary groups in place.
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(m_uid), QStringLiteral("--regid=%1").arg(m_gid),
            QStringLiteral("--clear-groups"), QStringLiteral("--")};
}

bool ThrowawayUser::give(const QString& path) const
{
    return runTool(QStringLiteral("chown"), {QStringLiteral("-R"), owner(), path}).isEmpty();
}

HungShare::HungShare(const QString& mountPoint, bool killable) : m_mountPoint(mountPoint), m_killable(killable)
{
    if (::geteuid() != 0) {
        m_error = QStringLiteral("mounting a file system needs root");
        return;
    }
    m_device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (m_device < 0) {
        m_error = QStringLiteral("/dev/fuse cannot be opened: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_stop = ::eventfd(0, EFD_CLOEXEC);
    // The mount is tied to the open device by its descriptor number, and rootmode is octal: 40000
    // marks the root as a directory. The type and source make the mount table show it as an sshfs
    // network share.
    const QByteArray options = QStringLiteral("fd=%1,rootmode=40000,user_id=0,group_id=0").arg(m_device).toLatin1();
    if (m_stop < 0 || ::mount("nas:/share", QFile::encodeName(mountPoint).constData(), "fuse.sshfs",
                              MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        m_error = QStringLiteral("the FUSE file system cannot be mounted: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_mounted = true;
    // Started only after a successful mount, since the device has no requests to read before that.
    // The mount call does not wait for the handshake, so the thread can answer it afterwards.
    m_server = std::thread([this] { serve(); });
}

HungShare::~HungShare()
{
    // The connection is ended before unmounting, so that no held request can block it. The stop
    // descriptor is closed last because the thread polls it until release() has joined.
    release();
    if (m_mounted)
        ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
    if (m_stop >= 0)
        ::close(m_stop);
}

int HungShare::statfsRequests() const
{
    return m_statfs.load();
}

int HungShare::unansweredRequests() const
{
    return m_unanswered.load();
}

// Can be called early by a test and again by the destructor: after the first call there is no
// thread to join and the device is -1.
void HungShare::release()
{
    if (m_server.joinable()) {
        const uint64_t one = 1;
        // Wakes the poll in serve(). The thread must have ended before the device is closed, or it
        // could go on using a descriptor number that has been given to something else.
        [[maybe_unused]] const ssize_t written = ::write(m_stop, &one, sizeof one);
        m_server.join();
    }
    // The last descriptor of the connection gone, the kernel ends every request under way.
    if (m_device >= 0) {
        ::close(m_device);
        m_device = -1;
    }
}

namespace {

void reply(int device, const fuse_in_header& request, int error, const void* body = nullptr, size_t size = 0)
{
    // The kernel matches an answer to its request by `unique` and expects the length to include
    // the header. Errors are negative errno values, sent without a body.
    fuse_out_header header{};
    header.len = uint32_t(sizeof header + size);
    header.error = error;
    header.unique = request.unique;
    iovec parts[2] = {{&header, sizeof header}, {const_cast<void*>(body), size}};
    // Header and body go out in one call because the device takes each write as one complete
    // answer.
    [[maybe_unused]] const ssize_t written = ::writev(device, parts, size ? 2 : 1);
}

} // namespace

void HungShare::serve()
{
    // The kernel refuses a read into a buffer that could not hold its largest request; this is
    // well above the 65536 bytes of max_write plus headers.
    std::vector<char> buffer(1 << 20);
    while (true) {
        pollfd waits[2] = {{m_device, POLLIN, 0}, {m_stop, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked before the device, so a stop is obeyed even while requests keep coming.
        if (waits[1].revents)
            return;
        const ssize_t got = ::read(m_device, buffer.data(), buffer.size());
        if (got < ssize_t(sizeof(fuse_in_header))) {
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT))
                continue; // ENOENT: a request interrupted before it was read
            return;
        }
        fuse_in_header request{};
        std::memcpy(&request, buffer.data(), sizeof request);
        const char* body = buffer.data() + sizeof request;
        switch (request.opcode) {
        case FUSE_INIT: {
            fuse_init_in in{};
            // The length of this structure depends on the kernel's protocol version. Only the
            // bytes received are copied, and the rest stays zero.
            std::memcpy(&in, body, std::min(sizeof in, size_t(got) - sizeof request));
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            // Both sides use the older minor version: a kernel at 38 and headers at 31 settle on
            // 31. The kernel holds back other requests until this answer arrives.
            out.minor = std::min<uint32_t>(in.minor, FUSE_KERNEL_MINOR_VERSION);
            out.max_readahead = in.max_readahead;
            out.max_background = 16;
            out.congestion_threshold = 12;
            out.max_write = 65536;
            out.time_gran = 1;
            reply(m_device, request, 0, &out, sizeof out);
            break;
        }
        case FUSE_INTERRUPT: {
            // A killed process's question is let go, as a network file system mounted to be
            // killable (NFS, sshfs) lets it go: the process can end, its question unanswered.
            if (!m_killable)
                break;
            fuse_interrupt_in in{};
            std::memcpy(&in, body, std::min(sizeof in, size_t(got) - sizeof request));
            fuse_in_header interrupted{};
            // The answer goes to the request being interrupted, whose number is in the body, not
            // to the interrupt message itself.
            interrupted.unique = in.unique;
            reply(m_device, interrupted, -EINTR);
            break;
        }
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
            break; // no answer is expected to these
        default:
            // Read, never answered: lookups and attributes too, so that even finding out whether
            // a folder on the share exists holds the asker.
            m_statfs += request.opcode == FUSE_STATFS;
            ++m_unanswered;
            break;
        }
    }
}
