#pragma once

#include "platform/secret_store_entry.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace lunveris {

class SecretStore;

/// The last-known-good policy record's entry in the per-user secret store.
///
/// Copies share the secret store, and each task keeps it alive until it completes. Failures of the
/// secret store (SecretStoreError and the like) reach the caller unchanged.
class ReaderPolicySecureStorage {
public:
    /// The key of the record in the secret store.
    static constexpr QLatin1StringView storageKey{"reader_runtime_policy_lkg_v1"};

    explicit ReaderPolicySecureStorage(std::shared_ptr<SecretStore> secrets);

    /// The stored record text, or nothing when there is none.
    QCoro::Task<std::optional<QString>> read() const;
    /// Replaces the stored record text.
    QCoro::Task<void> write(QString record) const;

private:
    SecretStoreEntry _entry;
};

} // namespace lunveris
