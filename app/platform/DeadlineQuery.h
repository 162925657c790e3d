#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QFutureWatcher>
#include <QHash>
#include <QPromise>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

// Questions to the file system that may never return (a network share whose server has gone
// away), each asked on a thread of its own and waited for at most a deadline, without holding up
// the event loop. A thread whose call does not return is left behind: never joined, so neither a
// later query nor the end of the program waits for it. While the question about a key is still
// under way, later queries do not ask it again but wait for that call's answer, each up to its own
// deadline: a share that hangs holds one thread per key, not one per query, and two queries that
// overlap (a poll and a choice made at the same time) both get the answer.
template <typename Answer>
class DeadlineQuery {
public:
    // The blocking call for one key; none when the system refuses. Runs on the key's thread.
    using Ask = std::function<std::optional<Answer>(const QString& key)>;

    explicit DeadlineQuery(std::chrono::milliseconds deadline)
        : m_deadline(deadline), m_underWay(std::make_shared<UnderWay>())
    {
    }
    DeadlineQuery(const DeadlineQuery&) = delete;
    DeadlineQuery& operator=(const DeadlineQuery&) = delete;

    std::chrono::milliseconds deadline() const { return m_deadline; }

    // One answer per key, in their order; none where no answer came in time (`deadline`, or
    // this query's own). A key already asked by a query still waiting, or by one that gave up on
    // it, is not asked again: its answer, when it comes, serves this query too.
    QCoro::Task<std::vector<std::optional<Answer>>> ask(QStringList keys, Ask ask,
                                                        std::optional<std::chrono::milliseconds> deadline = {})
    {
        // Held here: the query may be gone by the time its deadline passes.
        const std::shared_ptr<UnderWay> underWay = m_underWay;
        auto batch = std::make_shared<Batch>(size_t(keys.size()));
        batch->allAnswered.start();
        const QFuture<void> allAnswered = batch->allAnswered.future();
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const QString key = keys[i];
            {
                const std::lock_guard lock(batch->mutex);
                ++batch->outstanding; // before the call can answer it
            }
            {
                const std::lock_guard lock(underWay->mutex);
                auto waiting = underWay->waiters.find(key);
                const bool asked = waiting != underWay->waiters.end();
                if (!asked)
                    waiting = underWay->waiters.insert(key, {});
                waiting->push_back(Waiter{batch, size_t(i)});
                if (asked)
                    continue; // the call under way answers this query too
            }
            auto call = [underWay, ask, key] { underWay->answer(key, ask(key)); };
            try {
                std::thread(std::move(call)).detach();
            } catch (const std::system_error&) { // no thread to be had: no answer
                underWay->answer(key, std::nullopt);
            }
        }
        batch->answer(size_t(keys.size()), std::nullopt); // every call started
        if (!allAnswered.isFinished()) {
            QFutureWatcher<void> watcher;
            watcher.setFuture(allAnswered); // one finished meanwhile still reports it
            co_await qCoro(&watcher, &QFutureWatcher<void>::finished, deadline.value_or(m_deadline));
            underWay->forget(keys, batch); // a call that never returns keeps no query alive
        }
        std::vector<std::optional<Answer>> answers;
        {
            const std::lock_guard lock(batch->mutex);
            answers = batch->answers; // a copy: a late call still writes into the batch
        }
        co_return answers;
    }

    // Keys whose call has not returned yet, from any query.
    int callsUnderWay() const
    {
        const std::lock_guard lock(m_underWay->mutex);
        return int(m_underWay->waiters.size());
    }

private:
    // One query's calls. Shared with their threads: one that returns after the deadline still
    // finds it.
    struct Batch {
        explicit Batch(size_t size) : answers(size) {}
        std::mutex mutex;
        std::vector<std::optional<Answer>> answers;
        int outstanding = 1; // + 1 while calls are still being started
        QPromise<void> allAnswered;

        void answer(size_t index, std::optional<Answer> value)
        {
            const std::lock_guard lock(mutex);
            if (index < answers.size())
                answers[index] = std::move(value);
            if (--outstanding == 0)
                allAnswered.finish();
        }
    };
    struct Waiter {
        std::shared_ptr<Batch> batch;
        size_t index;
    };
    // The keys whose call is under way, each with the queries that wait for its answer.
    struct UnderWay {
        std::mutex mutex;
        QHash<QString, std::vector<Waiter>> waiters;

        void answer(const QString& key, const std::optional<Answer>& value)
        {
            std::vector<Waiter> waiting;
            {
                const std::lock_guard lock(mutex);
                waiting = waiters.take(key);
            }
            for (const Waiter& waiter : waiting)
                waiter.batch->answer(waiter.index, value);
        }

        void forget(const QStringList& keys, const std::shared_ptr<Batch>& batch)
        {
            const std::lock_guard lock(mutex);
            for (const QString& key : keys) {
                const auto waiting = waiters.find(key);
                if (waiting != waiters.end())
                    std::erase_if(*waiting, [&](const Waiter& waiter) { return waiter.batch == batch; });
            }
        }
    };

    std::chrono::milliseconds m_deadline;
    std::shared_ptr<UnderWay> m_underWay; // shared with the threads, which may outlive this
};

// The answers that came, by their keys; keys without one are left out.
template <typename Answer>
QHash<QString, Answer> answeredByKey(const QStringList& keys, const std::vector<std::optional<Answer>>& answers)
{
    QHash<QString, Answer> answered;
    for (qsizetype i = 0; i < keys.size() && size_t(i) < answers.size(); ++i)
        if (answers[size_t(i)])
            answered.insert(keys[i], *answers[size_t(i)]);
    return answered;
}
