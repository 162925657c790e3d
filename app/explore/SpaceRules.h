#pragma once

#include "platform/VolumeInfo.h"

#include <QtGlobal>
#include <algorithm>

// How much free space the two folders of a planet-creation run need (1 GiB = 2^30 bytes).
namespace SpaceRules {
inline constexpr double gib = 1024.0 * 1024.0 * 1024.0;
inline constexpr double planetSizeGiB = 101.4;
inline constexpr qint64 temporaryGiB = 239;
inline constexpr qint64 temporaryBytes = temporaryGiB << 30; // 256,624,295,936, a whole number
inline constexpr double destinationBytes = planetSizeGiB * gib; // 108,877,420,953.6
inline constexpr double sharedBytes = (double(temporaryGiB) + planetSizeGiB) * gib; // 340.4 GiB

// The launch takes a temporary volume with exactly 239 GiB; the automatic choice wants more.
inline bool launchAcceptsTemporary(qint64 freeBytes) { return freeBytes >= temporaryBytes; }
inline bool autoAcceptsTemporary(qint64 freeBytes) { return freeBytes > temporaryBytes; }
inline bool acceptsDestination(qint64 freeBytes) { return double(freeBytes) > destinationBytes; }
inline bool acceptsShared(qint64 freeBytes) { return double(freeBytes) > sharedBytes; }

// The temporary volume of `runs` runs at once, one of which may put its planet there too: the
// launch's rules above, with the temporary space once per run.
inline bool temporaryHolds(qint64 freeBytes, int runs, bool withPlanet)
{
    if (withPlanet)
        return double(freeBytes) > double(temporaryBytes) * runs + destinationBytes;
    return freeBytes >= temporaryBytes * runs;
}

// What a run leaves free on a volume that holds the system, for updates, the page file and
// other programs: 10 % of its size, at most 30 GiB.
inline constexpr qint64 systemReserveCapBytes = qint64(30) << 30;
inline qint64 systemReserve(const VolumeInfo& volume)
{
    return volume.holdsSystem ? std::min(volume.totalBytes / 10, systemReserveCapBytes) : 0;
}
// The free bytes beyond the volume's reserve: what runs nobody watches (the queue) may fill.
inline qint64 roomBeyondReserve(const VolumeInfo& volume)
{
    return std::max<qint64>(spaceForPlanets(volume) - systemReserve(volume), 0);
}
// The free bytes the automatic choice may fill: none on FAT, on a network share or in memory;
// on the system's volume, what lies beyond its reserve.
inline qint64 roomForAutomaticChoice(const VolumeInfo& volume)
{
    if (volume.remoteOrMemory || holdsOnlySmallFiles(volume))
        return 0;
    return roomBeyondReserve(volume);
}
// Whether needing `neededBytes` more on the volume would leave less than its reserve free.
inline bool eatsIntoReserve(const VolumeInfo& volume, double neededBytes)
{
    return volume.holdsSystem && double(spaceForPlanets(volume)) - neededBytes < double(systemReserve(volume));
}
} // namespace SpaceRules
