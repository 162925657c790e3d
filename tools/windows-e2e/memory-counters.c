/* Prints the memory counters that Windows keeps for each running process of one program, as one
 * JSON line per process: its private bytes (PROCESS_MEMORY_COUNTERS_EX.PrivateUsage, the private
 * memory committed to it), the commit charge (PagefileUsage, which Windows keeps equal to it; Wine
 * 8 fills only this one) and its working set. The client and the bare window are measured through
 * the calls that a Windows tool makes, under Wine as on Windows. */
#include <stdio.h>
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        fwprintf(stderr, L"usage: memory-counters PROGRAM.exe\n");
        return 2;
    }
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 1;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    int found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, argv[1]) != 0)
            continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, entry.th32ProcessID);
        if (!process)
            continue;
        PROCESS_MEMORY_COUNTERS_EX counters;
        ZeroMemory(&counters, sizeof counters);
        counters.cb = sizeof counters;
        if (GetProcessMemoryInfo(process, (PROCESS_MEMORY_COUNTERS*)&counters, sizeof counters)) {
            printf("{\"process\":%lu,\"private\":%llu,\"pagefile\":%llu,\"workingSet\":%llu}\n",
                   entry.th32ProcessID, (unsigned long long)counters.PrivateUsage,
                   (unsigned long long)counters.PagefileUsage, (unsigned long long)counters.WorkingSetSize);
            ++found;
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found ? 0 : 1;
}
