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
};

using VolumeList = QList<VolumeInfo>;

// Longer roots first; volumes whose roots have the same length keep the system's order.
void sortLongestRootFirst(VolumeList& volumes);

// The first volume, in list order, whose root or device is a prefix of the path, the
// prefix ending at a path-component boundary. `caseSensitivity` follows the platform's
// file system: insensitive on Windows, where the absolute path is also compared.
std::optional<VolumeInfo> volumeOf(const QString& path, const VolumeList& volumes,
                                   Qt::CaseSensitivity caseSensitivity);
