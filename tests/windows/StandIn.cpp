// Stands in for a program that the tests must see run, or must see left alone: appends its
// command line to the file named by ORVANE_STANDIN_RECORD; with "--hang" it then never ends.
#include <windows.h>

#include <cwchar>

int main()
{
    const wchar_t* commandLine = GetCommandLineW();
    wchar_t record[MAX_PATH];
    if (GetEnvironmentVariableW(L"ORVANE_STANDIN_RECORD", record, MAX_PATH) > 0) {
        HANDLE file = CreateFileW(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, commandLine, DWORD(std::wcslen(commandLine) * sizeof(wchar_t)),
                      &written, nullptr);
            WriteFile(file, L"\n", sizeof(wchar_t), &written, nullptr);
            CloseHandle(file);
        }
    }
    if (std::wcsstr(commandLine, L"--hang"))
        Sleep(INFINITE);
    return 0;
}
