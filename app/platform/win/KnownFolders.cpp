/*
 * Looks up per-user folders through the shell's known-folder API and gives none when the lookup
 * fails. The application folder is also created on demand, one level below the roaming folder.
 */
#include "KnownFolders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace win {
namespace {
std::optional<std::wstring> knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    std::optional<std::wstring> folder;
    if (SUCCEEDED(result) && path)
        folder = std::wstring(path);
    // Needed on failure too; CoTaskMemFree accepts null.
    CoTaskMemFree(path);
    return folder;
}
} // namespace

std::optional<std::wstring> appSupportFolder(const std::wstring& appName)
{
    const std::optional<std::wstring> roaming = knownFolder(FOLDERID_RoamingAppData);
    if (!roaming)
        return std::nullopt;
    const std::wstring folder = *roaming + L"\\" + appName;
    // A folder left by an earlier run is the usual case, so ERROR_ALREADY_EXISTS counts as
    // success.
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return std::nullopt;
    return folder;
}

std::optional<std::wstring> downloadsFolder()
{
    return knownFolder(FOLDERID_Downloads);
}
} // namespace win
