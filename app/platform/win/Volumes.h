#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win {
struct Volume {
    std::wstring root;   // "C:", or the network path of a mapped drive
    std::wstring device; // the drive letter with its colon
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;
};

// Local drive letters and mapped network drives, without their sizes, longer roots first
// (equal lengths keep the system's order). None when the system cannot be asked.
std::optional<std::vector<Volume>> listDrives();

// The size and free space of the drive `volume.device`; false when it is not ready (an empty
// card reader). On a mapped drive whose server has gone away this may take very long.
bool readDriveFigures(Volume& volume);

// listDrives with their sizes; drives that are not ready are left out.
std::optional<std::vector<Volume>> listVolumes();
} // namespace win
