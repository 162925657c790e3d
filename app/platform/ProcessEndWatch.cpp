#include "ProcessEndWatch.h"

#include <QDeadlineTimer>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN

struct ProcessEndWatch::Handle {
    HANDLE process = nullptr;
    bool gone = false;
    ~Handle()
    {
        if (process)
            CloseHandle(process);
    }
};

ProcessEndWatch::ProcessEndWatch(qint64 pid) : m_handle(std::make_unique<Handle>()), m_pid(pid)
{
    if (pid > 0)
        m_handle->process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    // No process has that id any more; any other failure (access denied) leaves it unknown.
    m_handle->gone = !m_handle->process && (pid <= 0 || GetLastError() == ERROR_INVALID_PARAMETER);
}

bool ProcessEndWatch::isOpen() const
{
    return m_handle->process || m_handle->gone;
}

bool ProcessEndWatch::waitForEnd(int timeoutMs)
{
    if (m_handle->gone)
        return true;
    if (!m_handle->process)
        return false;
    return WaitForSingleObject(m_handle->process, DWORD(qMax(0, timeoutMs))) == WAIT_OBJECT_0;
}

#else

namespace {

// Without a pidfd: a zombie still answers, so this waits until its parent has collected it.
bool hasEnded(qint64 pid)
{
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

// A pidfd names the process itself, never a later one that takes its number; without one (an
// old kernel), the number is polled.
struct ProcessEndWatch::Handle {
    int pidfd = -1;
    bool gone = false;
    ~Handle()
    {
        if (pidfd >= 0)
            ::close(pidfd);
    }
};

ProcessEndWatch::ProcessEndWatch(qint64 pid) : m_handle(std::make_unique<Handle>()), m_pid(pid)
{
    if (pid <= 0) {
        m_handle->gone = true;
        return;
    }
#ifdef SYS_pidfd_open
    m_handle->pidfd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (m_handle->pidfd < 0 && errno == ESRCH)
        m_handle->gone = true;
#endif
    if (m_handle->pidfd < 0 && !m_handle->gone)
        m_handle->gone = hasEnded(pid);
}

bool ProcessEndWatch::isOpen() const
{
    return true; // a process id can always be polled
}

bool ProcessEndWatch::waitForEnd(int timeoutMs)
{
    if (m_handle->gone)
        return true;
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    if (m_handle->pidfd >= 0) {
        pollfd entry{m_handle->pidfd, POLLIN, 0};
        for (;;) {
            const int ready = ::poll(&entry, 1, int(deadline.remainingTime()));
            if (ready > 0)
                return m_handle->gone = true;
            if (ready == 0 || errno != EINTR)
                return false;
        }
    }
    for (;;) {
        if (hasEnded(m_pid))
            return m_handle->gone = true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
}

#endif

ProcessEndWatch::~ProcessEndWatch() = default;
