#pragma once

// moc cannot parse the standard coroutine headers, and nothing here concerns it.
#ifndef Q_MOC_RUN

#include <coroutine>
#include <list>
#include <memory>
#include <optional>
#include <typeinfo>
#include <utility>

namespace lunveris {

namespace detail {

/// The shared, type-erased state of a PendingResult: done or not, and the coroutines waiting.
///
/// Waiters are resumed on a later turn of the event loop, never inside the call that completes the
/// state: the page, overlay or navigator that completes it may be in the middle of its own
/// bookkeeping or destructor, and a resumed coroutine must find it either consistent or gone.
class PendingResultCore : public std::enable_shared_from_this<PendingResultCore> {
public:
    PendingResultCore() = default;
    PendingResultCore(const PendingResultCore &) = delete;
    PendingResultCore &operator=(const PendingResultCore &) = delete;
    virtual ~PendingResultCore() = default;

    bool isDone() const noexcept { return _done; }

    /// The type a value must have to complete this state.
    virtual const std::type_info &resultType() const noexcept = 0;

    /// Completes with nothing; does nothing once completed.
    void dismiss();

    /// Completes with the value that value points to, moving from it; value must point to an object
    /// of resultType(). Does nothing once completed.
    void completeWith(void *value);

    /// What a co_await on the state suspends on. It lives in the awaiting coroutine's frame: a frame
    /// destroyed while it waits unlinks itself, so no destroyed coroutine is ever resumed.
    class Waiter {
    public:
        explicit Waiter(std::shared_ptr<PendingResultCore> core) : _core(std::move(core)) {}
        Waiter(const Waiter &) = delete;
        Waiter &operator=(const Waiter &) = delete;
        ~Waiter();

        bool await_ready() const noexcept { return _core->_done; }
        void await_suspend(std::coroutine_handle<> awaiting);

    protected:
        PendingResultCore &core() const { return *_core; }

    private:
        friend class PendingResultCore;

        std::shared_ptr<PendingResultCore> _core;
        std::coroutine_handle<> _awaiting;
        std::list<Waiter *>::iterator _position;
        bool _waiting = false;
    };

protected:
    virtual void store(void *value) = 0;

private:
    void finish();
    void resumeWaiters();

    std::list<Waiter *> _waiters;
    bool _done = false;
};

template <typename T> class PendingResultState final : public PendingResultCore {
public:
    const std::type_info &resultType() const noexcept override { return typeid(T); }
    const std::optional<T> &value() const noexcept { return _value; }

private:
    void store(void *value) override { _value.emplace(std::move(*static_cast<T *>(value))); }

    std::optional<T> _value;
};

} // namespace detail

/// What a page, an overlay or a menu closes with, delivered later: a coroutine co_awaits it and gets
/// the value it was closed with, or nothing when it was dismissed, replaced or destroyed.
///
/// Copies share one state, and any number of coroutines may await it; each gets its own copy of the
/// value. Awaiting a completed result continues at once; otherwise the coroutine resumes on a later
/// turn of the event loop. Event-loop thread only.
template <typename T = bool> class PendingResult {
public:
    explicit PendingResult(std::shared_ptr<detail::PendingResultState<T>> state) : _state(std::move(state)) {}

    bool isDone() const noexcept { return _state->isDone(); }

    /// The value it completed with; nothing while it is pending or after a dismissal.
    const std::optional<T> &value() const noexcept { return _state->value(); }

    auto operator co_await() const
    {
        class Awaiter : public detail::PendingResultCore::Waiter {
        public:
            explicit Awaiter(std::shared_ptr<detail::PendingResultState<T>> state) : Waiter(std::move(state))
            {
            }
            std::optional<T> await_resume() const
            {
                return static_cast<const detail::PendingResultState<T> &>(core()).value();
            }
        };
        return Awaiter(_state);
    }

private:
    std::shared_ptr<detail::PendingResultState<T>> _state;
};

/// The completing side of a PendingResult, held by whatever closes the page, overlay or menu.
template <typename T = bool> class PendingResultSource {
public:
    PendingResultSource() : _state(std::make_shared<detail::PendingResultState<T>>()) {}

    PendingResult<T> result() const { return PendingResult<T>(_state); }
    bool isDone() const noexcept { return _state->isDone(); }

    /// Completes with value; does nothing once completed.
    void complete(T value) { _state->completeWith(&value); }

    /// Completes with nothing; does nothing once completed.
    void dismiss() { _state->dismiss(); }

    /// The type-erased state, for holders that keep results of several types side by side.
    std::shared_ptr<detail::PendingResultCore> core() const { return _state; }

private:
    std::shared_ptr<detail::PendingResultState<T>> _state;
};

} // namespace lunveris

#endif // Q_MOC_RUN
