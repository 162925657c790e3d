#include "Volumes.h"

#include <windows.h>
#include <winnetwk.h>

#include <algorithm>

namespace win {

namespace {

// "\\server\share" of a network path, in lower case; empty for any other path.
std::wstring shareOf(const std::wstring& path)
{
    if (path.size() < 3 || path[0] != L'\\' || path[1] != L'\\')
        return {};
    const size_t server = path.find(L'\\', 2);
    if (server == std::wstring::npos || server + 1 >= path.size())
        return {};
    // For "\\Srv\Data\x" the cut falls at index 10, which leaves "\\Srv\Data". With nothing after
    // the share, find gives npos and the whole path is kept.
    std::wstring share = path.substr(0, path.find(L'\\', server + 1));
    CharLowerBuffW(share.data(), DWORD(share.size()));
    return share;
}

// The volume name of a local drive letter. A SUBST drive is no mount point of its own: its
// target ("\??\C:\some\folder") names the drive that holds it.
std::wstring localVolumeOf(const std::wstring& letter, int depth)
{
    wchar_t name[MAX_PATH] = {};
    // This call requires the trailing backslash, while QueryDosDeviceW below requires the letter
    // without it.
    if (GetVolumeNameForVolumeMountPointW((letter + L"\\").c_str(), name, MAX_PATH))
        return name;
    wchar_t target[MAX_PATH] = {};
    // Only one substitution is followed, so letters that point at each other cannot recurse
    // without end.
    if (depth > 0 || !QueryDosDeviceW(letter.c_str(), target, MAX_PATH))
        return {};
    const std::wstring substituted = target;
    const std::wstring prefix = L"\\??\\";
    if (substituted.rfind(prefix, 0) != 0)
        return {};
    const std::wstring rest = substituted.substr(prefix.size());
    // "UNC\srv\share\x" loses its first three characters and gains a backslash, which gives
    // "\\srv\share\x", the form shareOf expects.
    if (rest.size() >= 3 && rest[0] == L'U' && rest[1] == L'N' && rest[2] == L'C')
        return shareOf(L"\\" + rest.substr(3)); // "\??\UNC\server\share\..."
    if (rest.size() >= 2 && rest[1] == L':')
        return localVolumeOf(rest.substr(0, 2), depth + 1);
    return {};
}

} // namespace

std::wstring fileSystemOf(const std::wstring& letter, unsigned type, const std::wstring& root)
{
    if (type == DRIVE_REMOTE)
        return shareOf(root);
    return localVolumeOf(letter, 0);
}

std::optional<std::vector<Volume>> listDrives()
{
    const DWORD drives = GetLogicalDrives();
    if (drives == 0)
        return std::nullopt;
    std::vector<Volume> volumes;
    for (int i = 0; i < 26; ++i) {
        if (!(drives & (1u << i)))
            continue;
        const std::wstring letter{wchar_t(L'A' + i), L':'};
        const std::wstring rootDir = letter + L"\\";
        const UINT type = GetDriveTypeW(rootDir.c_str());
        if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE && type != DRIVE_REMOTE && type != DRIVE_RAMDISK)
            continue;
        Volume volume;
        volume.device = letter;
        volume.root = letter;
        if (type == DRIVE_REMOTE) {
            wchar_t remote[MAX_PATH + 1] = {};
            DWORD length = MAX_PATH;
            if (WNetGetConnectionW(letter.c_str(), remote, &length) == NO_ERROR)
                volume.root = remote;
        }
        volume.remoteOrMemory = type == DRIVE_REMOTE || type == DRIVE_RAMDISK;
        volume.fileSystem = fileSystemOf(letter, type, volume.root);
        volumes.push_back(volume);
    }
    // The Windows folder's drive, and every letter that reaches its file system (SUBST).
    wchar_t windowsFolder[MAX_PATH + 1] = {};
    const UINT length = GetSystemWindowsDirectoryW(windowsFolder, MAX_PATH + 1);
    if (length >= 2 && length <= MAX_PATH && windowsFolder[1] == L':') {
        std::wstring systemLetter{windowsFolder[0], L':'};
        CharUpperBuffW(systemLetter.data(), 1);
        std::wstring systemFileSystem;
        for (const Volume& volume : volumes)
            if (volume.device == systemLetter)
                systemFileSystem = volume.fileSystem;
        for (Volume& volume : volumes)
            volume.holdsSystem = volume.device == systemLetter ||
                                 (!systemFileSystem.empty() && volume.fileSystem == systemFileSystem);
    }
    std::stable_sort(volumes.begin(), volumes.end(),
                     [](const Volume& a, const Volume& b) { return a.root.size() > b.root.size(); });
    return volumes;
}

bool readDriveFigures(Volume& volume)
{
    const std::wstring rootDir = volume.device + L"\\";
    ULARGE_INTEGER freeToUser{}, total{}, freeTotal{};
    if (!GetDiskFreeSpaceExW(rootDir.c_str(), &freeToUser, &total, &freeTotal))
        return false;
    volume.totalBytes = total.QuadPart;
    volume.freeBytes = freeToUser.QuadPart;
    wchar_t kind[MAX_PATH + 1] = {};
    if (GetVolumeInformationW(rootDir.c_str(), nullptr, 0, nullptr, nullptr, nullptr, kind, MAX_PATH + 1))
        volume.fileSystemType = kind;
    return true;
}

std::optional<std::vector<Volume>> listVolumes()
{
    std::optional<std::vector<Volume>> drives = listDrives();
    if (!drives)
        return std::nullopt;
    std::vector<Volume> ready;
    for (Volume& drive : *drives)
        if (readDriveFigures(drive))
            ready.push_back(drive);
    return ready;
}

} // namespace win
