#pragma once

#include <QCoroTask>
#include <QStringList>

// The two walks over the top level of the planet directories: counting finished planets and
// deleting leftover temporary files. Missing or unreadable folders are skipped silently.
namespace PlanetInventory {
inline constexpr char planetSuffix[] = ".planet";
inline constexpr char temporarySuffix[] = ".tmp";

// Entries whose name ends with ".planet" (case-sensitive, any kind of entry), top level only.
qint64 countPlanets(const QStringList& folders);
// Deletes the regular files (links followed for the type) whose name ends with ".tmp".
void removeTemporaryFiles(const QStringList& folders);

// The same on a worker thread, so a folder of a hundred thousand entries never stalls the window.
QCoro::Task<qint64> countPlanetsInBackground(const QStringList& folders);
void removeTemporaryFilesInBackground(const QStringList& folders);
} // namespace PlanetInventory
