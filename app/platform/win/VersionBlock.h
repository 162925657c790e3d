#pragma once

#include <optional>
#include <string>

namespace win {
struct VersionStrings {
    std::wstring productVersion; // the part before any "+"
    std::wstring productName;
    std::wstring internalName;
};
// The string table "040904e4" of a program's version block; none without one.
std::optional<VersionStrings> readVersionBlock(const std::wstring& programPath);
// The running program's own.
std::optional<VersionStrings> ownVersionBlock();
} // namespace win
