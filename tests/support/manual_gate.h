#pragma once

#include <coroutine>
#include <cstddef>
#include <vector>

namespace lunveris::test {

/// An awaitable that holds every coroutine awaiting it until the test opens it, so that a test decides
/// exactly when asynchronous work moves on. For QCoro tasks, whose frames are not destroyed while
/// they wait.
class ManualGate {
public:
    bool isOpen() const { return _open; }

    /// How many coroutines are waiting.
    std::size_t waitingCount() const { return _waiting.size(); }

    /// Opens the gate and resumes the waiting coroutines in the order they arrived; later awaiters pass.
    void open()
    {
        _open = true;
        const std::vector<std::coroutine_handle<>> waiting = std::move(_waiting);
        _waiting.clear();
        for (const auto handle : waiting) {
            handle.resume();
        }
    }

    auto operator co_await()
    {
        struct Awaiter {
            ManualGate &gate;
            bool await_ready() const noexcept { return gate._open; }
            void await_suspend(std::coroutine_handle<> handle) { gate._waiting.push_back(handle); }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }

private:
    bool _open = false;
    std::vector<std::coroutine_handle<>> _waiting;
};

} // namespace lunveris::test
