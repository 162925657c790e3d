#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win {
struct Volume {
    std::wstring root;   // "C:", or the network path of a mapped drive
    std::wstring device; // the drive letter with its colon
    // The file system behind the letter, the same for every letter that reaches it: the volume's
    // "\\?\Volume{GUID}\" name for a local drive (also through a SUBST drive), the
    // "\\server\share" of a mapped drive (lower case). Empty when the system does not say.
    std::wstring fileSystem;
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;
    bool remoteOrMemory = false; // a mapped network drive or a RAM disk
    bool holdsSystem = false;    // it reaches the file system of the Windows folder
    std::wstring fileSystemType; // "NTFS", "exFAT", "FAT32" ...; empty when the drive does not say
};

// The file system behind a drive letter ("C:") of the given type (GetDriveTypeW), and the
// network path `root` of a mapped drive; see Volume::fileSystem.
std::wstring fileSystemOf(const std::wstring& letter, unsigned type, const std::wstring& root);

// Local drive letters and mapped network drives, without their sizes, longer roots first
// (equal lengths keep the system's order), the one of the Windows folder marked. None when the
// system cannot be asked.
std::optional<std::vector<Volume>> listDrives();

// The size and free space of the drive `volume.device`, and the kind of its file system; false
// when it is not ready (an empty card reader). On a mapped drive whose server has gone away this
// may take very long.
bool readDriveFigures(Volume& volume);

// listDrives with their sizes; drives that are not ready are left out.
std::optional<std::vector<Volume>> listVolumes();
} // namespace win
