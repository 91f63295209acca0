#pragma once

// The project's asynchronous building blocks, and the rules every coroutine follows:
//
// - A coroutine of an object (a widget, a controller, a store) checks its guard, a QPointer to the
//   object or the object's own disposed flag, after each co_await before it touches a member: the
//   object may have been destroyed or disposed while the coroutine was suspended.
// - QCoro tasks start at once and run to their end even when their Task is dropped, so the guard
//   above is the only thing that stops them from touching a dead object.
// - A lambda coroutine's captures do not live in its frame; whatever a coroutine needs after its
//   first suspension is passed to it as a by-value parameter.
// - Every task is named before it is awaited (`QCoro::Task<T> loading = store.load();` then
//   `co_await std::move(loading);`), never `co_await store.load()`. GCC 12.2 (Debian 12) destroys some
//   temporaries of a co_await expression twice, braced aggregates and closures among them, and such a
//   temporary may hide in any argument; a task made in its own statement keeps them out of the
//   co_await. Awaiters that are no tasks (a wait on a signal, a shared task's awaiter) are exempt.
//   The rule can go once the oldest supported compiler is GCC 13 or newer.

#include "platform/detach.h"
#include "platform/path_lock_registry.h"
#include "platform/serial_queue.h"
#include "platform/shared_task.h"

#include <QCoroTask>

namespace lunveris {

/// A task that has already completed, for an operation that finds nothing to do.
inline QCoro::Task<void> completedTask()
{
    co_return;
}

/// A task that has already completed with value, for a result known without waiting.
template <typename T> QCoro::Task<T> completedTask(T value)
{
    co_return value;
}

} // namespace lunveris
