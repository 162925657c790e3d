#pragma once

#include <QtGlobal>
#include <memory>

// Watches another process until it ends. Opened before the process is asked to end, so that an
// ended process's id, taken over by a new one, is never mistaken for it.
class ProcessEndWatch {
public:
    explicit ProcessEndWatch(qint64 pid);
    ~ProcessEndWatch();
    ProcessEndWatch(const ProcessEndWatch&) = delete;
    ProcessEndWatch& operator=(const ProcessEndWatch&) = delete;

    // False when the process may not be watched (it belongs to someone else): it never counts
    // as ended.
    bool isOpen() const;
    // True once the process has ended (also when it had ended before the watch opened); false
    // when it still runs after `timeoutMs`, or cannot be watched. Blocks the calling thread.
    bool waitForEnd(int timeoutMs);

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
    qint64 m_pid;
};
