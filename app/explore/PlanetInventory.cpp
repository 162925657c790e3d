#include "PlanetInventory.h"

#include "platform/BackgroundThread.h"
#include "platform/FileAnswers.h"
#include "platform/NativePath.h"

#include <QCoroFuture>
#include <filesystem>
#include <string_view>
#include <vector>

#ifdef Q_OS_WIN
#include "platform/win/LongPaths.h"
#endif

namespace {

#ifdef Q_OS_WIN
// The folder walk of MinGW's std::filesystem goes through the C run time's, which fails past 260
// characters: the Win32 functions take paths of any length.
void removeTemporaryFilesIn(const QString& folder)
{
    const std::wstring path = folder.toStdWString();
    if (!win::isFolder(path))
        return;
    const std::wstring suffix = QString::fromLatin1(PlanetInventory::temporarySuffix).toStdWString();
    std::vector<std::wstring> found;
    win::forEachEntry(path, [&](const std::wstring& name) {
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(name);
    });
    const std::wstring separator = path.back() == L'\\' || path.back() == L'/' ? L"" : L"\\";
    for (const std::wstring& name : found) {
        const std::wstring entry = path + separator + name;
        if (win::isRegularFile(entry)) // follows a link to learn the type
            win::removeFile(entry);
    }
}
#else
namespace fs = std::filesystem;

bool endsWith(const fs::path::string_type& name, const char* suffix)
{
    const std::string_view tail(suffix);
    if (name.size() < tail.size())
        return false;
    return name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

void removeTemporaryFilesIn(const QString& folder)
{
    std::error_code error;
    const fs::path path = nativePath(folder);
    if (!fs::is_directory(path, error))
        return;
    fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        if (!endsWith(it->path().filename().native(), PlanetInventory::temporarySuffix))
            continue;
        std::error_code entryError;
        if (fs::is_regular_file(it->path(), entryError)) // follows a link to learn the type
            fs::remove(it->path(), entryError);
    }
}
#endif

} // namespace

namespace PlanetInventory {

qint64 countPlanets(const QStringList& folders)
{
    qint64 count = 0;
    for (const QString& folder : folders)
        if (!folder.isEmpty())
            count += FileAnswers::countEntriesEndingWith(nativePath(folder), planetSuffix);
    return count;
}

void removeTemporaryFiles(const QStringList& folders)
{
    for (const QString& folder : folders)
        if (!folder.isEmpty())
            removeTemporaryFilesIn(folder);
}

QCoro::Task<qint64> countPlanetsInBackground(const QStringList& folders)
{
    const QStringList copy = folders;
    QFuture<qint64> counting = BackgroundThread::run([copy] { return countPlanets(copy); });
    const qint64 count = co_await counting;
    co_return count;
}

void removeTemporaryFilesInBackground(const QStringList& folders)
{
    const QStringList copy = folders;
    // Nobody waits for it: the notice is shown at once.
    QFuture<void> cleaning = BackgroundThread::run([copy] { removeTemporaryFiles(copy); });
    Q_UNUSED(cleaning);
}

} // namespace PlanetInventory
