#include "platform/keychain_secret_store.h"

#include "platform/text.h"

#include <qt6keychain/keychain.h>

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>

#include <memory>

namespace lunveris {

namespace {

Q_LOGGING_CATEGORY(secretStoreLog, "lunveris.platform.secretstore")

// QCoro resumes through a queued call on the job itself, so the job is released with deleteLater
// rather than deleted inside its own event.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

template <typename Job> using JobPointer = std::unique_ptr<Job, DeleteLater>;

template <typename Job> JobPointer<Job> makeJob(const QString &service, const QString &key)
{
    JobPointer<Job> job(new Job(service));
    // The backends call back into a running job, so it must never be deleted before it finishes:
    // it is owned here and released only after its finished signal.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Takes the job by pointer: the caller owns it and awaits this task at once.
QCoro::Task<QKeychain::Error> run(QKeychain::Job *job)
{
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
    co_return job->error();
}

[[noreturn]] void fail(const char *operation, const QKeychain::Job &job)
{
    // The platform's text helps to diagnose a missing or locked keychain; it never holds the value.
    qCWarning(secretStoreLog).nospace().noquote()
        << "Secret store " << operation << " of \"" << job.key() << "\" failed (" << int(job.error())
        << "): " << job.errorString();
    throw SecretStoreError();
}

const QString secretService = QStringLiteral("org.freedesktop.secrets");

QCoro::Task<QDBusMessage> callSecretService(QDBusMessage call)
{
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(call));
    if (!watcher.isFinished()) {
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    }
    co_return watcher.reply();
}

// QtKeychain answers a locked or missing Secret Service collection with a missing entry on reading and
// with success on removal (it cannot show the unlock prompt), so those answers are believed only while
// the default collection exists and is unlocked. Without a Secret Service on the bus another backend
// answered, and its answer stands.
QCoro::Task<bool> defaultCollectionIsOpen()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr ||
        !bus.interface()->isServiceRegistered(secretService).value()) {
        co_return true;
    }
    QDBusMessage readAlias = QDBusMessage::createMethodCall(
        secretService, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
    readAlias << QStringLiteral("default");
    QCoro::Task<QDBusMessage> readingAlias = callSecretService(readAlias);
    const QDBusMessage alias = co_await std::move(readingAlias);
    const QString collection = alias.type() == QDBusMessage::ReplyMessage && !alias.arguments().isEmpty()
                                   ? qvariant_cast<QDBusObjectPath>(alias.arguments().front()).path()
                                   : QString();
    if (collection.isEmpty() || collection == u"/") {
        co_return false;
    }
    QDBusMessage getLocked = QDBusMessage::createMethodCall(
        secretService, collection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    getLocked << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    QCoro::Task<QDBusMessage> readingLocked = callSecretService(getLocked);
    const QDBusMessage locked = co_await std::move(readingLocked);
    if (locked.type() != QDBusMessage::ReplyMessage || locked.arguments().isEmpty()) {
        co_return false;
    }
    const QVariant value = qvariant_cast<QDBusVariant>(locked.arguments().front()).variant();
    co_return value.typeId() == QMetaType::Bool && !value.toBool();
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : _service(std::move(service))
{
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::readEntry(QString key)
{
    const auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
    QCoro::Task<QKeychain::Error> reading = run(job.get());
    const QKeychain::Error error = co_await std::move(reading);
    if (error == QKeychain::EntryNotFound) {
        QCoro::Task<bool> checking = defaultCollectionIsOpen();
        if (!co_await std::move(checking)) {
            fail("read", *job);
        }
        co_return std::nullopt;
    }
    if (error != QKeychain::NoError) {
        fail("read", *job);
    }
    // textData() would replace invalid bytes silently.
    try {
        co_return decodeUtf8Strict(job->binaryData());
    } catch (const FormatError &) {
        throw FormatError(QStringLiteral("Invalid stored secret."));
    }
}

QCoro::Task<void> KeychainSecretStore::writeEntry(QString key, QString text)
{
    const auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
    job->setTextData(text);
    QCoro::Task<QKeychain::Error> writing = run(job.get());
    if (co_await std::move(writing) != QKeychain::NoError) {
        fail("write", *job);
    }
}

QCoro::Task<void> KeychainSecretStore::removeEntry(QString key)
{
    const auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
    QCoro::Task<QKeychain::Error> removing = run(job.get());
    const QKeychain::Error error = co_await std::move(removing);
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound) {
        fail("removal", *job);
    }
    // A locked collection reports even a removal it did not make as done.
    QCoro::Task<bool> checking = defaultCollectionIsOpen();
    if (!co_await std::move(checking)) {
        fail("removal", *job);
    }
}

} // namespace lunveris
