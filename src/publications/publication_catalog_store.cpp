#include "publications/publication_catalog_store.h"

#include "platform/async.h"
#include "platform/atomic_file_replacement.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/http_request.h"
#include "platform/http_response.h"
#include "platform/path_lock_registry.h"
#include "platform/resource_asset_reader.h"
#include "platform/shared_task.h"
#include "publications/compare_publication_versions.h"
#include "publications/publication_catalog_validator.h"
#include "updates/reader_vendor_endpoint.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <optional>
#include <utility>

namespace lunveris {

namespace {

/// A catalog of the cache or the seed with the exact text it was validated from.
struct CachedCatalog {
    QByteArray text;
    PublicationCatalog catalog;
};

/// Whether candidate lowers the version of a publication that reference lists in the same work.
/// Works and publications only one side has, or that moved to another work, never count; neither
/// does a status.
bool containsPublicationDowngrade(const PublicationCatalog &candidate, const PublicationCatalog &reference)
{
    for (const WorkModel &referenceWork : reference.works()) {
        const std::optional<WorkModel> candidateWork = candidate.workForId(referenceWork.workId);
        if (!candidateWork) {
            continue;
        }
        for (const PublicationModel &referencePublication : referenceWork.publications) {
            const auto found =
                std::find_if(candidateWork->publications.cbegin(), candidateWork->publications.cend(),
                             [&](const PublicationModel &publication) {
                                 return publication.publicationId == referencePublication.publicationId;
                             });
            if (found != candidateWork->publications.cend() &&
                comparePublicationVersions(found->version, referencePublication.version) < 0) {
                return true;
            }
        }
    }
    return false;
}

/// The better of the cache and the seed: one that lowers no version of the other, else the later
/// generated, the cache when they tie.
std::optional<CachedCatalog> preferLocalCatalog(const std::optional<CachedCatalog> &cache,
                                                const std::optional<CachedCatalog> &seed)
{
    if (!cache) {
        return seed;
    }
    if (!seed) {
        return cache;
    }
    // A seed shipped with a newer release outranks an older cache even when the cache was generated
    // later, and the other way round.
    if (containsPublicationDowngrade(cache->catalog, seed->catalog)) {
        return seed;
    }
    if (containsPublicationDowngrade(seed->catalog, cache->catalog)) {
        return cache;
    }
    return seed->catalog.generatedAtUtc() > cache->catalog.generatedAtUtc() ? seed : cache;
}

bool isDownloadAddress(const QUrl &url)
{
    return url.isValid() && !url.isRelative() && !url.host().isEmpty() &&
           (url.scheme() == u"https" || url.scheme() == u"http");
}

/// The vendor's catalog text. The client is this download's own and is closed however it ends.
QCoro::Task<QByteArray> downloadCatalog(QUrl url, HttpClientFactory httpClientFactory,
                                        PublicationCatalogDownloadLimits limits)
{
    if (!isDownloadAddress(url)) {
        // A format failure of the address, absorbed like every failure of the remote path.
        throw FormatError(QStringLiteral("The catalog URL is invalid."));
    }
    const std::unique_ptr<HttpClient> client = httpClientFactory();
    const auto closeClient = qScopeGuard([&client] { client->close(); });
    HttpRequest request = HttpRequest::get(std::move(url), HttpRedirectPolicy::sameOrigin);
    request.setTimeouts(HttpTimeouts{limits.connect, limits.head, limits.idle, limits.whole});
    QCoro::Task<HttpResponse> sending = client->send(std::move(request));
    HttpResponse response = co_await std::move(sending);
    if (response.status() != 200) {
        throw IoError(QStringLiteral("Catalog download failed: %1.").arg(response.status()));
    }
    // The JSON reader refuses malformed UTF-8 when the text is validated.
    QCoro::Task<QByteArray> reading = response.readAll(limits.maximumBodyBytes);
    co_return co_await std::move(reading);
}

} // namespace

namespace detail {

struct PublicationCatalogStoreState {
    /// The catalog later loads answer with; failed is set when that resolution failed.
    struct Memo {
        SharedTask<PublicationCatalog> task;
        std::shared_ptr<bool> failed;
        quint64 id = 0;
    };

    PublicationCatalogValidator validator;
    DirectoryResolver applicationDirectoryResolver;
    PublicationCatalogSeedLoader seedLoader;
    QUrl catalogUrl;
    HttpClientFactory httpClientFactory;
    PublicationCatalogDownloadLimits limits;
    FileOperations *fileOperations = nullptr;

    std::optional<Memo> memo;
    quint64 lastMemoId = 0;

    /// Later loads answer with catalog.
    void remember(const PublicationCatalog &catalog)
    {
        memo = Memo{SharedTask<PublicationCatalog>(completedTask(catalog)), std::make_shared<bool>(false),
                    ++lastMemoId};
    }
};

} // namespace detail

namespace {

using StoreState = detail::PublicationCatalogStoreState;

/// The cache, or nothing when it is missing, unreadable or invalid. A left-over backup is moved back
/// first; failing that, or failing to look, is an error, since the cache's state is then unknown.
std::optional<CachedCatalog> readValidCache(const StoreState &state, const QString &cacheFile)
{
    restoreLeftOverBackup(cacheFile, *state.fileOperations);
    if (state.fileOperations->entryType(cacheFile) == FileEntryType::missing) {
        return std::nullopt;
    }
    try {
        QByteArray text = state.fileOperations->readFile(cacheFile, state.limits.maximumBodyBytes);
        PublicationCatalog catalog = state.validator.validate(text);
        return CachedCatalog{std::move(text), std::move(catalog)};
    } catch (const IoError &) {
        return std::nullopt;
    } catch (const FormatError &) {
        return std::nullopt;
    }
}

std::optional<CachedCatalog> readValidSeed(const StoreState &state)
{
    try {
        QByteArray text = state.seedLoader();
        PublicationCatalog catalog = state.validator.validate(text);
        return CachedCatalog{std::move(text), std::move(catalog)};
    } catch (const IoError &) {
        return std::nullopt;
    } catch (const FormatError &) {
        return std::nullopt;
    }
}

/// Replaces the cache with text; both the temporary file and the file in place must read back as a
/// valid catalog, else the replacement undoes its own moves and fails.
void replaceCache(const StoreState &state, const QString &cacheFile, const QByteArray &text)
{
    const ReplacementCheck readsBackAsCatalog =
        [validator = state.validator, operations = state.fileOperations](const QString &file,
                                                                         const QByteArray &written) {
            validator.validate(operations->readFile(file, written.size()));
        };
    // The resolver only names the application folder; the first write of a run may find it missing.
    createDirectories(QFileInfo(cacheFile).absolutePath());
    AtomicReplacementOptions options;
    options.restoreRule = ReplacementRestoreRule::movedFile;
    options.checkTemporary = readsBackAsCatalog;
    options.checkTarget = readsBackAsCatalog;
    options.skipWhenUnchanged = true;
    AtomicFileReplacement(std::move(options), *state.fileOperations).replace(cacheFile, text);
}

QCoro::Task<void> replaceCacheNow(std::shared_ptr<const StoreState> state, QString cacheFile, QByteArray text)
{
    replaceCache(*state, cacheFile, text);
    co_return;
}

/// Replaces the cache through the file's queue, so that no other writer of it runs at the same time.
/// Not a coroutine itself: GCC 12 mishandles a lambda that captures a coroutine's parameters.
QCoro::Task<void> writeCache(std::shared_ptr<const StoreState> state, QString cacheFile, QByteArray text)
{
    SerialQueue queue = PathLockRegistry::instance().queueFor(cacheFile);
    return queue.enqueue([state = std::move(state), cacheFile = std::move(cacheFile),
                          text = std::move(text)] { return replaceCacheNow(state, cacheFile, text); });
}

QCoro::Task<QString> cacheFileOf(std::shared_ptr<const StoreState> state)
{
    QCoro::Task<QString> resolving = state->applicationDirectoryResolver();
    const QString directory = co_await std::move(resolving);
    co_return joinPath(directory, PublicationCatalogStore::cacheFileName.toString());
}

/// The better of a valid cache and a valid seed, written to the cache when the cache does not hold it
/// already; a failure of that write leaves the choice in use.
QCoro::Task<std::optional<CachedCatalog>> resolveLocalFallback(std::shared_ptr<const StoreState> state,
                                                               QString cacheFile)
{
    const std::optional<CachedCatalog> cache = readValidCache(*state, cacheFile);
    const std::optional<CachedCatalog> chosen = preferLocalCatalog(cache, readValidSeed(*state));
    if (chosen && (!cache || cache->text != chosen->text)) {
        try {
            QCoro::Task<void> writing = writeCache(state, cacheFile, chosen->text);
            co_await std::move(writing);
        } catch (const IoError &) {
            // The catalog is valid whether or not the cache could keep it.
        } catch (const FormatError &) {
        }
    }
    co_return chosen;
}

/// The vendor's document when it can be fetched, validates and lowers no local version; else the local
/// catalog, else the null catalog. Only the cache file's own problems reach the caller.
QCoro::Task<PublicationCatalogRefreshResult> resolveCatalog(std::shared_ptr<const StoreState> state)
{
    QCoro::Task<QString> locating = cacheFileOf(state);
    const QString cacheFile = co_await std::move(locating);
    QCoro::Task<std::optional<CachedCatalog>> falling = resolveLocalFallback(state, cacheFile);
    const std::optional<CachedCatalog> local = co_await std::move(falling);
    std::optional<PublicationCatalog> accepted;
    try {
        QCoro::Task<QByteArray> downloading =
            downloadCatalog(state->catalogUrl, state->httpClientFactory, state->limits);
        const QByteArray text = co_await std::move(downloading);
        PublicationCatalog remote = state->validator.validate(text);
        if (local && containsPublicationDowngrade(remote, local->catalog)) {
            throw FormatError(
                QStringLiteral("A remote publication catalog may not downgrade an installed release seed."));
        }
        if (!local || local->text != text) {
            QCoro::Task<void> writing = writeCache(state, cacheFile, text);
            co_await std::move(writing);
        }
        accepted = std::move(remote);
    } catch (const IoError &) {
        // Whatever went wrong remotely (network, status, file), the local catalog stands; a state or
        // logic error is a fault of the reader and propagates.
    } catch (const FormatError &) {
    }
    if (accepted) {
        co_return PublicationCatalogRefreshResult{std::move(*accepted), true};
    }
    co_return PublicationCatalogRefreshResult{local ? local->catalog : PublicationCatalog::empty(), false};
}

QCoro::Task<PublicationCatalog> firstLoad(std::shared_ptr<StoreState> state, quint64 memoId,
                                          std::shared_ptr<bool> failed)
{
    PublicationCatalogRefreshResult result;
    try {
        QCoro::Task<PublicationCatalogRefreshResult> resolving = resolveCatalog(state);
        result = co_await std::move(resolving);
    } catch (...) {
        // Only the callers already waiting share this failure; the next load starts afresh.
        *failed = true;
        throw;
    }
    // When a loadOffline or refresh finished meanwhile, the last to finish wins.
    if (!state->memo || state->memo->id != memoId) {
        state->remember(result.catalog);
    }
    co_return result.catalog;
}

QCoro::Task<PublicationCatalog> offlineLoad(std::shared_ptr<StoreState> state)
{
    QCoro::Task<QString> locating = cacheFileOf(state);
    const QString cacheFile = co_await std::move(locating);
    QCoro::Task<std::optional<CachedCatalog>> falling = resolveLocalFallback(state, cacheFile);
    const std::optional<CachedCatalog> local = co_await std::move(falling);
    PublicationCatalog catalog = local ? local->catalog : PublicationCatalog::empty();
    state->remember(catalog);
    co_return catalog;
}

QCoro::Task<PublicationCatalogRefreshResult> refreshLoad(std::shared_ptr<StoreState> state)
{
    QCoro::Task<PublicationCatalogRefreshResult> resolving = resolveCatalog(state);
    PublicationCatalogRefreshResult result = co_await std::move(resolving);
    state->remember(result.catalog);
    co_return result;
}

} // namespace

QUrl PublicationCatalogStore::defaultCatalogUrl()
{
    return readerVendorUrl(readerVendorEndpoint(), catalogPath);
}

PublicationCatalogSeedLoader PublicationCatalogStore::assetSeedLoader()
{
    return [] { return ResourceAssetReader().readBytes(seedAssetPath.toString()); };
}

PublicationCatalogStore::PublicationCatalogStore(DirectoryResolver applicationDirectoryResolver,
                                                 PublicationCatalogSeedLoader seedLoader, QUrl catalogUrl,
                                                 HttpClientFactory httpClientFactory,
                                                 PublicationCatalogDownloadLimits limits,
                                                 FileOperations &fileOperations)
    : _state(std::make_shared<detail::PublicationCatalogStoreState>())
{
    _state->applicationDirectoryResolver = std::move(applicationDirectoryResolver);
    _state->seedLoader = std::move(seedLoader);
    _state->catalogUrl = std::move(catalogUrl);
    _state->httpClientFactory = std::move(httpClientFactory);
    _state->limits = limits;
    _state->fileOperations = &fileOperations;
}

PublicationCatalogStore::~PublicationCatalogStore() = default;

QCoro::Task<PublicationCatalog> PublicationCatalogStore::load()
{
    detail::PublicationCatalogStoreState &state = *_state;
    if (!state.memo || *state.memo->failed) {
        auto failed = std::make_shared<bool>(false);
        const quint64 memoId = ++state.lastMemoId;
        // The resolution may finish before this assignment (a directory that fails at once); the flag,
        // not the memo, carries its failure.
        SharedTask<PublicationCatalog> task(firstLoad(_state, memoId, failed));
        state.memo = detail::PublicationCatalogStoreState::Memo{std::move(task), std::move(failed), memoId};
    }
    return state.memo->task.toTask();
}

QCoro::Task<PublicationCatalog> PublicationCatalogStore::loadOffline()
{
    return offlineLoad(_state);
}

QCoro::Task<PublicationCatalogRefreshResult> PublicationCatalogStore::refresh()
{
    return refreshLoad(_state);
}

} // namespace lunveris
