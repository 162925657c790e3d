/*
 * Starts a program without arguments, first as an ordinary child process and, only if the system
 * answers that elevation is required, through the shell's elevation prompt. The two ways of
 * starting come in as function pointers, so the choice between them stands apart from the system
 * calls. The process handle in the result belongs to the caller.
 */
#include "InstallerStart.h"

#include "Processes.h"

#include <windows.h>
#include <shellapi.h>

namespace win {
namespace {

void* createProgram(const std::wstring& application, unsigned long* error)
{
    // CreateProcessW may write into the command line, so it needs a buffer of its own; the quotes
    // keep a path with spaces as one argument.
    std::wstring commandLine = quoteArgument(application);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // No handle is inherited: the installer outlives the client and must hold none of its pipes.
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process)) {
        *error = GetLastError();
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

void* elevateProgram(const std::wstring& application, unsigned long* error)
{
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // The class "exefile" runs the file as a program whatever its name ends with.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_CLASSNAME;
    info.lpClass = L"exefile";
    info.lpVerb = L"runas";
    info.lpFile = application.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        *error = GetLastError();
        return nullptr;
    }
    // The shell can report success without giving a process handle. An error is set then, so that
    // a null process does not come with error 0.
    if (!info.hProcess)
        *error = ERROR_INVALID_HANDLE;
    return info.hProcess;
}

} // namespace

StartedInstaller startInstaller(const std::wstring& application)
{
    return startInstaller(application, InstallerStarters{createProgram, elevateProgram});
}

StartedInstaller startInstaller(const std::wstring& application, const InstallerStarters& starters)
{
    StartedInstaller started;
    if (application.empty()) {
        started.error = ERROR_FILE_NOT_FOUND;
        return started;
    }
    started.process = starters.create(application, &started.error);
    // Example: create gives null and 740, so the error is cleared, elevated becomes true and
    // elevate runs. If the user declines the prompt, the result is null with elevate's error and
    // elevated still true. Any other error from create is returned as it is, with no prompt.
    if (!started.process && started.error == errorElevationRequired) {
        started.error = 0;
        started.elevated = true;
        started.process = starters.elevate(application, &started.error);
    }
    return started;
}

} // namespace win
