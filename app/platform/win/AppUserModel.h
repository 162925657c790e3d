#pragma once

#include <optional>
#include <string>

namespace win {

// The identity Windows gives the program's windows, taskbar button and notifications (toasts
// name it, with its icon, from the Start-menu shortcut that carries the same ID).
inline constexpr wchar_t appUserModelId[] = L"Orvane.Client";

// Sets this process's ID; call before any window exists. False when Windows refused it.
bool setProcessAppUserModelId(const wchar_t* id = appUserModelId);
std::optional<std::wstring> processAppUserModelId();

// Writes the ID into an existing shortcut (.lnk) as its System.AppUserModel.ID property and saves
// it. False when the shortcut cannot be opened, the property set or the file saved.
bool setShortcutAppUserModelId(const std::wstring& shortcut, const wchar_t* id = appUserModelId);
// The shortcut's System.AppUserModel.ID; none when it has none or cannot be read.
std::optional<std::wstring> shortcutAppUserModelId(const std::wstring& shortcut);

} // namespace win
