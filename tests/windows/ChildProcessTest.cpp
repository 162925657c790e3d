// What a child gets from the client: the handles meant for it, and a console only while the
// client prints.
#include "WinTestFolders.h"
#include "win/ChildHandles.h"
#include "win/DaemonStart.h"
#include "win/OutputPipe.h"
#include "win/Processes.h"

#include <windows.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace {

using wintest::Recording;
using wintest::ScratchFolder;
using wintest::standIn;

struct OwnedHandle {
    explicit OwnedHandle(HANDLE h) : handle(h) {}
    ~OwnedHandle()
    {
        if (handle && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    HANDLE handle;
};

std::string narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end()); // the records are ASCII
}

HANDLE inheritableEvent()
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateEventW(&inherit, TRUE, TRUE, nullptr); // signalled from the start
}

// Starts the stand-in as Qt starts a child: bInheritHandles=TRUE, the standard handles in the
// startup information; `limited` puts the handle list on top.
std::string runChild(bool limited, HANDLE stray, const Recording& record, std::wstring& recorded)
{
    win::OutputPipe output;
    if (!win::createOutputPipe(output))
        return "no pipe";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output.writeEnd;
    STARTUPINFOW* startupInfo = &startup;
    bool inherit = true;
    DWORD flags = CREATE_NO_WINDOW;
    win::ChildHandleList list;
    if (limited && !list.limit(startupInfo, inherit, flags))
        return "no list";
    std::wstring commandLine = win::commandLineOf(
        standIn(), {L"--inherited", std::to_wstring(reinterpret_cast<std::uintptr_t>(stray))});
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, inherit, flags, nullptr,
                        nullptr, startupInfo, &process))
        return "not started: " + std::to_string(GetLastError());
    win::closePipeEnd(output.writeEnd);
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::string text;
    char buffer[64];
    for (int waited = 0; waited < 10000; waited += 10) {
        const auto got = win::readWaiting(output.readEnd, buffer, sizeof buffer);
        if (got < 0)
            break;
        text.append(buffer, size_t(got));
        if (got == 0)
            Sleep(10);
    }
    win::closePipeEnd(output.readEnd);
    recorded = record.text();
    return text;
}

TEST(ChildHandles, AChildInheritsItsStandardHandlesAndNothingElse)
{
    const ScratchFolder folder(L"orvane-handles");
    const Recording record(folder);
    const OwnedHandle stray(inheritableEvent());
    ASSERT_NE(stray.handle, nullptr);

    std::wstring recorded;
    // Without the list the child holds the client's other handle: what the list is for.
    EXPECT_EQ(runChild(false, stray.handle, record, recorded), "out");
    EXPECT_NE(recorded.find(L"event=inherited"), std::wstring::npos)
        << "the stand-in cannot see the fault";

    DeleteFileW(folder.path(L"record.txt").c_str());
    EXPECT_EQ(runChild(true, stray.handle, record, recorded),
              "out"); // its own output still arrives
    EXPECT_NE(recorded.find(L"event=absent"), std::wstring::npos);
    EXPECT_EQ(recorded.find(L"event=inherited"), std::wstring::npos);
}

TEST(ChildHandles, OnlyRealInheritableHandlesEachOnceGoInTheList)
{
    const OwnedHandle first(inheritableEvent());
    const OwnedHandle second(inheritableEvent());
    const OwnedHandle own(CreateEventW(nullptr, TRUE, FALSE, nullptr)); // not inheritable
    EXPECT_EQ(win::inheritableHandles({nullptr, first.handle, INVALID_HANDLE_VALUE, own.handle,
                                       second.handle, first.handle}),
              (std::vector<HANDLE>{first.handle, second.handle}));

    // Nothing left to hand over: nothing is inherited, and the start-up stays as it was.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = own.handle;
    STARTUPINFOW* startupInfo = &startup;
    bool inherit = true;
    DWORD flags = 0;
    win::ChildHandleList list;
    ASSERT_TRUE(list.limit(startupInfo, inherit, flags));
    EXPECT_FALSE(inherit);
    EXPECT_EQ(startupInfo, &startup);
    EXPECT_EQ(flags, 0u);

    // Handles to hand over: an extended start-up that keeps every field Qt set.
    startup.hStdOutput = first.handle;
    startup.hStdError = first.handle;
    inherit = true;
    ASSERT_TRUE(list.limit(startupInfo, inherit, flags, {second.handle}));
    EXPECT_TRUE(inherit);
    EXPECT_EQ(flags, DWORD(EXTENDED_STARTUPINFO_PRESENT));
    EXPECT_EQ(startupInfo->cb, sizeof(STARTUPINFOEXW));
    EXPECT_EQ(startupInfo->dwFlags, DWORD(STARTF_USESTDHANDLES));
    EXPECT_EQ(startupInfo->hStdOutput, first.handle);
    EXPECT_EQ(startupInfo->hStdError, first.handle);
}

// The client as a window program prints for a terminal it was started from.
PROCESS_INFORMATION startPrinter(const std::wstring& text, HANDLE output, bool inherit)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
    std::wstring commandLine = win::commandLineOf(standIn(), {L"--print-for-user", text});
    PROCESS_INFORMATION process{};
    // No console of its own, as a window program has none.
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, inherit, DETACHED_PROCESS,
                       nullptr, nullptr, &startup, &process)) {
        WaitForSingleObject(process.hProcess, 30000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    return process;
}

TEST(ConsoleForOutput, RedirectedOutputStaysWhereItLeads)
{
    const ScratchFolder folder(L"orvane-print-redirected");
    const Recording record(folder);
    win::OutputPipe output;
    ASSERT_TRUE(win::createOutputPipe(output));
    ASSERT_NE(startPrinter(L"to-the-pipe", output.writeEnd, true).dwProcessId, 0u);
    win::closePipeEnd(output.writeEnd);
    std::string text;
    char buffer[64];
    for (std::int64_t got = 0; (got = win::readWaiting(output.readEnd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(got));
    win::closePipeEnd(output.readEnd);
    EXPECT_EQ(text.substr(0, 11), "to-the-pipe");
    EXPECT_NE(record.text().find(L"attached=0 inside=0 after=0 handle-kept=1"), std::wstring::npos)
        << narrow(record.text());
}

TEST(ConsoleForOutput, ThePrintsReachTheParentsConsoleWhichIsLeftAfterwards)
{
    const ScratchFolder folder(L"orvane-print-console");
    const Recording record(folder);
    DWORD ids[4];
    const bool hadConsole = GetConsoleProcessList(ids, 4) != 0;
    if (!hadConsole && !AllocConsole())
        GTEST_SKIP() << "no console can be made here (Wine without a display)";
    // No standard handles: a window program started from a terminal.
    ASSERT_NE(startPrinter(L"to-the-terminal", nullptr, false).dwProcessId, 0u);

    std::wstring screen;
    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (console != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(console, &info)) {
        screen.resize(size_t(info.dwSize.X) * size_t(info.dwSize.Y));
        DWORD read = 0;
        ReadConsoleOutputCharacterW(console, screen.data(), DWORD(screen.size()), COORD{0, 0},
                                    &read);
        screen.resize(read);
    }
    if (console != INVALID_HANDLE_VALUE)
        CloseHandle(console);
    if (!hadConsole)
        FreeConsole();
    EXPECT_NE(screen.find(L"to-the-terminal"), std::wstring::npos);
    EXPECT_NE(record.text().find(L"attached=1 inside=1 after=0 handle-kept=1"), std::wstring::npos)
        << narrow(record.text());
}

bool runsUnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// A planet run takes the processor only when the desktop leaves it; the mining daemon, whose
// answers are timed, keeps normal priority. Both are created suspended, so that they join the
// daemon job before they run.
TEST(DaemonStart, PlanetRunsAreCreatedBelowNormalPriorityAndTheMiningDaemonAtNormal)
{
    const struct {
        bool belowNormal;
        DWORD priorityClass;
    } cases[] = {{true, BELOW_NORMAL_PRIORITY_CLASS}, {false, NORMAL_PRIORITY_CLASS}};
    for (const auto& test : cases) {
        std::wstring commandLine = win::commandLineOf(standIn(), {});
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                                   win::daemonCreationFlags(test.belowNormal) | CREATE_NO_WINDOW, nullptr,
                                   nullptr, &startup, &process))
            << GetLastError();
        // Wine creates every process at normal priority, whatever the flags ask.
        if (!runsUnderWine())
            EXPECT_EQ(GetPriorityClass(process.hProcess), test.priorityClass) << test.belowNormal;
        EXPECT_EQ(SuspendThread(process.hThread), 1u) << "not created suspended";
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 10000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

} // namespace
