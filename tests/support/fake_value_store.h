#pragma once

#include "support/manual_gate.h"

#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace lunveris::test {

/// One stored value in memory behind a store's read, write and removal, counting what is asked of it,
/// failing with the set exceptions and waiting at the set gates. A fake store derives from it and its
/// store interface and forwards each operation.
template <typename Value> class FakeValueStore {
public:
    std::optional<Value> value;
    int reads = 0;
    int writes = 0;
    int removals = 0;
    /// Every read, write or removal fails with these while they are set.
    std::exception_ptr readFailure;
    std::exception_ptr writeFailure;
    std::exception_ptr removeFailure;
    /// Reads and removals wait here while they are set.
    ManualGate *readGate = nullptr;
    ManualGate *removeGate = nullptr;

protected:
    QCoro::Task<std::optional<Value>> readValue()
    {
        ++reads;
        if (readGate != nullptr) {
            co_await *readGate;
        }
        if (readFailure) {
            std::rethrow_exception(readFailure);
        }
        // A copy: GCC 12 moves from a member named in co_return.
        std::optional<Value> stored = value;
        co_return stored;
    }

    QCoro::Task<void> writeValue(Value written)
    {
        ++writes;
        if (writeFailure) {
            std::rethrow_exception(writeFailure);
        }
        value = std::move(written);
        co_return;
    }

    QCoro::Task<void> removeValue()
    {
        ++removals;
        if (removeGate != nullptr) {
            co_await *removeGate;
        }
        if (removeFailure) {
            std::rethrow_exception(removeFailure);
        }
        value.reset();
        co_return;
    }
};

} // namespace lunveris::test
