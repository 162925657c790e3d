#include "VolumeFiguresQuery.h"

#include <QCoroSignal>
#include <QFutureWatcher>
#include <QPromise>
#include <QSet>

#include <mutex>
#include <system_error>
#include <thread>

struct VolumeFiguresQuery::UnderWay {
    std::mutex mutex;
    QSet<QString> roots;
};

namespace {

// One query's calls. Shared with their threads: one that returns after the deadline still
// finds it.
struct Batch {
    explicit Batch(size_t size) : answers(size) {}
    std::mutex mutex;
    std::vector<std::optional<VolumeFiguresQuery::Figures>> answers;
    int outstanding = 1; // + 1 while calls are still being started
    QPromise<void> allAnswered;

    void answer(size_t index, std::optional<VolumeFiguresQuery::Figures> figures)
    {
        const std::lock_guard lock(mutex);
        if (index < answers.size())
            answers[index] = figures;
        if (--outstanding == 0)
            allAnswered.finish();
    }
};

} // namespace

VolumeFiguresQuery::VolumeFiguresQuery(Ask ask, std::chrono::milliseconds deadline)
    : m_ask(ask), m_deadline(deadline), m_underWay(std::make_shared<UnderWay>())
{
}

VolumeFiguresQuery::~VolumeFiguresQuery() = default;

int VolumeFiguresQuery::callsUnderWay() const
{
    const std::lock_guard lock(m_underWay->mutex);
    return int(m_underWay->roots.size());
}

QCoro::Task<std::vector<std::optional<VolumeFiguresQuery::Figures>>>
VolumeFiguresQuery::figuresOf(const QStringList& roots)
{
    auto batch = std::make_shared<Batch>(size_t(roots.size()));
    batch->allAnswered.start();
    const QFuture<void> allAnswered = batch->allAnswered.future();
    for (qsizetype i = 0; i < roots.size(); ++i) {
        const QString root = roots[i];
        {
            const std::lock_guard lock(m_underWay->mutex);
            if (m_underWay->roots.contains(root))
                continue; // still stuck since an earlier query: no answer this time either
            m_underWay->roots.insert(root);
        }
        {
            const std::lock_guard lock(batch->mutex);
            ++batch->outstanding;
        }
        auto call = [batch, underWay = m_underWay, ask = m_ask, root, index = size_t(i)] {
            const std::optional<Figures> figures = ask(root);
            {
                const std::lock_guard lock(underWay->mutex);
                underWay->roots.remove(root);
            }
            batch->answer(index, figures);
        };
        try {
            std::thread(call).detach();
        } catch (const std::system_error&) { // no thread to be had: no answer
            {
                const std::lock_guard lock(m_underWay->mutex);
                m_underWay->roots.remove(root);
            }
            batch->answer(size_t(i), std::nullopt);
        }
    }
    batch->answer(size_t(roots.size()), std::nullopt); // every call started
    if (!allAnswered.isFinished()) {
        QFutureWatcher<void> watcher;
        watcher.setFuture(allAnswered); // one finished meanwhile still reports it
        co_await qCoro(&watcher, &QFutureWatcher<void>::finished, m_deadline);
    }
    std::vector<std::optional<Figures>> answers;
    {
        const std::lock_guard lock(batch->mutex);
        answers = batch->answers; // a copy: a late call still writes into the batch
    }
    co_return answers;
}
