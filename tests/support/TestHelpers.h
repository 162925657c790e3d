#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>

// Runs the event loop until `done` holds or the time is up; returns whether it held.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

QByteArray readFile(const QString& path);
// What the simulated daemon recorded of each start (pid, cwd, args), oldest first.
QList<QJsonObject> recordedDaemonStarts(const QString& record);
void writeFile(const QString& path, const QByteArray& bytes);
// Linux: the nice value of a running process, as /proc/<pid>/stat tells it.
int niceOfProcess(qint64 pid);

// The build's staged installation: <stage>/orvane, <stage>/data/...
QString stagePath(const QString& relative = {});
// The simulated daemon as staged, under this build's name for it.
QString stagedDaemonPath();

// Runs a coroutine to completion on the event loop, rethrowing what it throws (a throw that
// reaches QCoro::waitFor directly would leave its loop running).
template <typename T> T runTask(QCoro::Task<T>&& task)
{
    std::exception_ptr failure;
    auto guarded = [](QCoro::Task<T> inner, std::exception_ptr& error) -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await std::move(inner);
        } catch (...) {
            error = std::current_exception();
            co_return std::nullopt;
        }
    };
    std::optional<T> result = QCoro::waitFor(guarded(std::move(task), failure));
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}
void runTask(QCoro::Task<>&& task);

// Texts in GoogleTest's messages as text, not as bytes.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
