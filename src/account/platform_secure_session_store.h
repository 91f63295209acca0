#pragma once

#include "account/reader_session_store.h"
#include "platform/secret_store_entry.h"

#include <QLatin1StringView>

#include <memory>

namespace lunveris {

class SecretStore;

/// The access token in the per-user secret store, under "lunveris.reader.access-token": the raw token
/// as the login returned it (trimmed), nothing else. Stateless; each task keeps the secret store alive
/// until it completes, and the secret store's failures reach the caller unchanged.
class PlatformSecureSessionStore final : public ReaderSessionStore {
public:
    static constexpr QLatin1StringView accessTokenKey{"lunveris.reader.access-token"};

    explicit PlatformSecureSessionStore(std::shared_ptr<SecretStore> secrets);

    QCoro::Task<std::optional<QString>> readAccessToken() override;
    QCoro::Task<void> writeAccessToken(QString accessToken) override;
    QCoro::Task<void> deleteAccessToken() override;

private:
    SecretStoreEntry _entry;
};

} // namespace lunveris
