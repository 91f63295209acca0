#include "platform/serial_queue.h"

namespace lunveris {

namespace detail {

namespace {

// Holds the state while it works, so pending jobs outlive every SerialQueue copy. A job that
// completes at once does not suspend, so a long run of such jobs loops here instead of nesting.
QCoro::Task<void> drain(std::shared_ptr<SerialQueueState> state)
{
    while (!state->pending.empty()) {
        const std::unique_ptr<QueuedJob> job = std::move(state->pending.front());
        state->pending.pop_front();
        QCoro::Task<void> running = job->start();
        co_await std::move(running);
    }
    state->running = false;
}

} // namespace

void drainSerialQueue(const std::shared_ptr<SerialQueueState> &state)
{
    if (state->running) {
        return;
    }
    state->running = true;
    // The task is not kept: a QCoro coroutine whose task is gone still runs to its end and then
    // frees itself.
    drain(state);
}

} // namespace detail

SerialQueue::SerialQueue() : _state(std::make_shared<detail::SerialQueueState>())
{
}

} // namespace lunveris
