// The library behind the runtime policy as a user meets it: the whole window against the local vendor
// server, online, with the vendor stopped, and synchronising from the account menu.

#include "app/reader_app_window.h"

#include "account/account_test_vendor.h"
#include "account/reader_account_controller.h"
#include "app/app_test_environment.h"
#include "app/reader_app_services.h"
#include "platform/file_system.h"
#include "publications/reader_library_synchronizer.h"
#include "screens/publication_library_loader.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"
#include "ui/anchored_menu.h"
#include "ui/anchored_menu_item.h"
#include "ui/overlay_host.h"
#include "ui/page_navigator.h"
#include "ui/widget_test_window.h"
#include "updates/reader_runtime_policy_controller.h"

#include "account/views/reader_account_control.h"
#include "demo_catalog_route.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Page = PublicationLibraryLoader::Page;

// Runs the library behind the runtime policy through the whole window: online, with the vendor
// stopped, with no cache, with the library folder blocked, when synchronising from the account
// menu, and across changes of language. start() can point the vendor endpoint at closedPort(), a
// port with nothing listening. close() waits until the policy refresh, the account restore and the
// library load are done before destroying the window, so a later start() in the same test reads
// what the earlier run left under root. reaches() polls until the loader shows the wanted page and
// is idle, and fileText returns an empty array for a file that cannot be opened.
QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Searches every work's publications and returns the version of the first one with this id, or an
// empty string if there is none.
QString versionOf(const PublicationCatalog &catalog, const QString &publicationId)
{
    for (const WorkModel &work : catalog.works()) {
        for (const PublicationModel &publication : work.publications) {
            if (publication.publicationId == publicationId) {
                return publication.version;
            }
        }
    }
    return {};
}

/// A loopback port on which nothing listens: the vendor stopped.
quint16 closedPort()
{
    // Listening on port zero picks a free loopback port; once the server closes, nothing listens
    // on that port.
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

class ReaderLibraryStartTest : public test::TemporaryDirectoryTest {
protected:
    void TearDown() override
    {
        // Waits for the run's work to end before the window goes.
        close();
        QApplication::setLayoutDirection(Qt::LeftToRight);
        test::TemporaryDirectoryTest::TearDown();
    }

    ReaderAppWindow &start(std::optional<quint16> vendorPort = std::nullopt)
    {
        // Closes any earlier run first, so its writes under root are finished before the new
        // window reads them.
        close();
        ReaderAppEnvironment environment =
            _environment.make(root(), {u"en-US"_s}, ReaderAppEnvironment::libraryHomePage());
        // Only the port changes; the rest of the endpoint comes from the environment.
        if (vendorPort) {
            environment.vendorEndpoint.port = *vendorPort;
        }
        _window = std::make_unique<ReaderAppWindow>(std::move(environment));
        test::showActiveWindow(*_window, QSize(1100, 720));
        return *_window;
    }

    /// Ends the run once its work is done, as closing the reader would.
    void close()
    {
        if (!_window) {
            return;
        }
        EXPECT_TRUE(test::eventually([&] {
            // A null loader counts as idle, for runs that never built a navigator.
            return !_window->services().runtimePolicyController().isRefreshing() &&
                   !_window->services().isRestoringAccount() &&
                   (loader() == nullptr || !loader()->isLoading());
        }));
        _window.reset();
        test::processEventsFor(20ms);
    }

    PublicationLibraryLoader *loader() const
    {
        PageNavigator *navigator = _window->navigator();
        // Null when there is no navigator yet or its stack is empty, or when the bottom page is
        // not a loader.
        return navigator != nullptr && navigator->depth() > 0
                   ? qobject_cast<PublicationLibraryLoader *>(navigator->pages().first())
                   : nullptr;
    }

    bool reaches(Page page) const
    {
        // A page counts only once loading has ended, so a retry still in flight does not pass as
        // reaching the page.
        return test::eventually(
            [&] { return loader() != nullptr && loader()->page() == page && !loader()->isLoading(); });
    }

    // Used only after reaches() succeeded, when loader() is not null.
    const PublicationLibraryState &shownState() const { return *loader()->libraryState(); }

    QString cacheFile() const { return path(u"publication_catalog.v1.json"_s); }
    QString libraryFolder() const { return path(u"Library"_s); }
    static int catalogRequests()
    {
        // The count comes from the shared vendor instance's server.
        return test::AccountTestVendor::instance().server().requestCount(demo::DemoCatalogRoute::path);
    }

    test::AppTestEnvironment _environment;
    std::unique_ptr<ReaderAppWindow> _window;
};

TEST_F(ReaderLibraryStartTest, AFirstStartOnlineFetchesTheCatalogAndKeepsItAsTheCache)
{
    _environment.serveRelease();
    start();
    ASSERT_TRUE(reaches(Page::home));
    // One catalog request on the first start.
    EXPECT_EQ(catalogRequests(), 1);
    EXPECT_FALSE(shownState().catalog.isNull());
    EXPECT_EQ(shownState().securityEventCount, 0);
    // The vendor's document lists the packages' files; the seed does not.
    EXPECT_TRUE(fileText(cacheFile()).contains("\"file_hash\""));
    // The first start creates the Library folder.
    EXPECT_EQ(entryType(libraryFolder()), FileEntryType::directory);
    EXPECT_NE(loader()->findChild<QWidget *>(u"lunveris-app-shell"_s), nullptr);
}

TEST_F(ReaderLibraryStartTest, WithTheVendorStoppedTheCachedCatalogServes)
{
    _environment.serveRelease();
    start();
    ASSERT_TRUE(reaches(Page::home));
    const QByteArray cached = fileText(cacheFile());

    // A second run against a port with nothing listening, reading the cache left by the first run.
    start(closedPort());
    ASSERT_TRUE(reaches(Page::home));
    // The stored policy still decides, and the library comes from the cache.
    EXPECT_EQ(_window->services().runtimePolicyController().decision().state(), ReaderAccessState::current);
    // The cache file is left byte for byte as it was.
    EXPECT_EQ(fileText(cacheFile()), cached);
    EXPECT_EQ(versionOf(shownState().catalog, u"lantern-keeper.en"_s), u"1.10"_s);
}

TEST_F(ReaderLibraryStartTest, WithTheVendorStoppedAndNoCacheTheShippedSeedServes)
{
    _environment.serveRelease();
    start();
    ASSERT_TRUE(reaches(Page::home));
    // The run is closed before its cache is removed, so no load is still working on the file.
    close();
    ASSERT_TRUE(QFile::remove(cacheFile()));

    start(closedPort());
    ASSERT_TRUE(reaches(Page::home));
    EXPECT_EQ(versionOf(shownState().catalog, u"lantern-keeper.en"_s), u"1.10"_s);
    // With the vendor stopped and no cache, the shipped seed is written as the cache; it lacks
    // file_hash, which tells it apart from the vendor's document.
    const QByteArray seed = fileText(cacheFile());
    EXPECT_FALSE(seed.isEmpty());
    EXPECT_FALSE(seed.contains("\"file_hash\""));
}

TEST_F(ReaderLibraryStartTest, WhenTheLibraryCannotBeLoadedTheErrorPageRetries)
{
    _environment.serveRelease();
    start();
    ASSERT_TRUE(reaches(Page::home));
    close();
    // A file where the library's folder belongs: no load can succeed.
    ASSERT_TRUE(QDir(libraryFolder()).removeRecursively());
    QFile blocker(libraryFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    start(closedPort());
    // With the vendor stopped and the library folder blocked, the loader shows its error page.
    ASSERT_TRUE(reaches(Page::error));
    auto *retry = loader()->findChild<QPushButton *>(u"reader-library-retry"_s);
    ASSERT_NE(retry, nullptr);
    ASSERT_TRUE(retry->isVisible());
    QTest::mouseClick(retry, Qt::LeftButton);
    // A retry while the blocker is still there ends on the error page again.
    ASSERT_TRUE(reaches(Page::error));

    // Once the blocking file is gone, the next retry reaches the home page.
    ASSERT_TRUE(QFile::remove(libraryFolder()));
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(reaches(Page::home));
}

TEST_F(ReaderLibraryStartTest, SynchronisingFromTheAccountMenuBringsTheNewCatalogVersion)
{
    _environment.serveRelease();
    ReaderAppWindow &window = start();
    ASSERT_TRUE(reaches(Page::home));
    test::runTask(window.services().accountController().signIn(_environment.vendor().reader().email,
                                                               _environment.vendor().reader().password));
    ASSERT_EQ(window.services().accountController().status(), ReaderAccountStatus::signedIn);
    // Set after sign-in, so only the synchronisation sees the newer catalog.
    _environment.vendor().catalog().setBehaviour(demo::DemoCatalogRoute::Behaviour::newer);

    auto *menuButton = loader()->findChild<QAbstractButton *>(u"lunveris-account-menu-button"_s);
    ASSERT_NE(menuButton, nullptr);
    menuButton->click();
    // Lets the click open the menu as the top overlay.
    test::flushEvents();
    auto *menu = qobject_cast<AnchoredMenu *>(window.overlayHost()->topOverlay());
    ASSERT_NE(menu, nullptr);
    AnchoredMenuItem *synchronize = menu->item(ReaderAccountControl::refreshItemKey);
    ASSERT_NE(synchronize, nullptr);
    // The synchronise item is enabled once the account is signed in.
    ASSERT_TRUE(synchronize->isEnabled());
    synchronize->click();

    ReaderLibrarySynchronizer &synchronizer = loader()->librarySynchronizer();
    ASSERT_TRUE(test::eventually([&] {
        // Waits for both the completed stage and the end of synchronising before the catalog is
        // read.
        return synchronizer.stage() == ReaderLibrarySynchronizationStage::completed &&
               !synchronizer.isSynchronizing();
    }));
    EXPECT_EQ(versionOf(shownState().catalog, u"lantern-keeper.en"_s), u"1.11"_s);
    EXPECT_TRUE(fileText(cacheFile()).contains("\"version\":\"1.11\""));
    // Two requests: one at start and one from the synchronisation.
    EXPECT_EQ(catalogRequests(), 2);
}

TEST_F(ReaderLibraryStartTest, ChangesOfLanguageKeepTheLoaderAndTheRunsStores)
{
    _environment.serveRelease();
    ReaderAppWindow &window = start();
    ASSERT_TRUE(reaches(Page::home));
    PublicationLibraryLoader *first = loader();
    const std::shared_ptr<ReadingRibbonStore> ribbons = window.services().ribbonStore();
    const std::shared_ptr<RecentPublicationsStore> recents = window.services().recentStore();

    test::runTask(window.selectLocale(u"de"_s));
    // Two switches, the second to right-to-left, before the checks.
    test::runTask(window.selectLocale(u"ar"_s));
    // The same loader object survives both changes, so the page was not rebuilt.
    EXPECT_EQ(loader(), first);
    EXPECT_EQ(window.services().ribbonStore(), ribbons);
    EXPECT_EQ(window.services().recentStore(), recents);
    // The loader's services hold the same ribbon store the app services return.
    EXPECT_EQ(window.services().libraryLoaderServices().ribbonStore, ribbons);
}

} // namespace
} // namespace lunveris
