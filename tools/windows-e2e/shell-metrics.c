/* Prints what the shell draws at for a program as DPI-aware as the client (per monitor, v2), as
 * one JSON line: the small-icon side the notification area shows (and Qt's tray asks its icon
 * at), the system DPI and the primary work area. */
#include <stdio.h>
#include <windows.h>

int wmain(void)
{
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    RECT work = {0, 0, 0, 0};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    printf("{\"smallIcon\":%d,\"dpi\":%u,\"workArea\":[%ld,%ld,%ld,%ld]}\n", GetSystemMetrics(SM_CXSMICON),
           GetDpiForSystem(), work.left, work.top, work.right, work.bottom);
    return 0;
}
