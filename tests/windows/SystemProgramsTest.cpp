// System programs by their full path, with a bound on the wait, and the job that ends the daemons.
#include "WinTestFolders.h"
#include "win/InstallerStart.h"
#include "win/Processes.h"

#include <tlhelp32.h>
#include <windows.h>

#include <gtest/gtest.h>

namespace {

using wintest::Recording;
using wintest::ScratchFolder;
using wintest::standIn;

int runningStandIns()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
        count += _wcsicmp(entry.szExeFile, L"standin.exe") == 0;
    CloseHandle(snapshot);
    return count;
}

bool waitFor(auto condition, DWORD timeoutMs = 10000)
{
    for (DWORD waited = 0; !condition(); waited += 20) {
        if (waited >= timeoutMs)
            return false;
        Sleep(20);
    }
    return true;
}

TEST(SystemPrograms, RunFromTheSystemFolderNeverFromTheProgramsOrTheCurrentFolder)
{
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(win::systemProgramPath(L"taskkill.exe"),
              std::wstring(system, length) + L"\\taskkill.exe");
    EXPECT_EQ(win::commandLineOf(L"C:\\Windows\\system32\\powercfg.exe",
                                 {L"-x", L"disk-timeout-dc", L"0"}),
              L"C:\\Windows\\system32\\powercfg.exe -x disk-timeout-dc 0");
    EXPECT_EQ(win::commandLineOf(L"C:\\Program Files\\a.exe", {L"two words"}),
              L"\"C:\\Program Files\\a.exe\" \"two words\"");

    // Copies named like the system programs where a search by bare name finds them first.
    ScratchFolder current(L"OrvaneCurrent");
    const Recording record(current);
    const std::wstring besideProgram = wintest::programFolder();
    for (const wchar_t* name : {L"taskkill.exe", L"powercfg.exe"}) {
        ASSERT_TRUE(CopyFileW(standIn().c_str(), current.path(name).c_str(), FALSE));
        ASSERT_TRUE(CopyFileW(standIn().c_str(), (besideProgram + L"\\" + name).c_str(), FALSE));
    }
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(current.path().c_str());

    EXPECT_TRUE(win::endAllDaemons(10000)); // the system's own taskkill.exe
    // Wine ships no powercfg.exe: then the runs fail rather than fall back on a copy elsewhere.
    const bool systemHasPowercfg =
        GetFileAttributesW(win::systemProgramPath(L"powercfg.exe").c_str()) !=
        INVALID_FILE_ATTRIBUTES;
    EXPECT_EQ(win::relaxDiskTimeout(10000), systemHasPowercfg);

    SetCurrentDirectoryW(previous);
    for (const wchar_t* name : {L"taskkill.exe", L"powercfg.exe"})
        DeleteFileW((besideProgram + L"\\" + name).c_str());
    EXPECT_EQ(record.text(), L""); // no copy ran

    // The stand-in does record when it is the program asked for.
    EXPECT_EQ(
        win::runAndWait(current.path(L"powercfg.exe"), {L"-x", L"disk-timeout-ac", L"0"}, 10000),
        win::RunOutcome::Ended);
    EXPECT_NE(record.text().find(L"powercfg.exe -x disk-timeout-ac 0"), std::wstring::npos);
}

TEST(SystemPrograms, AProgramThatHangsIsEndedWhenItsTimeIsUp)
{
    ScratchFolder folder(L"OrvaneHang");
    const Recording record(folder);
    const DWORD before = GetTickCount();
    EXPECT_EQ(win::runAndWait(standIn(), {L"--hang"}, 500), win::RunOutcome::Abandoned);
    EXPECT_LT(GetTickCount() - before, 5000u);
    EXPECT_NE(record.text().find(L"--hang"), std::wstring::npos); // it did run
    EXPECT_TRUE(waitFor([] { return runningStandIns() == 0; }));

    EXPECT_EQ(win::runAndWait(folder.path(L"no-such-program.exe"), {}, 500),
              win::RunOutcome::NotStarted);
    EXPECT_EQ(win::runAndWait(L"", {}, 500), win::RunOutcome::NotStarted);
}

// A daemon as the client starts one (created suspended, put in `job`, then let run) and another
// child started the ordinary way, as a browser the client opens. Both hang until ended; what is
// still running at the end is ended.
struct DaemonAndOther {
    PROCESS_INFORMATION daemon{};
    PROCESS_INFORMATION other{};
    bool started = false;
    bool joined = false;

    explicit DaemonAndOther(void* job)
    {
        std::wstring daemonLine = win::commandLineOf(standIn(), {L"daemon", L"--hang"});
        std::wstring otherLine = win::commandLineOf(standIn(), {L"browser", L"--hang"});
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(standIn().c_str(), daemonLine.data(), nullptr, nullptr, FALSE,
                            CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &daemon))
            return;
        joined = win::runInJob(job, daemon.hProcess, daemon.hThread);
        started = CreateProcessW(standIn().c_str(), otherLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                 nullptr, nullptr, &startup, &other);
    }
    ~DaemonAndOther()
    {
        for (const PROCESS_INFORMATION& process : {daemon, other}) {
            if (!process.hProcess)
                continue;
            TerminateProcess(process.hProcess, 0);
            WaitForSingleObject(process.hProcess, 10000);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    DaemonAndOther(const DaemonAndOther&) = delete;
    DaemonAndOther& operator=(const DaemonAndOther&) = delete;
};

// Where taskkill.exe cannot run, the daemons of the client's job are ended all the same (the
// client then exits, instead of staying up without its tray icon); other children stay.
TEST(DaemonJob, WithoutTaskkillTheDaemonsOfTheJobAreEnded)
{
    ScratchFolder folder(L"OrvaneNoTaskkill");
    const Recording record(folder);
    void* job = win::createKillOnCloseJob();
    ASSERT_NE(job, nullptr);
    {
        const DaemonAndOther children(job);
        ASSERT_TRUE(children.started && children.joined);
        EXPECT_TRUE(waitFor([&] { return record.text().find(L"daemon") != std::wstring::npos; }));

        EXPECT_TRUE(win::endAllDaemons(folder.path(L"taskkill.exe"), job, 10000)); // no such program there
        EXPECT_EQ(WaitForSingleObject(children.daemon.hProcess, 0), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(children.other.hProcess, 0), DWORD(WAIT_TIMEOUT));
        // No job to fall back on: the system could not be asked.
        EXPECT_FALSE(win::endAllDaemons(folder.path(L"taskkill.exe"), nullptr, 1000));
    }
    win::closeJob(job);
}

TEST(DaemonJob, ADaemonInTheJobEndsWhenTheJobClosesWhileTheClientAndOtherChildrenStay)
{
    ScratchFolder folder(L"OrvaneJob");
    const Recording record(folder);
    void* job = win::createKillOnCloseJob();
    ASSERT_NE(job, nullptr);
    const DaemonAndOther children(job);
    ASSERT_TRUE(children.started);
    EXPECT_TRUE(children.joined);
    const PROCESS_INFORMATION& daemon = children.daemon;
    const PROCESS_INFORMATION& other = children.other;

    BOOL inJob = FALSE;
    EXPECT_TRUE(IsProcessInJob(daemon.hProcess, job, &inJob) && inJob);
    EXPECT_TRUE(IsProcessInJob(other.hProcess, job, &inJob) && !inJob);
    EXPECT_TRUE(IsProcessInJob(GetCurrentProcess(), job, &inJob) && !inJob);
    // Both run: the daemon was let go after joining.
    EXPECT_TRUE(waitFor([&] { return record.text().find(L"daemon") != std::wstring::npos; }));
    EXPECT_TRUE(waitFor([&] { return record.text().find(L"browser") != std::wstring::npos; }));

    win::closeJob(job); // as when the client ends
    EXPECT_EQ(WaitForSingleObject(daemon.hProcess, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(other.hProcess, 500), DWORD(WAIT_TIMEOUT));
    EXPECT_NE(win::daemonJob(), nullptr);
    EXPECT_EQ(win::daemonJob(), win::daemonJob());
}

} // namespace

namespace {

// What the installer start's seam was asked, and what it answers.
struct StarterScript {
    unsigned long createError = 0;   // 0: creation succeeds
    int created = 0;
    int elevated = 0;
    std::wstring elevatedPath;
};
StarterScript script;
int fakeProcess;

void* scriptedCreate(const std::wstring&, unsigned long* error)
{
    ++script.created;
    if (script.createError) {
        *error = script.createError;
        return nullptr;
    }
    return &fakeProcess;
}

void* scriptedElevate(const std::wstring& application, unsigned long*)
{
    ++script.elevated;
    script.elevatedPath = application;
    return &fakeProcess;
}

} // namespace

TEST(InstallerStart, AnInstallerRunsWithoutArgumentsAndIsWaitedFor)
{
    ScratchFolder folder(L"installer-start");
    Recording recording(folder);
    const win::StartedInstaller started = win::startInstaller(standIn());
    ASSERT_NE(started.process, nullptr) << started.error;
    EXPECT_FALSE(started.elevated);
    EXPECT_EQ(WaitForSingleObject(started.process, 10000), WAIT_OBJECT_0);
    CloseHandle(started.process);
    EXPECT_EQ(recording.text(), win::quoteArgument(standIn()) + L"\n");

    const win::StartedInstaller missing = win::startInstaller(folder.path(L"gone.exe"));
    EXPECT_EQ(missing.process, nullptr);
    EXPECT_EQ(missing.error, static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
}

// Only an installer that asks for elevation goes through the prompt; other failures stay failures.
TEST(InstallerStart, OnlyElevationRequiredGoesThroughTheElevationPrompt)
{
    const win::InstallerStarters starters{scriptedCreate, scriptedElevate};
    const struct {
        unsigned long createError;
        bool started;
        bool elevated;
    } cases[] = {
        {0, true, false},
        {win::errorElevationRequired, true, true},
        {ERROR_ACCESS_DENIED, false, false},
        {ERROR_BAD_EXE_FORMAT, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.createError);
        script = StarterScript{c.createError};
        const win::StartedInstaller started = win::startInstaller(L"C:\\Downloads\\Orvane_Setup.exe", starters);
        EXPECT_EQ(started.process != nullptr, c.started);
        EXPECT_EQ(started.elevated, c.elevated);
        EXPECT_EQ(script.created, 1);
        EXPECT_EQ(script.elevated, c.elevated ? 1 : 0);
        if (c.elevated)
            EXPECT_EQ(script.elevatedPath, L"C:\\Downloads\\Orvane_Setup.exe");
        if (!c.started)
            EXPECT_EQ(started.error, c.createError);
    }
}
