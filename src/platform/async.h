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

#include "platform/detach.h"
#include "platform/path_lock_registry.h"
#include "platform/serial_queue.h"
#include "platform/shared_task.h"
