#pragma once

#include <functional>
#include <string>

// The file functions below take paths of any length: each path is handed to the system in its
// extended form, which is not held to MAX_PATH (260) characters. The C run time's folder
// functions, and so std::filesystem's folder walk in MinGW's library, are.
namespace win {
// "\\?\C:\a\b" or "\\?\UNC\server\share\a" for an absolute path (a relative one is made
// absolute against the current folder first): separators made backslashes, "." and ".."
// resolved, since the system does neither for a path in this form. A path already in it, or
// naming a device ("\\.\"), stays as it is; an empty path stays empty.
std::wstring extendedPath(const std::wstring& path);

// Whether a folder exists at the path (links followed).
bool isFolder(const std::wstring& path);
// Whether a regular file exists at the path, links followed: a link to a folder is none.
bool isRegularFile(const std::wstring& path);

// Calls `visit` with the name of each top-level entry of the folder ("." and ".." left out), in
// the system's order; false when the folder cannot be listed. An empty folder lists nothing and
// gives true.
bool forEachEntry(const std::wstring& folder, const std::function<void(const std::wstring& name)>& visit);

// Deletes one file (a link itself, not its target); false when it cannot.
bool removeFile(const std::wstring& path);

// Whether the two paths reach the same file or folder (the same volume and file index).
bool sameFile(const std::wstring& first, const std::wstring& second);
} // namespace win
