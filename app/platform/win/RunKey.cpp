/*
 * Keeps a start-at-log-on entry as two registry values of the same name under HKEY_CURRENT_USER:
 * the command line under one key, Task Manager's mark under another. Enabling writes the command
 * first and then clears a mark that says off; disabling deletes both; the query needs the command
 * present and no odd mark. Nothing is cached, so each call sees what the registry holds at that
 * moment.
 */
#include "RunKey.h"

#include <windows.h>

namespace win {

namespace {

// A key or value that is already missing counts as deleted, so a repeated call succeeds; another
// error, such as denied access, gives false.
bool deleteValue(const std::wstring& name, const wchar_t* keyPath)
{
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_SET_VALUE, &key);
    if (opened == ERROR_FILE_NOT_FOUND)
        return true;
    if (opened != ERROR_SUCCESS)
        return false;
    const LONG result = RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

} // namespace

bool setRunValue(const std::wstring& name, const std::wstring& programPath, const std::wstring& argument,
                 const wchar_t* keyPath)
{
    HKEY key = nullptr;
    // Opens the key when it exists and creates it otherwise.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // Quoted, so a path with blanks starts the program and not a prefix of it.
    std::wstring value = L"\"" + programPath + L"\"";
    if (!argument.empty())
        value += L" " + argument;
    // The size is in bytes and includes the terminator: a value of 10 characters is stored as 22
    // bytes.
    const LONG result = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                       DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

bool removeRunValue(const std::wstring& name, const wchar_t* keyPath)
{
    return deleteValue(name, keyPath);
}

std::optional<std::wstring> runValue(const std::wstring& name, const wchar_t* keyPath)
{
    DWORD bytes = 0;
    // The first call has no buffer and only asks for the size; the second one reads the text.
    if (RegGetValueW(HKEY_CURRENT_USER, keyPath, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, keyPath, name.c_str(), RRF_RT_REG_SZ, nullptr, value.data(), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    // The reported size counts the terminator, so the text is cut at its first null.
    value.resize(wcsnlen(value.c_str(), value.size()));
    return value;
}

bool isTurnedOffInTaskManager(const std::wstring& name, const wchar_t* approvedKeyPath)
{
    // No mark, or none of the kind Task Manager writes: the entry counts as on. Only the first
    // byte says anything; the rest is the time it was turned off.
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, approvedKeyPath, name.c_str(), RRF_RT_REG_BINARY, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS ||
        bytes == 0)
        return false;
    std::string mark(bytes, '\0');
    if (RegGetValueW(HKEY_CURRENT_USER, approvedKeyPath, name.c_str(), RRF_RT_REG_BINARY, nullptr, mark.data(),
                     &bytes) != ERROR_SUCCESS ||
        bytes == 0)
        return false;
    return (BYTE(mark[0]) & 1) != 0;
}

bool enableStartAtLogOn(const std::wstring& name, const std::wstring& programPath, const std::wstring& argument,
                        RunKeyPaths paths)
{
    if (!setRunValue(name, programPath, argument, paths.run))
        return false;
    // The mark is deleted only when it says off. False here can mean that the command is already
    // written but still turned off.
    return !isTurnedOffInTaskManager(name, paths.approved) || deleteValue(name, paths.approved);
}

bool disableStartAtLogOn(const std::wstring& name, RunKeyPaths paths)
{
    // Nothing of the entry is left behind.
    return removeRunValue(name, paths.run) && deleteValue(name, paths.approved);
}

bool startsAtLogOn(const std::wstring& name, RunKeyPaths paths)
{
    return runValue(name, paths.run).has_value() && !isTurnedOffInTaskManager(name, paths.approved);
}

} // namespace win
