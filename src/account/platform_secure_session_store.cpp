/*
 * Keeps the access token as plain text in one secret-store entry; read, write and delete each
 * return that entry's task unchanged, with no checks or conversion of their own.
 */
#include "account/platform_secure_session_store.h"

namespace lunveris {

PlatformSecureSessionStore::PlatformSecureSessionStore(std::shared_ptr<SecretStore> secrets)
    : _entry(std::move(secrets), QString(accessTokenKey), QStringLiteral("session store"))
{
}

QCoro::Task<std::optional<QString>> PlatformSecureSessionStore::readAccessToken()
{
    return _entry.read();
}

QCoro::Task<void> PlatformSecureSessionStore::writeAccessToken(QString accessToken)
{
    return _entry.write(std::move(accessToken));
}

QCoro::Task<void> PlatformSecureSessionStore::deleteAccessToken()
{
    return _entry.remove();
}

} // namespace lunveris
