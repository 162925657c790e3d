#include "OutputPipe.h"

#include <windows.h>

namespace win {

bool createOutputPipe(OutputPipe& pipe)
{
    SECURITY_ATTRIBUTES inherit{};
    inherit.nLength = sizeof inherit;
    inherit.bInheritHandle = TRUE;
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 64 * 1024))
        return false;
    // Only the child's end is handed down.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    pipe.readEnd = readEnd;
    pipe.writeEnd = writeEnd;
    return true;
}

std::int64_t readWaiting(void* readEnd, char* buffer, std::int64_t capacity)
{
    DWORD waiting = 0;
    // Anonymous pipes have no non-blocking read: look first, then take only what is there.
    if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &waiting, nullptr))
        return -1; // broken: the writers are gone
    if (waiting == 0)
        return 0;
    const DWORD wanted = DWORD(capacity < std::int64_t(waiting) ? capacity : std::int64_t(waiting));
    DWORD got = 0;
    if (!ReadFile(readEnd, buffer, wanted, &got, nullptr))
        return -1;
    return std::int64_t(got);
}

void closePipeEnd(void*& end)
{
    if (end)
        CloseHandle(end);
    end = nullptr;
}

} // namespace win
