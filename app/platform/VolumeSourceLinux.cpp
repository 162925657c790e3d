#include "VolumeSourceLinux.h"

#include "MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

namespace {

std::optional<VolumeFiguresQuery::Figures> askStatvfs(const QString& mountPoint)
{
    struct statvfs stats {};
    if (::statvfs(QFile::encodeName(mountPoint).constData(), &stats) != 0)
        return std::nullopt; // vanished, or not ours to ask
    return VolumeFiguresQuery::Figures{qint64(stats.f_blocks) * qint64(stats.f_frsize),
                                       qint64(stats.f_bavail) * qint64(stats.f_frsize)};
}

} // namespace

VolumeSourceLinux::VolumeSourceLinux(std::chrono::milliseconds answerDeadline) : m_figures(&askStatvfs, answerDeadline)
{
}

QCoro::Task<VolumeList> VolumeSourceLinux::queryVolumes()
{
    // The mount table comes from the kernel's memory: reading it never waits on a device.
    QFile mountInfo(QStringLiteral("/proc/self/mountinfo"));
    if (!mountInfo.open(QIODevice::ReadOnly))
        throw VolumeQueryError("the mount table cannot be read");
    const QList<MountEntry> entries = parseMountInfo(mountInfo.readAll());

    // Every mount is listed, so that a folder on a tmpfs or another file system that is no place
    // for planets is judged by it, not by the volume below; only the places for planets need
    // figures. A memory file system is known to be unfit; of any other kind (proc, overlay ...)
    // nothing is known, as of a folder on no volume.
    QStringList asked;
    for (const MountEntry& entry : entries)
        if (isStorageMount(entry))
            asked.append(entry.mountPoint);
    const std::vector<std::optional<VolumeFiguresQuery::Figures>> figures = co_await m_figures.figuresOf(asked);

    VolumeList volumes;
    qsizetype next = 0;
    for (const MountEntry& entry : entries) {
        VolumeInfo volume;
        volume.root = entry.mountPoint;
        volume.device = entry.source;
        volume.fileSystem = entry.device;
        volume.holdsPlanets = isStorageMount(entry);
        volume.answered = isMemoryMount(entry);
        if (volume.holdsPlanets) {
            const std::optional<VolumeFiguresQuery::Figures>& answer = figures[size_t(next++)];
            volume.answered = answer.has_value();
            if (answer) {
                volume.totalBytes = answer->totalBytes;
                volume.freeBytes = answer->freeBytes;
                volume.usedBytes = volume.totalBytes - volume.freeBytes;
            }
        }
        volumes.append(volume);
    }
    sortLongestRootFirst(volumes);
    co_return volumes;
}

QString VolumeSourceLinux::resolvedPath(const QString& path) const
{
    // The nearest part of the path that exists is resolved; what follows it is kept as written.
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList rest;
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            return path;
        rest.prepend(QFileInfo(existing).fileName());
        existing = parent;
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return path;
    if (rest.isEmpty())
        return canonical;
    return (canonical == QLatin1String("/") ? QString() : canonical) + u'/' + rest.join(u'/');
}
