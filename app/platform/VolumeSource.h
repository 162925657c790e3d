#pragma once

#include "DeadlineQuery.h"
#include "VolumeInfo.h"

#include <QCoroTask>
#include <QHash>
#include <chrono>
#include <stdexcept>

struct VolumeQueryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where a folder lies, as the file system reaches it.
struct FolderPlace {
    QString path;          // Linux: symbolic links resolved, also above a part that does not exist yet
    bool isFolder = false; // the whole path exists and is a folder
};
using FolderPlaces = QHash<QString, FolderPlace>;

// The disk-space query, and the questions about the folders on those disks. Every question that
// reaches a disk is asked off the UI thread and waited for at most `answerDeadline`: a network
// share whose server has gone away may never answer.
class VolumeSource {
public:
    static constexpr std::chrono::milliseconds defaultAnswerDeadline{3000};

    explicit VolumeSource(std::chrono::milliseconds answerDeadline = defaultAnswerDeadline);
    virtual ~VolumeSource();
    VolumeSource(const VolumeSource&) = delete;
    VolumeSource& operator=(const VolumeSource&) = delete;

    // How long `queryVolumesWaitingForLocalDisks` waits for a local disk's figures.
    static constexpr std::chrono::milliseconds localDiskDeadline{30000};

    // Lists every mounted volume, longest root first; fails with VolumeQueryError when the
    // system cannot be asked.
    virtual QCoro::Task<VolumeList> queryVolumes() = 0;
    // The same, waiting up to `localDiskDeadline` for the figures of local disks, as a choice
    // that stays made must: a disk that has to spin up, or a machine busy scanning a fresh
    // install, answers late. Network file systems still get the usual deadline.
    virtual QCoro::Task<VolumeList> queryVolumesWaitingForLocalDisks() { return queryVolumes(); }
    virtual Qt::CaseSensitivity pathCaseSensitivity() const = 0;

    // The place of each path, so that a folder is judged by the volume that holds it. Empty
    // paths, and paths whose question did not answer in time, are left out.
    virtual QCoro::Task<FolderPlaces> placesOf(QStringList paths);
    // The top-level entries of each folder whose name ends with `suffix`; a folder that does not
    // exist has none. Folders whose question did not answer in time are left out.
    virtual QCoro::Task<QHash<QString, qint64>> entryCounts(QStringList folders, QString suffix);

    // The volume of a path whose place is known; none for a path left out of `places`. Asks
    // nothing of the file system.
    std::optional<VolumeInfo> volumeOf(const QString& path, const VolumeList& volumes, const FolderPlaces& places) const
    {
        const auto place = places.find(path);
        if (place == places.end())
            return std::nullopt;
        return volumeOfPlace(place->path, volumes);
    }
    // The volume of a path that is its own place already (resolved, or on a system without
    // links to resolve). Asks nothing of the file system.
    std::optional<VolumeInfo> volumeOfPlace(const QString& place, const VolumeList& volumes) const
    {
        return ::volumeOf(place, volumes, pathCaseSensitivity());
    }

    // Questions about paths and folders whose call has not returned yet, from any query.
    int folderQuestionsUnderWay() const { return m_places.callsUnderWay() + m_counts.callsUnderWay(); }

protected:
    DeadlineQuery<FolderPlace> m_places;
    DeadlineQuery<qint64> m_counts;
};
