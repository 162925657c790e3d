#pragma once

// The blocking questions about a folder or a volume, in plain C++: asked by the client on
// threads of its own, and by the helper program `orvane_fsask` in the client's place where the
// file system may hold the asker for good (network and FUSE file systems, Linux).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace FileAnswers {

// Where a path lies as the file system reaches it.
struct Place {
    std::string path;
    bool isFolder = false; // the whole path exists and is a folder (links followed)
};

struct Figures {
    int64_t totalBytes = 0;
    int64_t freeBytes = 0;
};

#ifndef _WIN32
// `absolutePath` with its symbolic links resolved; a part that does not exist yet is resolved up
// to the nearest part that does, and what follows is kept as written.
Place placeOf(const std::string& absolutePath);
// Size and free space of the file system that holds `path`; none when the system refuses.
std::optional<Figures> figuresOf(const std::string& path);
#endif

// Top-level entries of `folder` whose name ends with `suffix` (case-sensitive, any kind of
// entry); none in a folder that does not exist or cannot be read.
int64_t countEntriesEndingWith(const std::filesystem::path& folder, std::string_view suffix);

// The helper program's answers on its standard output, and their reading back.
std::string placeText(const Place& place);
std::optional<Place> parsePlace(std::string_view text);
std::string figuresText(const Figures& figures);
std::optional<Figures> parseFigures(std::string_view text);
std::string countText(int64_t count);
std::optional<int64_t> parseCount(std::string_view text);

} // namespace FileAnswers
