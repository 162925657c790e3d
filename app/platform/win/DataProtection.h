#pragma once

#include <optional>
#include <string>

// The API key sealed for the current Windows user (DPAPI, no UI): only this user on this machine
// can open it again.
namespace win {
std::optional<std::string> protectForUser(const std::string& plain);
// None for a blob that is not one of this user's, or is damaged.
std::optional<std::string> unprotectForUser(const std::string& sealed);
} // namespace win
