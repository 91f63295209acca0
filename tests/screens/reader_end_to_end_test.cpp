// Downloads a demo edition from the local vendor server through the account, opens it as the library
// home does, scrolls, leaves, and opens it again at the same place; migrates a legacy installation
// to the work's current editions, whose reader opens where the legacy copy was left; and opens a
// study marker whose passage the vendor's newer version splits.

#include "account/http_reader_account_api.h"
#include "account/platform_reader_offline_authorization_store.h"
#include "account/platform_secure_session_store.h"
#include "account/reader_account_controller.h"
#include "demo_account_api.h"
#include "demo_catalog_route.h"
#include "demo_legacy_installation.h"
#include "platform/http_client.h"
#include "platform/http_request.h"
#include "platform/http_response.h"
#include "platform/json_reader.h"
#include "platform/memory_secret_store.h"
#include "publications/download_test_fixture.h"
#include "publications/publication_catalog_validator.h"
#include "publications/publication_migration_coordinator.h"
#include "publications/publication_search.h"
#include "publications/publication_work_selection.h"
#include "publications/reader_publication_download_controller.h"
#include "reading/canonical_reading_anchor_resolver.h"
#include "reading/publication_security_state_cleaner.h"
#include "reading/publication_toc_visibility_store.h"
#include "reading/reading_ribbon_store.h"
#include "reading/recent_publications_store.h"
#include "reading/study_marker_store.h"
#include "reading/views/add_study_marker_dialog.h"
#include "reading/views/reading_controls_sheet.h"
#include "reading/views/reading_settings_sheet.h"
#include "screens/bookmark_list_screen.h"
#include "screens/publication_access_guard.h"
#include "screens/publication_chapter_reader_screen.h"
#include "screens/publication_opening.h"
#include "screens/reader_page_commands.h"
#include "screens/reader_screen_test_window.h"
#include "screens/split_study_marker_recovery_screen.h"
#include "support/run_task.h"
#include "ui/overlay_host.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Runs the reader end to end against the local demo vendor server. SetUp builds an HTTP account
// controller with in-memory secrets, a download controller over it, and the reader's stores under
// the "app" directory. It also validates a demo catalog that lists only this edition. open()
// starts openPublication from the window's home, keeps the returned task in _opening, and waits
// for the access guard whose child is the reader. Each test pops back to the home and waits for
// that task, so the opening finishes before teardown. The language-menu fixture holds vendor
// downloads to race them against sheets, dialogs and library reloads.
const QString publicationId = u"clockmakers-year.en"_s;

class ReaderEndToEndTest : public test::DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        _secrets = std::make_shared<MemorySecretStore>();
        // The session store and the offline authorization store share one in-memory secret store;
        // requests go to the vendor's base address with a 15 second timeout.
        _account = std::make_unique<ReaderAccountController>(
            std::make_unique<HttpReaderAccountApi>(vendor().baseUri(), nullptr, 15s),
            std::make_shared<PlatformSecureSessionStore>(_secrets), _policy.controller(),
            std::make_shared<PlatformReaderOfflineAuthorizationStore>(_secrets), _policy.clock());
        // The last coroutine argument completes at once, so nothing extra runs between the steps
        // it is handed to.
        _downloads = std::make_unique<ReaderPublicationDownloadController>(
            _policy.controller(), *_account, *_library, []() -> QCoro::Task<void> { co_return; },
            *_downloader);
        // The ribbon, recent and reader stores all resolve to the same "app" directory; some tests
        // later open fresh stores over it to read what was written to disk.
        _ribbons = std::make_unique<ReadingRibbonStore>(fixedDirectoryResolver(path(u"app"_s)));
        _recent = std::make_unique<RecentPublicationsStore>(fixedDirectoryResolver(path(u"app"_s)));
        _readerStores = PublicationChapterReaderStores::over(fixedDirectoryResolver(path(u"app"_s)));
        // The catalog entry carries the served archive's checksum and size, so the download
        // controller can check what it fetched against the catalog.
        const demo::DemoPackage &demo = package(publicationId);
        QHash<QString, demo::DemoCatalogPackage> packages{
            {publicationId,
             demo::DemoCatalogPackage{QString::fromLatin1(demo::DemoAccountApi::downloadPath(publicationId)),
                                      demo.sha256, demo.archive.size()}}};
        _catalog = PublicationCatalogValidator().validate(
            demo::demoCatalogDocument(demo::DemoCatalogEdition::current, packages));
    }
    void TearDown() override
    {
        // The window goes first, so that closing the pages can queue their writes, which are then
        // awaited store by store.
        _window.reset();
        test::settle(5);
        test::runTask(_ribbons->waitForPendingWrites());
        test::runTask(_recent->waitForPendingWrites());
        test::runTask(_readerStores.tocVisibility->waitForPendingWrites());
        // The download controller was built over *_account, so it is reset before the account is
        // disposed and destroyed.
        _downloads.reset();
        _account->dispose();
        // A short spell of event processing lets anything queued by the disposal run before the
        // account object goes away.
        test::processEventsFor(10ms);
        _account.reset();
        DownloadTest::TearDown();
    }

    PublicationOpeningContext contextFor(const QList<Publication> &installed)
    {
        // Installed is the list the opened reader gets to choose editions among; the two empty
        // braces at the end are left at their defaults.
        return PublicationOpeningContext{_policy.controller(),
                                         *_account,
                                         *_library,
                                         *_ribbons,
                                         *_recent,
                                         _readerStores,
                                         _selection,
                                         _downloads.get(),
                                         _downloader.get(),
                                         catalogAddress(),
                                         _catalog,
                                         installed,
                                         {},
                                         {}};
    }

    // bookId must be among installed, since the found iterator is dereferenced without a check.
    PublicationChapterReaderScreen *open(const QList<Publication> &installed,
                                         const QString &bookId = publicationId)
    {
        const Publication publication = *std::find_if(
            installed.begin(), installed.end(), [&](const Publication &p) { return p.bookId() == bookId; });
        // emplace replaces any earlier opening task; the task becomes ready only after the reader
        // is left, which is what the tests wait for after popping.
        _opening.emplace(openPublication(_window->home(), contextFor(installed), publication, std::nullopt));
        // EXPECT rather than ASSERT, since this helper returns a pointer; on a timeout it falls
        // through and returns null.
        EXPECT_TRUE(test::eventually(
            [this] { return qobject_cast<PublicationAccessGuard *>(_window->navigator()->top()); }));
        test::settle();
        auto *guard = qobject_cast<PublicationAccessGuard *>(_window->navigator()->top());
        // Null when the top page is not a guard or the guard's child is not a chapter reader.
        return guard ? qobject_cast<PublicationChapterReaderScreen *>(guard->child()) : nullptr;
    }

    std::shared_ptr<MemorySecretStore> _secrets;
    std::unique_ptr<ReaderAccountController> _account;
    std::unique_ptr<ReaderPublicationDownloadController> _downloads;
    std::unique_ptr<ReadingRibbonStore> _ribbons;
    std::unique_ptr<RecentPublicationsStore> _recent;
    PublicationChapterReaderStores _readerStores;
    PublicationWorkSelection _selection;
    PublicationCatalog _catalog;
    std::unique_ptr<test::ReaderScreenTestWindow> _window;
    // Optional so that a finished opening can be reset before the next open replaces it.
    std::optional<QCoro::Task<void>> _opening;
};

TEST_F(ReaderEndToEndTest, DownloadOpenScrollLeaveAndReopenAtTheSamePlace)
{
    // Downloads need a signed-in account whose work library is available, so both are awaited
    // first.
    test::runTask(_account->signIn(vendor().reader().email, vendor().reader().password));
    ASSERT_TRUE(test::eventually(
        [this] { return _account->workLibraryStatus() == ReaderWorkLibraryStatus::available; }));
    test::runTask(_downloads->downloadAndInstall(
        *_catalog.workForId(u"clockmakers-year"_s)->publicationForLanguage(u"en")));
    // The download and the installation both ran to completion, so the library load below finds
    // the edition.
    ASSERT_EQ(_downloads->stateFor(publicationId).stage, ReaderPublicationDownloadStage::completed);
    // Loading against the catalog yields the installed publications that the opening context is
    // handed.
    const QList<Publication> installed = test::runTask(_library->load(_catalog));

    _window = std::make_unique<test::ReaderScreenTestWindow>();
    _window->open(std::make_unique<QWidget>(), QSize(1000, 700));
    // The first page stands for the home; the window opened a page above it, which goes again.
    _window->navigator()->pop();
    test::settle(5);

    PublicationChapterReaderScreen *reader = open(installed);
    ASSERT_NE(reader, nullptr);
    // The reading view has the keyboard focus, so that the keys scroll it at once.
    EXPECT_EQ(QApplication::focusWidget(), reader->findChild<QWidget *>(u"reading-content-scroll-view"_s));
    EXPECT_EQ(reader->activeChapter().chapterId(), u"ch-1"_s);
    QScrollBar *bar = reader->scrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the chapter is several screens long";
    // Three fifths down, far enough that the saved character offset must be greater than zero.
    bar->setValue(bar->maximum() * 3 / 5);
    test::settle(5);
    ASSERT_TRUE(reader->currentRibbon().has_value());
    const qint64 offset = reader->currentRibbon()->characterOffset;
    ASSERT_GT(offset, 0);
    // The page keeps the book's other state in the stores of the opening, in the application directory.
    reader->toggleTableOfContents();
    test::runTask(_readerStores.tocVisibility->waitForPendingWrites());
    EXPECT_TRUE(exists(u"app/"_s + PublicationTocVisibilityStore::fileName.toString()));

    // Popping the reader ends the opening task and leaves the home on top, with this book first in
    // the recent list.
    _window->navigator()->pop();
    ASSERT_TRUE(test::eventually([this] { return _opening->isReady(); }));
    _opening.reset();
    EXPECT_EQ(_window->navigator()->top(), _window->home());
    EXPECT_EQ(test::runTask(_recent->load()).first().bookId, publicationId);

    PublicationChapterReaderScreen *reopened = open(installed);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->activeChapter().chapterId(), u"ch-1"_s);
    ASSERT_TRUE(reopened->initialRibbon().has_value());
    // The saved ribbon carries the anchor of its place in this very package.
    EXPECT_TRUE(reopened->initialRibbon()->hasCanonicalAnchor());
    // The restore target computed from the saved ribbon is exactly the offset read when leaving.
    EXPECT_EQ(reopened->model().restoreTargetOffset(*reopened->initialRibbon()), offset);
    // The reader reopened at the place directly, without a visible scroll to it.
    EXPECT_TRUE(reopened->restoredWithoutScroll());
    ASSERT_TRUE(reopened->currentRibbon().has_value());
    EXPECT_EQ(reopened->currentRibbon()->characterOffset, offset);
    _window->navigator()->pop();
    ASSERT_TRUE(test::eventually([this] { return _opening->isReady(); }));
}

/// The reader on top of the window's navigator, inside its access guard or not.
PublicationChapterReaderScreen *shownReader(PageNavigator &navigator)
{
    QWidget *top = navigator.top();
    if (auto *guard = qobject_cast<PublicationAccessGuard *>(top)) {
        top = guard->child();
    }
    return qobject_cast<PublicationChapterReaderScreen *>(top);
}

// A new user searched in chapter 1, went to chapter 3 at 50%, showed the table of contents, changed the
// settings, added a marker, opened it from the marker list and went back to the library: the library
// continued in chapter 1, because no page after the search had saved the place it was moved to.
TEST_F(ReaderEndToEndTest, TheLibraryContinuesWhereTheReaderWasMovedToLast)
{
    test::runTask(_account->signIn(vendor().reader().email, vendor().reader().password));
    ASSERT_TRUE(test::eventually(
        [this] { return _account->workLibraryStatus() == ReaderWorkLibraryStatus::available; }));
    test::runTask(_downloads->downloadAndInstall(
        *_catalog.workForId(u"clockmakers-year"_s)->publicationForLanguage(u"en")));
    const QList<Publication> installed = test::runTask(_library->load(_catalog));
    _window = std::make_unique<test::ReaderScreenTestWindow>();
    // 1200 wide leaves room for the table of contents beside the text later in the test.
    _window->open(std::make_unique<QWidget>(), QSize(1200, 700));
    _window->navigator()->pop();
    test::settle(5);

    PublicationChapterReaderScreen *reader = open(installed);
    ASSERT_NE(reader, nullptr);
    // All saved places of this book are looked up under the reader's state book id.
    const QString stateBookId = reader->stateBookId();
    // A search whose match lies in the text of chapter 1.
    QList<PublicationSearchResult> results =
        test::runTask(searchPublicationAsync(reader->publication(), u"en"_s, u"apprentice"_s));
    // The first hit in the body of chapter 1, skipping any title hit.
    const auto inFirst = std::find_if(results.cbegin(), results.cend(), [](const PublicationSearchResult &r) {
        return r.chapter().chapterId() == u"ch-1" && !r.isTitleMatch();
    });
    ASSERT_NE(inFirst, results.cend());
    const qsizetype matchIndex = inFirst - results.cbegin();
    reader->setSearchResults(results);
    reader->activateSearchResult(matchIndex);
    // Each poll settles the events and loads the ribbon again, until the search result's place has
    // been saved in chapter 1.
    ASSERT_TRUE(test::eventually([&] {
        test::settle(10);
        const std::optional<ReadingRibbon> saved = test::runTask(_ribbons->loadRibbon(stateBookId));
        return saved && saved->chapterId == u"ch-1" && saved->characterOffset > 0;
    }));

    // The reader is looked up again on each poll, since the page shown after the go-to need not be
    // the earlier pointer.
    reader->commands().openGoTo(u"ch-3"_s, 50.0);
    ASSERT_TRUE(test::eventually([&] {
        reader = shownReader(*_window->navigator());
        return reader != nullptr && reader->activeChapter().chapterId() == u"ch-3";
    }));
    test::settle(10);
    // Wide enough for the table of contents beside the text.
    reader->toggleTableOfContents();
    reader->commands().increaseFontSize();
    test::settle(10);
    // The command's task stays pending until the dialog it opens is saved.
    QCoro::Task<void> adding = reader->commands().addBookmark();
    test::settle();
    auto *dialog = _window->find<AddStudyMarkerDialog>(u"reading-add-marker-dialog"_s);
    ASSERT_NE(dialog, nullptr);
    dialog->saveButton()->click();
    ASSERT_TRUE(test::eventually([&] { return adding.isReady(); }));
    const QList<StudyMarker> markers = test::runTask(_readerStores.markers->load());
    // Exactly one marker, placed in chapter 3 where the reader was moved.
    ASSERT_EQ(markers.size(), 1);
    EXPECT_EQ(markers.front().chapterId, u"ch-3"_s);

    reader->openBookmarks();
    BookmarkListScreen *list = nullptr;
    ASSERT_TRUE(test::eventually([&] {
        list = qobject_cast<BookmarkListScreen *>(_window->navigator()->top());
        return list != nullptr && list->markers().size() == 1;
    }));
    test::settle();
    // The go-to button is named after the marker's id.
    QTest::mouseClick(_window->find<QWidget>(u"bookmark-list-go-to-"_s + markers.front().id), Qt::LeftButton);
    // Going to the marker shows a reader again, which is looked up afresh before leaving.
    ASSERT_TRUE(test::eventually([&] {
        reader = shownReader(*_window->navigator());
        return reader != nullptr;
    }));
    test::settle(10);
    reader->backToLibrary();
    ASSERT_TRUE(test::eventually([this] { return _opening->isReady(); }));
    _opening.reset();
    // Every ribbon write is flushed before a fresh store reads the file.
    test::runTask(_ribbons->waitForPendingWrites());

    // The card's place and "Continue reading": the latest ribbon of the book.
    ReadingRibbonStore fresh(fixedDirectoryResolver(path(u"app"_s)));
    const std::optional<ReadingRibbon> latest = test::runTask(fresh.loadRibbon(stateBookId));
    ASSERT_TRUE(latest.has_value());
    EXPECT_EQ(latest->chapterId, u"ch-3"_s);
    // The latest ribbon is the marker's place in chapter 3, not the earlier search hit in chapter
    // 1.
    EXPECT_EQ(latest->characterOffset, markers.front().characterOffset);
    // Opening from the library again now lands in chapter 3.
    PublicationChapterReaderScreen *continued = open(installed);
    ASSERT_NE(continued, nullptr);
    EXPECT_EQ(continued->activeChapter().chapterId(), u"ch-3"_s);
    _window->navigator()->pop();
    ASSERT_TRUE(test::eventually([this] { return _opening->isReady(); }));
}

TEST_F(ReaderEndToEndTest, AMigratedLegacyInstallationOpensWhereTheLegacyCopyWasLeft)
{
    const QString legacyId = demo::demoLegacyBookId.toString();
    // All three current editions of the work are listed in the catalog, which is validated from
    // the same demo document as SetUp's.
    const QStringList editions{u"lantern-keeper.en"_s, u"lantern-keeper.de"_s, u"lantern-keeper.fr"_s};
    QHash<QString, demo::DemoCatalogPackage> packages;
    for (const QString &id : editions) {
        const demo::DemoPackage &demo = package(id);
        packages.insert(id,
                        demo::DemoCatalogPackage{QString::fromLatin1(demo::DemoAccountApi::downloadPath(id)),
                                                 demo.sha256, demo.archive.size()});
    }
    _catalog = PublicationCatalogValidator().validate(
        demo::demoCatalogDocument(demo::DemoCatalogEdition::current, packages));
    // Puts the legacy copy into the library directory before any migration runs.
    ASSERT_TRUE(demo::placeDemoLegacyInstallation(vendor().publisher(), libraryDirectory()));
    // Where the legacy copy was left: the state of every edition of the work stands under the legacy id.
    ReadingRibbon ribbon;
    ribbon.key = legacyId;
    ribbon.selectedLanguage = u"en"_s;
    ribbon.chapterId = u"ch-2"_s;
    ribbon.characterOffset = 40;
    test::runTask(_ribbons->save(ribbon));

    PublicationMigrationCoordinator coordinator(catalogAddress(), *_library, *_downloader,
                                                fixedDirectoryResolver(path(u"app"_s)), _policy.clock());
    // prepare only makes an offer that waits for consent; migrate then installs the current
    // editions.
    const std::optional<PublicationMigrationJournal> offer = test::runTask(coordinator.prepare(_catalog));
    ASSERT_TRUE(offer.has_value());
    EXPECT_EQ(offer->status(), PublicationMigrationStatus::awaitingConsent);
    EXPECT_EQ(offer->legacyBookId(), legacyId);
    // The migration finishes with the legacy copy kept, which the directory check below confirms.
    EXPECT_EQ(test::runTask(coordinator.migrate(_catalog)).status(),
              PublicationMigrationStatus::legacyRetained);

    const QList<Publication> installed = test::runTask(_library->load(_catalog));
    QStringList installedIds;
    for (const Publication &publication : installed) {
        installedIds.append(publication.bookId());
    }
    installedIds.sort();
    EXPECT_EQ(installedIds,
              (QStringList{u"lantern-keeper.de"_s, u"lantern-keeper.en"_s, u"lantern-keeper.fr"_s}));
    // The migration raised no security events for the library.
    EXPECT_TRUE(_library->takeSecurityEvents().isEmpty());
    EXPECT_EQ(entryType(libraryDirectory() + u'/' + legacyId), FileEntryType::directory);

    // Signed in only after the migration; the editions are already installed.
    test::runTask(_account->signIn(vendor().reader().email, vendor().reader().password));
    ASSERT_TRUE(test::eventually(
        [this] { return _account->workLibraryStatus() == ReaderWorkLibraryStatus::available; }));
    _window = std::make_unique<test::ReaderScreenTestWindow>();
    _window->open(std::make_unique<QWidget>(), QSize(1000, 700));
    _window->navigator()->pop();
    test::settle(5);
    PublicationChapterReaderScreen *reader = open(installed, u"lantern-keeper.en"_s);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->activeChapter().chapterId(), u"ch-2"_s);
    ASSERT_TRUE(reader->initialRibbon().has_value());
    // The English edition's reader opens with the ribbon still keyed by the legacy id.
    EXPECT_EQ(reader->initialRibbon()->key, legacyId);
    // The restore target is the legacy copy's offset 40 in chapter 2.
    EXPECT_EQ(reader->model().restoreTargetOffset(*reader->initialRibbon()), 40);
    _window->navigator()->pop();
    ASSERT_TRUE(test::eventually([this] { return _opening->isReady(); }));
}

// Fetches the vendor's live catalog over plain HTTP, with redirects left unfollowed, and validates
// its body.
QCoro::Task<PublicationCatalog> fetchCatalog(QUrl url)
{
    HttpClient client;
    // The request and the body read are each held as a task and awaited one after the other.
    QCoro::Task<HttpResponse> sending =
        client.send(HttpRequest::get(std::move(url), HttpRedirectPolicy::manual));
    HttpResponse response = co_await std::move(sending);
    QCoro::Task<QByteArray> reading = response.readAll(1024 * 1024);
    const QByteArray body = co_await std::move(reading);
    co_return PublicationCatalogValidator().validate(body);
}

const QString lanternKeeperEnglish = u"lantern-keeper.en"_s;

TEST_F(ReaderEndToEndTest, AMarkerOnAPassageTheNewerVersionSplitsMovesToThePartTheUserConfirms)
{
    test::runTask(_account->signIn(vendor().reader().email, vendor().reader().password));
    ASSERT_TRUE(test::eventually(
        [this] { return _account->workLibraryStatus() == ReaderWorkLibraryStatus::available; }));
    // The catalog is fetched from the vendor's route, not built in place, so the vendor's switch
    // to the newer catalog below takes effect.
    const QUrl catalogUrl = vendor().server().url(QString::fromLatin1(demo::DemoCatalogRoute::path));
    const PublicationCatalog current = test::runTask(fetchCatalog(catalogUrl));
    test::runTask(_downloads->downloadAndInstall(
        *current.workForId(u"lantern-keeper"_s)->publicationForLanguage(u"en")));
    const QList<Publication> first = test::runTask(_library->load(current));
    ASSERT_EQ(first.size(), 1);
    // The first install is version 1.10, the version whose passage the marker is placed on.
    ASSERT_EQ(first.front().catalogVersion(), u"1.10"_s);

    // A marker on the harbour passage of version 1.10, which 1.11 splits in two.
    const Publication &older = first.front();
    const QString text = older.chapterForId(u"ch-1")->contentForLanguage(u"en")->content();
    StudyMarker marker;
    marker.id = u"harbour"_s;
    marker.bookId = lanternKeeperEnglish;
    marker.languageCode = u"en"_s;
    marker.chapterId = u"ch-1"_s;
    marker.color = u"yellow"_s;
    // The marker sits at the start of the passage, with its next 40 characters as the text anchor.
    marker.characterOffset = text.indexOf(u"Every evening"_s);
    marker.contentAnchor = text.mid(marker.characterOffset, 40);
    marker.createdAt = UtcInstant::fromCivil(2026, 3, 1);
    marker.updatedAt = marker.createdAt;
    // Only the canonical anchor part of the marker is assigned, resolved at its offset in the
    // older publication.
    static_cast<CanonicalAnchorFields &>(marker) = CanonicalAnchorFields::from(
        CanonicalReadingAnchorResolver(u"ch-1"_s, u"en"_s, older).resolve(marker.characterOffset));
    ASSERT_TRUE(marker.hasCanonicalAnchor());
    const std::shared_ptr<StudyMarkerStore> markers = _readerStores.markers;
    test::runTask(markers->create(marker));

    // The vendor publishes the newer catalog and the edition is updated.
    vendor().catalog().setBehaviour(demo::DemoCatalogRoute::Behaviour::newer);
    const PublicationCatalog newer = test::runTask(fetchCatalog(catalogUrl));
    const WorkModel work = *newer.workForId(u"lantern-keeper"_s);
    ASSERT_EQ(work.publicationForLanguage(u"en")->version, u"1.11"_s);
    // Installing 1.11 replaces 1.10: the library still holds one publication, now at the newer
    // version.
    test::runTask(_downloads->downloadAndInstall(*work.publicationForLanguage(u"en")));
    const QList<Publication> installed = test::runTask(_library->load(newer));
    ASSERT_EQ(installed.size(), 1);
    ASSERT_EQ(installed.front().catalogVersion(), u"1.11"_s);

    _window = std::make_unique<test::ReaderScreenTestWindow>();
    BookmarkListScreen::Options options;
    // The bookmark list is opened directly rather than from a reader, with every option the list
    // needs to open the marker in the work.
    options.stateBookId = lanternKeeperEnglish;
    options.workPublications = installed;
    options.workModel = work;
    options.publicationSelection = &_selection;
    options.library = _library.get();
    options.downloadController = _downloads.get();
    options.stores = _readerStores;
    auto page = std::make_unique<BookmarkListScreen>(installed.front(), *_ribbons, std::move(options));
    BookmarkListScreen *list = page.get();
    _window->open(std::move(page), QSize(1000, 700));
    ASSERT_TRUE(test::eventually([list] { return list->markers().size() == 1; }));

    // Going to the marker finds its passage split and shows the recovery screen instead of a
    // reader.
    QTest::mouseClick(_window->find<QWidget>(u"bookmark-list-go-to-harbour"_s), Qt::LeftButton);
    ASSERT_TRUE(test::eventually(
        [this] { return qobject_cast<SplitStudyMarkerRecoveryScreen *>(_window->navigator()->top()); }));
    auto *split = qobject_cast<SplitStudyMarkerRecoveryScreen *>(_window->navigator()->top());
    // One candidate for each of the two sentences the newer version split the passage into.
    ASSERT_EQ(split->viewData().candidates.size(), 2);
    EXPECT_EQ(split->viewData().candidates.at(0).candidateExcerpt,
              u"Every evening Mara climbed the stone stairs above the harbour."_s);
    EXPECT_EQ(split->viewData().candidates.at(1).candidateExcerpt,
              u"Then she lit the seven lanterns, one for each pier."_s);
    test::settle();

    // Candidates count from zero, so focus-1 picks the second sentence before confirming.
    QTest::mouseClick(_window->find<QWidget>(u"split-recovery-candidate-focus-1"_s), Qt::LeftButton);
    QTest::mouseClick(_window->find<QWidget>(u"split-recovery-confirm"_s), Qt::LeftButton);
    ASSERT_TRUE(test::eventually(
        [this] { return qobject_cast<PublicationChapterReaderScreen *>(_window->navigator()->top()); }));
    auto *reader = qobject_cast<PublicationChapterReaderScreen *>(_window->navigator()->top());
    const QString newText = installed.front().chapterForId(u"ch-1")->contentForLanguage(u"en")->content();
    const qint64 second = newText.indexOf(u"Then she lit"_s);
    EXPECT_EQ(reader->activeChapter().chapterId(), u"ch-1"_s);
    // The reader opens at the start of the chosen sentence in the new text.
    EXPECT_EQ(reader->model().restoreTargetOffset(*reader->initialRibbon()), second);

    // The file records the move and who decided it.
    QFile file(path(u"app/study_markers.json"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const JsonObject stored =
        parseJson(file.readAll()).toObject().value(u"study_markers"_s)->toArray().front().toObject();
    // The stored offset is moved to the confirmed part, while the origin keeps the offset in the
    // old text.
    EXPECT_EQ(stored.value(u"character_offset"_s)->toInteger(), second);
    EXPECT_EQ(stored.value(u"resolution"_s)->toObject().value(u"authority"_s)->toString(),
              u"participantConfirmed"_s);
    EXPECT_EQ(stored.value(u"resolution"_s)->toObject().value(u"relation"_s)->toString(), u"split"_s);
    EXPECT_EQ(stored.value(u"origin"_s)->toObject().value(u"character_offset"_s)->toInteger(),
              marker.characterOffset);
    // Popping the reader leaves the bookmark list on top again.
    _window->navigator()->pop();
    EXPECT_TRUE(test::eventually([this, list] { return _window->navigator()->top() == list; }));
}

} // namespace
} // namespace lunveris

namespace lunveris {
namespace {

/// The catalog with the demo packages of The Lantern Keeper in English and French.
PublicationCatalog lanternCatalog()
{
    QHash<QString, demo::DemoCatalogPackage> packages;
    for (const QString &id : {u"lantern-keeper.en"_s, u"lantern-keeper.fr"_s}) {
        const demo::DemoPackage &demo = test::DownloadTest::package(id);
        packages.insert(id,
                        demo::DemoCatalogPackage{QString::fromLatin1(demo::DemoAccountApi::downloadPath(id)),
                                                 demo.sha256, demo.archive.size()});
    }
    return PublicationCatalogValidator().validate(
        demo::demoCatalogDocument(demo::DemoCatalogEdition::current, packages));
}

TEST_F(ReaderEndToEndTest, AnEditionDownloadedFromTheLanguageMenuReplacesTheReaderAtTheSameFraction)
{
    test::runTask(_account->signIn(vendor().reader().email, vendor().reader().password));
    ASSERT_TRUE(test::eventually(
        [this] { return _account->workLibraryStatus() == ReaderWorkLibraryStatus::available; }));
    _catalog = lanternCatalog();
    const WorkModel work = *_catalog.workForId(u"lantern-keeper"_s);
    test::runTask(_downloads->downloadAndInstall(*work.publicationForLanguage(u"en")));
    ASSERT_EQ(_downloads->stateFor(u"lantern-keeper.en"_s).stage, ReaderPublicationDownloadStage::completed);
    const QList<Publication> installed = test::runTask(_library->load(_catalog));

    _window = std::make_unique<test::ReaderScreenTestWindow>();
    // 400 high keeps the chapter several screens long, so the scroll bar has room to move.
    _window->open(std::make_unique<QWidget>(), QSize(1000, 400));
    _window->navigator()->pop();
    test::settle(5);
    const Publication english = *std::find_if(installed.begin(), installed.end(), [](const Publication &p) {
        return p.bookId() == u"lantern-keeper.en"_s;
    });
    _opening.emplace(openPublication(_window->home(), contextFor(installed), english, std::nullopt));
    ASSERT_TRUE(test::eventually(
        [this] { return qobject_cast<PublicationAccessGuard *>(_window->navigator()->top()); }));
    test::settle();
    auto *guard = qobject_cast<PublicationAccessGuard *>(_window->navigator()->top());
    auto *reader = qobject_cast<PublicationChapterReaderScreen *>(guard->child());
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->languageCode(), u"en"_s);
    QScrollBar *bar = reader->scrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    test::settle(5);
    // The fraction is taken from the bar after settling, so it matches what the reader last saw.
    const double fraction = static_cast<double>(bar->value()) / bar->maximum();

    auto *selector = reader->findChild<QAbstractButton *>(u"reading-publication-language-selector"_s);
    ASSERT_NE(selector, nullptr);
    QTest::mouseClick(selector, Qt::LeftButton);
    test::settle(5);
    auto *action = _window->find<QAbstractButton>(u"reading-publication-language-action-fr"_s);
    ASSERT_NE(action, nullptr);
    // The French action is enabled because no other download is running.
    ASSERT_TRUE(action->isEnabled());
    QTest::mouseClick(action, Qt::LeftButton);

    PublicationChapterReaderScreen *french = nullptr;
    // The French reader replaces the English one inside a guard, after a download that may take a
    // while, hence the 30 seconds.
    ASSERT_TRUE(test::eventually(
        [&] {
            auto *top = qobject_cast<PublicationAccessGuard *>(_window->navigator()->top());
            french = top ? qobject_cast<PublicationChapterReaderScreen *>(top->child()) : nullptr;
            return french != nullptr && french->languageCode() == u"fr"_s;
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(_downloads->stateFor(u"lantern-keeper.fr"_s).stage, ReaderPublicationDownloadStage::completed);
    EXPECT_EQ(french->publication().bookId(), u"lantern-keeper.fr"_s);
    EXPECT_EQ(french->activeChapter().chapterId(), u"ch-1"_s);
    ASSERT_TRUE(french->initialRibbon());
    // The French edition opens at the same fraction, in the same chapter.
    EXPECT_DOUBLE_EQ(french->initialRibbon()->scrollFraction, fraction);
    // Any overlays left open are closed before the page is popped.
    _window->overlayHost()->closeAll();
    _window->navigator()->pop();
    ASSERT_TRUE(test::eventually([this] { return _opening->isReady(); }));
}

/// The English edition of the lantern work installed and open in a guarded reader, with the French one
/// in the catalog only.
class ReaderLanguageMenuRoadTest : public ReaderEndToEndTest {
protected:
    // Uses EXPECT, since ASSERT cannot be used in a function that returns a value; the caller
    // checks the returned pointer.
    PublicationChapterReaderScreen *openEnglishLantern()
    {
        test::runTask(_account->signIn(vendor().reader().email, vendor().reader().password));
        EXPECT_TRUE(test::eventually(
            [this] { return _account->workLibraryStatus() == ReaderWorkLibraryStatus::available; }));
        // Replaces the fixture's catalog, so that a catalog entry wanted from SetUp's catalog must
        // be taken before this call.
        _catalog = lanternCatalog();
        const WorkModel work = *_catalog.workForId(u"lantern-keeper"_s);
        test::runTask(_downloads->downloadAndInstall(*work.publicationForLanguage(u"en")));
        const QList<Publication> installed = test::runTask(_library->load(_catalog));
        _window = std::make_unique<test::ReaderScreenTestWindow>();
        _window->open(std::make_unique<QWidget>(), QSize(1000, 400));
        _window->navigator()->pop();
        test::settle(5);
        // Opens the English edition from the home, through the guard.
        return open(installed, u"lantern-keeper.en"_s);
    }

    // Unlike the free function of the same name, this finds a reader only inside an access guard.
    PublicationChapterReaderScreen *shownReader() const
    {
        auto *guard = qobject_cast<PublicationAccessGuard *>(_window->navigator()->top());
        return guard ? qobject_cast<PublicationChapterReaderScreen *>(guard->child()) : nullptr;
    }

    /// Opens the language menu of reader and returns the download action of languageCode.
    QAbstractButton *downloadActionIn(PublicationChapterReaderScreen *reader, const QString &languageCode)
    {
        // Clicks the language selector; the result is null when no action exists for that
        // language.
        QTest::mouseClick(reader->findChild<QAbstractButton *>(u"reading-publication-language-selector"_s),
                          Qt::LeftButton);
        test::settle(5);
        return _window->find<QAbstractButton>(u"reading-publication-language-action-"_s + languageCode);
    }

    /// Starts the French download from reader's language menu, held by the vendor, and closes the menu.
    void startHeldFrenchDownload(PublicationChapterReaderScreen *reader)
    {
        // The vendor holds the next request for the French package, so the download stays running
        // until releaseHeld.
        vendor().api().holdNext(
            demo::DemoAccountApi::packagePath(u"lantern-keeper"_s, u"lantern-keeper.fr"_s));
        QAbstractButton *action = downloadActionIn(reader, u"fr"_s);
        ASSERT_NE(action, nullptr);
        QTest::mouseClick(action, Qt::LeftButton);
        // One held request shows that the download has reached the vendor.
        ASSERT_TRUE(test::eventually([] { return vendor().api().heldCount() == 1; }));
        // The menu stays open by design while the download runs; the reader closes it.
        ASSERT_TRUE(_window->overlayHost()->dismissOverlay(_window->overlayHost()->topOverlay()));
        test::settle(5);
    }

    /// Chooses control in reader's more sheet and lets its command run.
    void chooseInMoreSheet(PublicationChapterReaderScreen *reader, ReadingControl control)
    {
        // Opens the more sheet from the context bar and clicks the control's button; callers wrap
        // this in ASSERT_NO_FATAL_FAILURE.
        reader->contextBar()->moreAction()->click();
        test::settle();
        auto *sheet = _window->find<ReadingControlsSheet>(u"reading-context-panel"_s);
        ASSERT_NE(sheet, nullptr);
        sheet->button(control)->click();
        test::settle();
    }

    PublicationChapterReaderScreen *waitForFrenchReader()
    {
        // Null when no French reader appears before the poll gives up.
        PublicationChapterReaderScreen *french = nullptr;
        EXPECT_TRUE(test::eventually([&] {
            french = shownReader();
            return french != nullptr && french->languageCode() == u"fr"_s;
        }));
        return french;
    }

    void closeEverything()
    {
        _window->overlayHost()->closeAll();
        // Closes every overlay and pops back to the home, then waits for the opening task to end.
        _window->navigator()->popUntilFirst();
        ASSERT_TRUE(test::eventually([this] { return _opening->isReady(); }));
    }
};

// The road that crashed the reader: the settings sheet opened while a download from the language menu
// runs outlived the page the download then replaced, and its next change called into that page.
TEST_F(ReaderLanguageMenuRoadTest, TheSettingsSheetClosesWithThePageTheDownloadedEditionReplaces)
{
    PublicationChapterReaderScreen *reader = openEnglishLantern();
    ASSERT_NE(reader, nullptr);
    ASSERT_NO_FATAL_FAILURE(startHeldFrenchDownload(reader));
    ASSERT_NO_FATAL_FAILURE(chooseInMoreSheet(reader, ReadingControl::readingSettings));
    // QPointer becomes null once the sheet is destroyed, which is how the test sees whether it
    // outlived its page.
    QPointer<ReadingSettingsSheet> sheet = _window->find<ReadingSettingsSheet>(u"reading-settings-panel"_s);
    ASSERT_NE(sheet, nullptr);
    QPointer<PublicationChapterReaderScreen> english(reader);

    // Releasing the held request lets the French download finish and the new page replace the
    // English one.
    vendor().api().releaseHeld();
    PublicationChapterReaderScreen *french = waitForFrenchReader();
    ASSERT_NE(french, nullptr);
    test::settle();
    // No overlay, the English page or its sheet, is left once the French reader is shown.
    EXPECT_EQ(_window->overlayHost()->overlayCount(), 0);
    EXPECT_TRUE(english.isNull());
    ASSERT_TRUE(sheet.isNull()) << "a sheet left over would call into the destroyed page";

    // The new page's own sheet works as usual.
    ASSERT_NO_FATAL_FAILURE(chooseInMoreSheet(french, ReadingControl::readingSettings));
    auto *own = _window->find<ReadingSettingsSheet>(u"reading-settings-panel"_s);
    ASSERT_NE(own, nullptr);
    // One slider step of sliderScale changes the font size, which the French page must take up.
    own->fontSizeSlider()->setValue(own->fontSizeSlider()->value() + ReadingSettingsSheet::sliderScale);
    EXPECT_DOUBLE_EQ(french->appearanceSettings().fontSize, own->settings().fontSize);
    closeEverything();
}

// Guards against a marker typed while the download completes being saved nowhere: the replacement waits
// for the dialog, and the marker is stored for the edition it was typed in.
TEST_F(ReaderLanguageMenuRoadTest, AMarkerTypedWhileTheDownloadCompletesIsStoredBeforeTheReplacement)
{
    PublicationChapterReaderScreen *reader = openEnglishLantern();
    ASSERT_NE(reader, nullptr);
    ASSERT_NO_FATAL_FAILURE(startHeldFrenchDownload(reader));
    ASSERT_NO_FATAL_FAILURE(chooseInMoreSheet(reader, ReadingControl::addStudyMarker));
    auto *dialog = _window->find<AddStudyMarkerDialog>(u"reading-add-marker-dialog"_s);
    ASSERT_NE(dialog, nullptr);
    // The marker's title is typed while the download is still held.
    dialog->titleField()->setText(u"Where the keeper climbs"_s);

    vendor().api().releaseHeld();
    ASSERT_TRUE(test::eventually([this] {
        return _downloads->stateFor(u"lantern-keeper.fr"_s).stage ==
               ReaderPublicationDownloadStage::completed;
    }));
    // The download has completed, yet after settling the English reader is still shown while the
    // dialog is open.
    test::settle(50);
    EXPECT_EQ(shownReader(), reader) << "the replacement waits for the dialog";
    ASSERT_EQ(_window->find<AddStudyMarkerDialog>(u"reading-add-marker-dialog"_s), dialog);
    // Saving the dialog lets the replacement go ahead.
    dialog->saveButton()->click();

    ASSERT_NE(waitForFrenchReader(), nullptr);
    test::runTask(_readerStores.markers->waitForPendingWrites());
    // A fresh store reads what reached the disk: one marker with the typed title, stored for the
    // English edition.
    StudyMarkerStore fresh(fixedDirectoryResolver(path(u"app"_s)));
    const QList<StudyMarker> stored = test::runTask(fresh.load());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().title, u"Where the keeper climbs"_s);
    EXPECT_EQ(stored.first().languageCode, u"en"_s);
    closeEverything();
}

// Guards against a download action that does nothing: the controller runs one download at a time, so
// while one started from a work card runs, the reader's menu offers no other.
TEST_F(ReaderLanguageMenuRoadTest, WhileADownloadFromTheCardRunsNoOtherEditionCanBeDownloaded)
{
    // Taken from SetUp's catalog before openEnglishLantern replaces _catalog with the lantern
    // catalog.
    const PublicationModel otherWork =
        *_catalog.workForId(u"clockmakers-year"_s)->publicationForLanguage(u"en");
    PublicationChapterReaderScreen *reader = openEnglishLantern();
    ASSERT_NE(reader, nullptr);
    // Holds the clockmaker package, so the download started from the card keeps the controller
    // busy.
    vendor().api().holdNext(demo::DemoAccountApi::packagePath(u"clockmakers-year"_s, publicationId));
    QCoro::Task<void> fromTheCard = _downloads->downloadAndInstall(otherWork);
    ASSERT_TRUE(test::eventually([] { return vendor().api().heldCount() == 1; }));

    QAbstractButton *action = downloadActionIn(reader, u"fr"_s);
    ASSERT_NE(action, nullptr);
    // While the card's download runs, the French action is offered but disabled.
    EXPECT_FALSE(action->isEnabled());

    vendor().api().releaseHeld();
    test::runTask(std::move(fromTheCard));
    test::settle(5);
    // Looked up again rather than reusing the earlier pointer, then expected to be enabled again.
    action = _window->find<QAbstractButton>(u"reading-publication-language-action-fr"_s);
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isEnabled()) << "offered again once the other download has ended";
    closeEverything();
}

// Decided for a reload that quarantines the edition being read: the reader closes to the home, where
// the notice of the quarantine stands, and writes nothing more for it.
TEST_F(ReaderLanguageMenuRoadTest, AReaderOfAQuarantinedEditionClosesAndWritesNothingMore)
{
    PublicationChapterReaderScreen *reader = openEnglishLantern();
    ASSERT_NE(reader, nullptr);
    const QString stateBookId = reader->stateBookId();
    QScrollBar *bar = reader->scrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 3);
    test::settle(5);
    // Settings and the bookmark list stand above the reader, three deep, when the reload comes.
    reader->commands().openSettings();
    reader->openBookmarks();
    test::settle();
    ASSERT_EQ(_window->navigator()->depth(), 3);
    // Without its publication.json the edition fails the next load and is quarantined.
    ASSERT_TRUE(QFile::remove(libraryDirectory() + u"/lantern-keeper.en/publication.json"_s));

    // A reload as the library loader runs it: the load quarantines, the events are taken, their state
    // is removed.
    const QList<Publication> reloaded = test::runTask(_library->load(_catalog));
    EXPECT_TRUE(std::none_of(reloaded.begin(), reloaded.end(),
                             [](const Publication &p) { return p.bookId() == u"lantern-keeper.en"_s; }));
    const QList<PublicationSecurityEvent> events = _library->takeSecurityEvents();
    ASSERT_EQ(events.size(), 1);
    // A scroll after the quarantine, which must not lead to any ribbon being saved.
    bar->setValue(bar->maximum());
    // The cleaner takes shared pointers; the no-op deleters leave ownership with the fixture.
    const std::shared_ptr<ReadingRibbonStore> ribbons(_ribbons.get(), [](ReadingRibbonStore *) {});
    const std::shared_ptr<RecentPublicationsStore> recent(_recent.get(), [](RecentPublicationsStore *) {});
    PublicationSecurityStateCleaner cleaner(ribbons, recent, _readerStores.tocVisibility);
    test::runTask(cleaner.removeInvalidPublicationState(events, _catalog));

    // The reader and every page above it close back to the home.
    ASSERT_TRUE(test::eventually([this] { return _window->navigator()->top() == _window->home(); }));
    EXPECT_EQ(_window->navigator()->depth(), 1);
    ASSERT_TRUE(test::eventually([this] { return _opening->isReady(); }));
    EXPECT_EQ(_window->overlayHost()->overlayCount(), 0);
    test::runTask(_ribbons->waitForPendingWrites());
    // No ribbon stands under the state book id after the cleaner ran, not even from closing the
    // pages.
    EXPECT_FALSE(test::runTask(_ribbons->loadRibbon(stateBookId)).has_value())
        << "nothing written after the state was removed, not even when the page closed";
}

// The page after a download from the language menu was handed every installed book of the library, so that
// the menu took another work's English book for this work's English edition and opened it under this work's
// reading state.
TEST_F(ReaderEndToEndTest, AnEditionDownloadedFromTheLanguageMenuHandsOnOnlyTheWorksOwnBooks)
{
    test::runTask(_account->signIn(vendor().reader().email, vendor().reader().password));
    ASSERT_TRUE(test::eventually(
        [this] { return _account->workLibraryStatus() == ReaderWorkLibraryStatus::available; }));
    QHash<QString, demo::DemoCatalogPackage> packages;
    for (const QString &id :
         {u"lantern-keeper.en"_s, u"lantern-keeper.de"_s, u"lantern-keeper.fr"_s, u"salt-road.en"_s}) {
        const demo::DemoPackage &demo = package(id);
        packages.insert(id,
                        demo::DemoCatalogPackage{QString::fromLatin1(demo::DemoAccountApi::downloadPath(id)),
                                                 demo.sha256, demo.archive.size()});
    }
    _catalog = PublicationCatalogValidator().validate(
        demo::demoCatalogDocument(demo::DemoCatalogEdition::current, packages));
    const WorkModel lantern = *_catalog.workForId(u"lantern-keeper"_s);
    test::runTask(
        _downloads->downloadAndInstall(*_catalog.workForId(u"salt-road"_s)->publicationForLanguage(u"en")));
    test::runTask(_downloads->downloadAndInstall(*lantern.publicationForLanguage(u"de")));
    const QList<Publication> installed = test::runTask(_library->load(_catalog));
    // Only the other work's English book and this work's German edition are installed.
    ASSERT_EQ(installed.size(), 2);

    _window = std::make_unique<test::ReaderScreenTestWindow>();
    _window->open(std::make_unique<QWidget>(), QSize(1000, 400));
    _window->navigator()->pop();
    test::settle(5);
    // The German edition is chosen for the lantern work before it is opened.
    _selection.select(lantern, u"lantern-keeper.de"_s);
    PublicationChapterReaderScreen *german = open(installed, u"lantern-keeper.de"_s);
    ASSERT_NE(german, nullptr);
    ASSERT_EQ(german->languageCode(), u"de"_s);
    // The French reader that replaces the German one must keep this state book id.
    const QString stateBookId = german->stateBookId();
    QTest::mouseClick(german->findChild<QAbstractButton *>(u"reading-publication-language-selector"_s),
                      Qt::LeftButton);
    test::settle(5);
    auto *download = _window->find<QAbstractButton>(u"reading-publication-language-action-fr"_s);
    ASSERT_NE(download, nullptr);
    QTest::mouseClick(download, Qt::LeftButton);
    PublicationChapterReaderScreen *french = nullptr;
    ASSERT_TRUE(test::eventually([&] {
        french = shownReader(*_window->navigator());
        return french != nullptr && french->languageCode() == u"fr"_s;
    }));
    _window->overlayHost()->closeAll();
    test::settle(5);

    // The English edition of this work is not installed: the menu offers its download, and its entry
    // opens nothing.
    QTest::mouseClick(french->findChild<QAbstractButton *>(u"reading-publication-language-selector"_s),
                      Qt::LeftButton);
    test::settle(5);
    // A download action for English is shown, since this work's English edition is not installed.
    EXPECT_NE(_window->find<QAbstractButton>(u"reading-publication-language-action-en"_s), nullptr);
    auto *english = _window->find<QAbstractButton>(u"reading-publication-language-en"_s);
    ASSERT_NE(english, nullptr);
    // Clicking the plain English entry must open nothing, since the installed English book belongs
    // to the other work.
    QTest::mouseClick(english, Qt::LeftButton);
    test::settle(10);
    PublicationChapterReaderScreen *top = shownReader(*_window->navigator());
    ASSERT_NE(top, nullptr);
    // The French edition stays on top under the same state book id.
    EXPECT_EQ(top->publication().bookId(), u"lantern-keeper.fr"_s);
    EXPECT_EQ(top->stateBookId(), stateBookId);
    _window->overlayHost()->closeAll();
    _window->navigator()->pop();
    ASSERT_TRUE(test::eventually([this] { return _opening->isReady(); }));
}

} // namespace
} // namespace lunveris
