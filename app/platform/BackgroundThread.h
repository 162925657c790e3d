#pragma once

#include <QFuture>
#include <QPromise>

#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

// Runs a call on a thread of its own and tells its result through a future. Unlike Qt's global
// thread pool, whose threads the end of the program waits for, the thread is never joined: a
// call stuck on a file system that no longer answers (a network share whose server has gone)
// holds only its own thread, keeps no later call waiting for a free one, and lets the client
// end. What the call throws is rethrown where the future's result is read, as Qt's own runs do
// (an exception leaving a thread of its own would end the program). Where no thread can be had,
// the call runs on the caller's thread.
namespace BackgroundThread {

template <typename Call>
auto run(Call call) -> QFuture<std::invoke_result_t<Call>>
{
    using Result = std::invoke_result_t<Call>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    auto work = [promise, call = std::move(call)]() mutable {
        promise->start();
        try {
            if constexpr (std::is_void_v<Result>)
                call();
            else
                promise->addResult(call());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    };
    try {
        std::thread(work).detach();
    } catch (const std::system_error&) {
        work();
    }
    return future;
}

} // namespace BackgroundThread
