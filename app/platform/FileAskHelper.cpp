/*
 * Runs a helper program for one question and returns what it printed, or nothing if it fails or
 * misses the deadline. The child is spawned with a clean signal state and only its three standard
 * descriptors, its output going into a pipe. The calling thread polls that pipe until it ends,
 * then reaps the child and checks its exit status. The call blocks throughout, so it belongs on a
 * thread that may wait.
 */
#include "FileAskHelper.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The spawn's set-up, released however it ends.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    bool ready = false;

    explicit SpawnSetup(int output)
    {
        if (posix_spawn_file_actions_init(&actions) != 0)
            return;
        if (posix_spawnattr_init(&attributes) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return;
        }
        // A spawned child inherits blocked and ignored signals; the empty mask and the full
        // default set undo both.
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        // The child carries these out in order: the pipe must be copied to descriptor 1 before
        // everything from 3 up is closed, the original pipe end included.
        ready = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
            posix_spawn_file_actions_adddup2(&actions, output, 1) == 0 &&
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
            // Nothing else of the client's: descriptors opened without close-on-exec included.
            posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
            posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
            posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }
    ~SpawnSetup()
    {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

} // namespace

std::optional<std::string> askFileHelper(const std::string& program, const std::vector<std::string>& arguments,
                                         std::chrono::milliseconds deadline)
{
    using Clock = std::chrono::steady_clock;
    // Fixed once, so interrupted polls and partial reads use up the remaining time instead of
    // starting it afresh.
    const Clock::time_point end = Clock::now() + deadline;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return std::nullopt;
    pid_t pid = -1;
    {
        const SpawnSetup setup(ends[1]);
        // The pointers borrow from `program` and `arguments`, which outlive the spawn; the list
        // must end with a null.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (!setup.ready ||
            posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ) != 0)
            pid = -1;
    }
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        return std::nullopt;
    }

    std::string output;
    bool finished = false;
    // The end of file can arrive only because the client's own write end was closed above.
    while (!finished) {
        // Rounded up, so 0.4 ms left polls for 1 ms; rounding down would give 0 and stop before
        // the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0)
            break;
        pollfd wait{ends[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(left.count()));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        char chunk[4096];
        const ssize_t got = ::read(ends[0], chunk, sizeof chunk);
        if (got > 0)
            output.append(chunk, size_t(got));
        else if (got == 0)
            finished = true; // the helper closed its output: it is ending
        else if (errno != EINTR && errno != EAGAIN)
            break;
    }
    ::close(ends[0]);
    if (!finished)
        ::kill(pid, SIGKILL); // it may not die while the file system holds it: only this thread waits
    // Reaping keeps a finished or killed helper from staying behind as a zombie. This wait has no
    // limit of its own.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Output collected before a timeout, a read error or a failed exit is dropped, so a caller
    // gets the complete answer or none.
    if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}
