#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The pipe through which later starts hand their arguments to the running client. A pipe name is
// global to the machine: any account may create one first, so the server insists on creating
// the first instance and the client checks whose process serves it before writing a byte.
namespace win {

// "\\.\pipe\" and the name.
std::wstring localPipePath(const std::wstring& name);

enum class PipeServeResult {
    Serving,   // the first and only instance is ours
    NameTaken, // some process already serves this name (ours or another account's)
    Failed,    // the system refused otherwise
};

// Serves one message at a time on a thread of its own. Each connection has `connectionTimeoutMs`
// to deliver one message of at most `maxMessageBytes`, then it is closed; messages that are too
// big, cut short or late are dropped. Only processes of this user get in: the access list says
// so, and each client's process is checked again on connection.
class InstancePipeServer {
public:
    // Runs on the serving thread, once per whole message.
    using Receiver = std::function<void(std::string message)>;

    InstancePipeServer();
    ~InstancePipeServer(); // stops serving and waits for the thread
    InstancePipeServer(const InstancePipeServer&) = delete;
    InstancePipeServer& operator=(const InstancePipeServer&) = delete;

    // Once per server.
    PipeServeResult start(const std::wstring& path, std::size_t maxMessageBytes,
                          unsigned long connectionTimeoutMs, Receiver receive);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// What the client end learns about the process that serves a pipe. The system's answers by
// default; tests put in their own to see each decision.
struct PipePeerLookup {
    std::function<std::optional<unsigned long>(void* pipe)> serverProcessId;
    std::function<std::optional<std::wstring>(unsigned long processId)> processUserSid;
};
PipePeerLookup systemPipePeerLookup();

// Whether the process serving `pipe` is known and runs as the user `userSid`.
bool pipeServerRunsAs(void* pipe, const std::wstring& userSid, const PipePeerLookup& lookup);

enum class PipeSendResult {
    Sent,     // written whole, after the server's process was found to be this user's
    NoServer, // nobody served the name before the time was up
    Refused,  // the server is not this user's (or cannot be told): nothing was written
    Failed,   // connected and checked, but the message did not get through in time
};

// Connects (identification only: the server may learn who we are but never act as us), checks
// the server's process and then writes `message` as one pipe message. Waits at most `timeoutMs`
// in all, including for a server that is still setting up, and for the server to close the
// connection once it has the message.
PipeSendResult sendPipeMessage(const std::wstring& path, const std::string& message,
                               unsigned long timeoutMs,
                               const PipePeerLookup& lookup = systemPipePeerLookup());

} // namespace win
