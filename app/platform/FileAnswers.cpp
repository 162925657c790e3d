/*
 * Answers questions about paths, volumes and folder entries with blocking system calls, and turns
 * the answers into text and back. The writers and parsers are pairs: a change to one format must
 * be made on both sides. The parsers accept only a complete answer, so output cut short gives
 * nullopt rather than a wrong value. Path resolution and volume figures exist only outside
 * Windows, while the entry count has a branch for each system.
 */
#include "FileAnswers.h"

#include <charconv>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include "win/LongPaths.h"
#else
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/statvfs.h>
#endif

namespace fs = std::filesystem;

namespace FileAnswers {

#ifndef _WIN32
// Cuts parts off the end until realpath() succeeds, then puts them back. With /mnt/a linking to
// /data and no "new" in it, /mnt/a/new/x fails, /mnt/a/new fails, /mnt/a gives /data, and the
// result is /data/new/x with isFolder false.
Place placeOf(const std::string& absolutePath)
{
    std::string existing = absolutePath;
    std::vector<std::string> rest; // the parts below `existing`, nearest first
    char resolved[PATH_MAX];
    while (::realpath(existing.c_str(), resolved) == nullptr) {
        const size_t slash = existing.find_last_of('/');
        // Ends the loop when nothing is left to cut; the path then goes back as it came.
        if (slash == std::string::npos || existing == "/")
            return {absolutePath, false};
        rest.push_back(existing.substr(slash + 1));
        // A slash at position 0 leaves the root as parent: the plain substr would give an empty
        // string, which realpath() refuses.
        existing = slash == 0 ? std::string("/") : existing.substr(0, slash);
    }
    std::string path = resolved;
    if (rest.empty()) {
        struct stat info {};
        return {path, ::stat(resolved, &info) == 0 && S_ISDIR(info.st_mode)};
    }
    // Each part below brings its own slash, so a kept root would yield "//new" instead of "/new".
    if (path == "/")
        path.clear();
    for (auto part = rest.rbegin(); part != rest.rend(); ++part)
        path += '/' + *part;
    return {path, false};
}

std::optional<Figures> figuresOf(const std::string& path)
{
    struct statvfs stats {};
    if (::statvfs(path.c_str(), &stats) != 0)
        return std::nullopt; // vanished, or not ours to ask
    // Block counts are in units of f_frsize, not f_bsize. f_bavail leaves out the blocks reserved
    // for the superuser, so the free figure is what an ordinary user can fill.
    return Figures{int64_t(stats.f_blocks) * int64_t(stats.f_frsize), int64_t(stats.f_bavail) * int64_t(stats.f_frsize)};
}
#endif

int64_t countEntriesEndingWith(const fs::path& folder, std::string_view suffix)
{
#ifdef _WIN32
    // MinGW's std::filesystem walks a folder through the C run time, which fails past 260
    // characters; the Win32 functions take paths of any length.
    const std::wstring tail(suffix.begin(), suffix.end());
    if (folder.empty() || !win::isFolder(folder.native()))
        return 0;
    int64_t count = 0;
    win::forEachEntry(folder.native(), [&](const std::wstring& name) {
        count += name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    });
    return count;
#else
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error))
        return 0;
    int64_t count = 0;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    // An error midway ends the walk without throwing, and the entries counted so far are returned.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::path::string_type& name = it->path().native();
        if (name.size() < suffix.size())
            continue;
        const auto* tail = name.data() + (name.size() - suffix.size());
        bool matches = true;
        for (size_t i = 0; i < suffix.size() && matches; ++i)
            matches = tail[i] == static_cast<fs::path::value_type>(suffix[i]);
        count += matches;
    }
    return count;
#endif
}

// A place is "d" (a folder) or "-", a newline, and the path's bytes to the end: a folder's name
// may hold a newline itself.
std::string placeText(const Place& place)
{
    return std::string(place.isFolder ? "d\n" : "-\n") + place.path;
}

std::optional<Place> parsePlace(std::string_view text)
{
    // At least three bytes: a mark, a newline and one byte of path. "d\n/srv" gives the folder
    // /srv, while "d\n" alone is refused.
    if (text.size() < 3 || (text[0] != 'd' && text[0] != '-') || text[1] != '\n')
        return std::nullopt;
    return Place{std::string(text.substr(2)), text[0] == 'd'};
}

namespace {

// Reads a number at the front of `text` and advances `text` past it, so the caller checks what
// follows. Leading blanks, negative values and numbers beyond int64_t give nullopt and leave
// `text` as it was.
std::optional<int64_t> parseNumber(std::string_view& text)
{
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || value < 0)
        return std::nullopt;
    text.remove_prefix(size_t(end - text.data()));
    return value;
}

} // namespace

std::string figuresText(const Figures& figures)
{
    return std::to_string(figures.totalBytes) + ' ' + std::to_string(figures.freeBytes) + '\n';
}

std::optional<Figures> parseFigures(std::string_view text)
{
    const std::optional<int64_t> total = parseNumber(text);
    if (!total || text.empty() || text[0] != ' ')
        return std::nullopt;
    text.remove_prefix(1);
    const std::optional<int64_t> free = parseNumber(text);
    // The final newline proves the answer whole: "100 40\n" gives 100 and 40, but "100 4", perhaps
    // the start of a longer number, is refused.
    if (!free || text != "\n")
        return std::nullopt;
    return Figures{*total, *free};
}

std::string countText(int64_t count)
{
    return std::to_string(count) + '\n';
}

std::optional<int64_t> parseCount(std::string_view text)
{
    const std::optional<int64_t> count = parseNumber(text);
    if (!count || text != "\n")
        return std::nullopt;
    return count;
}

} // namespace FileAnswers
