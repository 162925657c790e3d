// The single-instance pipe: who may create it, who may write to it, and what reaches the client.
#include "win/InstancePipe.h"
#include "WinTestFolders.h"
#include "win/Processes.h"
#include "win/UserSecurity.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The process id keeps two runs of these tests at the same time off each other's pipes, and `what`
// keeps the tests of one run apart: in process 4321, L"taken" gives OrvaneTest-taken-4321.
std::wstring testPipeName(const wchar_t* what)
{
    return std::wstring(L"OrvaneTest-") + what + L"-" + std::to_wstring(GetCurrentProcessId());
}

// What a server received, for the test thread to wait on.
class Inbox {
public:
    // The returned function holds `this`, so an Inbox must outlive the server it is given to. The
    // tests declare the inbox before the server, so that it is destroyed after it.
    win::InstancePipeServer::Receiver receiver()
    {
        return [this](std::string message) {
            std::lock_guard lock(m_mutex);
            m_messages.push_back(std::move(message));
            m_changed.notify_all();
        };
    }
    // The count is tested under the lock before any waiting, so messages that came earlier are not
    // missed. False means the time ran out. True means at least `count`, so a test that cares
    // about extra messages must also compare messages().
    bool waitForCount(std::size_t count, int timeoutMs = 10000)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_messages.size() >= count; });
    }
    // Returns a copy made under the lock, which the caller can compare while the receiver goes on
    // adding.
    std::vector<std::string> messages()
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_messages;
};

constexpr std::size_t maxBytes = 64 * 1024;

TEST(InstancePipe, ANameAnotherProcessMadeFirstIsReportedTakenNotShared)
{
    const std::wstring name = testPipeName(L"taken");
    const std::wstring path = win::localPipePath(name);
    std::wstring commandLine =
        win::commandLineOf(wintest::programFolder() + L"\\standin.exe", {L"--hold-pipe", name});
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION holder{};
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                               CREATE_NO_WINDOW, nullptr, nullptr, &startup, &holder));
    bool held = false;
    // WaitNamedPipeW fails at once while no pipe has this name, so the Sleep is what paces the
    // loop. The comma expression then yields false, and `held` stays false for the next try.
    for (int tries = 0; tries < 200 && !held; ++tries)
        held = WaitNamedPipeW(path.c_str(), 50) || (Sleep(50), false);
    ASSERT_TRUE(held) << "the stand-in never made its pipe";

    // It allows any number of instances: without insisting on the first one we would add ours.
    Inbox inbox;
    {
        // The inner scope ends this server before the name is tried again below.
        win::InstancePipeServer server;
        EXPECT_EQ(server.start(path, maxBytes, 2000, inbox.receiver()),
                  win::PipeServeResult::NameTaken);
    }
    TerminateProcess(holder.hProcess, 0);
    // TerminateProcess only starts the ending. Without this wait the next start could still find
    // the holder's pipe and report NameTaken.
    WaitForSingleObject(holder.hProcess, 10000);
    CloseHandle(holder.hThread);
    CloseHandle(holder.hProcess);

    // Once its maker has gone the name is free; then it is ours alone, even for this user.
    win::InstancePipeServer first;
    EXPECT_EQ(first.start(path, maxBytes, 2000, inbox.receiver()), win::PipeServeResult::Serving);
    win::InstancePipeServer second;
    EXPECT_EQ(second.start(path, maxBytes, 2000, inbox.receiver()),
              win::PipeServeResult::NameTaken);
    // This asks for one more instance without insisting on being the first, so the refusal has to
    // come from how the running server made its pipe and not from the caller's own flags.
    EXPECT_EQ(CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                               PIPE_UNLIMITED_INSTANCES, 512, 512, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

TEST(InstancePipe, EveryWholeMessageArrivesOnlyTheWholeOnes)
{
    const std::wstring path = win::localPipePath(testPipeName(L"messages"));
    Inbox inbox;
    win::InstancePipeServer server;
    ASSERT_EQ(server.start(path, maxBytes, 1000, inbox.receiver()), win::PipeServeResult::Serving);

    const std::string exit = "[\"--exit\"]";
    const std::string unicode = "[\"\xc3\xbcn\xc3\xafcode\", \"\"]";
    EXPECT_EQ(win::sendPipeMessage(path, exit, 5000), win::PipeSendResult::Sent);
    EXPECT_EQ(win::sendPipeMessage(path, unicode, 5000), win::PipeSendResult::Sent);
    // Exactly at the bound, 65536 bytes, a message still has to arrive whole.
    const std::string largest(maxBytes, 'x');
    EXPECT_EQ(win::sendPipeMessage(path, largest, 5000), win::PipeSendResult::Sent);
    // One byte over the bound: dropped, and the server goes on.
    win::sendPipeMessage(path, std::string(maxBytes + 1, 'y'), 5000);

    // A client that connects and says nothing holds the server for its time only.
    HANDLE silent = INVALID_HANDLE_VALUE;
    // A successful wait does not reserve the pipe, so the open can still fail and is tried again.
    for (int tries = 0; tries < 100 && silent == INVALID_HANDLE_VALUE; ++tries) {
        WaitNamedPipeW(path.c_str(), 100); // the server may still be closing the last connection
        silent = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    ASSERT_NE(silent, INVALID_HANDLE_VALUE);
    // The silent handle is still open here, so this message gets through only if the server gives
    // up on that client by itself. The 5000 ms allowed for sending outlast the 1000 given to
    // start().
    EXPECT_EQ(win::sendPipeMessage(path, "[]", 5000), win::PipeSendResult::Sent);
    CloseHandle(silent);

    ASSERT_TRUE(inbox.waitForCount(4));
    Sleep(200); // nothing else is on its way
    // The exact list also shows that the order of sending was kept, and that neither the oversized
    // message nor the silent client left an entry.
    EXPECT_EQ(inbox.messages(), (std::vector<std::string>{exit, unicode, largest, "[]"}));
}

TEST(InstancePipe, NoServerWithinTheTimeIsNoServer)
{
    const ULONGLONG started = GetTickCount64();
    EXPECT_EQ(win::sendPipeMessage(win::localPipePath(testPipeName(L"nobody")), "[]", 300),
              win::PipeSendResult::NoServer);
    const ULONGLONG waited = GetTickCount64() - started;
    // The lower bound shows that the sender keeps trying instead of failing at once. It is below
    // 300 because the tick count moves in coarse steps.
    EXPECT_GE(waited, 250u);
    EXPECT_LT(waited, 5000u);
}

// The second start's side: nothing is written before the server's process is known to be ours.
TEST(InstancePipe, AMessageIsWrittenOnlyAfterTheServersUserIsChecked)
{
    const std::wstring path = win::localPipePath(testPipeName(L"checked"));
    Inbox inbox;
    win::InstancePipeServer server;
    ASSERT_EQ(server.start(path, maxBytes, 1000, inbox.receiver()), win::PipeServeResult::Serving);
    const std::wstring user = win::currentUserSid().value_or(L"");
    ASSERT_FALSE(user.empty());

    // The refused pass goes first, so the second pass also shows that the server still takes
    // messages after a client left without writing.
    for (const bool sameUser : {false, true}) {
        SCOPED_TRACE(sameUser ? "same user" : "another user");
        const win::PipePeerLookup system = win::systemPipePeerLookup();
        std::optional<unsigned long> askedFor;
        // A count the inbox never reaches here: if the lookup is not called at all, the comparison
        // with `before` fails.
        std::size_t arrivedBeforeTheCheck = 99;
        // Only the user lookup is replaced, the process id still comes from the real pipe. Being
        // called in the middle of the send, it can also note what had arrived by then.
        const win::PipePeerLookup lookup{
            system.serverProcessId, [&](unsigned long processId) -> std::optional<std::wstring> {
                askedFor = processId;
                arrivedBeforeTheCheck = inbox.messages().size();
                return sameUser ? system.processUserSid(processId)
                                : std::optional<std::wstring>(L"S-1-5-21-1-2-3-1001");
            }};
        const std::size_t before = inbox.messages().size();
        const win::PipeSendResult sent = win::sendPipeMessage(path, "[\"--exit\"]", 5000, lookup);
        EXPECT_EQ(askedFor, GetCurrentProcessId()); // the server's process is this one
        EXPECT_EQ(arrivedBeforeTheCheck, before);
        if (sameUser) {
            EXPECT_EQ(sent, win::PipeSendResult::Sent);
            EXPECT_TRUE(inbox.waitForCount(before + 1));
        } else {
            EXPECT_EQ(sent, win::PipeSendResult::Refused);
            // There is no event to wait for when nothing should come, so a message written by
            // mistake is given time to show up.
            Sleep(300);
            EXPECT_EQ(inbox.messages().size(), before);
        }
    }
}

TEST(InstancePipe, TheServerMustBeKnownAndRunAsTheUser)
{
    const std::wstring user = L"S-1-5-21-10-20-30-1001";
    // Each row feeds made-up answers to the check, so no pipe is needed and the handle passed is
    // null. The last row matters most: two empty SIDs are equal, yet an unknown user must not
    // count as a match.
    struct Case {
        const char* name;
        std::optional<unsigned long> serverId;
        std::optional<std::wstring> serverUser;
        std::wstring ourUser;
        bool trusted;
    };
    const Case cases[] = {
        {"same user", 4242, user, user, true},
        {"another user", 4242, L"S-1-5-21-10-20-30-1002", user, false},
        {"a prefix of our SID is not our SID", 4242, L"S-1-5-21-10-20-30-100", user, false},
        {"no server process id", std::nullopt, user, user, false},
        {"the server's process cannot be asked", 4242, std::nullopt, user, false},
        {"our own SID unknown", 4242, L"", L"", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::optional<unsigned long> askedFor;
        const win::PipePeerLookup lookup{[&](void*) { return test.serverId; },
                                         [&](unsigned long id) {
                                             askedFor = id;
                                             return test.serverUser;
                                         }};
        EXPECT_EQ(win::pipeServerRunsAs(nullptr, test.ourUser, lookup), test.trusted);
        // Refused rows may be settled before the user is asked for, so `askedFor` is compared only
        // for the trusted one.
        if (test.trusted)
            EXPECT_EQ(askedFor, test.serverId); // the user of that very process
    }
}

// Whoever serves the name learns who connected, but cannot act in the client's name.
TEST(InstancePipe, TheClientAllowsIdentificationOnly)
{
    const std::wstring path = win::localPipePath(testPipeName(L"sqos"));
    // A bare pipe takes the place of InstancePipeServer, because the test has to impersonate the
    // client itself.
    HANDLE server = CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX,
                                     PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 0,
                                     4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    // Real levels start at 0, so -1 can only mean that no token was read.
    std::atomic<int> level{-1};
    std::thread serving([&] {
        // The client may connect before this call. It then returns FALSE with
        // ERROR_PIPE_CONNECTED, which is a connection like any other.
        if (!ConnectNamedPipe(server, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
            return;
        char buffer[64];
        DWORD got = 0;
        // Windows refuses impersonation until the server has read from the pipe.
        ReadFile(server, buffer, sizeof buffer, &got, nullptr);
        if (ImpersonateNamedPipeClient(server)) {
            HANDLE token = nullptr;
            // TRUE has the access checked against the process and not the impersonated client. A
            // thread at identification level could not open its own token otherwise.
            if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
                SECURITY_IMPERSONATION_LEVEL impersonation{};
                DWORD size = 0;
                if (GetTokenInformation(token, TokenImpersonationLevel, &impersonation,
                                        sizeof impersonation, &size))
                    level = int(impersonation);
                CloseHandle(token);
            }
            RevertToSelf();
        }
        DisconnectNamedPipe(server);
    });
    EXPECT_EQ(win::sendPipeMessage(path, "[]", 5000), win::PipeSendResult::Sent);
    // The thread uses the pipe handle and sets `level`, so it must finish before the handle is
    // closed and the level is read.
    serving.join();
    CloseHandle(server);
    if (level == -1)
        GTEST_SKIP() << "this system gives the server no client token to look at";
    // Wine 8 gives every pipe server an impersonation token, whatever the client asked for.
    if (GetProcAddress(GetModuleHandleW(L"ntdll"), "wine_get_version") && level == int(SecurityImpersonation))
        GTEST_SKIP() << "Wine ignores the client's quality of service; only Windows shows this";
    // Equality rules out both sides: a higher level would let the server act as the client, and
    // the anonymous one would hide who connected.
    EXPECT_EQ(level, int(SecurityIdentification));
}

} // namespace
