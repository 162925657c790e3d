#pragma once

#include "platform/ChildOutputPipe.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// Reads the output of every plotting run on one timer instead of one wake-up per write. While
// output flows the pipes are read every `busyInterval`, or again at once when a pipe was filling
// up; while they are quiet the interval doubles up to `quietInterval`. A full pipe holds
// the daemon's next write until it is read, so nothing is lost.
class RunOutputPoller : public QObject {
    Q_OBJECT
public:
    using Sink = std::function<void(QByteArrayView)>;
    static constexpr int busyInterval = 50;
    static constexpr int quietInterval = 1000;
    static constexpr qsizetype readBytes = 64 * 1024;

    explicit RunOutputPoller(QObject* parent = nullptr);

    void add(quint64 run, std::shared_ptr<ChildOutputPipe> pipe, Sink sink);
    // The run has ended: what is still in its pipe goes to its sink, then the run is forgotten.
    void finish(quint64 run);
    void remove(quint64 run);
    bool isEmpty() const { return m_pipes.empty(); }

private:
    struct Entry {
        std::shared_ptr<ChildOutputPipe> pipe;
        Sink sink;
        bool ended = false;
    };
    enum class Drained { Nothing, Some, Full };
    Drained drainOnce(Entry& entry);
    void pollAll();
    void schedule(int interval);

    std::map<quint64, Entry> m_pipes;
    QByteArray m_buffer;
    QTimer m_timer;
    int m_interval = busyInterval;
};
