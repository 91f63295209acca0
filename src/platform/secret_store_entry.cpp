/*
 * Binds one key to a shared secret store and forwards each operation through a free coroutine that
 * takes the shared pointer by value. That copy lives in the coroutine frame, so the store stays
 * alive until its own task has completed, even if the entry is destroyed right after the call.
 */
#include "platform/secret_store_entry.h"

#include "platform/errors.h"
#include "platform/secret_store.h"

namespace lunveris {

namespace {

// Each frame holds the secret store, which must outlive the tasks it returns.
QCoro::Task<std::optional<QString>> readEntry(std::shared_ptr<SecretStore> secrets, QString key)
{
    QCoro::Task<std::optional<QString>> reading = secrets->read(std::move(key));
    co_return co_await std::move(reading);
}

QCoro::Task<void> writeEntry(std::shared_ptr<SecretStore> secrets, QString key, QString text)
{
    QCoro::Task<void> writing = secrets->write(std::move(key), std::move(text));
    co_await std::move(writing);
}

QCoro::Task<void> removeEntry(std::shared_ptr<SecretStore> secrets, QString key)
{
    QCoro::Task<void> removing = secrets->remove(std::move(key));
    co_await std::move(removing);
}

} // namespace

SecretStoreEntry::SecretStoreEntry(std::shared_ptr<SecretStore> secrets, QString key, const QString &owner)
    : _secrets(std::move(secrets)), _key(std::move(key))
{
    // Checked once here, so the operations below never meet a null store; the key itself is
    // checked by SecretStore on every call.
    if (!_secrets) {
        throw StateError(QStringLiteral("The %1 needs a secret store.").arg(owner));
    }
}

QCoro::Task<std::optional<QString>> SecretStoreEntry::read() const
{
    // Returns the helper's task without awaiting it; _secrets and _key are copied into the
    // helper's parameters.
    return readEntry(_secrets, _key);
}

QCoro::Task<void> SecretStoreEntry::write(QString text) const
{
    return writeEntry(_secrets, _key, std::move(text));
}

QCoro::Task<void> SecretStoreEntry::remove() const
{
    return removeEntry(_secrets, _key);
}

} // namespace lunveris
