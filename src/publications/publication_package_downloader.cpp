#include "publications/publication_package_downloader.h"

#include "platform/constant_time.h"
#include "platform/errors.h"
#include "platform/file_operations.h"
#include "platform/file_system.h"
#include "platform/hex.h"
#include "platform/http_error.h"
#include "platform/http_request.h"
#include "platform/http_response.h"
#include "platform/http_slow_body_guard.h"
#include "platform/qt_timer_factory.h"
#include "platform/sha256_hasher.h"
#include "platform/text.h"
#include "platform/whole_pattern.h"
#include "platform/worker.h"
#include "publications/publication_library.h"
#include "publications/publication_package_download_exception.h"
#include "publications/publication_package_validator.h"
#include "publications/publication_status.h"
#include "publications/validated_package_contents.h"
#include "publications/validated_publication_package.h"
#include "updates/reader_access_blocked.h"
#include "updates/reader_runtime_policy_controller.h"

#include <QObject>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace lunveris {

namespace {

using namespace Qt::StringLiterals;
using Operation = ReaderProtectedOperation;

PublicationPackageDownloadException downloadError(const QString &message, const QString &code)
{
    return PublicationPackageDownloadException(message, code);
}

/// The expected digest of trusted metadata: lower-cased, not trimmed.
QString normalizedExpectedHash(const QString &hash)
{
    QString normalized = hash.toLower();
    if (!isLowerHexSha256(normalized)) {
        throw downloadError(u"The publication hash is invalid."_s, u"catalog_hash_invalid"_s);
    }
    return normalized;
}

qint64 requireGate(const QPointer<ReaderRuntimePolicyController> &policy, Operation operation)
{
    if (!policy) {
        throw ReaderAccessBlocked();
    }
    const qint64 generation = policy->generation();
    policy->require(operation);
    return generation;
}

void requireGate(const QPointer<ReaderRuntimePolicyController> &policy, Operation operation,
                 qint64 generation)
{
    if (!policy) {
        throw ReaderAccessBlocked();
    }
    policy->require(operation, generation);
}

/// Package bytes with the lowercase hexadecimal SHA-256 taken of exactly those bytes.
struct HashedPackage {
    QByteArray bytes;
    QString sha256;
};

/// A file's bytes and their digest, read on a worker; nothing when the file holds more than sizeLimit.
QCoro::Task<std::optional<HashedPackage>> readHashed(QString file, qint64 sizeLimit)
{
    QCoro::Task<std::optional<HashedPackage>> reading =
        onWorker([file, sizeLimit]() -> std::optional<HashedPackage> {
            HashedPackage package;
            try {
                package.bytes = readFileBytes(file, sizeLimit);
            } catch (const FileTooLargeError &) {
                return std::nullopt;
            }
            package.sha256 = encodeLowerHex(sha256(package.bytes));
            return package;
        });
    co_return co_await std::move(reading);
}

/// Lends the library a validated package for the installation step, and ends the loan with the step.
class ValidatedPackageLoan {
public:
    ValidatedPackageLoan(PublicationLibrary &library, QString file,
                         const PublicationPackageValidator &validator,
                         const ValidatedPackageContents &validated)
        : _library(library), _file(std::move(file))
    {
        _library.lendValidatedPackage(_file, validator, validated);
    }
    ~ValidatedPackageLoan() { _library.withdrawValidatedPackage(_file); }
    ValidatedPackageLoan(const ValidatedPackageLoan &) = delete;
    ValidatedPackageLoan &operator=(const ValidatedPackageLoan &) = delete;

private:
    PublicationLibrary &_library;
    QString _file;
};

/// Receives the digest of a streamed body once, when the body is complete.
class DigestSink {
public:
    void deliver(QByteArray digest)
    {
        if (_digest) {
            throw StateError(u"Digest was already set."_s);
        }
        _digest = std::move(digest);
    }

    const QByteArray &value() const
    {
        if (!_digest) {
            throw StateError(u"Digest is unavailable."_s);
        }
        return *_digest;
    }

private:
    std::optional<QByteArray> _digest;
};

/// Hashes a download on a worker while it arrives: parts are handed over in batches, and the next batch
/// waits for the one before, so receiving and hashing overlap instead of taking turns on one thread.
class BackgroundHasher {
public:
    QCoro::Task<void> add(QByteArray part)
    {
        _pendingBytes += part.size();
        _pending.append(std::move(part));
        if (_pendingBytes < batchBytes) {
            co_return;
        }
        QCoro::Task<void> handing = handOver();
        co_await std::move(handing);
    }

    /// The digest of every part added.
    QCoro::Task<QByteArray> finish()
    {
        QCoro::Task<void> handing = handOver();
        co_await std::move(handing);
        QCoro::Task<void> last = std::move(*_hashing);
        _hashing.reset();
        co_await std::move(last);
        co_return _hasher->finish();
    }

private:
    static constexpr qsizetype batchBytes = 4 << 20;

    QCoro::Task<void> handOver()
    {
        if (_hashing) {
            QCoro::Task<void> previous = std::move(*_hashing);
            _hashing.reset();
            co_await std::move(previous);
        }
        // The worker holds the hasher too, so that a transfer abandoned meanwhile leaves it nothing dangling.
        _hashing.emplace(onWorker([hasher = _hasher, parts = std::exchange(_pending, {})] {
            for (const QByteArray &part : parts) {
                hasher->update(part);
            }
        }));
        _pendingBytes = 0;
    }

    std::shared_ptr<Sha256Hasher> _hasher = std::make_shared<Sha256Hasher>();
    QList<QByteArray> _pending;
    qsizetype _pendingBytes = 0;
    std::optional<QCoro::Task<void>> _hashing;
};

/// What a catalog-address fetch received and wrote.
struct DownloadResult {
    qint64 bytesWritten = 0;
    /// Those bytes, kept for the validation, which then checks exactly the bytes hashed.
    QByteArray bytes;
    /// Lowercase hexadecimal SHA-256 of those bytes.
    QString sha256;
};

bool isFetchableScheme(const QUrl &url)
{
    return url.scheme() == u"https" || url.scheme() == u"http";
}

/// Where a redirect leads, when that is an http or https address and does not leave https; nothing
/// otherwise, and the redirect then stands as the answer.
std::optional<QUrl> fetchableRedirectTarget(const HttpResponse &response, const QUrl &current)
{
    std::optional<QUrl> next = redirectLocation(response, current);
    if (!next || !next->isValid() || !isFetchableScheme(*next) || next->host().isEmpty()) {
        return std::nullopt;
    }
    // The hash decides what is installed, but a hop to http would show anyone on the way which
    // publication the user reads.
    if (current.scheme() == u"https" && next->scheme() != u"https") {
        return std::nullopt;
    }
    return next;
}

/// Ends the fetch's transfer when the decision it started under no longer allows downloading; any
/// other failure of the check ends it too and is passed on by the fetch.
class FetchPolicyWatch {
public:
    FetchPolicyWatch(const QPointer<ReaderRuntimePolicyController> &policy, qint64 generation,
                     HttpClient &client)
    {
        if (!policy) {
            return;
        }
        _connection = QObject::connect(policy, &ReaderRuntimePolicyController::changed, policy,
                                       [this, policy, generation, &client] {
                                           try {
                                               requireGate(policy, Operation::download, generation);
                                           } catch (const ReaderAccessBlocked &) {
                                               client.close();
                                           } catch (...) {
                                               _failure = std::current_exception();
                                               client.close();
                                           }
                                       });
    }

    ~FetchPolicyWatch() { remove(); }
    FetchPolicyWatch(const FetchPolicyWatch &) = delete;
    FetchPolicyWatch &operator=(const FetchPolicyWatch &) = delete;

    void remove() { QObject::disconnect(_connection); }
    /// Passes on a failure of the check other than a refusal.
    void rethrowFailure() const
    {
        if (_failure) {
            std::rethrow_exception(_failure);
        }
    }

private:
    QMetaObject::Connection _connection;
    std::exception_ptr _failure;
};

/// Streams url into file, hashing it and keeping its bytes on the way; stops with "package_size_mismatch" as
/// soon as more than sizeLimit bytes have arrived.
QCoro::Task<DownloadResult> fetch(HttpClientFactory httpClientFactory, std::shared_ptr<TimerFactory> timers,
                                  QPointer<ReaderRuntimePolicyController> policy, qint64 generation, QUrl url,
                                  QString file, qint64 sizeLimit, std::chrono::milliseconds idleTimeout)
{
    const std::unique_ptr<HttpClient> client = httpClientFactory();
    FetchPolicyWatch watch(policy, generation, *client);
    std::exception_ptr failure;
    DownloadResult result;
    try {
        // Redirects are followed here, one checked hop at a time: no credentials go with the request, so
        // another origin may serve the file, over http or https, and never from https down to http.
        QCoro::Task<HttpResponse> sending =
            client->send(HttpRequest::get(url, HttpRedirectPolicy::manual)
                             .setTimeouts({.connect = PublicationPackageDownloader::connectTimeout,
                                           .head = PublicationPackageDownloader::connectTimeout,
                                           .idle = idleTimeout,
                                           .whole = std::nullopt}));
        std::optional<HttpResponse> response(co_await std::move(sending));
        for (int redirects = 0; redirects < PublicationPackageDownloader::maximumRedirects; ++redirects) {
            if (!isRedirectStatus(response->status())) {
                break;
            }
            const std::optional<QUrl> next = fetchableRedirectTarget(*response, url);
            if (!next) {
                break;
            }
            response->abort();
            url = *next;
            QCoro::Task<HttpResponse> following =
                client->send(HttpRequest::get(url, HttpRedirectPolicy::manual)
                                 .setTimeouts({.connect = PublicationPackageDownloader::connectTimeout,
                                               .head = PublicationPackageDownloader::connectTimeout,
                                               .idle = idleTimeout,
                                               .whole = std::nullopt}));
            response.emplace(co_await std::move(following));
        }
        const int status = response->status();
        if (status != 200) {
            response->abort();
            throw downloadError(u"Publication download failed with HTTP "_s + QString::number(status) + u'.',
                                u"package_http_"_s + QString::number(status));
        }

        // Reserved once for the announced size, so that keeping the bytes copies each part once instead of
        // copying a growing buffer again and again.
        if (const std::optional<qint64> announced = response->contentLength();
            announced && *announced <= sizeLimit) {
            result.bytes.reserve(static_cast<qsizetype>(*announced));
        }
        AppendingFile out(file);
        BackgroundHasher hasher;
        DigestSink digest;
        try {
            HttpSlowBodyGuard guard(*response, *timers);
            while (true) {
                QCoro::Task<std::optional<QByteArray>> reading = guard.readChunk();
                const std::optional<QByteArray> chunk = co_await std::move(reading);
                if (!chunk) {
                    break;
                }
                if (chunk->size() > sizeLimit - result.bytesWritten) {
                    // The rest is not wanted: the file can no longer be the catalog's.
                    response->abort();
                    throw downloadError(u"Downloaded publication size does not match the catalog."_s,
                                        u"package_size_mismatch"_s);
                }
                out.append(*chunk);
                result.bytes.append(*chunk);
                result.bytesWritten += chunk->size();
                QCoro::Task<void> hashing = hasher.add(*chunk);
                co_await std::move(hashing);
            }
            QCoro::Task<QByteArray> hashing = hasher.finish();
            QByteArray hashed = co_await std::move(hashing);
            digest.deliver(std::move(hashed));
            // Not flushed: the file is deleted once the package is installed and is never read after a
            // crash, and every write has reported its failure already.
            out.close();
        } catch (...) {
            out.close();
            throw;
        }
        result.sha256 = encodeLowerHex(digest.value());
    } catch (...) {
        failure = std::current_exception();
    }
    watch.remove();
    client->close();
    if (failure) {
        watch.rethrowFailure();
        std::rethrow_exception(failure);
    }
    co_return result;
}

void removeIfPresent(FileOperations &operations, const QString &file)
{
    if (operations.entryType(file) != FileEntryType::missing) {
        operations.removeFile(file);
    }
}

/// validateAndInstallPackage, with everything it needs passed by value, so that nothing refers to the
/// downloader once it has begun. received, when given, holds the bytes just written to file and their
/// digest, taken as they arrived; otherwise the file is read once, and what is hashed is what is validated.
QCoro::Task<Publication>
validateAndInstall(PublicationLibrary *library, std::shared_ptr<PublicationPackageValidator> validator,
                   QPointer<ReaderRuntimePolicyController> policy, QString expectedSha256,
                   qint64 expectedSize, QString file, std::optional<HashedPackage> received,
                   PublicationModel catalogPublication, PublicationPackageDownloader::InstallStep install,
                   PublicationPackageDownloader::ValidatedCallback onValidated)
{
    const qint64 generation = requireGate(policy, Operation::importPublication);
    const QString expectedHash = normalizedExpectedHash(expectedSha256);
    const auto trustedMismatch = [](const char *what, const char *code) {
        return downloadError(u"Downloaded publication "_s + QLatin1StringView(what) +
                                 u" does not match the trusted metadata."_s,
                             QString::fromLatin1(code));
    };
    if (regularFileSize(file) != expectedSize) {
        throw trustedMismatch("size", "package_size_mismatch");
    }
    if (!received) {
        // A file that has grown since cannot be the one announced.
        QCoro::Task<std::optional<HashedPackage>> reading = readHashed(file, expectedSize);
        received = co_await std::move(reading);
    }
    if (!received || received->bytes.size() != expectedSize ||
        !constantTimeEquals(received->sha256, expectedHash)) {
        throw trustedMismatch("hash", "package_hash_mismatch");
    }

    // The bytes validated are the ones hashed above, so a file swapped in the meantime is never validated
    // or installed under the catalog's hash.
    QCoro::Task<ValidatedPackageContents> validating =
        validator->validateBytes(file, std::move(received->bytes), received->sha256);
    received.reset();
    const ValidatedPackageContents validated = co_await std::move(validating);
    const ValidatedPublicationPackage &package = validated.package;
    requireGate(policy, Operation::importPublication, generation);
    if (!constantTimeEquals(package.packageSha256, expectedHash)) {
        throw trustedMismatch("hash", "package_hash_mismatch");
    }
    if (package.bookId != catalogPublication.publicationId ||
        package.publicationId != catalogPublication.publicationId ||
        package.workId != catalogPublication.workId ||
        package.languageCode != catalogPublication.languageCode ||
        package.publicationVersion != catalogPublication.normalizedVersion() ||
        package.packageSchemaVersion != catalogPublication.manifestVersion) {
        throw downloadError(u"Downloaded publication does not match the selected Publication."_s,
                            u"package_identity_mismatch"_s);
    }

    if (onValidated) {
        QCoro::Task<void> notifying = onValidated();
        co_await std::move(notifying);
    }
    requireGate(policy, Operation::importPublication, generation);
    // Installing the file takes the validated entries instead of reading and checking it once more.
    const ValidatedPackageLoan loan(*library, file, *validator, validated);
    if (install) {
        QCoro::Task<Publication> installing = install(file);
        co_return co_await std::move(installing);
    }
    QCoro::Task<Publication> installing = library->installOrReplacePackage(file, catalogPublication);
    co_return co_await std::move(installing);
}

} // namespace

PublicationPackageDownloader::PublicationPackageDownloader(
    PublicationLibrary &library, std::shared_ptr<PublicationPackageValidator> validator,
    HttpClientFactory httpClientFactory, ReaderRuntimePolicyController &runtimePolicyController,
    std::chrono::milliseconds idleTimeout, std::shared_ptr<TimerFactory> timers)
    : _library(library)
    , _validator(std::move(validator))
    , _httpClientFactory(std::move(httpClientFactory))
    , _runtimePolicyController(&runtimePolicyController)
    , _idleTimeout(idleTimeout)
    , _timers(timers ? std::move(timers) : std::make_shared<QtTimerFactory>())
{
    if (!_validator || !_httpClientFactory) {
        throw StateError(u"A package downloader needs a validator and an HTTP client factory."_s);
    }
}

QCoro::Task<Publication>
PublicationPackageDownloader::validateAndInstallPackage(QString expectedSha256, qint64 expectedSize,
                                                        QString file, PublicationModel catalogPublication,
                                                        InstallStep install, ValidatedCallback onValidated)
{
    return validateAndInstall(&_library, _validator, _runtimePolicyController, std::move(expectedSha256),
                              expectedSize, std::move(file), std::nullopt, std::move(catalogPublication),
                              std::move(install), std::move(onValidated));
}

QUrl PublicationPackageDownloader::resolveDownloadAddress(const QUrl &catalogAddress,
                                                          const PublicationModel &catalogPublication)
{
    if (!catalogPublication.downloadUrl || !isNonEmptyText(*catalogPublication.downloadUrl) ||
        !catalogAddress.isValid() || catalogAddress.isRelative()) {
        throw downloadError(u"A valid catalog origin and download URL are required."_s,
                            u"catalog_download_url_unavailable"_s);
    }
    const QUrl reference(*catalogPublication.downloadUrl);
    const QUrl resolved = reference.isValid() ? catalogAddress.resolved(reference) : QUrl();
    if (!resolved.isValid() || !isFetchableScheme(resolved) || resolved.host().isEmpty() ||
        !resolved.path().toLower().endsWith(u".lunverisbook"_s)) {
        throw downloadError(u"The publication download URL is invalid."_s, u"catalog_download_url_invalid"_s);
    }
    return resolved;
}

QCoro::Task<Publication> PublicationPackageDownloader::downloadAndInstall(QUrl catalogAddress,
                                                                          InstallStep install,
                                                                          PublicationModel catalogPublication)
{
    PublicationLibrary *const library = &_library;
    const std::shared_ptr<PublicationPackageValidator> validator = _validator;
    const QPointer<ReaderRuntimePolicyController> policy = _runtimePolicyController;
    const HttpClientFactory httpClientFactory = _httpClientFactory;
    const std::chrono::milliseconds idleTimeout = _idleTimeout;
    const std::shared_ptr<TimerFactory> timers = _timers;

    const qint64 generation = requireGate(policy, Operation::download);
    const QString expectedHash =
        normalizedExpectedHash(catalogPublication.normalizedFileHash().value_or(QString()));
    if (catalogPublication.status != PublicationStatus::available || !catalogPublication.fileSize ||
        *catalogPublication.fileSize <= 0) {
        throw downloadError(u"Publication distribution metadata is unavailable."_s,
                            u"catalog_identity_unavailable"_s);
    }
    const qint64 expectedSize = *catalogPublication.fileSize;
    const QUrl url = resolveDownloadAddress(catalogAddress, catalogPublication);
    QCoro::Task<QString> creating = library->createTemporaryPackageFile(catalogPublication.publicationId);
    const QString file = co_await std::move(creating);

    std::optional<Publication> installed;
    std::exception_ptr failure;
    try {
        std::optional<DownloadResult> received;
        try {
            QCoro::Task<DownloadResult> fetching =
                fetch(httpClientFactory, timers, policy, generation, url, file, expectedSize, idleTimeout);
            received = co_await std::move(fetching);
        } catch (...) {
            // A transfer the policy ended is reported as the refusal it is.
            requireGate(policy, Operation::download, generation);
            throw;
        }
        requireGate(policy, Operation::download, generation);
        if (received->bytesWritten != expectedSize) {
            throw downloadError(u"Downloaded publication size does not match the catalog."_s,
                                u"package_size_mismatch"_s);
        }
        if (!constantTimeEquals(received->sha256, expectedHash)) {
            throw downloadError(u"Downloaded publication hash does not match the catalog."_s,
                                u"package_hash_mismatch"_s);
        }
        HashedPackage bytes{std::move(received->bytes), received->sha256};
        received.reset();
        QCoro::Task<Publication> installing =
            validateAndInstall(library, validator, policy, expectedHash, expectedSize, file, std::move(bytes),
                               catalogPublication, std::move(install), {});
        installed.emplace(co_await std::move(installing));
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        removeIfPresent(library->fileOperations(), file);
    } catch (const Error &) {
        // The package is installed (or staged) already, and the library deletes a download file left
        // behind at its first load of the next run; failing here would report an installation that
        // succeeded as failed, and stop a migration that had nothing left to do for this publication.
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return std::move(*installed);
}

} // namespace lunveris
