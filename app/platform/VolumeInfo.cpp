/*
 * Answers questions about a list of volumes the caller already has: which can take planets, what
 * free space counts, and which one holds a path. volumeOf takes the first match, so the list must
 * have gone through sortLongestRootFirst for a nested mount to win over the one around it.
 */
#include "VolumeInfo.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

bool holdsOnlySmallFiles(const VolumeInfo& volume)
{
    static const QStringList fat = {QStringLiteral("vfat"), QStringLiteral("msdos"), QStringLiteral("fat"),
                                    QStringLiteral("fat12"), QStringLiteral("fat16"), QStringLiteral("fat32")};
    return fat.contains(volume.fileSystemType, Qt::CaseInsensitive);
}

void sortLongestRootFirst(VolumeList& volumes)
{
    std::stable_sort(volumes.begin(), volumes.end(), [](const VolumeInfo& a, const VolumeInfo& b) {
        return a.root.size() > b.root.size();
    });
}

bool sameFileSystem(const VolumeInfo& a, const VolumeInfo& b)
{
    const QString& first = a.fileSystem.isEmpty() ? a.root : a.fileSystem;
    const QString& second = b.fileSystem.isEmpty() ? b.root : b.fileSystem;
    // Without this check two nameless volumes would compare equal, and countedOnce would drop the
    // second.
    return !first.isEmpty() && first == second; // nothing names a volume: it is itself only
}

qint64 spaceForPlanets(const VolumeInfo& volume)
{
    return volume.holdsPlanets && volume.answered ? volume.freeBytes : 0;
}

VolumeList countedOnce(const VolumeList& volumes)
{
    VolumeList once;
    for (const VolumeInfo& volume : volumes) {
        if (!volume.holdsPlanets || !volume.answered)
            continue;
        // With "/" and "/home" both on file system "0:35", only the first is kept, so their shared
        // free space is summed once.
        const bool seen = std::any_of(once.cbegin(), once.cend(),
                                      [&](const VolumeInfo& kept) { return sameFileSystem(kept, volume); });
        if (!seen)
            once.append(volume);
    }
    return once;
}

namespace {

bool isSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

// "/home" is a prefix of "/home/x" and "/home" but not of "/homework".
bool isPathPrefix(const QString& prefix, const QString& path, Qt::CaseSensitivity cs)
{
    if (prefix.isEmpty() || !path.startsWith(prefix, cs))
        return false;
    // Equal lengths end here, which keeps the index `prefix.size()` below in range.
    if (path.size() == prefix.size())
        return true;
    const QChar last = prefix.back();
    // A prefix may end at a boundary itself: "/" holds "/home" and "C:" holds "C:x", while "/home"
    // needs a separator next.
    return isSeparator(last) || last == u':' || isSeparator(path.at(prefix.size()));
}

bool holds(const VolumeInfo& volume, const QString& path, Qt::CaseSensitivity cs)
{
    return isPathPrefix(volume.root, path, cs) || isPathPrefix(volume.device, path, cs);
}

} // namespace

std::optional<VolumeInfo> volumeOf(const QString& path, const VolumeList& volumes,
                                   Qt::CaseSensitivity caseSensitivity)
{
    const QString absolute =
        QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    for (const VolumeInfo& volume : volumes) {
        // A relative path such as "data" can match an absolute root only through its absolute
        // form.
        if (holds(volume, path, caseSensitivity) || holds(volume, absolute, caseSensitivity))
            return volume;
    }
    return std::nullopt;
}
