#include "VolumeSourceLinux.h"

#include "MountTable.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/statvfs.h>

namespace {

VolumeList listVolumes()
{
    QFile mountInfo(QStringLiteral("/proc/self/mountinfo"));
    if (!mountInfo.open(QIODevice::ReadOnly))
        throw VolumeQueryError("the mount table cannot be read");
    VolumeList volumes;
    for (const MountEntry& entry : parseMountInfo(mountInfo.readAll())) {
        if (!isStorageMount(entry))
            continue;
        struct statvfs stats {};
        if (::statvfs(entry.mountPoint.toLocal8Bit().constData(), &stats) != 0)
            continue; // vanished or not ours to ask: not a place for planets
        VolumeInfo volume;
        volume.root = entry.mountPoint;
        volume.device = entry.source;
        volume.totalBytes = qint64(stats.f_blocks) * qint64(stats.f_frsize);
        volume.freeBytes = qint64(stats.f_bavail) * qint64(stats.f_frsize);
        volume.usedBytes = volume.totalBytes - volume.freeBytes;
        volumes.append(volume);
    }
    sortLongestRootFirst(volumes);
    return volumes;
}

} // namespace

QCoro::Task<VolumeList> VolumeSourceLinux::queryVolumes()
{
    // statvfs on a network mount can stall; keep it off the UI thread.
    co_return co_await QtConcurrent::run(&listVolumes);
}
