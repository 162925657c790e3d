/* Prints which window Windows has in the foreground, the one that gets the keyboard, as one JSON
 * line: its title and the process it belongs to. X's active window cannot stand in for it: under
 * Wine the window manager raises a window that Windows brings to the foreground, but X's focus
 * stays where the last click put it. */
#include <stdio.h>
#include <windows.h>

int wmain(void)
{
    HWND window = GetForegroundWindow();
    wchar_t title[256] = L"";
    DWORD process = 0;
    if (window) {
        GetWindowTextW(window, title, 256);
        GetWindowThreadProcessId(window, &process);
    }
    char utf8[1024];
    WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8, sizeof utf8, NULL, NULL);
    printf("{\"title\":\"");
    for (const char* c = utf8; *c; ++c) {
        if (*c == '"' || *c == '\\')
            putchar('\\');
        if ((unsigned char)*c >= 0x20)
            putchar(*c);
    }
    printf("\",\"process\":%lu}\n", process);
    return 0;
}
