#pragma once

#include <windows.h>

#include <string>

// Folders and files the Win32 tests make and read back.
namespace wintest {
inline std::wstring programFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // Cuts at the last backslash and drops it: C:\t\a.exe gives C:\t, so callers add their own
    // separator.
    return folder.substr(0, folder.find_last_of(L'\\'));
}

// A new empty folder under the temporary folder, removed with what is in it.
class ScratchFolder {
public:
    explicit ScratchFolder(const wchar_t* name)
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // GetTempPathW ends its result with a backslash, so none is added here. Name "plot" in
        // process 42 gives plot-42.
        m_path = std::wstring(temp) + name + L"-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~ScratchFolder() { removeTree(m_path); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::wstring path(const std::wstring& child = {}) const
    {
        return child.empty() ? m_path : m_path + L"\\" + child;
    }

private:
    static void removeTree(const std::wstring& folder)
    {
        WIN32_FIND_DATAW entry;
        HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = entry.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring path = folder + L"\\" + name;
                // A link goes, never what it leads to.
                if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    removeTree(path);
                else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveDirectoryW(path.c_str());
                else
                    DeleteFileW(path.c_str());
            } while (FindNextFileW(find, &entry));
            // The search handle must be closed before the folder is removed, as it keeps the
            // directory in use.
            FindClose(find);
        }
        RemoveDirectoryW(folder.c_str());
    }
    std::wstring m_path;
};

// Takes the bytes as UTF-16 without conversion. A file that cannot be opened reads as empty text.
inline std::wstring readWide(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::wstring text;
    wchar_t buffer[512];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got / sizeof(wchar_t));
    CloseHandle(file);
    return text;
}

inline std::wstring standIn()
{
    return programFolder() + L"\\standin.exe";
}

// The record file the stand-ins write to, for the life of one test.
class Recording {
public:
    explicit Recording(const ScratchFolder& folder) : m_path(folder.path(L"record.txt"))
    {
        SetEnvironmentVariableW(L"ORVANE_STANDIN_RECORD", m_path.c_str());
    }
    // A null value deletes the variable, so programs started later don't inherit it.
    ~Recording() { SetEnvironmentVariableW(L"ORVANE_STANDIN_RECORD", nullptr); }
    std::wstring text() const { return wintest::readWide(m_path); }

private:
    std::wstring m_path;
};

} // namespace wintest
