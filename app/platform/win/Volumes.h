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

// Local drive letters and mapped network drives with their sizes, longer roots first (equal
// lengths keep the system's order). None when the system cannot be asked.
std::optional<std::vector<Volume>> listVolumes();
} // namespace win
