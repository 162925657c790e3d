/*
 * Updates a run's label or progress from one line of daemon output; lines with neither prefix
 * leave it unchanged and return false.
 */
#include "ExploreTask.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr char idPrefix[] = "ID: ";
constexpr char progressPrefix[] = "Progress update: ";
} // namespace

bool ExploreTask::applyOutputLine(QStringView line)
{
    bool changed = false;
    if (line.startsWith(QLatin1String(idPrefix))) {
        label = line.mid(qsizetype(sizeof idPrefix) - 1).toString();
        changed = true;
    }
    if (line.startsWith(QLatin1String(progressPrefix))) {
        bool ok = false;
        const double value = line.mid(qsizetype(sizeof progressPrefix) - 1).trimmed().toDouble(&ok);
        if (ok && !std::isnan(value)) {
            progress = std::clamp(value, 0.0, 1.0);
            changed = true;
        }
    }
    return changed;
}
