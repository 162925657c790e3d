#pragma once

#include <QCoroTask>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// Asks the system for the size and free space of volumes, each on a thread of its own, and waits
// for the answers at most a deadline, without holding up the event loop. The call on a network
// share that has gone away may never return: its thread is left behind (never joined, so neither
// a later query nor the end of the program waits for it) and ends when the call does. While a
// root's call is still under way, later queries do not ask it again, so a share that hangs holds
// one thread, not one per query.
class VolumeFiguresQuery {
public:
    struct Figures {
        qint64 totalBytes = 0;
        qint64 freeBytes = 0;
    };
    // The blocking system call for one root; none when the system refuses.
    using Ask = std::optional<Figures> (*)(const QString& root);

    VolumeFiguresQuery(Ask ask, std::chrono::milliseconds deadline);
    ~VolumeFiguresQuery();
    VolumeFiguresQuery(const VolumeFiguresQuery&) = delete;
    VolumeFiguresQuery& operator=(const VolumeFiguresQuery&) = delete;

    // One answer per root, in their order; none where the system gave none in time.
    QCoro::Task<std::vector<std::optional<Figures>>> figuresOf(const QStringList& roots);

    // Roots whose call has not returned yet, from any query.
    int callsUnderWay() const;

private:
    struct UnderWay;
    Ask m_ask;
    std::chrono::milliseconds m_deadline;
    std::shared_ptr<UnderWay> m_underWay; // shared with the threads, which may outlive this
};
