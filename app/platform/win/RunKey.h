#pragma once

#include <optional>
#include <string>

// The current user's start-at-log-on entry: a value under the per-user Run key holding the
// quoted path of the program and its argument. Task Manager turns such an entry off without
// touching it: it keeps a REG_BINARY value of the same name under StartupApproved\Run, whose
// first byte is odd while the entry is off (it writes 03 00 00 00 and the time it was turned
// off, and 02 and zeros when it is turned on again).
namespace win {
inline constexpr wchar_t runKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t startupApprovedKeyPath[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// The places of both values; tests point them at keys of their own.
struct RunKeyPaths {
    const wchar_t* run = runKeyPath;
    const wchar_t* approved = startupApprovedKeyPath;
};

bool setRunValue(const std::wstring& name, const std::wstring& programPath, const std::wstring& argument,
                 const wchar_t* keyPath = runKeyPath);
bool removeRunValue(const std::wstring& name, const wchar_t* keyPath = runKeyPath);
std::optional<std::wstring> runValue(const std::wstring& name, const wchar_t* keyPath = runKeyPath);

// Whether Task Manager has turned the entry off: its mark there with an odd first byte.
bool isTurnedOffInTaskManager(const std::wstring& name, const wchar_t* approvedKeyPath = startupApprovedKeyPath);

// The entry written afresh (whatever an earlier version wrote is replaced) and Task Manager's
// mark of it as off removed; a mark that says on is left as it is.
bool enableStartAtLogOn(const std::wstring& name, const std::wstring& programPath, const std::wstring& argument,
                        RunKeyPaths paths = {});
// The entry and Task Manager's mark of it removed.
bool disableStartAtLogOn(const std::wstring& name, RunKeyPaths paths = {});
// The entry is there and Task Manager has not turned it off.
bool startsAtLogOn(const std::wstring& name, RunKeyPaths paths = {});
} // namespace win
