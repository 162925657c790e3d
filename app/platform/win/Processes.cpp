/*
 * Runs system tools to their end with a time limit, and ties child processes to a job object that
 * ends them when its last handle closes. Ending the daemons goes through taskkill first and falls
 * back to the job if that tool cannot be started. Paths of system tools are built in full from the
 * system directory, and an empty path travels on to runAndWait, which reports it as not started.
 */
#include "Processes.h"

#include <windows.h>

namespace win {

// Quotes by the rules of the usual Windows argument parser, where backslashes are special only in
// front of a quote. An empty argument must be quoted too, or it would vanish from the command
// line.
std::wstring quoteArgument(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and one more escapes the quote: one backslash and
        // a quote become three backslashes and a quote. Before any other character they stay as
        // they were.
        if (c == L'"')
            quoted.append(backslashes * 2 + 1, L'\\');
        else
            quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

std::wstring systemProgramPath(const std::wstring& fileName)
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // When the buffer is too small the call returns the size it needs, so a length of MAX_PATH or
    // more means that nothing usable was written.
    if (length == 0 || length >= MAX_PATH)
        return {};
    std::wstring path(folder, length);
    if (path.back() != L'\\')
        path += L'\\';
    return path + fileName;
}

std::wstring commandLineOf(const std::wstring& application,
                           const std::vector<std::wstring>& arguments)
{
    std::wstring commandLine = quoteArgument(application);
    for (const std::wstring& argument : arguments)
        commandLine += L" " + quoteArgument(argument);
    return commandLine;
}

RunOutcome runAndWait(const std::wstring& application, const std::vector<std::wstring>& arguments,
                      unsigned long timeoutMs)
{
    if (application.empty())
        return RunOutcome::NotStarted;
    std::wstring commandLine = commandLineOf(application, arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The application name is given: the system runs that file and searches no folder for it.
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process))
        return RunOutcome::NotStarted;
    CloseHandle(process.hThread);
    RunOutcome outcome = RunOutcome::Ended;
    // A failed wait is treated like a timeout: the child is ended and not left running unobserved.
    // The child's exit code is not read, so Ended says only that it finished.
    if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        outcome = RunOutcome::Abandoned;
    }
    CloseHandle(process.hProcess);
    return outcome;
}

bool endAllDaemons(unsigned long timeoutMs)
{
    return endAllDaemons(systemProgramPath(L"taskkill.exe"), daemonJob(), timeoutMs);
}

bool endAllDaemons(const std::wstring& taskkill, void* job, unsigned long timeoutMs)
{
    // Only a failed start leads to the job; a taskkill that ran or was cut off at the timeout
    // gives true.
    if (runAndWait(taskkill, {L"/F", L"/IM", L"orvane_daemon.exe"}, timeoutMs) != RunOutcome::NotStarted)
        return true;
    return endProcessesOfJob(job, timeoutMs);
}

bool endProcessesOfJob(void* job, unsigned long timeoutMs)
{
    if (!job || !TerminateJobObject(job, 1))
        return false;
    // Their files are free once they are gone: whoever ends the client (the installer) replaces
    // them next.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    // Termination is asked for once and the count of live processes is then polled every 20 ms.
    // True means the request was accepted: the loop also ends with true at the deadline or when
    // the query fails.
    for (;;) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
        if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                       nullptr) ||
            accounting.ActiveProcesses == 0 || GetTickCount64() >= deadline)
            return true;
        Sleep(20);
    }
}

bool relaxDiskTimeout(unsigned long timeoutMs)
{
    const std::wstring powercfg = systemProgramPath(L"powercfg.exe");
    // Both settings are tried even if the first tool run does not start; the result needs both to
    // have started.
    const bool mains = runAndWait(powercfg, {L"-x", L"disk-timeout-ac", L"0"}, timeoutMs) !=
                       RunOutcome::NotStarted;
    const bool battery = runAndWait(powercfg, {L"-x", L"disk-timeout-dc", L"0"}, timeoutMs) !=
                         RunOutcome::NotStarted;
    return mains && battery;
}

void* createKillOnCloseJob()
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        // A job without the limit would let its processes outlive it, so it is not handed out.
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

void* daemonJob()
{
    // Made once, on first use, and shared by all callers; a failed creation stays null. The handle
    // is held until this process ends, when the system closes it and the job's processes end with
    // it, so callers must not pass it to closeJob.
    static void* const job = createKillOnCloseJob();
    return job;
}

bool runInJob(void* job, void* process, void* thread)
{
    // Assignment comes before the resume, so a process created suspended cannot start children
    // outside the job.
    const bool assigned = job && process && AssignProcessToJobObject(job, process);
    // Resumed even when the assignment failed; otherwise a suspended process would hang for good.
    // The result tells the caller whether the job holds it.
    if (thread)
        ResumeThread(thread);
    return assigned;
}

void closeJob(void* job)
{
    if (job)
        CloseHandle(job);
}

} // namespace win
