#include "account/platform_secure_session_store.h"

#include "platform/errors.h"
#include "platform/secret_store.h"

namespace lunveris {

namespace {

// Each frame holds the secret store, which must outlive the tasks it returns. The tasks are named:
// GCC 12 may destroy a temporary argument of a co_await expression twice.
QCoro::Task<std::optional<QString>> readToken(std::shared_ptr<SecretStore> secrets)
{
    QCoro::Task<std::optional<QString>> reading =
        secrets->read(QString(PlatformSecureSessionStore::accessTokenKey));
    co_return co_await std::move(reading);
}

QCoro::Task<void> writeToken(std::shared_ptr<SecretStore> secrets, QString accessToken)
{
    QCoro::Task<void> writing =
        secrets->write(QString(PlatformSecureSessionStore::accessTokenKey), std::move(accessToken));
    co_await std::move(writing);
}

QCoro::Task<void> removeToken(std::shared_ptr<SecretStore> secrets)
{
    QCoro::Task<void> removing = secrets->remove(QString(PlatformSecureSessionStore::accessTokenKey));
    co_await std::move(removing);
}

} // namespace

PlatformSecureSessionStore::PlatformSecureSessionStore(std::shared_ptr<SecretStore> secrets)
    : _secrets(std::move(secrets))
{
    if (!_secrets) {
        throw StateError(QStringLiteral("The session store needs a secret store."));
    }
}

QCoro::Task<std::optional<QString>> PlatformSecureSessionStore::readAccessToken()
{
    return readToken(_secrets);
}

QCoro::Task<void> PlatformSecureSessionStore::writeAccessToken(QString accessToken)
{
    return writeToken(_secrets, std::move(accessToken));
}

QCoro::Task<void> PlatformSecureSessionStore::deleteAccessToken()
{
    return removeToken(_secrets);
}

} // namespace lunveris
