#include "TaskEta.h"

#include <cmath>

namespace {
// Weight of the newest step in the smoothed rate.
constexpr double smoothing = 0.25;
} // namespace

void TaskEta::update(double progress, qint64 atMs)
{
    if (m_updates > 0 && progress < m_progress) {
        // Went back (a new phase of the run): what was measured no longer holds.
        m_updates = 0;
        m_haveRate = false;
    }
    if (m_updates > 0) {
        const double seconds = double(atMs - m_atMs) / 1000.0;
        if (seconds <= 0)
            return; // two lines at once: wait for time to pass
        const double step = (progress - m_progress) / seconds;
        m_rate = m_haveRate ? smoothing * step + (1 - smoothing) * m_rate : step;
        m_haveRate = true;
    }
    m_progress = progress;
    m_atMs = atMs;
    ++m_updates;
}

std::optional<double> TaskEta::secondsLeft() const
{
    if (m_updates < 2 || !m_haveRate || !(m_rate > 0))
        return std::nullopt;
    return (1.0 - m_progress) / m_rate;
}

QString TaskEta::durationText(double seconds)
{
    const qint64 minutes = qint64(std::llround(seconds / 60.0));
    if (minutes < 1)
        return QStringLiteral("less than a minute left");
    if (minutes < 60)
        return QStringLiteral("about %1 min left").arg(minutes);
    return QStringLiteral("about %1 h %2 min left").arg(minutes / 60).arg(minutes % 60);
}

QString TaskEta::text() const
{
    if (m_updates < 2)
        return {};
    const QString percent = QStringLiteral("%1%").arg(int(std::floor(m_progress * 100)));
    const std::optional<double> left = secondsLeft();
    if (!left)
        return percent;
    return percent + QStringLiteral(" \u00b7 ") + durationText(*left);
}
