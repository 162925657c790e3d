#pragma once

#include <optional>
#include <string>

// The current user's start-at-log-on entry: a value under the per-user Run key holding the
// quoted path of the program.
namespace win {
inline constexpr wchar_t runKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

bool setRunValue(const std::wstring& name, const std::wstring& programPath, const wchar_t* keyPath = runKeyPath);
bool removeRunValue(const std::wstring& name, const wchar_t* keyPath = runKeyPath);
std::optional<std::wstring> runValue(const std::wstring& name, const wchar_t* keyPath = runKeyPath);
} // namespace win
