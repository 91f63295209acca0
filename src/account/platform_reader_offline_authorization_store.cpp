#include "account/platform_reader_offline_authorization_store.h"

#include "platform/errors.h"
#include "platform/secret_store.h"

namespace lunveris {

namespace {

// Each frame holds the secret store, which must outlive the tasks it returns. The tasks are named:
// GCC 12 may destroy a temporary argument of a co_await expression twice.
QCoro::Task<std::optional<ReaderOfflineAuthorizationSnapshot>>
readSnapshot(std::shared_ptr<SecretStore> secrets)
{
    QCoro::Task<std::optional<QString>> reading =
        secrets->read(QString(PlatformReaderOfflineAuthorizationStore::snapshotKey));
    const std::optional<QString> text = co_await std::move(reading);
    if (!text) {
        co_return std::nullopt;
    }
    co_return ReaderOfflineAuthorizationSnapshot::fromJson(text->toUtf8());
}

QCoro::Task<void> writeSnapshot(std::shared_ptr<SecretStore> secrets,
                                ReaderOfflineAuthorizationSnapshot snapshot)
{
    QCoro::Task<void> writing = secrets->write(QString(PlatformReaderOfflineAuthorizationStore::snapshotKey),
                                               QString::fromUtf8(snapshot.toJson()));
    co_await std::move(writing);
}

QCoro::Task<void> removeSnapshot(std::shared_ptr<SecretStore> secrets)
{
    QCoro::Task<void> removing =
        secrets->remove(QString(PlatformReaderOfflineAuthorizationStore::snapshotKey));
    co_await std::move(removing);
}

} // namespace

PlatformReaderOfflineAuthorizationStore::PlatformReaderOfflineAuthorizationStore(
    std::shared_ptr<SecretStore> secrets)
    : _secrets(std::move(secrets))
{
    if (!_secrets) {
        throw StateError(QStringLiteral("The offline authorization store needs a secret store."));
    }
}

QCoro::Task<std::optional<ReaderOfflineAuthorizationSnapshot>> PlatformReaderOfflineAuthorizationStore::read()
{
    return readSnapshot(_secrets);
}

QCoro::Task<void> PlatformReaderOfflineAuthorizationStore::write(ReaderOfflineAuthorizationSnapshot snapshot)
{
    return writeSnapshot(_secrets, std::move(snapshot));
}

QCoro::Task<void> PlatformReaderOfflineAuthorizationStore::remove()
{
    return removeSnapshot(_secrets);
}

} // namespace lunveris
