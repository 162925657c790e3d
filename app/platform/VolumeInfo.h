#pragma once

#include <QList>
#include <QString>
#include <optional>

// One mounted volume as the disk-space query reports it.
struct VolumeInfo {
    QString root;   // mount point (Linux) or "C:" / network path of a mapped drive (Windows)
    QString device; // block device or share (Linux) or drive letter with colon (Windows)
    qint64 totalBytes = 0;
    qint64 usedBytes = 0;
    qint64 freeBytes = 0;
    // The file system behind the root (Linux: its device number "major:minor"), shared by every
    // mount of it: btrfs subvolumes, bind mounts. Empty where each root is a file system of its
    // own (Windows drive letters).
    QString fileSystem;
    // False for memory-backed and pseudo file systems (tmpfs, proc ...): listed, so that a folder
    // on one is judged by it, but never a place for planets or temporary files.
    bool holdsPlanets = true;
    // False when nothing is known of it: the system did not give its figures in time (a network
    // share gone away), or it is of a kind that is neither storage nor memory. A folder on it
    // is as a folder on no known volume.
    bool answered = true;
    // The kind of file system as the system names it ("ext4", "vfat"; Windows "NTFS", "FAT32");
    // empty when not known.
    QString fileSystemType = {};
    // A network share or a disk in memory (a RAM disk, zram): it holds planets the user puts
    // there, but the automatic choice never takes it.
    bool remoteOrMemory = false;
    // It holds the system (Windows' own folder; Linux "/" or the user's home): the automatic
    // choice leaves a reserve free there, and a run started by hand that would not asks first.
    bool holdsSystem = false;
};

using VolumeList = QList<VolumeInfo>;

// FAT and FAT32 (Linux "vfat" and "msdos") hold no file of 4 GiB or more: no place for a
// planet or for a run's temporary files, however much room they have.
bool holdsOnlySmallFiles(const VolumeInfo& volume);

// Longer roots first; volumes whose roots have the same length keep the system's order.
void sortLongestRootFirst(VolumeList& volumes);

// Whether two volumes are one file system, so that their free space is one and the same.
bool sameFileSystem(const VolumeInfo& a, const VolumeInfo& b);

// The free bytes that planets and temporary files may use: none on a volume unfit for them or
// whose figures are unknown.
qint64 spaceForPlanets(const VolumeInfo& volume);

// Each file system once, named by its first volume in list order; volumes unfit for planets or
// without figures are left out. What the free space of the whole machine is summed over.
VolumeList countedOnce(const VolumeList& volumes);

// The first volume, in list order, whose root or device is a prefix of the path, the
// prefix ending at a path-component boundary. `caseSensitivity` follows the platform's
// file system: insensitive on Windows, where the absolute path is also compared.
std::optional<VolumeInfo> volumeOf(const QString& path, const VolumeList& volumes,
                                   Qt::CaseSensitivity caseSensitivity);
