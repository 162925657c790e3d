#include "InstancePipe.h"

#include "UserSecurity.h"

#include <windows.h>

#include <sddl.h> // after windows.h, whose declarations it needs

#include <algorithm>
#include <climits>
#include <thread>
#include <vector>

namespace win {
namespace {

struct HandleCloser {
    void operator()(void* handle) const
    {
        if (handle && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};

constexpr ULONGLONG never = ULLONG_MAX;

// Milliseconds left until `deadline` (a GetTickCount64 value), 0 once it has passed.
DWORD remainingMs(ULONGLONG deadline)
{
    if (deadline == never)
        return INFINITE;
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : DWORD(std::min<ULONGLONG>(deadline - now, INFINITE - 1));
}

enum class Wait { Done, Stopped, TimedOut };

// Waits for an overlapped operation on `handle`, at most until `deadline`, or until `stop` is set
// (when given). An operation that did not finish is cancelled and its end awaited, so the
// OVERLAPPED may be used again. `transferred` and the thread's last error are those of the
// operation when it is done.
Wait finish(HANDLE handle, OVERLAPPED& overlapped, HANDLE stop, ULONGLONG deadline,
            DWORD& transferred, BOOL& succeeded)
{
    HANDLE events[2] = {overlapped.hEvent, stop};
    const DWORD woken = WaitForMultipleObjects(stop ? 2 : 1, events, FALSE, remainingMs(deadline));
    if (woken == WAIT_OBJECT_0) {
        succeeded = GetOverlappedResult(handle, &overlapped, &transferred, FALSE);
        return Wait::Done;
    }
    CancelIoEx(handle, &overlapped);
    GetOverlappedResult(handle, &overlapped, &transferred, TRUE);
    return woken == WAIT_OBJECT_0 + 1 ? Wait::Stopped : Wait::TimedOut;
}

// Starts an overlapped call and waits for it as `finish` does. `call` returns the call's own
// result; a call that completed at once is treated like one that completed later.
template <typename Call>
Wait overlappedCall(HANDLE handle, OVERLAPPED& overlapped, HANDLE stop, ULONGLONG deadline,
                    DWORD& transferred, BOOL& succeeded, Call call)
{
    ResetEvent(overlapped.hEvent);
    // A message read in part has completed as well: the rest waits for the next read.
    if (call() || GetLastError() == ERROR_MORE_DATA) {
        succeeded = GetOverlappedResult(handle, &overlapped, &transferred, FALSE);
        return Wait::Done;
    }
    if (GetLastError() != ERROR_IO_PENDING) {
        succeeded = FALSE;
        transferred = 0;
        return Wait::Done;
    }
    return finish(handle, overlapped, stop, deadline, transferred, succeeded);
}

} // namespace

std::wstring localPipePath(const std::wstring& name)
{
    return L"\\\\.\\pipe\\" + name;
}

// --- server ------------------------------------------------------------------------------------

struct InstancePipeServer::State {
    Handle pipe;
    Handle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    Handle ioEvent{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::size_t maxMessageBytes = 0;
    DWORD connectionTimeoutMs = 0;
    Receiver receive;
    std::thread thread;

    void serve();
    // Whole message or none: too big, cut short, late or stopped is none.
    std::optional<std::string> readMessage(OVERLAPPED& overlapped);
};

InstancePipeServer::InstancePipeServer() : m_state(std::make_unique<State>()) {}

InstancePipeServer::~InstancePipeServer()
{
    if (m_state->thread.joinable()) {
        SetEvent(m_state->stop.get());
        m_state->thread.join();
    }
}

PipeServeResult InstancePipeServer::start(const std::wstring& path, std::size_t maxMessageBytes,
                                          unsigned long connectionTimeoutMs, Receiver receive)
{
    State& state = *m_state;
    if (state.pipe || !state.stop || !state.ioEvent)
        return PipeServeResult::Failed;
    const std::optional<std::wstring> user = currentUserSid();
    if (!user)
        return PipeServeResult::Failed;
    // Protected (P), so nothing comes from a default access list: this user alone, with every
    // right. Another account can neither connect nor add an instance of its own.
    const std::wstring sddl = L"D:P(A;;GA;;;" + *user + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return PipeServeResult::Failed;
    const std::unique_ptr<void, LocalFreer> owned(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // The first instance or none: if the name exists, whoever made it keeps it. One instance
    // only, kept for the client's whole life, so the name never falls free while it runs.
    // Duplex only so that a client can wait for the server to close: nothing is ever sent back.
    HANDLE pipe = CreateNamedPipeW(
        path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
        DWORD(maxMessageBytes), 0, &attributes);
    if (pipe == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY ? PipeServeResult::NameTaken
                                                                        : PipeServeResult::Failed;
    }
    state.pipe.reset(pipe);
    // A system that does not honour the first-instance flag (Wine) adds ours to someone else's
    // pipe: then it is not the only instance.
    DWORD instances = 0;
    if (!GetNamedPipeHandleStateW(pipe, nullptr, &instances, nullptr, nullptr, nullptr, 0) || instances != 1) {
        state.pipe.reset();
        return instances > 1 ? PipeServeResult::NameTaken : PipeServeResult::Failed;
    }
    state.maxMessageBytes = maxMessageBytes;
    state.connectionTimeoutMs = connectionTimeoutMs;
    state.receive = std::move(receive);
    state.thread = std::thread([&state] { state.serve(); });
    return PipeServeResult::Serving;
}

void InstancePipeServer::State::serve()
{
    HANDLE handle = pipe.get();
    OVERLAPPED overlapped{};
    overlapped.hEvent = ioEvent.get();
    for (;;) {
        DWORD transferred = 0;
        BOOL connected = FALSE;
        const Wait waited =
            overlappedCall(handle, overlapped, stop.get(), never, transferred, connected,
                           [&] { return ConnectNamedPipe(handle, &overlapped); });
        if (waited == Wait::Stopped)
            return;
        // A client that connected between the two calls is connected all the same.
        if (!connected && GetLastError() != ERROR_PIPE_CONNECTED) {
            // Nothing to serve; wait a little rather than spin on a broken pipe.
            DisconnectNamedPipe(handle);
            if (WaitForSingleObject(stop.get(), 100) == WAIT_OBJECT_0)
                return;
            continue;
        }
        std::optional<std::string> message;
        if (pipeClientIsThisUser(handle))
            message = readMessage(overlapped);
        // Closing tells the client that we are done with it.
        DisconnectNamedPipe(handle);
        if (message)
            receive(std::move(*message));
        if (WaitForSingleObject(stop.get(), 0) == WAIT_OBJECT_0)
            return;
    }
}

std::optional<std::string> InstancePipeServer::State::readMessage(OVERLAPPED& overlapped)
{
    HANDLE handle = pipe.get();
    const ULONGLONG deadline = GetTickCount64() + connectionTimeoutMs;
    std::string message;
    std::vector<char> chunk(4096);
    for (;;) {
        DWORD got = 0;
        BOOL complete = FALSE;
        const Wait waited =
            overlappedCall(handle, overlapped, stop.get(), deadline, got, complete, [&] {
                return ReadFile(handle, chunk.data(), DWORD(chunk.size()), nullptr, &overlapped);
            });
        if (waited != Wait::Done)
            return std::nullopt;
        const DWORD error = complete ? ERROR_SUCCESS : GetLastError();
        if (!complete && error != ERROR_MORE_DATA)
            return std::nullopt; // the client went before its message was whole
        message.append(chunk.data(), got);
        if (message.size() > maxMessageBytes)
            return std::nullopt;
        if (complete)
            return message;
    }
}

// --- client ------------------------------------------------------------------------------------

PipePeerLookup systemPipePeerLookup()
{
    return {
        [](void* pipe) -> std::optional<unsigned long> {
            ULONG id = 0;
            if (!GetNamedPipeServerProcessId(pipe, &id) || id == 0)
                return std::nullopt;
            return id;
        },
        [](unsigned long processId) { return processUserSid(processId); },
    };
}

bool pipeServerRunsAs(void* pipe, const std::wstring& userSid, const PipePeerLookup& lookup)
{
    if (userSid.empty())
        return false;
    const std::optional<unsigned long> server = lookup.serverProcessId(pipe);
    if (!server)
        return false;
    const std::optional<std::wstring> sid = lookup.processUserSid(*server);
    return sid && *sid == userSid;
}

PipeSendResult sendPipeMessage(const std::wstring& path, const std::string& message,
                               unsigned long timeoutMs, const PipePeerLookup& lookup)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    const std::optional<std::wstring> user = currentUserSid();
    if (!user)
        return PipeSendResult::Refused;
    Handle pipe;
    for (;;) {
        // Identification only: the server may ask who we are, never act in our name.
        HANDLE opened = CreateFileW(
            path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
            FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (opened != INVALID_HANDLE_VALUE) {
            pipe.reset(opened);
            break;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED)
            return PipeSendResult::Refused; // the name's access list keeps us out: not our client
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PIPE_BUSY)
            return PipeSendResult::Failed;
        if (remainingMs(deadline) == 0)
            return PipeSendResult::NoServer;
        // Busy with another start, or the running client is still setting up.
        if (error == ERROR_PIPE_BUSY)
            WaitNamedPipeW(path.c_str(), std::max<DWORD>(1, remainingMs(deadline)));
        else
            Sleep(std::min<DWORD>(50, remainingMs(deadline)));
    }
    if (!pipeServerRunsAs(pipe.get(), *user, lookup))
        return PipeSendResult::Refused;

    const Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event)
        return PipeSendResult::Failed;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    DWORD transferred = 0;
    BOOL written = FALSE;
    const Wait writing =
        overlappedCall(pipe.get(), overlapped, nullptr, deadline, transferred, written, [&] {
            return WriteFile(pipe.get(), message.data(), DWORD(message.size()), nullptr,
                             &overlapped);
        });
    if (writing != Wait::Done || !written || transferred != message.size())
        return PipeSendResult::Failed;
    // The server closes the connection once it has the message; until then this process stays,
    // so the server finds it when it checks who is at the other end.
    char reply = 0;
    BOOL read = FALSE;
    overlappedCall(pipe.get(), overlapped, nullptr, deadline, transferred, read,
                   [&] { return ReadFile(pipe.get(), &reply, 1, nullptr, &overlapped); });
    return PipeSendResult::Sent;
}

} // namespace win
