#include "updates/reader_policy_secure_storage.h"

#include "platform/errors.h"
#include "platform/secret_store.h"

namespace lunveris {

namespace {

// The secret store must outlive the tasks it returns; each frame holds it.
QCoro::Task<std::optional<QString>> readRecord(std::shared_ptr<SecretStore> secrets)
{
    // A named task: GCC 12 may destroy a temporary argument of a co_await expression twice.
    QCoro::Task<std::optional<QString>> reading =
        secrets->read(QString(ReaderPolicySecureStorage::storageKey));
    co_return co_await std::move(reading);
}

QCoro::Task<void> writeRecord(std::shared_ptr<SecretStore> secrets, QString record)
{
    QCoro::Task<void> writing =
        secrets->write(QString(ReaderPolicySecureStorage::storageKey), std::move(record));
    co_await std::move(writing);
}

} // namespace

ReaderPolicySecureStorage::ReaderPolicySecureStorage(std::shared_ptr<SecretStore> secrets)
    : _secrets(std::move(secrets))
{
    if (!_secrets) {
        throw StateError(QStringLiteral("The policy storage needs a secret store."));
    }
}

QCoro::Task<std::optional<QString>> ReaderPolicySecureStorage::read() const
{
    return readRecord(_secrets);
}

QCoro::Task<void> ReaderPolicySecureStorage::write(QString record) const
{
    return writeRecord(_secrets, std::move(record));
}

} // namespace lunveris
