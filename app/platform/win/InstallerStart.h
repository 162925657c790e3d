#pragma once

#include <string>

namespace win {

// ERROR_ELEVATION_REQUIRED: the program's manifest asks for more rights than the token has
// (MinGW's headers lack the name).
constexpr unsigned long errorElevationRequired = 740;

// A started installer: its process handle (to wait on and close), or the system's error.
struct StartedInstaller {
    void* process = nullptr;
    bool elevated = false;     // started through the shell's "runas" (the elevation prompt)
    unsigned long error = 0;   // when it did not start
};

// How a program is started; replaced in tests.
struct InstallerStarters {
    // CreateProcessW of `application` with no arguments; the process handle or null and the error.
    void* (*create)(const std::wstring& application, unsigned long* error);
    // The shell's "runas" verb on `application`; the process handle or null and the error.
    void* (*elevate)(const std::wstring& application, unsigned long* error);
};

// Starts the installer at `application` (a full path, never searched for) with no arguments,
// passing it no handle of ours. An installer that asks for more rights than the user's token
// has (ERROR_ELEVATION_REQUIRED) is started again through the elevation prompt.
StartedInstaller startInstaller(const std::wstring& application);
StartedInstaller startInstaller(const std::wstring& application, const InstallerStarters& starters);

} // namespace win
