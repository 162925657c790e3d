#pragma once

#include "VolumeFiguresQuery.h"
#include "VolumeSource.h"

#include <chrono>

// The file systems of the mount table. Their figures come from statvfs, asked on threads of
// their own with a deadline: on a network share that has gone away it may never return.
class VolumeSourceLinux final : public VolumeSource {
public:
    static constexpr std::chrono::milliseconds defaultAnswerDeadline{3000};

    // A volume whose figures have not come within `answerDeadline` is listed unanswered.
    explicit VolumeSourceLinux(std::chrono::milliseconds answerDeadline = defaultAnswerDeadline);

    QCoro::Task<VolumeList> queryVolumes() override;
    Qt::CaseSensitivity pathCaseSensitivity() const override { return Qt::CaseSensitive; }
    QString resolvedPath(const QString& path) const override;

    // Mount points whose figures were asked for and have not come yet, by any query.
    int queriesInFlight() const { return m_figures.callsUnderWay(); }

private:
    VolumeFiguresQuery m_figures;
};
