/* Prints what the shell draws at for a program as DPI-aware as the client (per monitor, v2), as
 * one JSON line: the small-icon side the notification area shows (and Qt's tray asks its icon
 * at), the system DPI, the primary work area and, given a window title, that window's rectangle
 * as Windows has it (its frame included), all in physical pixels. */
#include <stdio.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    RECT work = {0, 0, 0, 0};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    printf("{\"smallIcon\":%d,\"dpi\":%u,\"workArea\":[%ld,%ld,%ld,%ld]", GetSystemMetrics(SM_CXSMICON),
           GetDpiForSystem(), work.left, work.top, work.right, work.bottom);
    RECT frame;
    HWND window = argc > 1 ? FindWindowW(NULL, argv[1]) : NULL;
    if (window && GetWindowRect(window, &frame))
        printf(",\"window\":[%ld,%ld,%ld,%ld]", frame.left, frame.top, frame.right, frame.bottom);
    printf("}\n");
    return 0;
}
