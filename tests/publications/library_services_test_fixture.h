#pragma once

#include "account/reader_account_controller.h"
#include "publications/download_test_fixture.h"
#include "publications/publication_catalog_store.h"
#include "publications/publication_migration_coordinator.h"
#include "reading/reading_ribbon_store.h"
#include "reading/recent_publications_store.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace lunveris::test {

/// The services of a library load over the application directory of DownloadTest: its library and
/// downloader, a catalog store that fetches the local vendor's catalog and falls back on the shipped
/// seed, the migration coordinator over the same library and downloader, the reading-ribbon and
/// recent-publication stores and an account controller against the local vendor, signed out.
class LibraryServicesTest : public DownloadTest {
public:
    void SetUp() override;
    void TearDown() override;

    void signIn();
    /// Downloads publicationId's demo package from its catalog address and installs it.
    void installDemo(const QString &publicationId);
    /// The book ids of publications, in order.
    static QStringList bookIdsOf(const QList<Publication> &publications);
    /// How many catalog documents the vendor was asked for.
    static int catalogRequests();
    QString cacheFile() const { return path(QStringLiteral("app/publication_catalog.v1.json")); }

    std::unique_ptr<ReaderAccountController> _account;
    std::unique_ptr<PublicationCatalogStore> _catalogStore;
    std::unique_ptr<PublicationMigrationCoordinator> _coordinator;
    std::shared_ptr<ReadingRibbonStore> _ribbonStore;
    std::shared_ptr<RecentPublicationsStore> _recentStore;
};

} // namespace lunveris::test
