/*
 * Builds the CreateProcess flags for a daemon; started suspended, it runs nothing until its thread
 * is resumed, as runInJob does.
 */
#include "DaemonStart.h"

#include <windows.h>

namespace win {

unsigned long daemonCreationFlags(bool belowNormal)
{
    DWORD flags = CREATE_SUSPENDED;
    if (belowNormal)
        flags |= BELOW_NORMAL_PRIORITY_CLASS;
    return flags;
}

} // namespace win
