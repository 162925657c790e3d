#pragma once

#include <QtGlobal>

class QProcess;

// A pipe that becomes a starting daemon's standard output, read by the client on its own
// schedule without blocking. QProcess's own pipe wakes the client for every write; a run that
// prints a line at a time would wake it thousands of times a second.
class ChildOutputPipe {
public:
    ChildOutputPipe();
    ~ChildOutputPipe();
    ChildOutputPipe(const ChildOutputPipe&) = delete;
    ChildOutputPipe& operator=(const ChildOutputPipe&) = delete;

    bool isOpen() const;
    // Makes the write end the child's standard output: call before QProcess::start, once.
    // On Unix the child's own set-up makes the switch, with `childEnd`.
    void handTo(QProcess& process);
#ifndef Q_OS_WIN
    int childEnd() const { return m_writeEnd; }
#endif
    // The child has its copy (or never started): the client's copy goes, so that the pipe
    // ends when the child's writers do.
    void closeChildEnd();
    // What the pipe holds now: bytes read, 0 when nothing is waiting, -1 when it has ended.
    qsizetype readWaiting(char* buffer, qsizetype capacity);

private:
#ifdef Q_OS_WIN
    void* m_readEnd = nullptr;
    void* m_writeEnd = nullptr;
#else
    int m_readEnd = -1;
    int m_writeEnd = -1;
#endif
};
