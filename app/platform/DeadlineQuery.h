#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QFutureWatcher>
#include <QHash>
#include <QPromise>
#include <QSet>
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
// under way, later queries do not ask it again: a share that hangs holds one thread per key, not
// one per query.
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
    // this query's own), or where an earlier question about the key is still under way.
    QCoro::Task<std::vector<std::optional<Answer>>> ask(QStringList keys, Ask ask,
                                                        std::optional<std::chrono::milliseconds> deadline = {})
    {
        auto batch = std::make_shared<Batch>(size_t(keys.size()));
        batch->allAnswered.start();
        const QFuture<void> allAnswered = batch->allAnswered.future();
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const QString key = keys[i];
            {
                const std::lock_guard lock(m_underWay->mutex);
                if (m_underWay->keys.contains(key))
                    continue; // still stuck since an earlier query: no answer this time either
                m_underWay->keys.insert(key);
            }
            {
                const std::lock_guard lock(batch->mutex);
                ++batch->outstanding;
            }
            auto call = [batch, underWay = m_underWay, ask, key, index = size_t(i)] {
                std::optional<Answer> answer = ask(key);
                {
                    const std::lock_guard lock(underWay->mutex);
                    underWay->keys.remove(key);
                }
                batch->answer(index, std::move(answer));
            };
            try {
                std::thread(std::move(call)).detach();
            } catch (const std::system_error&) { // no thread to be had: no answer
                {
                    const std::lock_guard lock(m_underWay->mutex);
                    m_underWay->keys.remove(key);
                }
                batch->answer(size_t(i), std::nullopt);
            }
        }
        batch->answer(size_t(keys.size()), std::nullopt); // every call started
        if (!allAnswered.isFinished()) {
            QFutureWatcher<void> watcher;
            watcher.setFuture(allAnswered); // one finished meanwhile still reports it
            co_await qCoro(&watcher, &QFutureWatcher<void>::finished, deadline.value_or(m_deadline));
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
        return int(m_underWay->keys.size());
    }

private:
    struct UnderWay {
        std::mutex mutex;
        QSet<QString> keys;
    };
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
