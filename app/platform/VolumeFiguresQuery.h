#pragma once

#include "DeadlineQuery.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

// Asks the system for the size and free space of volumes, each on a thread of its own, and waits
// for the answers at most a deadline (see DeadlineQuery): the call on a network share that has
// gone away may never return, and a root whose call is still under way is not asked again: a
// later query waits for that call's answer instead.
class VolumeFiguresQuery {
public:
    struct Figures {
        qint64 totalBytes = 0;
        qint64 freeBytes = 0;
        QString fileSystemType = {}; // where only asking the volume tells it (Windows)
    };
    // The blocking system call for one root; none when the system refuses.
    using Ask = std::function<std::optional<Figures>(const QString& root)>;

    VolumeFiguresQuery(Ask ask, std::chrono::milliseconds deadline);

    // One answer per root, in their order; none where the system gave none in time.
    QCoro::Task<std::vector<std::optional<Figures>>> figuresOf(const QStringList& roots);
    // The same, with a call of the caller's choice for this query's roots, waited for at most
    // `deadline` where given.
    QCoro::Task<std::vector<std::optional<Figures>>> figuresOf(const QStringList& roots, Ask ask,
                                                               std::optional<std::chrono::milliseconds> deadline = {});

    // Roots whose call has not returned yet, from any query.
    int callsUnderWay() const { return m_query.callsUnderWay(); }
    std::chrono::milliseconds deadline() const { return m_query.deadline(); }

private:
    Ask m_ask;
    DeadlineQuery<Figures> m_query;
};
