#include "Volumes.h"

#include <windows.h>
#include <winnetwk.h>

#include <algorithm>

namespace win {

std::optional<std::vector<Volume>> listVolumes()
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
        ULARGE_INTEGER freeToUser{}, total{}, freeTotal{};
        if (!GetDiskFreeSpaceExW(rootDir.c_str(), &freeToUser, &total, &freeTotal))
            continue; // an empty card reader, a drive that is not ready
        Volume volume;
        volume.device = letter;
        volume.root = letter;
        if (type == DRIVE_REMOTE) {
            wchar_t remote[MAX_PATH + 1] = {};
            DWORD length = MAX_PATH;
            if (WNetGetConnectionW(letter.c_str(), remote, &length) == NO_ERROR)
                volume.root = remote;
        }
        volume.totalBytes = total.QuadPart;
        volume.freeBytes = freeToUser.QuadPart;
        volumes.push_back(volume);
    }
    std::stable_sort(volumes.begin(), volumes.end(),
                     [](const Volume& a, const Volume& b) { return a.root.size() > b.root.size(); });
    return volumes;
}

} // namespace win
