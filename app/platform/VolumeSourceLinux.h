#pragma once

#include "VolumeFiguresQuery.h"
#include "VolumeSource.h"

#include <chrono>

// The file systems of the mount table. Every question that reaches a disk (the volumes' figures,
// the folders' places and contents) is asked on a thread of its own with a deadline; one that
// reaches a network or FUSE file system is asked from the helper program `helperProgram` on that
// thread, since such a question may hold the asker for good, through a kill, and a process with
// a thread so held cannot end. The client leaves a helper that does not answer behind.
class VolumeSourceLinux final : public VolumeSource {
public:
    static constexpr char helperName[] = "orvane_fsask";

    // A volume whose figures have not come within `answerDeadline` is listed unanswered. Without
    // `helperProgram`, network and FUSE file systems are never asked.
    // The figures of a local disk, asked on the disk's own thread.
    using LocalFigures = VolumeFiguresQuery::Ask;

    // A volume whose figures have not come within `answerDeadline` is listed unanswered. Without
    // `helperProgram`, network and FUSE file systems are never asked. `localFigures` stands in
    // for the system's call on local disks (tests).
    explicit VolumeSourceLinux(std::chrono::milliseconds answerDeadline = defaultAnswerDeadline,
                               QString helperProgram = {}, LocalFigures localFigures = {},
                               std::chrono::milliseconds localDiskDeadline = VolumeSource::localDiskDeadline);

    QCoro::Task<VolumeList> queryVolumes() override;
    QCoro::Task<VolumeList> queryVolumesWaitingForLocalDisks() override;
    Qt::CaseSensitivity pathCaseSensitivity() const override { return Qt::CaseSensitive; }
    QCoro::Task<FolderPlaces> placesOf(QStringList paths) override;
    QCoro::Task<QHash<QString, qint64>> entryCounts(QStringList folders, QString suffix) override;

    // Mounts whose figures were asked for and have not come yet, by any query.
    int queriesInFlight() const { return m_figures.callsUnderWay(); }

private:
    // Whether any network or FUSE file system is mounted: a path may reach one through a link.
    static bool remoteMounted();
    static std::optional<VolumeFiguresQuery::Figures> figuresOfLocalDisk(const QString& root);
    QCoro::Task<VolumeList> queryVolumesWithin(std::chrono::milliseconds localDeadline);

    QString m_helper;
    VolumeFiguresQuery m_figures;
    LocalFigures m_localFigures;
    std::chrono::milliseconds m_localDiskDeadline;
};
