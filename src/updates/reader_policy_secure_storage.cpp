/*
 * Binds the policy record to one fixed key in the secret store and passes each read and write
 * straight to that entry.
 */
#include "updates/reader_policy_secure_storage.h"

namespace lunveris {

ReaderPolicySecureStorage::ReaderPolicySecureStorage(std::shared_ptr<SecretStore> secrets)
    : _entry(std::move(secrets), QString(storageKey), QStringLiteral("policy storage"))
{
}

QCoro::Task<std::optional<QString>> ReaderPolicySecureStorage::read() const
{
    return _entry.read();
}

QCoro::Task<void> ReaderPolicySecureStorage::write(QString record) const
{
    return _entry.write(std::move(record));
}

} // namespace lunveris
