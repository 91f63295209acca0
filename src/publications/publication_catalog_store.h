#pragma once

#include "platform/application_directory.h"
#include "platform/file_operations.h"
#include "platform/http_client.h"
#include "publications/publication_catalog.h"

#include <QByteArray>
#include <QCoroTask>
#include <QStringView>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace lunveris {

namespace detail {
struct PublicationCatalogStoreState;
}

/// What a refresh gives: the catalog now in use and whether the vendor's document was accepted by it.
struct PublicationCatalogRefreshResult {
    PublicationCatalog catalog;
    bool refreshed = false;
};

/// The limits of the catalog download; running past any of them counts as a failed download.
struct PublicationCatalogDownloadLimits {
    std::chrono::milliseconds connect = std::chrono::seconds(8);
    std::chrono::milliseconds head = std::chrono::seconds(30);
    /// Between two parts of the body.
    std::chrono::milliseconds idle = std::chrono::seconds(30);
    std::chrono::milliseconds whole = std::chrono::minutes(5);
    qint64 maximumBodyBytes = 16 * 1024 * 1024;
};

/// Returns the text of the seed catalog shipped with the application; throws when there is none.
using PublicationCatalogSeedLoader = std::function<QByteArray()>;

/// Supplies the catalog the rest of the reader works with: the vendor's document, else the better of
/// the cached copy and the shipped seed, else the null catalog.
///
/// The vendor's document is fetched by the first load of a run and again only by refresh; it is
/// accepted only when it validates and lowers no publication version of the local catalog, and is
/// then kept, byte for byte, as the cache file "publication_catalog.v1.json" in the application
/// directory, replaced atomically. Network and validation failures never reach the caller: they
/// leave the local catalog in use. One store per run, on the event-loop thread; the store may be
/// destroyed while its work runs.
class PublicationCatalogStore {
public:
    static constexpr QStringView cacheFileName = u"publication_catalog.v1.json";
    static constexpr QStringView seedAssetPath = u"assets/publication-catalog.v1.json";
    static constexpr QStringView catalogPath = u"/data/publication-catalog.v1.json";

    /// https on the vendor endpoint, at catalogPath.
    static QUrl defaultCatalogUrl();
    /// Reads seedAssetPath from the assets compiled into the application.
    static PublicationCatalogSeedLoader assetSeedLoader();

    /// fileOperations serves the cache file and must outlive the store's work.
    explicit PublicationCatalogStore(DirectoryResolver applicationDirectoryResolver,
                                     PublicationCatalogSeedLoader seedLoader = assetSeedLoader(),
                                     QUrl catalogUrl = defaultCatalogUrl(),
                                     HttpClientFactory httpClientFactory = defaultHttpClientFactory(),
                                     PublicationCatalogDownloadLimits limits = {},
                                     FileOperations &fileOperations = systemFileOperations());
    ~PublicationCatalogStore();
    PublicationCatalogStore(const PublicationCatalogStore &) = delete;
    PublicationCatalogStore &operator=(const PublicationCatalogStore &) = delete;

    /// The catalog of the run. The first call resolves it (remote, else local, else null) and later
    /// calls share that result until loadOffline or refresh replaces it. A failed resolution is shared
    /// only by the calls that waited for it; the next call tries again. Fails only when the application
    /// directory cannot be resolved or a left-over cache backup cannot be moved back.
    QCoro::Task<PublicationCatalog> load();

    /// The local catalog without any request, or the null catalog when neither cache nor seed is valid;
    /// later loads return it.
    QCoro::Task<PublicationCatalog> loadOffline();

    /// Resolves the catalog again as the first load does, download included; later loads return the
    /// resulting catalog.
    QCoro::Task<PublicationCatalogRefreshResult> refresh();

private:
    // Shared with the store's running work, which may outlive the store.
    std::shared_ptr<detail::PublicationCatalogStoreState> _state;
};

} // namespace lunveris
