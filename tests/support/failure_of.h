#pragma once

#include "support/qt_printers.h"
#include "support/run_task.h"

#include <QString>

#include <concepts>
#include <utility>

namespace lunveris::test {

/// What failureOf gives for a call that did not fail.
inline const QString noFailure = QStringLiteral("(no failure)");

/// The message of the failure of type E that a task ends with, or "(no failure)"; a failure of
/// another type propagates and fails the test. Lets a test compare fixed messages exactly.
template <typename E, typename T> QString failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const E &error) {
        return error.message();
    }
    return noFailure;
}

/// The same for a synchronous call.
template <typename E, std::invocable F> QString failureOf(F &&call)
{
    try {
        std::forward<F>(call)();
    } catch (const E &error) {
        return error.message();
    }
    return noFailure;
}

} // namespace lunveris::test
