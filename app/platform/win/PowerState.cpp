#include "PowerState.h"

#include <windows.h>

namespace win {

unsigned long keepSystemAwake()
{
    return SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
}

unsigned long allowSleep()
{
    return SetThreadExecutionState(ES_CONTINUOUS);
}

bool isResumeMessage(unsigned int message, std::uintptr_t wParam)
{
    return message == WM_POWERBROADCAST && wParam == PBT_APMRESUMEAUTOMATIC;
}

} // namespace win
