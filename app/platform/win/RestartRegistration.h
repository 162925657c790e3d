#pragma once

#include <string>

namespace win {

// RegisterApplicationRestart's signature (HRESULT, PCWSTR, DWORD); replaced in tests.
using RegisterRestartCall = long(__stdcall*)(const wchar_t* commandLine, unsigned long flags);

// Asks Windows to start this program again with `arguments` (without the program's path) when it
// ends by a crash, a hang or an update's installer (Restart Manager); never after a reboot
// (RESTART_NO_REBOOT), after which only the start-at-log-on entry, the user's choice, starts it.
// Windows restarts only a process that has run 60 s, and after a crash or a hang once the user
// agrees in its error report. False when the system refused (a command line longer than
// RESTART_MAX_CMD_LINE).
bool registerRestart(const std::wstring& arguments);
bool registerRestart(const std::wstring& arguments, RegisterRestartCall call);

} // namespace win
