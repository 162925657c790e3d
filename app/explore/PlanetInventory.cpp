/*
 * Walks the top level of the given folders, either counting planets or deleting temporary files.
 * Both jobs share one walker and one suffix test, and each has a variant that runs it on a worker
 * thread.
 */
#include "PlanetInventory.h"

#include "platform/NativePath.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <filesystem>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// Compares unit by unit because native paths are wide strings on Windows and narrow ones
// elsewhere. For a name of 8 units and ".planet" (7), the comparison starts at index 1.
bool endsWith(const fs::path::string_type& name, const char* suffix)
{
    const std::string_view tail(suffix);
    if (name.size() < tail.size())
        return false;
    const auto* start = name.data() + (name.size() - tail.size());
    for (size_t i = 0; i < tail.size(); ++i)
        if (start[i] != static_cast<fs::path::value_type>(tail[i]))
            return false;
    return true;
}

// Calls `visit` for every top-level entry of each folder that exists; errors end that folder.
template <typename Visit> void walkTopLevel(const QStringList& folders, Visit visit)
{
    for (const QString& folder : folders) {
        std::error_code error;
        const fs::path path = nativePath(folder);
        if (folder.isEmpty() || !fs::is_directory(path, error))
            continue;
        fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error))
            visit(*it);
    }
}

} // namespace

namespace PlanetInventory {

qint64 countPlanets(const QStringList& folders)
{
    qint64 count = 0;
    walkTopLevel(folders, [&count](const fs::directory_entry& entry) {
        // The bool adds 0 or 1. A folder listed twice is counted twice.
        count += endsWith(entry.path().native(), planetSuffix);
    });
    return count;
}

void removeTemporaryFiles(const QStringList& folders)
{
    walkTopLevel(folders, [](const fs::directory_entry& entry) {
        if (!endsWith(entry.path().native(), temporarySuffix))
            return;
        // A failed removal is ignored and the walk goes on. For a link, remove deletes the link
        // itself, not its target.
        std::error_code error;
        if (fs::is_regular_file(entry.path(), error)) // follows a link to learn the type
            fs::remove(entry.path(), error);
    });
}

QCoro::Task<qint64> countPlanetsInBackground(const QStringList& folders)
{
    // The parameter is a reference that may not outlive the wait, so the worker gets its own list.
    const QStringList copy = folders;
    QFuture<qint64> counting = QtConcurrent::run([copy] { return countPlanets(copy); });
    const qint64 count = co_await counting;
    co_return count;
}

void removeTemporaryFilesInBackground(const QStringList& folders)
{
    const QStringList copy = folders;
    // Nobody waits for it: the notice is shown at once.
    QFuture<void> cleaning = QtConcurrent::run([copy] { removeTemporaryFiles(copy); });
    // Dropping a QFuture neither waits for the work nor cancels it.
    Q_UNUSED(cleaning);
}

} // namespace PlanetInventory
