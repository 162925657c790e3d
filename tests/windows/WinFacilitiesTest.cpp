// The Windows facilities against the real Win32 API (under Wine here).
#include "win/DataProtection.h"
#include "win/KnownFolders.h"
#include "win/OutputPipe.h"
#include "win/Processes.h"
#include "win/RestartRegistration.h"
#include "win/RunKey.h"
#include "win/VersionBlock.h"
#include "win/Volumes.h"
#include "win/WinText.h"
#include "win/WorkingSet.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(DataProtection, SealsForTheUserAndRejectsADamagedBlob)
{
    const std::string key = "orv-key-7f3a \xc3\xa4";
    const std::optional<std::string> sealed = win::protectForUser(key);
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(sealed->find(key), std::string::npos); // not in the clear
    EXPECT_EQ(win::unprotectForUser(*sealed), key);
    EXPECT_EQ(win::unprotectForUser("not a sealed blob"), std::nullopt);
    EXPECT_EQ(win::unprotectForUser(std::string()), std::nullopt);
}

TEST(RunKey, WritesTheQuotedPathAndArgumentReadsItAndRemovesIt)
{
    const wchar_t* key = L"Software\\OrvaneTests\\Run";
    const std::wstring program = L"C:\\Program Files\\Orvane\\orvane.exe";
    ASSERT_TRUE(win::setRunValue(L"Orvane", program, L"--background", key));
    EXPECT_EQ(win::runValue(L"Orvane", key), L"\"" + program + L"\" --background");
    ASSERT_TRUE(win::setRunValue(L"Orvane", program, L"", key));
    EXPECT_EQ(win::runValue(L"Orvane", key), L"\"" + program + L"\"");
    EXPECT_TRUE(win::removeRunValue(L"Orvane", key));
    EXPECT_EQ(win::runValue(L"Orvane", key), std::nullopt);
    EXPECT_TRUE(win::removeRunValue(L"Orvane", key)); // already gone: still fine
}

// Test keys in place of the real Run and StartupApproved\Run keys, removed whole afterwards.
struct TestRunKeys {
    static constexpr wchar_t root[] = L"Software\\OrvaneTests\\LogOn";
    win::RunKeyPaths paths{L"Software\\OrvaneTests\\LogOn\\Run",
                           L"Software\\OrvaneTests\\LogOn\\StartupApproved\\Run"};

    TestRunKeys() { RegDeleteTreeW(HKEY_CURRENT_USER, root); }
    ~TestRunKeys() { RegDeleteTreeW(HKEY_CURRENT_USER, root); }

    // A value as Task Manager (or anyone else) leaves it under StartupApproved\Run.
    bool mark(DWORD type, const std::vector<BYTE>& bytes) const
    {
        return RegSetKeyValueW(HKEY_CURRENT_USER, paths.approved, L"Orvane", type, bytes.data(),
                               DWORD(bytes.size())) == ERROR_SUCCESS;
    }
    std::optional<std::vector<BYTE>> markBytes() const
    {
        std::vector<BYTE> bytes(64);
        DWORD size = DWORD(bytes.size());
        if (RegGetValueW(HKEY_CURRENT_USER, paths.approved, L"Orvane", RRF_RT_ANY, nullptr, bytes.data(), &size) !=
            ERROR_SUCCESS)
            return std::nullopt;
        bytes.resize(size);
        return bytes;
    }
};

// Task Manager's "Disabled": 03 00 00 00 and the FILETIME it was turned off; "Enabled": 02 and zeros.
std::vector<BYTE> taskManagerMark(BYTE first)
{
    std::vector<BYTE> bytes(12, 0);
    bytes[0] = first;
    for (int i = 4; i < 12; ++i)
        bytes[size_t(i)] = BYTE(0x31 + i); // a time stamp
    return bytes;
}

TEST(RunKey, TaskManagersMarkTurnsTheEntryOffOnlyWhenItsFirstByteIsOdd)
{
    const struct {
        const char* what;
        DWORD type;
        std::vector<BYTE> bytes;
        bool on;
    } cases[] = {
        {"turned off in Task Manager", REG_BINARY, taskManagerMark(3), false},
        {"turned on again in Task Manager", REG_BINARY, taskManagerMark(2), true},
        {"any odd first byte", REG_BINARY, {0x01}, false},
        {"an odd byte that is not the first", REG_BINARY, {0x02, 0x03, 0x03}, true},
        {"an empty mark", REG_BINARY, {}, true},
        {"a mark of another type", REG_DWORD, {0x03, 0, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestRunKeys keys;
        ASSERT_TRUE(win::setRunValue(L"Orvane", L"C:\\o\\orvane.exe", L"--background", keys.paths.run));
        ASSERT_TRUE(keys.mark(c.type, c.bytes));
        EXPECT_EQ(win::isTurnedOffInTaskManager(L"Orvane", keys.paths.approved), !c.on);
        EXPECT_EQ(win::startsAtLogOn(L"Orvane", keys.paths), c.on);
    }
    // No mark at all, no StartupApproved key at all: on while the Run value is there.
    TestRunKeys keys;
    EXPECT_FALSE(win::startsAtLogOn(L"Orvane", keys.paths));
    ASSERT_TRUE(win::setRunValue(L"Orvane", L"C:\\o\\orvane.exe", L"--background", keys.paths.run));
    EXPECT_TRUE(win::startsAtLogOn(L"Orvane", keys.paths));
}

TEST(RunKey, TurningOnRewritesAnEarlierEntryAndClearsTaskManagersOffMark)
{
    const std::wstring program = L"C:\\Users\\Ann\\AppData\\Local\\Programs\\Orvane\\orvane.exe";
    TestRunKeys keys;
    // What an earlier version wrote, then turned off in Task Manager.
    ASSERT_TRUE(win::setRunValue(L"Orvane", program, L"", keys.paths.run));
    ASSERT_TRUE(keys.mark(REG_BINARY, taskManagerMark(3)));
    ASSERT_FALSE(win::startsAtLogOn(L"Orvane", keys.paths));

    ASSERT_TRUE(win::enableStartAtLogOn(L"Orvane", program, L"--background", keys.paths));
    EXPECT_EQ(win::runValue(L"Orvane", keys.paths.run), L"\"" + program + L"\" --background");
    EXPECT_EQ(keys.markBytes(), std::nullopt);
    EXPECT_TRUE(win::startsAtLogOn(L"Orvane", keys.paths));

    // A mark that says on is Task Manager's own and stays.
    ASSERT_TRUE(keys.mark(REG_BINARY, taskManagerMark(2)));
    ASSERT_TRUE(win::enableStartAtLogOn(L"Orvane", program, L"--background", keys.paths));
    EXPECT_EQ(keys.markBytes(), taskManagerMark(2));

    // Turned off by the client: the value and the mark both go; twice is fine.
    ASSERT_TRUE(keys.mark(REG_BINARY, taskManagerMark(3)));
    EXPECT_TRUE(win::disableStartAtLogOn(L"Orvane", keys.paths));
    EXPECT_EQ(win::runValue(L"Orvane", keys.paths.run), std::nullopt);
    EXPECT_EQ(keys.markBytes(), std::nullopt);
    EXPECT_TRUE(win::disableStartAtLogOn(L"Orvane", keys.paths));
    EXPECT_FALSE(win::startsAtLogOn(L"Orvane", keys.paths));
}

// What the client registers, seen through the seam: Wine's RegisterApplicationRestart accepts
// anything and its GetApplicationRestartSettings is not implemented (E_NOTIMPL).
std::wstring registeredLine;
DWORD registeredFlags = 0;
HRESULT registeredAnswer = S_OK;
long __stdcall recordRestart(const wchar_t* commandLine, unsigned long flags)
{
    registeredLine = commandLine ? commandLine : L"(null)";
    registeredFlags = flags;
    return registeredAnswer;
}

TEST(RestartRegistration, TheLogOnArgumentAfterACrashAHangOrAnUpdateButNotAReboot)
{
    registeredAnswer = S_OK;
    EXPECT_TRUE(win::registerRestart(L"--background", &recordRestart));
    EXPECT_EQ(registeredLine, L"--background");
    EXPECT_EQ(registeredFlags, DWORD(RESTART_NO_REBOOT));
    registeredAnswer = E_INVALIDARG;
    EXPECT_FALSE(win::registerRestart(L"--background", &recordRestart));

    // The system's own call takes it; where the system can say what it holds, it is that.
    ASSERT_TRUE(win::registerRestart(L"--background"));
    WCHAR line[RESTART_MAX_CMD_LINE] = {};
    DWORD size = RESTART_MAX_CMD_LINE;
    DWORD flags = 0;
    const HRESULT read = GetApplicationRestartSettings(GetCurrentProcess(), line, &size, &flags);
    if (read == E_NOTIMPL) {
        std::printf("GetApplicationRestartSettings is not implemented here: the registration is not read back\n");
        return;
    }
    ASSERT_EQ(read, S_OK);
    EXPECT_STREQ(line, L"--background");
    EXPECT_EQ(flags, DWORD(RESTART_NO_REBOOT));
}

TEST(KnownFolders, RoamingAppDataFolderIsCreatedAndDownloadsIsKnown)
{
    const std::optional<std::wstring> folder = win::appSupportFolder(L"OrvaneTest");
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(folder->size() > 11 && folder->substr(folder->size() - 11) == L"\\OrvaneTest");
    const DWORD attributes = GetFileAttributesW(folder->c_str());
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    RemoveDirectoryW(folder->c_str());
    const std::optional<std::wstring> downloads = win::downloadsFolder();
    ASSERT_TRUE(downloads.has_value());
    EXPECT_FALSE(downloads->empty());
}

TEST(Volumes, DriveLettersWithTheirSizesLongestRootsFirst)
{
    const std::optional<std::vector<win::Volume>> volumes = win::listVolumes();
    ASSERT_TRUE(volumes.has_value());
    ASSERT_FALSE(volumes->empty());
    bool sawC = false;
    for (size_t i = 0; i < volumes->size(); ++i) {
        const win::Volume& volume = (*volumes)[i];
        ASSERT_EQ(volume.device.size(), 2u);
        EXPECT_EQ(volume.device[1], L':');
        EXPECT_LE(volume.freeBytes, volume.totalBytes);
        if (i > 0)
            EXPECT_GE((*volumes)[i - 1].root.size(), volume.root.size());
        sawC = sawC || volume.root == L"C:";
        // The Windows folder lies on C: here; each ready drive names its file system's kind.
        EXPECT_EQ(volume.holdsSystem, volume.root == L"C:") << std::string(volume.root.begin(), volume.root.end());
        EXPECT_FALSE(volume.fileSystemType.empty());
        EXPECT_FALSE(volume.remoteOrMemory);
    }
    EXPECT_TRUE(sawC);
}

// Two letters that reach one file system (a SUBST drive and its target, two mapped drives to one
// share) name the same one, so its free space counts once and no two planets run into it.
TEST(Volumes, LettersThatReachOneFileSystemNameTheSameOne)
{
    const std::optional<std::vector<win::Volume>> drives = win::listDrives();
    ASSERT_TRUE(drives.has_value());
    std::wstring c;
    for (const win::Volume& drive : *drives)
        if (drive.device == L"C:")
            c = drive.fileSystem;
    EXPECT_EQ(c.rfind(L"\\\\?\\Volume{", 0), 0u) << std::string(c.begin(), c.end());
    // A SUBST drive (Windows reports it with its target's drive type; Wine with none, so it is
    // asked directly here).
    ASSERT_TRUE(DefineDosDeviceW(0, L"Q:", L"C:\\windows"));
    const std::wstring q = win::fileSystemOf(L"Q:", DRIVE_FIXED, L"Q:");
    DefineDosDeviceW(DDD_REMOVE_DEFINITION, L"Q:", nullptr);
    EXPECT_EQ(q, c);

    const std::wstring share = win::fileSystemOf(L"X:", DRIVE_REMOTE, L"\\\\Server\\Share");
    EXPECT_EQ(share, L"\\\\server\\share");
    EXPECT_EQ(win::fileSystemOf(L"Y:", DRIVE_REMOTE, L"\\\\SERVER\\share\\planets"), share);
    EXPECT_NE(win::fileSystemOf(L"Z:", DRIVE_REMOTE, L"\\\\server\\other"), share);
    EXPECT_EQ(win::fileSystemOf(L"Z:", DRIVE_REMOTE, L"not a network path"), L"");
}

TEST(CommandLine, ArgumentsAfterTheProgramPathInUtf8)
{
    EXPECT_EQ(win::collectArguments(L"orvane.exe --exit"), (std::vector<std::string>{"--exit"}));
    EXPECT_EQ(win::collectArguments(L"\"C:\\Program Files\\orvane.exe\" plain \"a quoted phrase\" \xe4"),
              (std::vector<std::string>{"plain", "a quoted phrase", "\xc3\xa4"}));
    EXPECT_TRUE(win::collectArguments(L"orvane.exe").empty());
    // A lone surrogate cannot become UTF-8: an empty text in its place, the others kept.
    const wchar_t lone[] = {L'o', L' ', L'a', L' ', wchar_t(0xD800), L' ', L'b', 0};
    EXPECT_EQ(win::collectArguments(lone), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(win::utf8FromWide(nullptr), "");
    EXPECT_EQ(win::utf8FromWide(L""), "");
}

TEST(CommandLine, QuotedArgumentsReadBackUnchanged)
{
    for (const std::wstring& argument : {std::wstring(L"plain"), std::wstring(L"two words"), std::wstring(L"say \"hi\""),
                                         std::wstring(L"C:\\dir with space\\"), std::wstring(L"")}) {
        const std::wstring line = L"program.exe " + win::quoteArgument(argument);
        const std::vector<std::string> back = win::collectArguments(line.c_str());
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0], win::utf8FromWide(argument.c_str()));
    }
}

TEST(VersionBlock, TheGeneratedResourceReadsBack)
{
    const std::optional<win::VersionStrings> strings = win::ownVersionBlock();
    ASSERT_TRUE(strings.has_value());
    EXPECT_EQ(strings->productVersion, L"1.0.5");
    EXPECT_EQ(strings->productName, L"Orvane");
    EXPECT_EQ(strings->internalName, L"orvane");
    EXPECT_NE(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), IMAGE_ICON, 256, 256, 0), nullptr);
}

TEST(Processes, RunsASystemProgramAndWaitsForIt)
{
    EXPECT_EQ(win::runAndWait(win::systemProgramPath(L"cmd.exe"), {L"/c", L"exit 0"}, 30000), win::RunOutcome::Ended);
    EXPECT_EQ(win::runAndWait(win::systemProgramPath(L"no-such-program-here.exe"), {}, 30000),
              win::RunOutcome::NotStarted);
}

TEST(OutputPipe, AChildsOutputIsReadWithoutBlockingUntilTheChildHasGone)
{
    win::OutputPipe pipe;
    ASSERT_TRUE(win::createOutputPipe(pipe));
    char buffer[256];
    EXPECT_EQ(win::readWaiting(pipe.readEnd, buffer, sizeof buffer), 0); // nothing yet, no wait

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = pipe.writeEnd;
    startup.hStdError = pipe.writeEnd;
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"cmd.exe /c echo planet-output";
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &startup, &process));
    win::closePipeEnd(pipe.writeEnd);
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    std::string output;
    for (;;) {
        const auto got = win::readWaiting(pipe.readEnd, buffer, 4); // small reads: several calls
        if (got < 0)
            break;
        output.append(buffer, size_t(got));
    }
    EXPECT_NE(output.find("planet-output"), std::string::npos) << output;
    EXPECT_EQ(win::readWaiting(pipe.readEnd, buffer, sizeof buffer), -1);
    win::closePipeEnd(pipe.readEnd);
    EXPECT_EQ(pipe.readEnd, nullptr);
}

// The working set as the system reports it, in MiB.
double workingSetMiB()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return counters.WorkingSetSize / 1048576.0;
}

TEST(WorkingSet, TheSystemTakesTheTrimAndTheProcessKeepsWhatItWrote)
{
    std::vector<char> written(16 << 20, 0x5a);
    auto* block = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, 1 << 20));
    ASSERT_NE(block, nullptr);
    std::fill(block, block + (1 << 20), 0x3c);
    const double before = workingSetMiB();
    win::compactHeaps();
    // The process's own handle carries the right to set its quota: the system must accept it.
    EXPECT_TRUE(win::emptyWorkingSet());
    const double after = workingSetMiB();
    // Windows empties the working set here; Wine reports what it does (its figure is the
    // process's resident set on the host).
    std::printf("working set %.1f MiB before the trim, %.1f MiB after\n", before, after);
    EXPECT_EQ(std::count(written.begin(), written.end(), 0x5a), std::ptrdiff_t(written.size()));
    EXPECT_EQ(std::count(block, block + (1 << 20), 0x3c), std::ptrdiff_t(1 << 20));
    HeapFree(GetProcessHeap(), 0, block);
}

} // namespace
