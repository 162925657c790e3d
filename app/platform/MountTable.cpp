/*
 * Turns the kernel's mount list into entries and sorts them into kinds. Parsing unescapes the
 * names, gives ZFS datasets their pool as device and drops mounts hidden by later ones. The
 * predicates then judge a single entry by its file system type, its source or both. They are
 * independent and may overlap: fuseblk on /dev/sdb1 is both storage and remote, while zfs is
 * storage but not remote.
 */
#include "MountTable.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
QString unescapeMountField(const QByteArray& field)
{
    // Works on bytes and decodes UTF-8 only at the end, since one character may be spread over
    // several bytes.
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Needs three characters after the backslash: "My\040Disk" becomes "My Disk", as octal 040
        // is 32, the blank. Anything that is not octal or exceeds a byte, such as \777 (511),
        // stays as written.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code < 256) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QString::fromUtf8(out);
}

} // namespace

QList<MountEntry> parseMountInfo(const QByteArray& text)
{
    QList<MountEntry> entries;
    for (const QByteArray& line : text.split('\n')) {
        // id parent major:minor root mountpoint options [optional...] - fstype source superopts
        const QList<QByteArray> fields = line.split(' ');
        // The number of optional fields varies, so type and source are found from the lone "-". In
        // "36 35 8:1 / /mnt/a rw shared:1 - ext4 /dev/sda1 rw" it is field 7, which puts ext4 at 8
        // and /dev/sda1 at 9. The empty piece after the last newline fails the size check and is
        // skipped.
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 5 || dash + 2 >= fields.size())
            continue;
        MountEntry entry{QString::fromLatin1(fields[0]), unescapeMountField(fields[4]), unescapeMountField(fields[dash + 2]),
                         QString::fromUtf8(fields[dash + 1]), QString::fromLatin1(fields[2])};
        // Every ZFS dataset has a device number of its own, yet all of a pool's datasets share
        // the pool's space (statvfs reports the pool's free space on each): the pool, named
        // by the source up to its first "/", is the file system.
        if (entry.fsType == QLatin1String("zfs"))
            entry.device = QStringLiteral("zfs:") + entry.source.section(u'/', 0, 0);
        entries.append(entry);
    }
    // The last mount at a point hides the ones before it.
    QHash<QString, qsizetype> last;
    // Later inserts overwrite earlier ones, so each mount point ends with its last index. The
    // second pass keeps the list's order: with /, /mnt and /mnt again, entries 0 and 2 remain.
    for (qsizetype i = 0; i < entries.size(); ++i)
        last.insert(entries[i].mountPoint, i);
    QList<MountEntry> visible;
    visible.reserve(last.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (last.value(entries[i].mountPoint) == i)
            visible.append(entries[i]);
    return visible;
}

bool isStorageMount(const MountEntry& entry)
{
    static const QSet<QString> network = {
        QStringLiteral("nfs"),        QStringLiteral("nfs4"),       QStringLiteral("cifs"),
        QStringLiteral("smb3"),       QStringLiteral("smbfs"),      QStringLiteral("fuse.sshfs"),
        QStringLiteral("ceph"),       QStringLiteral("fuse.glusterfs"), QStringLiteral("9p"),
        QStringLiteral("zfs")};
    static const QSet<QString> neverStorage = {QStringLiteral("squashfs"), QStringLiteral("devtmpfs"),
                                               QStringLiteral("iso9660"), QStringLiteral("udf")};
    // These types count whatever their source, because one like "server:/share" or "tank/data"
    // would fail the /dev/ test below.
    if (network.contains(entry.fsType))
        return true;
    // The exclusions matter because disc and squashfs images are mounted from /dev/ too, for
    // example from a loop device.
    return entry.source.startsWith(QLatin1String("/dev/")) && !neverStorage.contains(entry.fsType);
}

bool isMemoryMount(const MountEntry& entry)
{
    static const QSet<QString> memory = {QStringLiteral("tmpfs"), QStringLiteral("ramfs"), QStringLiteral("devtmpfs"),
                                         QStringLiteral("hugetlbfs")};
    return memory.contains(entry.fsType);
}

bool isRemoteMount(const MountEntry& entry)
{
    static const QSet<QString> remote = {
        QStringLiteral("nfs"),    QStringLiteral("nfs4"),  QStringLiteral("cifs"),   QStringLiteral("smb3"),
        QStringLiteral("smbfs"),  QStringLiteral("9p"),    QStringLiteral("ceph"),   QStringLiteral("glusterfs"),
        QStringLiteral("afs"),    QStringLiteral("lustre"), QStringLiteral("gfs2"),  QStringLiteral("ocfs2"),
        QStringLiteral("davfs"),  QStringLiteral("coda"),  QStringLiteral("ncpfs"), QStringLiteral("orangefs"),
        QStringLiteral("beegfs"), QStringLiteral("gpfs"),  QStringLiteral("fuse"),  QStringLiteral("fuseblk")};
    // The prefix takes in FUSE file systems that name their program, such as fuse.sshfs, without
    // listing them.
    return remote.contains(entry.fsType) || entry.fsType.startsWith(QLatin1String("fuse."));
}

bool isRamDiskMount(const MountEntry& entry)
{
    // Looks at the source, since the type shows only what the device was formatted with. /dev/ram0
    // and /dev/zram1 match; the anchors keep out longer names such as /dev/ram0x.
    static const QRegularExpression ramDisk(QStringLiteral("^/dev/z?ram[0-9]+$"));
    return ramDisk.match(entry.source).hasMatch();
}
