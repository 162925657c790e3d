/* Takes the client's pipe name before the client does, as another account could: creates
 * \\.\pipe\Orvane-<this user's SID>, prints "ready", then counts every connection and every byte
 * written to it until it is killed, printing one line per connection ("connection <bytes>"). */
#include <windows.h>

#include <sddl.h>
#include <stdio.h>

static wchar_t* user_sid(void)
{
    HANDLE token = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return NULL;
    BYTE buffer[256];
    DWORD size = 0;
    wchar_t* text = NULL;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size))
        ConvertSidToStringSidW(((TOKEN_USER*)buffer)->User.Sid, &text);
    CloseHandle(token);
    return text;
}

int wmain(void)
{
    wchar_t* sid = user_sid();
    if (!sid)
        return 2;
    wchar_t name[256];
    swprintf(name, 256, L"\\\\.\\pipe\\Orvane-%ls", sid);
    for (;;) {
        HANDLE pipe = CreateNamedPipeW(name, PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                       PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, NULL);
        if (pipe == INVALID_HANDLE_VALUE)
            return 3;
        static int announced = 0;
        if (!announced) {
            printf("ready\n");
            fflush(stdout);
            announced = 1;
        }
        if (ConnectNamedPipe(pipe, NULL) || GetLastError() == ERROR_PIPE_CONNECTED) {
            char bytes[4096];
            DWORD got = 0, total = 0;
            while (ReadFile(pipe, bytes, sizeof bytes, &got, NULL) && got > 0)
                total += got;
            printf("connection %lu\n", total);
            fflush(stdout);
        }
        DisconnectNamedPipe(pipe);
        CloseHandle(pipe);
    }
}
