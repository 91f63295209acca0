/*
 * Keeps secrets in a hash and runs each operation as a coroutine that first claims any planned
 * failure, then yields to a later event-loop turn, then either rethrows that failure or applies
 * its change. Because the failure is claimed before the yield, it belongs to the operation started
 * next, even if another operation of the same kind starts during the wait. Peek and plant bypass
 * both the wait and the key and value checks.
 */
#include "platform/memory_secret_store.h"

#include <QCoroTimer>

#include <chrono>
#include <utility>

namespace lunveris {

namespace {

std::exception_ptr failureOrDefault(std::exception_ptr error)
{
    // A null error becomes a default SecretStoreError, so a planned failure is never empty.
    return error ? error : std::make_exception_ptr(SecretStoreError());
}

// Claims a planned failure at the call, so that it hits exactly the operation started next.
std::exception_ptr takeFailure(std::exception_ptr &planned)
{
    return std::exchange(planned, nullptr);
}

// A zero-length sleep resumes on a later event-loop turn, so even an operation that cannot fail
// completes asynchronously.
QCoro::Task<void> laterTurn()
{
    QCoro::Task<void> yielding = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(yielding);
}

} // namespace

void MemorySecretStore::failNextRead(std::exception_ptr error)
{
    _readFailure = failureOrDefault(std::move(error));
}

void MemorySecretStore::failNextWrite(std::exception_ptr error)
{
    _writeFailure = failureOrDefault(std::move(error));
}

void MemorySecretStore::failNextRemove(std::exception_ptr error)
{
    _removeFailure = failureOrDefault(std::move(error));
}

std::optional<QString> MemorySecretStore::peek(const QString &key) const
{
    const auto entry = _entries.constFind(key);
    if (entry == _entries.cend()) {
        return std::nullopt;
    }
    return *entry;
}

void MemorySecretStore::plant(const QString &key, const QString &text)
{
    _entries.insert(key, text);
}

QCoro::Task<std::optional<QString>> MemorySecretStore::readEntry(QString key)
{
    const std::exception_ptr failure = takeFailure(_readFailure);
    QCoro::Task<void> waiting = laterTurn();
    co_await std::move(waiting);
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return peek(key);
}

QCoro::Task<void> MemorySecretStore::writeEntry(QString key, QString text)
{
    const std::exception_ptr failure = takeFailure(_writeFailure);
    QCoro::Task<void> waiting = laterTurn();
    co_await std::move(waiting);
    // The failure check comes before the insert and the count, so a failed write leaves both the
    // entries and writeCount unchanged.
    if (failure) {
        std::rethrow_exception(failure);
    }
    _entries.insert(key, text);
    ++_writeCount;
}

QCoro::Task<void> MemorySecretStore::removeEntry(QString key)
{
    const std::exception_ptr failure = takeFailure(_removeFailure);
    QCoro::Task<void> waiting = laterTurn();
    co_await std::move(waiting);
    if (failure) {
        std::rethrow_exception(failure);
    }
    _entries.remove(key);
}

} // namespace lunveris
