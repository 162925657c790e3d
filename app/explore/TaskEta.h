#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// How fast a run moves and how long it still has, from its progress updates over time. The rate
// is smoothed, so one quick or slow step never makes the estimate jump; a progress that goes
// back starts the estimate over.
class TaskEta {
public:
    // One update: the fraction done (0..1) at a moment in milliseconds of a steady clock.
    void update(double progress, qint64 atMs);
    // Seconds left; none before two updates, or while nothing has moved yet.
    std::optional<double> secondsLeft() const;
    // "42% · about 3 h 10 min left", or "42%" while nothing moves; empty before two updates.
    QString text() const;

    static QString durationText(double seconds);

private:
    int m_updates = 0;
    double m_progress = 0;
    qint64 m_atMs = 0;
    double m_rate = 0; // fraction per second, smoothed
    bool m_haveRate = false;
};
