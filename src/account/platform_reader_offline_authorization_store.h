#pragma once

#include "account/reader_offline_authorization_store.h"
#include "platform/secret_store_entry.h"

#include <QLatin1StringView>

#include <memory>

namespace lunveris {

class SecretStore;

/// The offline authorization snapshot in the per-user secret store, under
/// "lunveris.reader.offline-authorization.v1", as its JSON text. Stateless; each task keeps the secret
/// store alive until it completes, and the secret store's failures reach the caller unchanged.
class PlatformReaderOfflineAuthorizationStore final : public ReaderOfflineAuthorizationStore {
public:
    static constexpr QLatin1StringView snapshotKey{"lunveris.reader.offline-authorization.v1"};

    explicit PlatformReaderOfflineAuthorizationStore(std::shared_ptr<SecretStore> secrets);

    QCoro::Task<std::optional<ReaderOfflineAuthorizationSnapshot>> read() override;
    QCoro::Task<void> write(ReaderOfflineAuthorizationSnapshot snapshot) override;
    QCoro::Task<void> remove() override;

private:
    SecretStoreEntry _entry;
};

} // namespace lunveris
