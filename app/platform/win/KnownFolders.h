#pragma once

#include <optional>
#include <string>

namespace win {
// RoamingAppData joined with `appName`, created when missing.
std::optional<std::wstring> appSupportFolder(const std::wstring& appName);
// The user's Downloads known folder; none when the system reports none.
std::optional<std::wstring> downloadsFolder();
} // namespace win
