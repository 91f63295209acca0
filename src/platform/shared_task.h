#pragma once

#include <QCoroTask>
#include <QtGlobal>

#include <coroutine>
#include <exception>
#include <list>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace lunveris {

namespace detail {

/// One outcome, a value or an exception, and the coroutines waiting for it; used on one thread only.
template <typename T> class SharedOutcome : public std::enable_shared_from_this<SharedOutcome<T>> {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

public:
    static_assert(std::is_void_v<T> || std::is_copy_constructible_v<T>,
                  "every awaiter receives its own copy of a shared value");

    /// What co_await yields. It lives in the awaiting coroutine's frame: a frame destroyed while it
    /// waits takes its entry out of the waiting list, so no destroyed coroutine is ever resumed.
    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<SharedOutcome> outcome) : _outcome(std::move(outcome)) {}
        // Movable only before it waits: the waiting list points at it.
        Awaiter(Awaiter &&other) noexcept : _outcome(std::move(other._outcome)) { Q_ASSERT(!other._waiting); }
        Awaiter &operator=(Awaiter &&) = delete;
        ~Awaiter()
        {
            if (_waiting) {
                _outcome->_waiters.erase(_position);
            }
        }

        bool await_ready() const noexcept { return _outcome->_finished; }
        void await_suspend(std::coroutine_handle<> awaiting)
        {
            _awaiting = awaiting;
            _position = _outcome->_waiters.insert(_outcome->_waiters.end(), this);
            _waiting = true;
        }
        T await_resume() const { return _outcome->result(); }

    private:
        friend class SharedOutcome;

        std::shared_ptr<SharedOutcome> _outcome;
        std::coroutine_handle<> _awaiting;
        typename std::list<Awaiter *>::iterator _position;
        bool _waiting = false;
    };

    bool isFinished() const { return _finished; }

    /// Awaits task and settles this outcome with its value or exception.
    static QCoro::Task<void> settle(std::shared_ptr<SharedOutcome> self, QCoro::Task<T> task)
    {
        std::optional<Value> value;
        std::exception_ptr error;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                value.emplace();
            } else {
                value.emplace(co_await std::move(task));
            }
        } catch (...) {
            error = std::current_exception();
        }
        self->finish(std::move(value), error);
    }

    /// Settles this outcome with error at once, for work that failed before it had a task.
    static QCoro::Task<void> settleFailure(std::shared_ptr<SharedOutcome> self, std::exception_ptr error)
    {
        self->finish(std::nullopt, error);
        co_return;
    }

    /// A task that completes with a copy of the outcome, at once when it is already settled.
    static QCoro::Task<T> wait(std::shared_ptr<SharedOutcome> self)
    {
        if constexpr (std::is_void_v<T>) {
            co_await Awaiter(std::move(self));
        } else {
            co_return co_await Awaiter(std::move(self));
        }
    }

private:
    T result() const
    {
        if (_error) {
            std::rethrow_exception(_error);
        }
        if constexpr (!std::is_void_v<T>) {
            return *_value;
        }
    }

    void finish(std::optional<Value> value, std::exception_ptr error)
    {
        // A resumed awaiter may drop the last other reference to this outcome.
        const auto self = this->shared_from_this();
        _value = std::move(value);
        _error = error;
        _finished = true;
        // Each resumed coroutine runs until its next suspension and may destroy later waiters' frames;
        // those unlink themselves, so the list only ever holds live coroutines.
        while (!_waiters.empty()) {
            Awaiter *next = _waiters.front();
            _waiters.pop_front();
            next->_waiting = false;
            next->_awaiting.resume();
        }
    }

    std::optional<Value> _value;
    std::exception_ptr _error;
    bool _finished = false;
    std::list<Awaiter *> _waiters;
};

} // namespace detail

/// A task whose one result or exception many coroutines await; copies share the same work.
///
/// The wrapped task runs once (QCoro tasks start at once, so it is already running). Awaiters that
/// begin waiting before it finishes are resumed in the order they began, each with its own copy of
/// the value or the same exception; awaiting a finished task returns at once. An awaiter whose
/// coroutine is destroyed while it waits is simply left out. Event-loop thread only.
template <typename T = void> class SharedTask {
    using Outcome = detail::SharedOutcome<T>;

public:
    explicit SharedTask(QCoro::Task<T> task) : _outcome(std::make_shared<Outcome>())
    {
        Outcome::settle(_outcome, std::move(task));
    }

    /// Whether the wrapped task has completed, successfully or not.
    bool isFinished() const { return _outcome->isFinished(); }

    /// A new task completing with this one's outcome, for functions that return a QCoro::Task.
    QCoro::Task<T> toTask() const { return Outcome::wait(_outcome); }

    auto operator co_await() const noexcept { return typename Outcome::Awaiter(_outcome); }

private:
    std::shared_ptr<Outcome> _outcome;
};

} // namespace lunveris
