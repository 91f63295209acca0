#pragma once

#include "platform/shared_task.h"

#include <QCoroTask>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace lunveris {

class PathLockRegistry;

namespace detail {

/// A job waiting in a serial queue, with its result type erased.
class QueuedJob {
public:
    virtual ~QueuedJob() = default;
    /// Starts the job; the returned task never fails, the job's own outcome goes to its caller. The
    /// queue keeps this object until that task has completed.
    virtual QCoro::Task<void> start() = 0;
};

template <typename Job, typename T> class QueuedJobOf final : public QueuedJob {
public:
    QueuedJobOf(Job job, std::shared_ptr<SharedOutcome<T>> outcome)
        : _job(std::move(job)), _outcome(std::move(outcome))
    {
    }

    // The job stays here, alive, until its task has completed: a lambda coroutine's captures live
    // in the lambda, not in its frame. Only the task goes into a coroutine frame, since GCC warns
    // (-Wsubobject-linkage) when a frame generated from this header holds a caller's lambda.
    QCoro::Task<void> start() override
    {
        std::optional<QCoro::Task<T>> task;
        try {
            task.emplace(std::invoke(_job));
        } catch (...) {
            return SharedOutcome<T>::settleFailure(_outcome, std::current_exception());
        }
        return SharedOutcome<T>::settle(_outcome, std::move(*task));
    }

private:
    Job _job;
    std::shared_ptr<SharedOutcome<T>> _outcome;
};

struct SerialQueueState {
    std::deque<std::unique_ptr<QueuedJob>> pending;
    bool running = false;
};

/// Runs the queue's jobs one after another unless that is already happening.
void drainSerialQueue(const std::shared_ptr<SerialQueueState> &state);

template <typename Job> using SerialJobResult = typename std::invoke_result_t<Job &>::value_type;

} // namespace detail

/// Runs asynchronous jobs one at a time, in the order they were enqueued; copies share one queue.
///
/// A job is any callable without arguments that returns a QCoro::Task; the queue keeps it until its
/// task has completed, so a lambda coroutine may use its captures. A failing job fails only its own
/// caller's task and the next job starts. Neither a caller that drops its task nor the end of
/// every SerialQueue copy stops a job: enqueued work runs to its end (what a queued write must do),
/// so a job takes what it needs by value rather than through the object that enqueued it.
/// A job must not await a later job of its own queue, which could only start after it. Event-loop
/// thread only.
class SerialQueue {
public:
    SerialQueue();

    /// Enqueues a job; the task completes with the job's result or exception once it has run. An idle
    /// queue starts the job at once, as a QCoro task would.
    template <typename Job> QCoro::Task<detail::SerialJobResult<Job>> enqueue(Job job)
    {
        using T = detail::SerialJobResult<Job>;
        auto outcome = std::make_shared<detail::SharedOutcome<T>>();
        _state->pending.push_back(std::make_unique<detail::QueuedJobOf<Job, T>>(std::move(job), outcome));
        detail::drainSerialQueue(_state);
        return detail::SharedOutcome<T>::wait(std::move(outcome));
    }

    /// Whether no job is running or waiting.
    bool isIdle() const { return !_state->running && _state->pending.empty(); }

private:
    friend class PathLockRegistry;
    explicit SerialQueue(std::shared_ptr<detail::SerialQueueState> state) : _state(std::move(state)) {}

    std::shared_ptr<detail::SerialQueueState> _state;
};

} // namespace lunveris
