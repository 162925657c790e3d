/*
 * Carries a child's standard output to the client through a pipe that the client polls, with one
 * implementation for Windows handles and one for Unix descriptors. The constructor opens both
 * ends, handTo prepares the process before it starts, and closeChildEnd drops the client's write
 * end afterwards. From then on readWaiting can see the end of the output; a write end kept open
 * here would hide it.
 */
#include "ChildOutputPipe.h"

#include <QProcess>

#ifdef Q_OS_WIN
#include "win/OutputPipe.h"
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN

ChildOutputPipe::ChildOutputPipe()
{
    win::OutputPipe pipe;
    if (win::createOutputPipe(pipe)) {
        m_readEnd = pipe.readEnd;
        m_writeEnd = pipe.writeEnd;
    }
}

ChildOutputPipe::~ChildOutputPipe()
{
    win::closePipeEnd(m_readEnd);
    win::closePipeEnd(m_writeEnd);
}

bool ChildOutputPipe::isOpen() const
{
    return m_readEnd != nullptr;
}

void ChildOutputPipe::handTo(QProcess& process)
{
    void* writeEnd = m_writeEnd;
    if (!writeEnd)
        return;
    process.setStandardOutputFile(QProcess::nullDevice());
    // The modifier runs inside QProcess::start, so the write end must stay open until then.
    // Setting another modifier replaces this one, which is why startDaemonProcess fetches it first
    // and calls it from its own.
    process.setCreateProcessArgumentsModifier([writeEnd](QProcess::CreateProcessArguments* arguments) {
        arguments->startupInfo->dwFlags |= STARTF_USESTDHANDLES;
        arguments->startupInfo->hStdOutput = writeEnd;
        arguments->inheritHandles = true;
    });
}

void ChildOutputPipe::closeChildEnd()
{
    win::closePipeEnd(m_writeEnd);
}

qsizetype ChildOutputPipe::readWaiting(char* buffer, qsizetype capacity)
{
    return m_readEnd ? qsizetype(win::readWaiting(m_readEnd, buffer, capacity)) : -1;
}

#else

ChildOutputPipe::ChildOutputPipe()
{
    int ends[2];
    // Close-on-exec keeps both ends out of unrelated children; the copy that dup2 puts on standard
    // output does not inherit the flag.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    // Only the client's end reads without waiting; the daemon writes as it always does.
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
}

ChildOutputPipe::~ChildOutputPipe()
{
    if (m_readEnd >= 0)
        ::close(m_readEnd);
    closeChildEnd();
}

bool ChildOutputPipe::isOpen() const
{
    return m_readEnd >= 0;
}

void ChildOutputPipe::handTo(QProcess& process)
{
    // QProcess makes no pipe of its own; the child's set-up puts `childEnd` on its output.
    process.setStandardOutputFile(QProcess::nullDevice());
}

void ChildOutputPipe::closeChildEnd()
{
    if (m_writeEnd >= 0)
        ::close(m_writeEnd);
    // Forgetting the descriptor makes a second call harmless: the destructor calls this again
    // after a start.
    m_writeEnd = -1;
}

qsizetype ChildOutputPipe::readWaiting(char* buffer, qsizetype capacity)
{
    if (m_readEnd < 0)
        return -1;
    for (;;) {
        const ssize_t got = ::read(m_readEnd, buffer, size_t(capacity));
        if (got > 0)
            return qsizetype(got);
        // A read of 0 bytes is the end of the pipe, reported as -1 because 0 tells the caller that
        // nothing is waiting yet. `capacity` must be above 0, since an empty read returns 0 too.
        if (got == 0)
            return -1;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

#endif
