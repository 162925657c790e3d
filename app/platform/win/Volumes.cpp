#include "Volumes.h"

#include <windows.h>
#include <winnetwk.h>

#include <algorithm>

namespace win {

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
        volumes.push_back(volume);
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
