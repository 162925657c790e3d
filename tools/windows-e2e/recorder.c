/* A recording stand-in for programs the Windows client starts that Wine lacks or that must not
 * really run (powercfg.exe, the downloaded installer): appends one JSON line with its own path
 * and arguments to the file named by ORVANE_E2E_RECORD, then exits 0. */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

static void put_text(FILE* out, const wchar_t* text)
{
    char utf8[4096];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
    fputc('"', out);
    for (int i = 0; n > 0 && utf8[i]; ++i) {
        unsigned char c = (unsigned char)utf8[i];
        if (c == '"' || c == '\\')
            fprintf(out, "\\%c", c);
        else if (c < 0x20)
            fprintf(out, "\\u%04x", c);
        else
            fputc(c, out);
    }
    fputc('"', out);
}

int wmain(int argc, wchar_t** argv)
{
    const wchar_t* file = _wgetenv(L"ORVANE_E2E_RECORD");
    wchar_t self[MAX_PATH];
    if (!file || !GetModuleFileNameW(NULL, self, MAX_PATH))
        return 0;
    FILE* out = _wfopen(file, L"ab");
    if (!out)
        return 0;
    fprintf(out, "{\"program\":");
    put_text(out, self);
    fprintf(out, ",\"pid\":%lu,\"args\":[", GetCurrentProcessId());
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            fputc(',', out);
        put_text(out, argv[i]);
    }
    fprintf(out, "]}\n");
    fclose(out);
    return 0;
}
