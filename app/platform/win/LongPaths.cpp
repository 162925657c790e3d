/*
 * Turns paths into their extended form and asks the system about the files and folders they reach.
 * Paths go through extendedPath before they reach a file call. The two type checks share a helper
 * that looks behind links, and the listing runs the folder check first. No state is kept, so an
 * answer holds only for the moment it was given.
 */
#include "LongPaths.h"

#include <windows.h>

#include <vector>

namespace win {

namespace {

bool startsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The attributes of what the path reaches, links followed; INVALID_FILE_ATTRIBUTES when nothing
// answers.
DWORD attributesFollowingLinks(const std::wstring& path)
{
    const std::wstring extended = extendedPath(path);
    // These attributes describe a link itself, so only a reparse point needs the open below; a
    // link whose target is gone fails there and counts as missing.
    const DWORD own = GetFileAttributesW(extended.c_str());
    if (own == INVALID_FILE_ATTRIBUTES || !(own & FILE_ATTRIBUTE_REPARSE_POINT))
        return own;
    // Opening without FILE_FLAG_OPEN_REPARSE_POINT follows the link; backup semantics opens a
    // folder too.
    const HANDLE handle = CreateFileW(extended.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return INVALID_FILE_ATTRIBUTES;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    return known ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

} // namespace

std::wstring extendedPath(const std::wstring& path)
{
    if (path.empty() || startsWith(path, L"\\\\?\\") || startsWith(path, L"\\\\.\\"))
        return path;
    // GetFullPathNameW makes the path absolute and resolves "." and ".." at any length.
    std::vector<wchar_t> full(path.size() + MAX_PATH + 1);
    // When the path fits, the length leaves out the closing null; otherwise it is the size needed,
    // null included. The call is repeated because the current folder can change in between.
    for (;;) {
        const DWORD length = GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
        if (length == 0)
            return path;
        if (length < full.size())
            break;
        full.resize(length + 1);
    }
    const std::wstring absolute(full.data());
    // The UNC prefix replaces the share's own two leading backslashes, which substr(2) drops.
    if (startsWith(absolute, L"\\\\"))
        return L"\\\\?\\UNC\\" + absolute.substr(2);
    return L"\\\\?\\" + absolute;
}

bool isFolder(const std::wstring& path)
{
    const DWORD attributes = attributesFollowingLinks(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool isRegularFile(const std::wstring& path)
{
    const DWORD attributes = attributesFollowingLinks(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_DEVICE);
}

bool forEachEntry(const std::wstring& folder, const std::function<void(const std::wstring& name)>& visit)
{
    if (!isFolder(folder))
        return false;
    std::wstring pattern = extendedPath(folder);
    // An empty path has already failed the folder check, so back() has a character to read.
    if (pattern.back() != L'\\')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND; // a drive's root without entries
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..")
            visit(name);
    } while (FindNextFileW(find, &entry));
    // Read before FindClose, which may change the last error; any other error means the listing
    // broke off, perhaps after some visits.
    const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(find);
    return complete;
}

bool removeFile(const std::wstring& path)
{
    return DeleteFileW(extendedPath(path).c_str());
}

bool sameFile(const std::wstring& first, const std::wstring& second)
{
    // Opening without access rights is enough to read the identity; links are followed, so a link
    // matches its target.
    const auto identity = [](const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
        const HANDLE handle =
            CreateFileW(extendedPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        const bool known = GetFileInformationByHandle(handle, &info);
        CloseHandle(handle);
        return known;
    };
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    if (!identity(first, a) || !identity(second, b))
        return false;
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

} // namespace win
