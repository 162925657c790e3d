/*
 * Passes a restart request to Windows through a replaceable function pointer and turns the HRESULT
 * into a bool.
 */
#include "RestartRegistration.h"

#include <windows.h>

namespace win {

bool registerRestart(const std::wstring& arguments)
{
    return registerRestart(arguments, &RegisterApplicationRestart);
}

bool registerRestart(const std::wstring& arguments, RegisterRestartCall call)
{
    return SUCCEEDED(call(arguments.c_str(), RESTART_NO_REBOOT));
}

} // namespace win
