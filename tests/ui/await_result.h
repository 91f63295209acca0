#pragma once

#include "ui/pending_result.h"

#include <QCoroTask>

#include <optional>

namespace lunveris::test {

/// A task that ends with the pending result, for runTask in widget tests.
template <typename T> QCoro::Task<std::optional<T>> awaitResult(PendingResult<T> result)
{
    co_return co_await result;
}

} // namespace lunveris::test
