#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One line of /proc/self/mountinfo, reduced to what the volume list needs.
struct MountEntry {
    // The kernel's id of this mount, unique among the mounts that exist: a mount detached while a
    // question to it is still stuck keeps its id, and a new one at the same point gets another.
    QString mountId;
    QString mountPoint;
    QString source;
    QString fsType;
    QString device; // "major:minor" of the file system, one for all its mounts; "zfs:<pool>" for ZFS
};

// In the kernel's order; a mount point listed more than once (mounted over) keeps its last
// entry, the one a path below it reaches.
QList<MountEntry> parseMountInfo(const QByteArray& text);

// Real block devices and network file systems hold planets; pseudo and memory file systems
// (proc, tmpfs, overlay, squashfs images ...) do not.
bool isStorageMount(const MountEntry& entry);

// File systems whose contents live in memory (tmpfs, ramfs ...): unfit for planets and for
// temporary files, whatever free space they claim.
bool isMemoryMount(const MountEntry& entry);

// Network and FUSE file systems (nfs, cifs, sshfs, ceph ...): a question to one whose server or
// FUSE program has gone away may hold the asking process in the kernel for good, a killed one
// too. They are asked from a helper process that the client can leave behind.
bool isRemoteMount(const MountEntry& entry);

// Block devices that keep their blocks in memory (the kernel's RAM disks, zram): they take
// planets as any disk does and lose them at the next start.
bool isRamDiskMount(const MountEntry& entry);
