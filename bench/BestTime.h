#pragma once

#include <QElapsedTimer>
#include <algorithm>
#include <functional>

// The shortest of `rounds` runs in seconds, so a busy moment of a shared machine counts less;
// -1 when a run reports failure.
inline double bestSeconds(int rounds, const std::function<bool()>& run)
{
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!run())
            return -1;
        best = std::min(best, double(timer.nsecsElapsed()) / 1e9);
    }
    return best;
}
