#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One line of /proc/self/mountinfo, reduced to what the volume list needs.
struct MountEntry {
    QString mountPoint;
    QString source;
    QString fsType;
};

QList<MountEntry> parseMountInfo(const QByteArray& text);

// Real block devices and network file systems hold planets; pseudo and memory file systems
// (proc, tmpfs, overlay, squashfs images ...) do not.
bool isStorageMount(const MountEntry& entry);
