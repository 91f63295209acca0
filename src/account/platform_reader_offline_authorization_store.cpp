/*
 * Keeps the offline authorization snapshot as JSON text in one secret-store entry. write
 * serialises the snapshot to JSON and stores it as UTF-8 text, read parses that text back, and
 * remove deletes the entry; nothing but the entry is held between calls.
 */
#include "account/platform_reader_offline_authorization_store.h"

namespace lunveris {

namespace {

// The frame holds a copy of the entry, and with it the secret store.
QCoro::Task<std::optional<ReaderOfflineAuthorizationSnapshot>> readSnapshot(SecretStoreEntry entry)
{
    // The read task is made from the frame's own copy, so the entry outlives the caller's object.
    QCoro::Task<std::optional<QString>> reading = entry.read();
    const std::optional<QString> text = co_await std::move(reading);
    // An entry that holds no text reads as no snapshot; stored text goes to fromJson as UTF-8
    // bytes.
    if (!text) {
        co_return std::nullopt;
    }
    co_return ReaderOfflineAuthorizationSnapshot::fromJson(text->toUtf8());
}

} // namespace

PlatformReaderOfflineAuthorizationStore::PlatformReaderOfflineAuthorizationStore(
    std::shared_ptr<SecretStore> secrets)
    : _entry(std::move(secrets), QString(snapshotKey), QStringLiteral("offline authorization store"))
{
}

QCoro::Task<std::optional<ReaderOfflineAuthorizationSnapshot>> PlatformReaderOfflineAuthorizationStore::read()
{
    return readSnapshot(_entry);
}

QCoro::Task<void> PlatformReaderOfflineAuthorizationStore::write(ReaderOfflineAuthorizationSnapshot snapshot)
{
    return _entry.write(QString::fromUtf8(snapshot.toJson()));
}

QCoro::Task<void> PlatformReaderOfflineAuthorizationStore::remove()
{
    return _entry.remove();
}

} // namespace lunveris
