#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace lunveris::test {

namespace detail {

template <typename T> struct TaskState {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

// The state is shared so that a task that outlives a timed-out run never writes to a dead frame.
template <typename T> QCoro::Task<void> driveTask(QCoro::Task<T> task, std::shared_ptr<TaskState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->value = true;
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop != nullptr) {
        state->loop->quit();
    }
}

} // namespace detail

/// Runs a task to completion on the event loop (tests only: product code never spins a nested
/// loop), rethrowing its exception; fails with std::runtime_error when it takes longer than limit,
/// which only stops a test that hangs: a loaded machine may take many seconds for what takes
/// milliseconds alone.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(120))
{
    auto state = std::make_shared<detail::TaskState<T>>();
    auto driver = detail::driveTask<T>(std::move(task), state);
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done) {
        throw std::runtime_error("The task did not finish within its time limit.");
    }
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*state->value);
    }
}

/// Runs the event loop for a while, so that queued work and zero-length timers get their turn.
inline void processEventsFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace lunveris::test
