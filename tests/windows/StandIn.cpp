// Stands in for a program that the tests must see run, or must see left alone: appends its
// command line to the file named by ORVANE_STANDIN_RECORD; with "--hang" it then never ends.
// "--hold-pipe NAME" creates the pipe NAME as any program could, and keeps it.
// "--print-for-user TEXT" prints TEXT to standard error through the client's console scope and
// records what that scope did.
// "--inherited EVENT" writes "out" to standard output and records whether the handle value EVENT
// (decimal) is a signalled event here, as the one the test set is.
#include "win/ConsoleForOutput.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

void record(const std::wstring& text)
{
    wchar_t path[MAX_PATH];
    if (GetEnvironmentVariableW(L"ORVANE_STANDIN_RECORD", path, MAX_PATH) == 0)
        return;
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const std::wstring line = text + L"\n";
    DWORD written = 0;
    WriteFile(file, line.data(), DWORD(line.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);
}

bool hasConsole()
{
    DWORD ids[4];
    return GetConsoleProcessList(ids, 4) != 0;
}

} // namespace

int main()
{
    const wchar_t* commandLine = GetCommandLineW();
    record(commandLine);
    if (const wchar_t* hold = std::wcsstr(commandLine, L"--hold-pipe ")) {
        // Default security, any number of instances: what another account's program might make.
        const std::wstring name =
            std::wstring(L"\\\\.\\pipe\\") + (hold + std::wcslen(L"--hold-pipe "));
        if (CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                             PIPE_UNLIMITED_INSTANCES, 512, 512, 0,
                             nullptr) == INVALID_HANDLE_VALUE)
            return 2;
        Sleep(INFINITE);
    }
    if (const wchar_t* text = std::wcsstr(commandLine, L"--print-for-user ")) {
        const HANDLE errorBefore = GetStdHandle(STD_ERROR_HANDLE);
        bool attached = false;
        bool consoleInside = false;
        {
            const win::ConsoleForOutput console;
            attached = console.attached();
            consoleInside = hasConsole();
            std::fprintf(stderr, "%ls\n", text + std::wcslen(L"--print-for-user "));
        }
        record(std::wstring(L"attached=") + (attached ? L"1" : L"0") + L" inside=" +
               (consoleInside ? L"1" : L"0") + L" after=" + (hasConsole() ? L"1" : L"0") +
               L" handle-kept=" + (GetStdHandle(STD_ERROR_HANDLE) == errorBefore ? L"1" : L"0"));
        return 0;
    }
    if (const wchar_t* value = std::wcsstr(commandLine, L"--inherited ")) {
        const auto event = reinterpret_cast<HANDLE>(
            std::wcstoull(value + std::wcslen(L"--inherited "), nullptr, 10));
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "out", 3, &written, nullptr);
        record(WaitForSingleObject(event, 0) == WAIT_OBJECT_0 ? L"event=inherited"
                                                              : L"event=absent");
        return 0;
    }
    if (std::wcsstr(commandLine, L"--hang"))
        Sleep(INFINITE);
    return 0;
}
