#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace lunveris {

namespace detail {

// Exceptions are carried back by hand: QtConcurrent would wrap any that is not a QException.
template <typename T> struct WorkerOutcome {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
};

template <typename T> QCoro::Task<T> resultOf(QFuture<WorkerOutcome<T>> future)
{
    WorkerOutcome<T> outcome = co_await future;
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    if constexpr (!std::is_void_v<T>) {
        co_return std::move(*outcome.value);
    }
}

} // namespace detail

/// Runs work on the global thread pool; the task completes with its result or its exception, as thrown,
/// on the calling thread's event loop. Not a coroutine itself, so the closure reaches the pool by plain
/// C++ copies and never through a coroutine frame: GCC 12 destroys some closures and temporaries held
/// across a co_await twice. For the same reason callers make each task in a statement of its own.
template <typename F> QCoro::Task<std::invoke_result_t<F &>> onWorker(F work)
{
    using T = std::invoke_result_t<F &>;
    return detail::resultOf<T>(QtConcurrent::run([work = std::move(work)]() mutable {
        detail::WorkerOutcome<T> outcome;
        try {
            if constexpr (std::is_void_v<T>) {
                work();
            } else {
                outcome.value.emplace(work());
            }
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    }));
}

} // namespace lunveris
