#include "ConsoleForOutput.h"

#include <windows.h>

#include <cstdio>

namespace win {
namespace {

constexpr DWORD standardHandles[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

// A handle that leads somewhere: a file, a pipe or a console.
bool leadsSomewhere(HANDLE handle)
{
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return false;
    SetLastError(NO_ERROR);
    return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

void reopen(FILE* stream, const char* path)
{
    FILE* ignored = nullptr;
    freopen_s(&ignored, path, "w", stream);
}

} // namespace

ConsoleForOutput::ConsoleForOutput()
{
    const bool outputLeads = leadsSomewhere(GetStdHandle(STD_OUTPUT_HANDLE));
    const bool errorLeads = leadsSomewhere(GetStdHandle(STD_ERROR_HANDLE));
    if ((outputLeads && errorLeads) || GetConsoleWindow())
        return;
    for (int i = 0; i < 3; ++i)
        m_savedHandles[i] = GetStdHandle(standardHandles[i]);
    // Started from Explorer or the Run key there is no parent console: nothing to print to.
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    m_attached = true;
    // The C runtime set up its streams at start, without a console: those without a place of
    // their own are opened on the console now.
    if (!outputLeads) {
        reopen(stdout, "CONOUT$");
        m_reopenedOutput = true;
    }
    if (!errorLeads) {
        reopen(stderr, "CONOUT$");
        m_reopenedError = true;
    }
}

ConsoleForOutput::~ConsoleForOutput()
{
    if (!m_attached)
        return;
    std::fflush(stdout);
    std::fflush(stderr);
    // The console's handles go before the console does; later prints go nowhere, as before.
    if (m_reopenedOutput)
        reopen(stdout, "NUL");
    if (m_reopenedError)
        reopen(stderr, "NUL");
    FreeConsole();
    // Attaching made the console's handles the standard ones. They are dead now, and Qt hands
    // the standard handles to every child it starts without its own pipes.
    for (int i = 0; i < 3; ++i)
        SetStdHandle(standardHandles[i], m_savedHandles[i]);
}

} // namespace win
