#include "VolumeSourceLinux.h"

#include "FileAnswers.h"
#include "FileAskHelper.h"
#include "MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace {

std::string bytesOf(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

std::optional<VolumeFiguresQuery::Figures> figuresFrom(std::optional<FileAnswers::Figures> figures)
{
    if (!figures)
        return std::nullopt;
    return VolumeFiguresQuery::Figures{qint64(figures->totalBytes), qint64(figures->freeBytes)};
}

QList<MountEntry> readMountTable()
{
    // The mount table comes from the kernel's memory: reading it never waits on a device.
    QFile mountInfo(QStringLiteral("/proc/self/mountinfo"));
    if (!mountInfo.open(QIODevice::ReadOnly))
        throw VolumeQueryError("the mount table cannot be read");
    return parseMountInfo(mountInfo.readAll());
}

// The absolute form of a path, made from its text and the working folder alone.
QString absoluteText(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The volumes that hold these paths (by their text: resolving them would ask the disks), and
// every other mount of their file systems.
void markSystemVolumes(VolumeList& volumes, const QStringList& paths)
{
    VolumeList system;
    for (const QString& path : paths)
        if (const std::optional<VolumeInfo> volume = volumeOf(QDir::cleanPath(path), volumes, Qt::CaseSensitive))
            system.append(*volume);
    for (VolumeInfo& volume : volumes)
        volume.holdsSystem = std::any_of(system.cbegin(), system.cend(), [&](const VolumeInfo& held) {
            return held.root == volume.root || sameFileSystem(held, volume);
        });
}

} // namespace

VolumeSourceLinux::VolumeSourceLinux(std::chrono::milliseconds answerDeadline, QString helperProgram,
                                     LocalFigures localFigures, std::chrono::milliseconds localDiskDeadline)
    : VolumeSource(answerDeadline), m_helper(std::move(helperProgram)), m_figures(nullptr, answerDeadline),
      m_localFigures(localFigures ? std::move(localFigures) : &VolumeSourceLinux::figuresOfLocalDisk),
      m_localDiskDeadline(localDiskDeadline)
{
}

std::optional<VolumeFiguresQuery::Figures> VolumeSourceLinux::figuresOfLocalDisk(const QString& root)
{
    return figuresFrom(FileAnswers::figuresOf(bytesOf(root)));
}

bool VolumeSourceLinux::remoteMounted()
{
    try {
        const QList<MountEntry> entries = readMountTable();
        return std::any_of(entries.begin(), entries.end(), &isRemoteMount);
    } catch (const VolumeQueryError&) {
        return true; // nothing known: the safe way
    }
}

QCoro::Task<VolumeList> VolumeSourceLinux::queryVolumes()
{
    return queryVolumesWithin(m_figures.deadline());
}

QCoro::Task<VolumeList> VolumeSourceLinux::queryVolumesWaitingForLocalDisks()
{
    return queryVolumesWithin(std::max(m_localDiskDeadline, m_figures.deadline()));
}

QCoro::Task<VolumeList> VolumeSourceLinux::queryVolumesWithin(std::chrono::milliseconds localDeadline)
{
    const QList<MountEntry> entries = readMountTable();

    // Every mount is listed, so that a folder on a tmpfs or another file system that is no place
    // for planets is judged by it, not by the volume below; only the places for planets need
    // figures. A memory file system is known to be unfit; of any other kind (proc, overlay ...)
    // nothing is known, as of a folder on no volume. Asked by mount, not by mount point: a share
    // gone away and detached may still hold its question while a new mount at the same point
    // answers at once. Local disks and network file systems are asked side by side, each with
    // its own deadline.
    QStringList local;
    QStringList remote;
    QHash<QString, QString> rootOf;
    for (const MountEntry& entry : entries) {
        if (!isStorageMount(entry))
            continue;
        (isRemoteMount(entry) ? remote : local).append(entry.mountId);
        rootOf.insert(entry.mountId, entry.mountPoint);
    }
    const auto askLocal = [rootOf, figuresOf = m_localFigures](const QString& mount) {
        return figuresOf(rootOf.value(mount));
    };
    const auto askRemote = [rootOf, helper = bytesOf(m_helper),
                            deadline = m_figures.deadline()](const QString& mount) -> std::optional<VolumeFiguresQuery::Figures> {
        if (helper.empty())
            return std::nullopt;
        const std::optional<std::string> answer =
            askFileHelper(helper, {"figures", bytesOf(rootOf.value(mount))}, deadline);
        return answer ? figuresFrom(FileAnswers::parseFigures(*answer)) : std::nullopt;
    };
    // Both under way before either is waited for.
    QCoro::Task<std::vector<std::optional<VolumeFiguresQuery::Figures>>> localQuery =
        m_figures.figuresOf(local, askLocal, localDeadline);
    QCoro::Task<std::vector<std::optional<VolumeFiguresQuery::Figures>>> remoteQuery =
        m_figures.figuresOf(remote, askRemote);
    const auto localFigures = answeredByKey(local, co_await std::move(localQuery));
    const auto remoteFigures = answeredByKey(remote, co_await std::move(remoteQuery));

    VolumeList volumes;
    for (const MountEntry& entry : entries) {
        VolumeInfo volume;
        volume.root = entry.mountPoint;
        volume.device = entry.source;
        volume.fileSystem = entry.device;
        volume.holdsPlanets = isStorageMount(entry);
        volume.answered = isMemoryMount(entry);
        volume.fileSystemType = entry.fsType;
        volume.remoteOrMemory = isRemoteMount(entry) || isMemoryMount(entry) || isRamDiskMount(entry);
        if (volume.holdsPlanets) {
            const auto& answers = isRemoteMount(entry) ? remoteFigures : localFigures;
            const auto answer = answers.find(entry.mountId);
            volume.answered = answer != answers.end();
            if (volume.answered) {
                volume.totalBytes = answer->totalBytes;
                volume.freeBytes = answer->freeBytes;
                volume.usedBytes = volume.totalBytes - volume.freeBytes;
            }
        }
        volumes.append(volume);
    }
    sortLongestRootFirst(volumes);
    markSystemVolumes(volumes, {QStringLiteral("/"), QDir::homePath()});
    co_return volumes;
}

QCoro::Task<FolderPlaces> VolumeSourceLinux::placesOf(QStringList paths)
{
    paths.removeAll(QString());
    paths.removeDuplicates();
    // Which file system a path reaches is known only once its links are followed, and following
    // them asks every file system on the way: with a network or FUSE one mounted, the helper
    // follows them.
    const bool throughHelper = remoteMounted();
    const auto ask = [throughHelper, helper = bytesOf(m_helper),
                      deadline = m_places.deadline()](const QString& path) -> std::optional<FolderPlace> {
        const std::string absolute = bytesOf(absoluteText(path));
        std::optional<FileAnswers::Place> place;
        if (!throughHelper) {
            place = FileAnswers::placeOf(absolute);
        } else if (!helper.empty()) {
            if (const std::optional<std::string> answer = askFileHelper(helper, {"place", absolute}, deadline))
                place = FileAnswers::parsePlace(*answer);
        }
        if (!place)
            return std::nullopt;
        return FolderPlace{QFile::decodeName(QByteArray::fromStdString(place->path)), place->isFolder};
    };
    const std::vector<std::optional<FolderPlace>> answers = co_await m_places.ask(paths, ask);
    co_return answeredByKey(paths, answers);
}

QCoro::Task<QHash<QString, qint64>> VolumeSourceLinux::entryCounts(QStringList folders, QString suffix)
{
    folders.removeDuplicates();
    const bool throughHelper = remoteMounted();
    const auto ask = [throughHelper, helper = bytesOf(m_helper), tail = bytesOf(suffix),
                      deadline = m_counts.deadline()](const QString& folder) -> std::optional<qint64> {
        if (folder.isEmpty())
            return 0;
        const std::string absolute = bytesOf(absoluteText(folder));
        if (!throughHelper)
            return FileAnswers::countEntriesEndingWith(absolute, tail);
        if (helper.empty())
            return std::nullopt;
        const std::optional<std::string> answer = askFileHelper(helper, {"count", tail, absolute}, deadline);
        return answer ? FileAnswers::parseCount(*answer) : std::nullopt;
    };
    const std::vector<std::optional<qint64>> answers = co_await m_counts.ask(folders, ask);
    co_return answeredByKey(folders, answers);
}
