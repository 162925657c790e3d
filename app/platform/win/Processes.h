#pragma once

#include <string>
#include <vector>

namespace win {
// Where a system program lives: the system folder (System32) joined with its file name. Started
// by this path, never by bare name, so that no copy in the program's folder or the current
// folder runs in its place. Empty when the system folder cannot be asked.
std::wstring systemProgramPath(const std::wstring& fileName);
// The command line a program is started with: its own path first, then each argument, quoted
// the way CommandLineToArgvW reads them back.
std::wstring commandLineOf(const std::wstring& application,
                           const std::vector<std::wstring>& arguments);

enum class RunOutcome {
    NotStarted, // no such program, or it could not be run
    Ended,      // it ran to its end within the time allowed
    Abandoned,  // still running when the time was up: ended by force
};
// Runs the program at `application` (a full path, never searched for) without a console window
// and waits for it, at most `timeoutMs`.
RunOutcome runAndWait(const std::wstring& application, const std::vector<std::wstring>& arguments,
                      unsigned long timeoutMs);

// The longest a system program may take before the client goes on without it.
constexpr unsigned long systemProgramTimeoutMs = 60'000;
// Ends every process named like the daemon that this user may end with taskkill.exe. Where
// taskkill.exe cannot run (a policy forbids it, a damaged system), the daemons of the client's
// own job are ended instead, and waited for at most `timeoutMs`. False only when neither could be
// asked.
bool endAllDaemons(unsigned long timeoutMs = systemProgramTimeoutMs);
// The same with the program to run and the job given.
bool endAllDaemons(const std::wstring& taskkill, void* job, unsigned long timeoutMs);
// Ends every process of `job` and waits at most `timeoutMs` until none is left; false when the
// job cannot be asked.
bool endProcessesOfJob(void* job, unsigned long timeoutMs);
// Disk idle time-outs on mains and battery power set to never, with powercfg.exe. True when both
// runs started.
bool relaxDiskTimeout(unsigned long timeoutMs = systemProgramTimeoutMs);

// A job that ends every process in it when its last handle closes. The client itself stays
// outside: only the daemons are put in, so a browser or the installer it starts is never ended
// with it. Null when the system refuses.
void* createKillOnCloseJob();
// The client's one daemon job, made at first use. Its handle is never closed by the client: the
// system closes it when the client ends, however it ends, and that ends the daemons.
void* daemonJob();
// Puts a process that was created suspended into `job`, then lets its first thread run. The
// thread runs even when the job refuses it; false then.
bool runInJob(void* job, void* process, void* thread);
void closeJob(void* job);

// One command-line argument quoted the way CommandLineToArgvW reads it back.
std::wstring quoteArgument(const std::wstring& argument);
} // namespace win
