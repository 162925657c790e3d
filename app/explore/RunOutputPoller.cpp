#include "RunOutputPoller.h"

#include <algorithm>

RunOutputPoller::RunOutputPoller(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RunOutputPoller::pollAll);
}

void RunOutputPoller::add(quint64 run, std::shared_ptr<ChildOutputPipe> pipe, Sink sink)
{
    m_pipes[run] = Entry{std::move(pipe), std::move(sink)};
    // A new run prints its identifier first: look soon.
    schedule(busyInterval);
}

void RunOutputPoller::finish(quint64 run)
{
    // The daemon has exited, so its output is all in the pipe; a descendant that still holds
    // the pipe open is not waited for. The sink may remove the run: look it up every time.
    for (int reads = 0; reads < 256; ++reads) {
        const auto it = m_pipes.find(run);
        if (it == m_pipes.end() || drainOnce(it->second) == Drained::Nothing)
            break;
    }
    remove(run);
}

void RunOutputPoller::remove(quint64 run)
{
    m_pipes.erase(run);
    if (m_pipes.empty())
        m_timer.stop();
}

RunOutputPoller::Drained RunOutputPoller::drainOnce(Entry& entry)
{
    if (entry.ended)
        return Drained::Nothing;
    if (m_buffer.size() < readBytes)
        m_buffer.resize(readBytes);
    const qsizetype got = entry.pipe->readWaiting(m_buffer.data(), readBytes);
    if (got < 0) {
        entry.ended = true;
        return Drained::Nothing;
    }
    if (got == 0)
        return Drained::Nothing;
    // Copy the sink: it may end this run, and with it the entry.
    const Sink sink = entry.sink;
    sink(QByteArrayView(m_buffer.constData(), got));
    // A quarter of a pipe's worth in one look: the daemon may be waiting on a full pipe.
    return got >= readBytes / 4 ? Drained::Full : Drained::Some;
}

void RunOutputPoller::pollAll()
{
    Drained most = Drained::Nothing;
    // Sinks may add or remove runs: walk a snapshot of the keys.
    std::vector<quint64> runs;
    runs.reserve(m_pipes.size());
    for (const auto& [run, entry] : m_pipes)
        runs.push_back(run);
    for (const quint64 run : runs) {
        const auto it = m_pipes.find(run);
        if (it != m_pipes.end())
            most = std::max(most, drainOnce(it->second));
    }
    if (most == Drained::Full)
        schedule(0); // flat out: read again once the event loop has had its turn
    else if (most == Drained::Some)
        schedule(busyInterval);
    else
        schedule(std::min(m_interval * 2, quietInterval));
}

void RunOutputPoller::schedule(int interval)
{
    if (m_pipes.empty()) {
        m_timer.stop();
        return;
    }
    // A sooner look always wins over a later one already planned.
    if (m_timer.isActive() && m_timer.remainingTime() <= interval)
        return;
    m_interval = std::max(interval, busyInterval);
    m_timer.start(interval);
}
