// The chapter list and its search page on real widgets offscreen: opened as the library home opens a
// publication that has nothing to read in the chosen language, switching and downloading editions
// through the account against the local vendor server, and searching on the worker.

#include "account/http_reader_account_api.h"
#include "account/platform_reader_offline_authorization_store.h"
#include "account/platform_secure_session_store.h"
#include "account/reader_account_controller.h"
#include "demo_account_api.h"
#include "demo_catalog_route.h"
#include "platform/memory_secret_store.h"
#include "publications/download_test_fixture.h"
#include "publications/publication_catalog_validator.h"
#include "publications/publication_search_controller.h"
#include "publications/publication_work_selection.h"
#include "publications/reader_publication_download_controller.h"
#include "publications/views/publication_search_result_list.h"
#include "reading/reading_ribbon_store.h"
#include "reading/recent_publications_store.h"
#include "screens/publication_access_guard.h"
#include "screens/publication_chapter_list_screen.h"
#include "screens/publication_chapter_reader_screen.h"
#include "screens/publication_opening.h"
#include "screens/publication_search_screen.h"
#include "screens/reader_screen_test_window.h"
#include "support/fake_timer_factory.h"
#include "support/forwarding_file_operations.h"
#include "support/run_task.h"
#include "support/warning_capture.h"
#include "updates/reader_access_blocked.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QTest>

#include <functional>
#include <stdexcept>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Stage = ReaderPublicationDownloadStage;

// The German and French edition ids, and the legacy book id that each list keeps as its state book
// id.
const QString germanId = u"lantern-keeper.de"_s;
const QString frenchId = u"lantern-keeper.fr"_s;
const QString legacyId = u"the-lantern-keeper"_s;

/// What the download block showed at one notification of the download controller.
struct SeenBlock {
    // The stage of the French download at that notification.
    Stage stage;
    QString text;
    // cancel, retry and bar are visibility relative to the list, so a covered list still reports
    // them.
    bool cancel;
    bool retry;
    bool bar;
    // 0 means the bar has no range, which QProgressBar shows as a busy indicator.
    int barMaximum;
};

// SetUp signs in, installs only the German edition through the download controller, loads the
// library and opens a window whose stack holds only the home. Lists pushed by the tests therefore
// start at depth 2.
class ChapterListScreenTest : public test::DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        _secrets = std::make_shared<MemorySecretStore>();
        _account = std::make_unique<ReaderAccountController>(
            std::make_unique<HttpReaderAccountApi>(vendor().baseUri(), nullptr, 15s),
            std::make_shared<PlatformSecureSessionStore>(_secrets), _policy.controller(),
            std::make_shared<PlatformReaderOfflineAuthorizationStore>(_secrets), _policy.clock());
        // The controller is given a task that completes at once, together with the fixture's
        // library and downloader.
        _downloads = std::make_unique<ReaderPublicationDownloadController>(
            _policy.controller(), *_account, *_library, []() -> QCoro::Task<void> { co_return; },
            *_downloader);
        _ribbons = std::make_unique<ReadingRibbonStore>(fixedDirectoryResolver(path(u"app"_s)));
        _recent = std::make_unique<RecentPublicationsStore>(fixedDirectoryResolver(path(u"app"_s)));
        _readerStores = PublicationChapterReaderStores::over(fixedDirectoryResolver(path(u"app"_s)));
        QHash<QString, demo::DemoCatalogPackage> packages;
        // Each catalog package points at the download path, hash and archive size of the vendor's
        // demo package of the same id, so downloads of these four editions pass validation.
        for (const QString &id : {u"lantern-keeper.en"_s, germanId, frenchId, u"salt-road.en"_s}) {
            const demo::DemoPackage &demo = package(id);
            packages.insert(
                id, demo::DemoCatalogPackage{QString::fromLatin1(demo::DemoAccountApi::downloadPath(id)),
                                             demo.sha256, demo.archive.size()});
        }
        _catalog = PublicationCatalogValidator().validate(
            demo::demoCatalogDocument(demo::DemoCatalogEdition::current, packages));
        test::runTask(_account->signIn(vendor().reader().email, vendor().reader().password));
        ASSERT_TRUE(test::eventually(
            [this] { return _account->workLibraryStatus() == ReaderWorkLibraryStatus::available; }));
        // Only the German edition is installed.
        test::runTask(_downloads->downloadAndInstall(edition(u"de")));
        ASSERT_EQ(_downloads->stateFor(germanId).stage, Stage::completed);
        // At this point _installed holds only the German publication.
        _installed = test::runTask(_library->load(_catalog));
        _window = std::make_unique<test::ReaderScreenTestWindow>();
        _window->open(std::make_unique<QWidget>(), QSize(1000, 760));
        // The first page stands for the home; the window opened a page above it, which goes again.
        _window->navigator()->pop();
        test::settle(5);
    }
    void TearDown() override
    {
        // The window is closed first. Ribbon and recent-publication writes are then awaited, and
        // the download controller is dropped before the account it uses. The account is disposed
        // and given 10 ms of events before it is destroyed.
        _window.reset();
        test::settle(5);
        test::runTask(_ribbons->waitForPendingWrites());
        test::runTask(_recent->waitForPendingWrites());
        _downloads.reset();
        _account->dispose();
        test::processEventsFor(10ms);
        _account.reset();
        DownloadTest::TearDown();
    }

    // Dereferences the catalog lookups without checking them; the fixture catalog has this work
    // and its editions.
    WorkModel work() const { return *_catalog.workForId(u"lantern-keeper"_s); }
    PublicationModel edition(QStringView language) const { return *work().publicationForLanguage(language); }
    // The first and only installed publication, the German one.
    Publication german() const { return _installed.first(); }

    /// Opens the German edition as the recent card does: without ribbon or language.
    PublicationChapterListScreen *openFromHome()
    {
        // Built from the fixture's objects, with the two trailing fields left empty.
        const PublicationOpeningContext context{_policy.controller(),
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
                                                _installed,
                                                {},
                                                {}};
        // Keeping the opening task lets the test wait later until it has finished.
        _opening.emplace(openPublication(_window->home(), context, german(), std::nullopt));
        EXPECT_TRUE(test::eventually([this] { return shownList() != nullptr; }));
        test::settle();
        return shownList();
    }

    /// Pushes a chapter list of the German edition inside a guard, as the opening does.
    PublicationChapterListScreen *openList(std::optional<ReadingRibbon> initialRibbon = std::nullopt,
                                           std::optional<WorkModel> ofWork = std::nullopt,
                                           PublicationLibrary *library = nullptr)
    {
        PublicationChapterListScreen::Options options;
        options.downloadController = _downloads.get();
        options.library = library != nullptr ? library : _library.get();
        options.packageDownloader = _downloader.get();
        options.catalogUri = catalogAddress();
        options.workPublications = _installed;
        options.initialRibbon = std::move(initialRibbon);
        // Search uses fake timers, so no search runs on its own during these tests.
        options.searchTimers = _timers;
        options.readerStores = _readerStores;
        auto page = std::make_unique<PublicationChapterListScreen>(
            german(), ofWork.value_or(work()), &_selection, *_ribbons, legacyId, std::move(options));
        (void)_window->navigator()->push(
            std::make_unique<PublicationAccessGuard>(*_account, work().workId, std::move(page)));
        test::settle();
        return shownList();
    }

    PublicationChapterListScreen *shownList() const
    {
        auto *guard = qobject_cast<PublicationAccessGuard *>(_window->navigator()->top());
        return guard ? qobject_cast<PublicationChapterListScreen *>(guard->child()) : nullptr;
    }

    /// Records the block at every notification of the download controller, after the page's own update.
    void watchBlock()
    {
        // The navigator is the connection's context, so the slot is dropped with the window. Qt
        // calls slots in connection order, so a slot connected after the page's own connection
        // sees the page after its update. Notifications while no download is shown on the list are
        // skipped.
        QObject::connect(
            _downloads.get(), &ReaderPublicationDownloadController::changed, _window->navigator(), [this] {
                PublicationChapterListScreen *list = shownList();
                if (list == nullptr || !list->downloadLanguageCode()) {
                    return;
                }
                const auto *bar = list->findChild<QProgressBar *>(u"chapter-list-download-progress"_s);
                _seen.push_back(SeenBlock{
                    _downloads->stateFor(frenchId).stage,
                    list->findChild<QLabel *>(u"chapter-list-download-text"_s)->text(),
                    list->findChild<QWidget *>(u"chapter-list-download-cancel"_s)->isVisibleTo(list),
                    list->findChild<QWidget *>(u"chapter-list-download-retry"_s)->isVisibleTo(list),
                    bar->isVisibleTo(list), bar->maximum()});
            });
    }

    // Looks up the translation of id, with its "progress" value set.
    QString text(QStringView id, int progress) const
    {
        return _window->text(id, {{u"progress"_s, QString::number(progress)}});
    }

    static QComboBox *selector(QWidget *list)
    {
        return list->findChild<QComboBox *>(u"chapter-list-language-selector"_s);
    }

    // A missing row gives an empty title, so a comparison shows which chapter is missing instead
    // of a shorter list.
    static QStringList chapterTitles(QWidget *list)
    {
        QStringList titles;
        for (const QString &id : {u"ch-1"_s, u"ch-2"_s}) {
            auto *row = list->findChild<QAbstractButton *>(u"chapter-list-chapter-"_s + id);
            titles.append(row != nullptr ? row->text() : QString());
        }
        return titles;
    }

    // Holds and overrides are keyed by this package path, which is built from the work id and
    // publication id, not by the catalog's download path.
    static QByteArray packagePathOf(const QString &publicationId)
    {
        const demo::DemoPackage &demo = package(publicationId);
        return demo::DemoAccountApi::packagePath(demo.workId, demo.publicationId);
    }

    PublicationChapterReaderStores _readerStores;
    std::shared_ptr<MemorySecretStore> _secrets;
    std::unique_ptr<ReaderAccountController> _account;
    std::unique_ptr<ReaderPublicationDownloadController> _downloads;
    std::unique_ptr<ReadingRibbonStore> _ribbons;
    std::unique_ptr<RecentPublicationsStore> _recent;
    std::shared_ptr<test::FakeTimerFactory> _timers = std::make_shared<test::FakeTimerFactory>();
    PublicationWorkSelection _selection;
    PublicationCatalog _catalog;
    QList<Publication> _installed;
    std::unique_ptr<test::ReaderScreenTestWindow> _window;
    // Only openFromHome sets this.
    std::optional<QCoro::Task<void>> _opening;
    std::vector<SeenBlock> _seen;
};

TEST_F(ChapterListScreenTest, APublicationWithoutContentInTheChosenLanguageOpensTheListInsideTheGuard)
{
    // Without a language, the selection gives the first available edition, English, which is not
    // installed; the German publication has no English content.
    PublicationChapterListScreen *list = openFromHome();
    ASSERT_NE(list, nullptr);
    // The list shows the installed German publication, keeps the legacy id as its state id, and
    // receives the opening's download controller, library, downloader and catalog address without
    // a ribbon.
    EXPECT_EQ(list->model().publication().bookId(), germanId);
    EXPECT_EQ(list->model().work().workId, u"lantern-keeper"_s);
    EXPECT_EQ(list->stateBookId(), legacyId);
    ASSERT_EQ(list->model().workPublications().size(), 1);
    EXPECT_EQ(list->model().workPublications().first().bookId(), germanId);
    EXPECT_EQ(list->options().downloadController, _downloads.get());
    EXPECT_EQ(list->options().library, _library.get());
    EXPECT_EQ(list->options().packageDownloader, _downloader.get());
    EXPECT_EQ(list->options().catalogUri, catalogAddress());
    EXPECT_FALSE(list->options().initialRibbon.has_value());
    // English is not installed: the first installed option is shown.
    EXPECT_EQ(list->languageCode(), u"de"_s);
    EXPECT_EQ(list->findChild<QLabel *>(u"chapter-list-title"_s)->text(), u"Die Laternenwärterin"_s);
    EXPECT_EQ(chapterTitles(list), (QStringList{u"Der Hafen"_s, u"Der Sturm"_s}));
    EXPECT_EQ(list->findChild<QLabel *>(u"chapter-list-chapters"_s)->text(),
              _window->text(u"reader.chapters"));

    test::runTask(_account->signOut());
    ASSERT_TRUE(test::eventually([this] { return _window->navigator()->top() == _window->home(); }));
    // After sign-out has cleared the stack, the opening task must also finish.
    ASSERT_TRUE(test::eventually([this] { return _opening->isReady(); }));
}

TEST_F(ChapterListScreenTest, TheDropDownOffersTheAvailableEditionsAndAChapterRowOpensTheReaderOnTop)
{
    PublicationChapterListScreen *list = openList();
    ASSERT_NE(list, nullptr);
    QComboBox *languages = selector(list);
    ASSERT_NE(languages, nullptr);
    // Three editions are offered and every item is enabled, even though only German is installed,
    // because choosing another one starts a download.
    ASSERT_EQ(languages->count(), 3);
    EXPECT_EQ(languages->currentData(Qt::UserRole).toString(), u"de"_s);
    EXPECT_TRUE(languages->isEnabled());
    auto *items = qobject_cast<QStandardItemModel *>(languages->model());
    for (int index = 0; index < 3; ++index) {
        EXPECT_TRUE(items->item(index)->isEnabled()) << index;
    }

    // Choosing the language shown changes nothing.
    QWidget *before = _window->navigator()->top();
    // Selecting the shown language neither replaces the page nor starts a download.
    test::runTask(list->selectLanguage(u"de"_s));
    test::settle();
    EXPECT_EQ(_window->navigator()->top(), before);
    EXPECT_EQ(list->downloadLanguageCode(), std::nullopt);

    auto *row = list->findChild<QAbstractButton *>(u"chapter-list-chapter-ch-2"_s);
    row->click();
    test::settle();
    // The reader is pushed directly above the guard rather than inside one, so the stack is home,
    // guard with list, and reader: depth 3.
    auto *reader = qobject_cast<PublicationChapterReaderScreen *>(_window->navigator()->top());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->activeChapter().chapterId(), u"ch-2"_s);
    EXPECT_EQ(reader->languageCode(), u"de"_s);
    EXPECT_EQ(reader->stateBookId(), legacyId);
    EXPECT_EQ(_window->navigator()->depth(), 3);
}

TEST_F(ChapterListScreenTest, OneAvailableEditionIsShownAsTextAndNoneShowsNoLanguageSection)
{
    WorkModel one = work();
    // Every edition except German is set to coming soon, so only one edition is available.
    for (PublicationModel &edition : one.publications) {
        if (edition.languageCode != u"de"_s) {
            edition.status = PublicationStatus::comingSoon;
        }
    }
    PublicationChapterListScreen *list = openList(std::nullopt, one);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(selector(list), nullptr);
    auto *label = list->findChild<QLabel *>(u"chapter-list-language-label"_s);
    ASSERT_NE(label, nullptr);
    // With a single edition there is no drop-down, only a label with the translated language name
    // followed by its code.
    EXPECT_EQ(label->text(), _window->text(u"reader.interface_language.de") + u" (de)"_s);
    EXPECT_EQ(list->findChild<QLabel *>(u"chapter-list-reading-language"_s)->text(),
              _window->text(u"reader.reading_language"));
    _window->navigator()->pop();
    test::settle();

    // With German removed no edition is available. The reading-language section disappears, but
    // the installed German content is still listed.
    WorkModel none = one;
    none.publications.removeIf(
        [](const PublicationModel &edition) { return edition.languageCode == u"de"_s; });
    list = openList(std::nullopt, none);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->findChild<QWidget *>(u"chapter-list-reading-language"_s), nullptr);
    EXPECT_EQ(selector(list), nullptr);
    EXPECT_EQ(list->languageCode(), u"de"_s);
    EXPECT_EQ(chapterTitles(list), (QStringList{u"Der Hafen"_s, u"Der Sturm"_s}));
}

TEST_F(ChapterListScreenTest, TheLibraryButtonAndEscapeCloseThePage)
{
    PublicationChapterListScreen *list = openList();
    auto *library = list->findChild<QAbstractButton *>(u"chapter-list-library"_s);
    EXPECT_EQ(library->text(), _window->text(u"reader.library"));
    // The library button is 96 pixels wide and returns straight to the home.
    EXPECT_EQ(library->width(), 96);
    library->click();
    test::settle();
    EXPECT_EQ(_window->navigator()->top(), _window->home());

    list = openList();
    // Escape pressed on a chapter row reaches the page and closes it.
    list->findChild<QAbstractButton *>(u"chapter-list-chapter-ch-1"_s)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    test::settle();
    EXPECT_EQ(_window->navigator()->top(), _window->home());
}

TEST_F(ChapterListScreenTest, ADownloadFromTheDropDownShowsEveryStageAndReplacesThePageWithTheNewEdition)
{
    // The ribbon is given as the initial ribbon. The replacement page is later checked to have
    // dropped it.
    ReadingRibbon ribbon;
    ribbon.key = legacyId;
    ribbon.selectedLanguage = u"de"_s;
    ribbon.chapterId = u"ch-1"_s;
    PublicationChapterListScreen *list = openList(ribbon);
    ASSERT_NE(list, nullptr);
    watchBlock();
    QPointer<QWidget> old = list;

    test::runTask(list->selectLanguage(u"fr"_s));
    // The old page is gone once the download has finished and a new list stands in its place.
    ASSERT_TRUE(test::eventually([this, old] { return !old && shownList() != nullptr; }));
    test::settle();

    ASSERT_FALSE(_seen.empty());
    std::vector<Stage> stages;
    for (const SeenBlock &seen : _seen) {
        // Consecutive notifications of the same stage collapse into one entry, so stages ends up
        // as the order of distinct stages.
        if (stages.empty() || stages.back() != seen.stage) {
            stages.push_back(seen.stage);
        }
        SCOPED_TRACE(seen.text.toStdString());
        switch (seen.stage) {
        case Stage::preparing:
            EXPECT_EQ(seen.text, text(u"reader.preparing_download", 0));
            EXPECT_TRUE(seen.cancel);
            EXPECT_FALSE(seen.bar);
            break;
        case Stage::downloading:
            // Progress changes between notifications, so the text is compared by prefix: the text
            // for progress 0 without its last two characters.
            EXPECT_TRUE(seen.text.startsWith(text(u"reader.downloading_publication", 0).chopped(2)));
            EXPECT_TRUE(seen.cancel);
            EXPECT_TRUE(seen.bar);
            break;
        case Stage::validating:
            EXPECT_EQ(seen.text, text(u"reader.validating_publication", 100));
            EXPECT_FALSE(seen.cancel);
            break;
        case Stage::installing:
            EXPECT_EQ(seen.text, text(u"reader.installing_publication", 100));
            break;
        case Stage::completed:
            EXPECT_EQ(seen.text, text(u"reader.download_complete", 100));
            EXPECT_FALSE(seen.cancel || seen.retry || seen.bar);
            break;
        default:
            ADD_FAILURE() << "unexpected stage";
        }
    }
    EXPECT_EQ(stages, (std::vector<Stage>{Stage::preparing, Stage::downloading, Stage::validating,
                                          Stage::installing, Stage::completed}));
    // The last downloading text carries the whole package.
    const auto lastDownloading = std::find_if(
        _seen.rbegin(), _seen.rend(), [](const SeenBlock &s) { return s.stage == Stage::downloading; });
    // The last downloading notification reports progress 100 with a bar range of 100.
    EXPECT_EQ(lastDownloading->text, text(u"reader.downloading_publication", 100));
    EXPECT_EQ(lastDownloading->barMaximum, 100);

    PublicationChapterListScreen *replaced = shownList();
    EXPECT_EQ(replaced->model().publication().bookId(), frenchId);
    EXPECT_EQ(replaced->languageCode(), u"fr"_s);
    EXPECT_EQ(chapterTitles(replaced), (QStringList{u"Le port"_s, u"La tempête"_s}));
    QStringList ids;
    for (const Publication &p : replaced->model().workPublications()) {
        ids.append(p.bookId());
    }
    // The replacing list knows both installed editions, German first.
    EXPECT_EQ(ids, (QStringList{germanId, frenchId}));
    EXPECT_FALSE(replaced->options().initialRibbon.has_value());
    EXPECT_EQ(replaced->stateBookId(), legacyId);
    EXPECT_EQ(_selection.selectedFor(work()).publicationId, frenchId);
    EXPECT_EQ(replaced->downloadLanguageCode(), std::nullopt);
    // The work's selection is now French, and depth 2 shows that the new list replaced the old one
    // instead of stacking on it.
    EXPECT_EQ(_window->navigator()->depth(), 2);
}

TEST_F(ChapterListScreenTest, CancellingWhileDownloadingOffersRetryWhichDownloadsAgain)
{
    PublicationChapterListScreen *list = openList();
    // Holding the French package request keeps the download in its downloading stage long enough
    // to check the block.
    vendor().api().holdNext(packagePathOf(frenchId));
    QCoro::Task<void> selecting = list->selectLanguage(u"fr"_s);
    ASSERT_TRUE(test::eventually([] { return vendor().api().heldCount() == 1; }));
    test::settle();
    EXPECT_EQ(list->findChild<QLabel *>(u"chapter-list-download-text"_s)->text(),
              text(u"reader.downloading_publication", 0));
    auto *bar = list->findChild<QProgressBar *>(u"chapter-list-download-progress"_s);
    EXPECT_TRUE(bar->isVisible());
    // No size yet: the bar runs without a value.
    EXPECT_EQ(bar->maximum(), 0);
    // The drop-down stays disabled while a download is shown, so no second language can be chosen.
    EXPECT_FALSE(selector(list)->isEnabled());

    // Cancel is clicked before the held request is released, so the download ends as cancelled and
    // not completed.
    list->findChild<QAbstractButton *>(u"chapter-list-download-cancel"_s)->click();
    vendor().api().releaseHeld();
    test::runTask(std::move(selecting));
    test::settle();
    EXPECT_EQ(list->findChild<QLabel *>(u"chapter-list-download-text"_s)->text(),
              text(u"reader.download_cancelled", 0));
    auto *retry = list->findChild<QAbstractButton *>(u"chapter-list-download-retry"_s);
    EXPECT_TRUE(retry->isVisible());
    EXPECT_FALSE(list->findChild<QWidget *>(u"chapter-list-download-cancel"_s)->isVisible());
    EXPECT_FALSE(selector(list)->isEnabled());
    // Nothing besides German was installed.
    EXPECT_EQ(installedNames(), QStringList{germanId});

    QPointer<QWidget> old = list;
    // Retry downloads again and, once the download is done, replaces the page with the French
    // list.
    retry->click();
    ASSERT_TRUE(test::eventually([this, old] { return !old && shownList() != nullptr; }));
    EXPECT_EQ(shownList()->model().publication().bookId(), frenchId);
}

TEST_F(ChapterListScreenTest, AFailedDownloadShowsItsStateAndRetryCanSucceed)
{
    PublicationChapterListScreen *list = openList();
    // The override only changes the next answer, so the second selection below downloads normally.
    server().overrideNext(packagePathOf(frenchId), problem(500, u"server_broke"_s));
    test::runTask(list->selectLanguage(u"fr"_s));
    test::settle();
    EXPECT_EQ(_downloads->stateFor(frenchId).stage, Stage::failed);
    EXPECT_EQ(list->findChild<QLabel *>(u"chapter-list-download-text"_s)->text(),
              text(u"reader.download_failed", 0));
    EXPECT_TRUE(list->findChild<QWidget *>(u"chapter-list-download-retry"_s)->isVisible());
    // A failed download leaves the page in place with retry offered.
    EXPECT_EQ(shownList(), list);

    QPointer<QWidget> old = list;
    test::runTask(list->selectLanguage(u"fr"_s));
    ASSERT_TRUE(test::eventually([this, old] { return !old && shownList() != nullptr; }));
    EXPECT_EQ(shownList()->languageCode(), u"fr"_s);
}

TEST_F(ChapterListScreenTest, ChoosingAnEditionWhoseDownloadRunsElsewhereFollowsItToTheNewPage)
{
    PublicationChapterListScreen *list = openList();
    vendor().api().holdNext(packagePathOf(frenchId));
    // The French download is started on the controller, not from the list.
    QCoro::Task<void> elsewhere = _downloads->downloadAndInstall(edition(u"fr"));
    ASSERT_TRUE(test::eventually([] { return vendor().api().heldCount() == 1; }));

    QPointer<QWidget> old = list;
    // Selecting French while it runs joins that download: the list shows its block without
    // starting another.
    QCoro::Task<void> selecting = list->selectLanguage(u"fr"_s);
    test::settle();
    EXPECT_EQ(list->downloadLanguageCode(), u"fr"_s);
    EXPECT_EQ(list->findChild<QLabel *>(u"chapter-list-download-text"_s)->text(),
              text(u"reader.downloading_publication", 0));

    vendor().api().releaseHeld();
    test::runTask(std::move(elsewhere));
    // Both tasks are awaited. The selection ends only when the other caller's download has
    // finished.
    test::runTask(std::move(selecting));
    ASSERT_TRUE(test::eventually([this, old] { return !old && shownList() != nullptr; }));
    EXPECT_EQ(shownList()->model().publication().bookId(), frenchId);
}

TEST_F(ChapterListScreenTest, ARequestWhileAnotherDownloadRunsClearsTheBlock)
{
    PublicationChapterListScreen *list = openList();
    // A download of a different work is running and held.
    vendor().api().holdNext(packagePathOf(u"salt-road.en"_s));
    QCoro::Task<void> other =
        _downloads->downloadAndInstall(*_catalog.workForId(u"salt-road"_s)->publicationForLanguage(u"en"));
    ASSERT_TRUE(test::eventually([] { return vendor().api().heldCount() == 1; }));

    // The French request does not start while the other download runs. The block is cleared, the
    // drop-down is enabled again and the French stage stays idle.
    test::runTask(list->selectLanguage(u"fr"_s));
    test::settle();
    EXPECT_EQ(list->downloadLanguageCode(), std::nullopt);
    EXPECT_FALSE(list->findChild<QWidget *>(u"chapter-list-download"_s)->isVisible());
    EXPECT_TRUE(selector(list)->isEnabled());
    EXPECT_EQ(_downloads->stateFor(frenchId).stage, Stage::idle);

    vendor().api().releaseHeld();
    // The held request is released and the other download is awaited, so it does not outlive the
    // test.
    test::runTask(std::move(other));
}

// A download that completed while the list's reader or search page stood above it left the list on
// "reader.download_complete" with its drop-down disabled until it was closed.
struct CoveredListRow {
    // name is the test suffix, and search chooses between covering the list with the search page
    // or with a reader.
    std::string name;
    bool search;
};

class ChapterListCoveredTest : public ChapterListScreenTest,
                               public testing::WithParamInterface<CoveredListRow> {};

TEST_P(ChapterListCoveredTest,
       ADownloadThatCompletesUnderAnotherPageShowsTheNewEditionWhenTheListIsShownAgain)
{
    // The list starts a French download that is held, and then a reader or search page is pushed
    // above it before the download ends.
    PublicationChapterListScreen *list = openList();
    vendor().api().holdNext(packagePathOf(frenchId));
    QCoro::Task<void> selecting = list->selectLanguage(u"fr"_s);
    ASSERT_TRUE(test::eventually([] { return vendor().api().heldCount() == 1; }));
    if (GetParam().search) {
        list->openSearch();
    } else {
        list->openChapter(*german().chapterForId(u"ch-1"));
    }
    test::settle();
    QWidget *above = _window->navigator()->top();
    ASSERT_TRUE(GetParam().search ? qobject_cast<PublicationSearchScreen *>(above) != nullptr
                                  : qobject_cast<PublicationChapterReaderScreen *>(above) != nullptr);

    vendor().api().releaseHeld();
    test::runTask(std::move(selecting));
    test::settle();
    ASSERT_EQ(_downloads->stateFor(frenchId).stage, Stage::completed);
    // Completion does not disturb the page on top.
    EXPECT_EQ(_window->navigator()->top(), above);

    QPointer<QWidget> old = list;
    // Only when the covering page is popped is the list replaced with the French edition. Its
    // drop-down is enabled, the selection is French and the depth is 2.
    _window->navigator()->pop();
    ASSERT_TRUE(test::eventually([this, old] { return !old && shownList() != nullptr; }));
    PublicationChapterListScreen *replaced = shownList();
    EXPECT_EQ(replaced->model().publication().bookId(), frenchId);
    EXPECT_EQ(replaced->languageCode(), u"fr"_s);
    EXPECT_EQ(replaced->downloadLanguageCode(), std::nullopt);
    EXPECT_TRUE(selector(replaced)->isEnabled());
    EXPECT_EQ(_selection.selectedFor(work()).publicationId, frenchId);
    EXPECT_EQ(_window->navigator()->depth(), 2);
}

INSTANTIATE_TEST_SUITE_P(Rows, ChapterListCoveredTest,
                         testing::Values(CoveredListRow{"reader", false}, CoveredListRow{"search", true}),
                         [](const testing::TestParamInfo<CoveredListRow> &info) { return info.param.name; });

/// The real file operations, except that every query of an entry's type fails as fail says.
class FailingEntryTypes final : public test::ForwardingFileOperations {
public:
    explicit FailingEntryTypes(std::function<void()> fail) : _fail(std::move(fail)) {}
    // fail runs before every type query. A throwing fail therefore makes each query throw before
    // the real operations are reached.
    FileEntryType entryType(const QString &path) override
    {
        _fail();
        return real().entryType(path);
    }

private:
    std::function<void()> _fail;
};

// The language selection swallowed every failure after the download without a trace.
struct FailedLoadRow {
    std::string name;
    std::function<void()> fail;
    // Whether exactly one warning naming selectLanguage is expected for that failure.
    bool reported;
};

class ChapterListFailedLoadTest : public ChapterListScreenTest,
                                  public testing::WithParamInterface<FailedLoadRow> {};

TEST_P(ChapterListFailedLoadTest, ALoadThatFailsAfterTheDownloadClearsTheBlockAndReportsWhatWasNotExpected)
{
    FailingEntryTypes operations(GetParam().fail);
    // Only the list loads through this library. The download controller keeps the fixture's
    // library, so the download itself completes.
    PublicationLibrary failing(_policy.controller(), _library->validator(),
                               fixedDirectoryResolver(path(u"app"_s)), _policy.clock(), operations);
    PublicationChapterListScreen *list = openList(std::nullopt, std::nullopt, &failing);
    test::WarningCapture capture;
    test::runTask(list->selectLanguage(u"fr"_s));
    test::settle();
    // The download completes, but the load that follows throws. The page stays, the block is
    // cleared and the drop-down is enabled again.
    EXPECT_EQ(_downloads->stateFor(frenchId).stage, Stage::completed);
    EXPECT_EQ(shownList(), list);
    EXPECT_EQ(list->downloadLanguageCode(), std::nullopt);
    EXPECT_FALSE(list->findChild<QWidget *>(u"chapter-list-download"_s)->isVisible());
    EXPECT_TRUE(selector(list)->isEnabled());
    QStringList reports;
    for (const QString &warning : capture.warnings()) {
        if (warning.contains(u"PublicationChapterListScreen::selectLanguage"_s)) {
            reports.append(warning);
        }
    }
    // ReaderAccessBlocked is handled without a warning, while a logic_error leaves one warning
    // that names the exception type.
    if (GetParam().reported) {
        ASSERT_EQ(reports.size(), 1);
        EXPECT_TRUE(reports.front().contains(u"std::logic_error"_s));
    } else {
        EXPECT_TRUE(reports.isEmpty());
    }
}

// One row throws ReaderAccessBlocked and one throws std::logic_error, named for test output.
INSTANTIATE_TEST_SUITE_P(
    Rows, ChapterListFailedLoadTest,
    testing::Values(FailedLoadRow{"accessBlocked", [] { throw ReaderAccessBlocked(); }, false},
                    FailedLoadRow{"logicError", [] { throw std::logic_error("a fault"); }, true}),
    [](const testing::TestParamInfo<FailedLoadRow> &info) { return info.param.name; });

} // namespace
} // namespace lunveris
