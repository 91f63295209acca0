/*
 * Tests the publication library loader widget by building it over the fixture's library services,
 * with a home factory that records every hand-off, inside a shown test window. Each test checks
 * which page the loader's stacked layout shows (loading, error or home) and what library state it
 * hands the home. `RecordingHome` reads the reading-ribbon and recent-publication files at the
 * moment of each hand-off, so tests can tell whether clean-up finished before the home saw the
 * state. A test that swaps a fixture store or coordinator must do so before `makeLoader`, because
 * `services()` reads those members when the loader is built. The second fixture covers the
 * legacy-migration offer dialog and the journal it writes.
 */
#include "screens/publication_library_loader.h"

#include "i18n/central_translation_provider.h"
#include "i18n/reader_localizations.h"
#include "package-tools/installed_publication.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/resource_asset_reader.h"
#include "publications/library_services_test_fixture.h"
#include "publications/reader_library_synchronizer.h"
#include "reading/reading_ribbon.h"
#include "screens/publication_migration_offer_dialog.h"
#include "updates/reader_access_blocked.h"
#include "updates/reader_runtime_policy_controller.h"

#include "support/failing_file_operations.h"
#include "support/failure_of.h"
#include "support/run_task.h"
#include "support/shipped_translations.h"
#include "ui/overlay_host.h"
#include "ui/widget_test_window.h"

#include "demo_catalog_route.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

namespace lunveris {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Page = PublicationLibraryLoader::Page;

// Publication ids passed to `installDemo` and looked up in catalogs; the reading state of the
// first is keyed by a different id in the tests below.
const QString lanternKeeper = u"lantern-keeper.en"_s;
const QString saltRoad = u"salt-road.en"_s;

// Scans every work and each of its publications, and returns the version of the first entry whose
// id matches. An id the catalog does not list gives an empty string, which never equals an
// expected version such as "1.10".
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

// The `co_return` makes this a coroutine, so the thrown `IoError` is held by the task and reaches
// whoever awaits it, not the caller that merely creates the task.
QCoro::Task<QString> missingDirectory()
{
    throw IoError(u"The application directory is unavailable."_s);
    co_return QString();
}

// A file that cannot be opened, missing ones included, reads as an empty array, so `contains`
// checks on it are false rather than failing.
QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// What the loader hands its home, as the home received it.
struct HandedState {
    // A copy of the state, so later hand-offs cannot change what an earlier entry recorded.
    PublicationLibraryState state;
    /// The reading state files as they stood when the home received the state.
    QByteArray ribbons;
    // Contents of `recent_publications.json` at hand-off time, empty if the file did not exist.
    QByteArray recents;
};

// Home built by the loader's factory in these tests. Each `setLibraryState` call appends one entry
// to the fixture's `_handed`, so its size counts hand-offs and each entry shows the on-disk
// reading state the home would have seen.
class RecordingHome final : public PublicationLibraryHome {
public:
    RecordingHome(const PublicationLibraryHomeContext &context, QString directory,
                  std::vector<HandedState> &handed)
        : _context(context), _directory(std::move(directory)), _handed(handed)
    {
    }

    // The files are read synchronously inside the call, so the snapshot reflects every write the
    // loader finished before handing the state over.
    void setLibraryState(const PublicationLibraryState &state) override
    {
        _handed.push_back({state, fileText(_directory + u"/reading_ribbons.json"_s),
                           fileText(_directory + u"/recent_publications.json"_s)});
    }

    // Exposes the context the loader lent, so tests can compare its controllers and stores by
    // address with the loader's own.
    const PublicationLibraryHomeContext &context() const { return _context; }

private:
    PublicationLibraryHomeContext _context;
    QString _directory;
    // Refers to the fixture's vector. The home belongs to the loader under `_window`, and
    // `TearDown` resets the window while the fixture and its vector still exist.
    std::vector<HandedState> &_handed;
};

class PublicationLibraryLoaderTest : public test::LibraryServicesTest {
public:
    // Builds a window with a zero-margin vertical layout to hold the loader. The overlay host and
    // localizations are parented to that window, so they go away with it.
    void SetUp() override
    {
        test::LibraryServicesTest::SetUp();
        _window = std::make_unique<QWidget>();
        new QVBoxLayout(_window.get());
        _window->layout()->setContentsMargins(0, 0, 0, 0);
        _overlays = new OverlayHost(_window.get());
        // English interface with a "system" setting. The trailing callback completes at once and
        // does nothing.
        _localizations = new ReaderLocalizations(
            test::shippedTranslations(), u"en"_s, u"system"_s,
            [](QString) -> QCoro::Task<void> { co_return; }, _window.get());
    }

    // Waits for any running load to finish before the window, and the loader under it, is
    // destroyed. `flushEvents` then drains pending events before the base fixture tears the
    // services down.
    void TearDown() override
    {
        if (_loader) {
            ASSERT_TRUE(test::eventually([&] { return !_loader->isLoading(); }));
        }
        _window.reset();
        test::flushEvents();
        test::LibraryServicesTest::TearDown();
    }

    // Reads the fixture's current members at each call. The ribbon and recent stores are passed as
    // shared pointers, the others by reference, and both the chapter-reader stores and the
    // loader's own resolver point at `applicationDirectory()`.
    PublicationLibraryLoaderServices services()
    {
        return PublicationLibraryLoaderServices{
            *_library,
            *_catalogStore,
            catalogAddress(),
            *_downloader,
            *_coordinator,
            _ribbonStore,
            _recentStore,
            PublicationChapterReaderStores::over(fixedDirectoryResolver(applicationDirectory())),
            *_account,
            _policy.controller(),
            fixedDirectoryResolver(applicationDirectory()),
        };
    }

    // Only one loader exists per fixture. Each home the factory builds increments `_homesMade` and
    // replaces `_home`, so `_homesMade == 1` after reloads proves the loader kept its first home.
    PublicationLibraryLoader &makeLoader()
    {
        _loader = new PublicationLibraryLoader(
            services(), *_localizations,
            [this](const PublicationLibraryHomeContext &context) -> std::unique_ptr<PublicationLibraryHome> {
                ++_homesMade;
                auto home = std::make_unique<RecordingHome>(context, applicationDirectory(), _handed);
                _home = home.get();
                return home;
            },
            _window.get());
        _window->layout()->addWidget(_loader);
        test::showActiveWindow(*_window, QSize(900, 640));
        return *_loader;
    }

    // Requiring `!isLoading()` as well as the page matters because a retry stays on the error page
    // while its load runs, so matching the page alone could pass too early.
    bool reaches(Page page) const
    {
        return test::eventually([&] { return _loader->page() == page && !_loader->isLoading(); });
    }

    // Used both as the directory the loader's stores write to and as the base for the
    // reading-state file paths read back in the tests.
    QString applicationDirectory() const { return path(u"app"_s); }

    /// Makes the library's folder impossible to create, so that every load fails.
    void blockTheLibraryFolder()
    {
        // Removes the library folder, makes sure the application directory exists, then creates an
        // ordinary file at the library path. From then on any step that needs that path as a
        // folder fails.
        QDir(libraryDirectory()).removeRecursively();
        createDirectories(applicationDirectory());
        QFile blocker(libraryDirectory());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    /// Breaks the installed folder of publicationId, so that the next load quarantines it.
    void tamperWith(const QString &publicationId)
    {
        // Overwrites the installed `publication.json` with an empty JSON object. The next load
        // then counts one security event per tampered publication and drops it from the list, as
        // the quarantine test shows.
        QFile file(libraryDirectory() + u'/' + publicationId + u"/publication.json"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{}");
    }

    // Writes a ribbon and a recent entry under `stateBookId`. This key can differ from the
    // publication id: `lanternKeeper` is installed as "lantern-keeper.en", while its state is
    // saved under "the-lantern-keeper".
    void saveReadingStateOf(const QString &stateBookId)
    {
        ReadingRibbon ribbon;
        ribbon.key = stateBookId;
        ribbon.selectedLanguage = u"en"_s;
        ribbon.chapterId = u"ch-1"_s;
        test::runTask(_ribbonStore->save(ribbon));
        test::runTask(_recentStore->recordOpened(stateBookId));
    }

    // Uses the first `QStackedLayout` found under the loader; it would dereference null if the
    // loader had none.
    QWidget *shown() const { return _loader->findChild<QStackedLayout *>()->currentWidget(); }

    std::unique_ptr<QWidget> _window;
    OverlayHost *_overlays = nullptr;
    ReaderLocalizations *_localizations = nullptr;
    PublicationLibraryLoader *_loader = nullptr;
    // Not owned. It is the latest home the factory built, and it dangles between deleting a loader
    // and the next `makeLoader`.
    RecordingHome *_home = nullptr;
    int _homesMade = 0;
    std::vector<HandedState> _handed;
};

TEST_F(PublicationLibraryLoaderTest, ShowsTheLoadingPageUntilTheFirstLoadHandsTheHomeTheLibrary)
{
    installDemo(lanternKeeper);
    PublicationLibraryLoader &loader = makeLoader();
    // The loading page is current as soon as the loader exists, before any event processing.
    EXPECT_EQ(loader.page(), Page::loading);
    EXPECT_EQ(shown()->objectName(), u"reader-library-loading"_s);
    EXPECT_EQ(shown()->findChild<QLabel *>()->text(), _localizations->text(u"reader.loading_library"));

    ASSERT_TRUE(reaches(Page::home));
    EXPECT_EQ(shown(), loader.home());
    // Exactly one hand-off: the first load builds the home and gives it the state once.
    ASSERT_EQ(_handed.size(), 1u);
    const PublicationLibraryState &state = _handed.front().state;
    EXPECT_EQ(bookIdsOf(state.publications), QStringList{lanternKeeper});
    EXPECT_FALSE(state.catalog.isNull());
    EXPECT_FALSE(state.migrationJournal.has_value());
    // A clean install produces no quarantine, so the security-event count is zero.
    EXPECT_EQ(state.securityEventCount, 0);
    // Online: the vendor's document, kept as the cache.
    EXPECT_EQ(catalogRequests(), 1);
    EXPECT_TRUE(fileText(cacheFile()).contains("\"file_hash\""));
    // The home is lent the loader's own controllers and the run's stores.
    EXPECT_EQ(&_home->context().downloadController, &loader.downloadController());
    EXPECT_EQ(&_home->context().librarySynchronizer, &loader.librarySynchronizer());
    EXPECT_EQ(_home->context().ribbonStore, _ribbonStore);
    EXPECT_EQ(_home->context().recentStore, _recentStore);
    EXPECT_EQ(_home->context().catalogAddress, catalogAddress());
}

TEST_F(PublicationLibraryLoaderTest, InTheOfflineGracePeriodTheLocalCatalogIsLoadedWithoutARequest)
{
    // In the offline grace period the catalog comes from local data with no network request.
    _policy.makeOfflineGrace();
    makeLoader();
    ASSERT_TRUE(reaches(Page::home));
    EXPECT_EQ(catalogRequests(), 0);
    // The shipped seed, which lists no files.
    const PublicationLibraryState &state = _handed.back().state;
    EXPECT_EQ(versionOf(state.catalog, lanternKeeper), u"1.10"_s);
    // The cache lacks the "file_hash" key that the fetched document in the first test has, showing
    // no fetched catalog was written.
    EXPECT_FALSE(fileText(cacheFile()).contains("\"file_hash\""));
}

TEST_F(PublicationLibraryLoaderTest,
       TheSeedListsNoFilesSoInstalledPublicationsAndTheirReadingStateStayAgainstIt)
{
    installDemo(lanternKeeper);
    saveReadingStateOf(u"the-lantern-keeper"_s);
    _policy.makeOfflineGrace();
    makeLoader();
    ASSERT_TRUE(reaches(Page::home));
    const HandedState &handed = _handed.back();
    // A precondition: the test only means something while the catalog in use lists no files.
    ASSERT_FALSE(fileText(cacheFile()).contains("\"file_hash\""));
    EXPECT_EQ(handed.state.securityEventCount, 0);
    EXPECT_EQ(bookIdsOf(handed.state.publications), QStringList{lanternKeeper});
    // The saved state survives because nothing was quarantined against a catalog without file
    // lists.
    EXPECT_TRUE(handed.ribbons.contains("the-lantern-keeper")) << handed.ribbons.toStdString();
    EXPECT_TRUE(handed.recents.contains("the-lantern-keeper")) << handed.recents.toStdString();
}

// Both installed publications are tampered with, while "kept-book" has reading state but no
// installed publication. Only the state of the two quarantined publications should go.
TEST_F(PublicationLibraryLoaderTest, TheReadingStateOfQuarantinedPublicationsIsGoneBeforeTheHomeIsShown)
{
    installDemo(lanternKeeper);
    installDemo(saltRoad);
    saveReadingStateOf(u"the-lantern-keeper"_s);
    saveReadingStateOf(saltRoad);
    saveReadingStateOf(u"kept-book"_s);
    tamperWith(lanternKeeper);
    tamperWith(saltRoad);

    makeLoader();
    ASSERT_TRUE(reaches(Page::home));
    ASSERT_EQ(_handed.size(), 1u);
    const HandedState &handed = _handed.front();
    EXPECT_EQ(handed.state.securityEventCount, 2);
    EXPECT_TRUE(handed.state.publications.isEmpty());
    for (const QByteArray &file : {handed.ribbons, handed.recents}) {
        EXPECT_FALSE(file.contains("the-lantern-keeper")) << file.toStdString();
        // "salt-road" also matches the saved key "salt-road.en", so this checks that key's
        // removal.
        EXPECT_FALSE(file.contains("salt-road")) << file.toStdString();
        EXPECT_TRUE(file.contains("kept-book")) << file.toStdString();
    }

    // Acknowledged: the next load has nothing left to clean.
    test::runTask(_loader->reloadAfterInstall());
    // Zero here means the two events from the first load were not counted again.
    EXPECT_EQ(_handed.back().state.securityEventCount, 0);
}

TEST_F(PublicationLibraryLoaderTest, AFailedCleanUpShowsTheErrorPageAndTheEventsAreCleanedAtTheNextLoad)
{
    installDemo(lanternKeeper);
    saveReadingStateOf(u"the-lantern-keeper"_s);
    tamperWith(lanternKeeper);
    test::FailingFileOperations failing;
    // Only the write to the ribbon store's temporary file fails, so removing the quarantined
    // publication's reading state fails during the first load.
    failing.failOn(test::FileOperation::write, applicationDirectory() + u"/reading_ribbons.json.tmp"_s);
    // Replaced before `makeLoader`, so the loader's services carry the failing store.
    _ribbonStore =
        std::make_shared<ReadingRibbonStore>(fixedDirectoryResolver(applicationDirectory()), failing);

    PublicationLibraryLoader &loader = makeLoader();
    ASSERT_TRUE(reaches(Page::error));
    // Nothing is handed over when clean-up fails, so the home is never given a state whose reading
    // files still name a quarantined publication.
    EXPECT_TRUE(_handed.empty());
    EXPECT_EQ(shown()->objectName(), u"reader-library-load-error"_s);
    EXPECT_EQ(shown()->findChild<QLabel *>()->text(), _localizations->text(u"reader.library_load_error"));
    auto *retry = loader.findChild<QPushButton *>(u"reader-library-retry"_s);
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), _localizations->text(u"reader.retry"));
    // The failed write left the old ribbons file in place.
    EXPECT_TRUE(fileText(applicationDirectory() + u"/reading_ribbons.json"_s).contains("the-lantern-keeper"));

    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(reaches(Page::home));
    ASSERT_EQ(_handed.size(), 1u);
    // The event from the failed load was still pending and is counted by the retry, which now
    // removes its reading state.
    EXPECT_EQ(_handed.front().state.securityEventCount, 1);
    EXPECT_FALSE(_handed.front().ribbons.contains("the-lantern-keeper"));
}

TEST_F(PublicationLibraryLoaderTest, ARetryKeepsTheErrorPageUntilItsLoadHasFinished)
{
    // The first catalog load finds no application directory; the next one fetches the vendor's catalog.
    auto resolutions = std::make_shared<int>(0);
    // The counter sits in a shared pointer so every copy of the resolver lambda shares the same
    // count.
    const QString directory = applicationDirectory();
    _catalogStore = std::make_unique<PublicationCatalogStore>(
        [resolutions, directory]() -> QCoro::Task<QString> {
            // The first resolution returns the throwing task, which fails the first catalog load;
            // every later call resolves to the real directory.
            return ++*resolutions == 1 ? missingDirectory() : fixedDirectoryResolver(directory)();
        },
        PublicationCatalogStore::assetSeedLoader(), catalogAddress());
    PublicationLibraryLoader &loader = makeLoader();
    ASSERT_TRUE(reaches(Page::error));

    // The retry starts its load at once, but the page stays on the error page until that load
    // ends.
    loader.retryLoad();
    EXPECT_TRUE(loader.isLoading());
    EXPECT_EQ(loader.page(), Page::error);
    EXPECT_EQ(shown()->objectName(), u"reader-library-load-error"_s);
    ASSERT_TRUE(reaches(Page::home));
    // Only a successful load builds a home, so one home after a failure and a retry.
    EXPECT_EQ(_homesMade, 1);
    // The failed first load made no request; the retry's fetch is the only one.
    EXPECT_EQ(catalogRequests(), 1);
}

TEST_F(PublicationLibraryLoaderTest, AReloadAfterAnInstallationKeepsTheHomeAndPassesAFailureOn)
{
    PublicationLibraryLoader &loader = makeLoader();
    ASSERT_TRUE(reaches(Page::home));
    installDemo(lanternKeeper);

    // Runs a full load against the existing home: a second hand-off with no new home.
    test::runTask(loader.reloadAfterInstall());
    EXPECT_EQ(loader.page(), Page::home);
    EXPECT_EQ(_homesMade, 1);
    ASSERT_EQ(_handed.size(), 2u);
    EXPECT_EQ(bookIdsOf(_handed.back().state.publications), QStringList{lanternKeeper});
    // The run's catalog is fetched once.
    EXPECT_EQ(catalogRequests(), 1);

    QDir(libraryDirectory()).removeRecursively();
    blockTheLibraryFolder();
    // The reload's failure reaches the awaiting caller as an `Error`, and the loader also switches
    // to the error page.
    test::failureOf<Error>(loader.reloadAfterInstall());
    EXPECT_EQ(loader.page(), Page::error);
}

TEST_F(PublicationLibraryLoaderTest, LoadsAgainWhenOpeningPublicationsIsAllowedAgain)
{
    PublicationLibraryLoader &loader = makeLoader();
    ASSERT_TRUE(reaches(Page::home));
    installDemo(lanternKeeper);
    _policy.answer([](demo::DemoReleaseOptions &options) {
        options.policySequence = 2;
        options.latestVersion = u"1.1.25.3"_s;
        options.minimumSupportedVersion = u"1.1.25.0"_s;
    });
    _policy.refresh();
    // Access is now blocked by a mandatory update, so the loader does not load again even though a
    // publication was installed.
    ASSERT_EQ(_policy.state(), ReaderAccessState::mandatoryUpdate);
    test::processEventsFor(20ms);
    // Still one hand-off after letting events run.
    EXPECT_EQ(_handed.size(), 1u);

    _policy.answer([](demo::DemoReleaseOptions &options) { options.policySequence = 3; });
    // Returning to the current state triggers a new load by itself, which picks up the publication
    // installed earlier.
    _policy.refresh();
    ASSERT_EQ(_policy.state(), ReaderAccessState::current);
    ASSERT_TRUE(test::eventually([&] { return _handed.size() == 2u && !loader.isLoading(); }));
    EXPECT_EQ(bookIdsOf(_handed.back().state.publications), QStringList{lanternKeeper});
}

TEST_F(PublicationLibraryLoaderTest, ASynchronisationHandsTheHomeTheSynchronisedLibraryAtOnce)
{
    installDemo(lanternKeeper);
    signIn();
    PublicationLibraryLoader &loader = makeLoader();
    ASSERT_TRUE(reaches(Page::home));
    // From now on the catalog route serves a newer document, so the synchronisation fetches a
    // catalog that differs from the first.
    vendor().catalog().setBehaviour(demo::DemoCatalogRoute::Behaviour::newer);

    // Called through the home's context, as the home would call it, rather than on the loader.
    test::runTask(_home->context().synchronizeLibrary());
    EXPECT_EQ(loader.librarySynchronizer().stage(), ReaderLibrarySynchronizationStage::completed);
    ASSERT_EQ(_handed.size(), 2u);
    EXPECT_EQ(versionOf(_handed.back().state.catalog, lanternKeeper), u"1.11"_s);
    EXPECT_EQ(bookIdsOf(_handed.back().state.publications), QStringList{lanternKeeper});
    EXPECT_EQ(_homesMade, 1);
    // One request from the first load and one from the synchronisation.
    EXPECT_EQ(catalogRequests(), 2);
}

TEST_F(PublicationLibraryLoaderTest, ASynchronisationRefusedAtItsStartFailsTheCallerAndChangesNothing)
{
    _policy.makeOfflineGrace();
    PublicationLibraryLoader &loader = makeLoader();
    ASSERT_TRUE(reaches(Page::home));

    // Offline grace refuses the synchronisation before it starts: the caller gets
    // `ReaderAccessBlocked`, the stage stays idle and nothing is handed over.
    test::failureOf<ReaderAccessBlocked>(loader.synchronizeLibrary());
    EXPECT_EQ(loader.librarySynchronizer().stage(), ReaderLibrarySynchronizationStage::idle);
    EXPECT_EQ(_handed.size(), 1u);
}

TEST_F(PublicationLibraryLoaderTest, AFailureDuringTheSynchronisationIsSilent)
{
    PublicationLibraryLoader &loader = makeLoader();
    ASSERT_TRUE(reaches(Page::home));
    blockTheLibraryFolder();

    // `runTask` rather than `failureOf`: the failure does not reach the caller. It only shows as
    // the unavailable stage, with the page and the home's state untouched.
    test::runTask(loader.synchronizeLibrary());
    EXPECT_EQ(loader.librarySynchronizer().stage(), ReaderLibrarySynchronizationStage::unavailable);
    EXPECT_EQ(loader.page(), Page::home);
    EXPECT_EQ(_handed.size(), 1u);
}

// One folder that cannot be used; `name` becomes the test-name suffix.
struct UnusableFolderCase {
    const char *name;
    /// The folder, below the application directory, that a file stands in for.
    const char *folder;
};

class PublicationLibraryLoaderUnusableFolderTest : public PublicationLibraryLoaderTest,
                                                   public ::testing::WithParamInterface<UnusableFolderCase> {
};

// The one failure the user can mend names the folder to look at, in the interface language, and a retry
// after the repair shows the library.
TEST_P(PublicationLibraryLoaderUnusableFolderTest, TheErrorPageNamesTheFolderThatCannotBeUsed)
{
    // The folder's path below the application directory, with the case's separators as written.
    const QString folder = applicationDirectory() + u'/' + QString::fromUtf8(GetParam().folder);
    QDir(libraryDirectory()).removeRecursively();
    createDirectories(QFileInfo(folder).absolutePath());
    // An ordinary file at the folder's path, so the folder cannot be created or used.
    writeFileFlushed(folder, "not a folder");

    PublicationLibraryLoader &loader = makeLoader();
    ASSERT_TRUE(reaches(Page::error));
    EXPECT_EQ(shown()->objectName(), u"reader-library-load-error"_s);
    // The message must show the path in the platform's native separators.
    const QString native = QDir::toNativeSeparators(folder);
    EXPECT_EQ(shown()->findChild<QLabel *>()->text(),
              _localizations->text(u"reader.library_folder_unusable", {{u"folder"_s, native}}));
    EXPECT_TRUE(shown()->findChild<QLabel *>()->text().contains(native));
    EXPECT_NE(shown()->findChild<QLabel *>()->text(), _localizations->text(u"reader.library_load_error"));

    // Switching to German must retranslate the error text on the page already shown, keeping the
    // same path.
    _localizations->update(test::shippedTranslations(), u"de"_s, u"de"_s,
                           [](QString) -> QCoro::Task<void> { co_return; });
    EXPECT_EQ(shown()->findChild<QLabel *>()->text(),
              _localizations->text(u"reader.library_folder_unusable", {{u"folder"_s, native}}));
    EXPECT_TRUE(shown()->findChild<QLabel *>()->text().contains(native));

    // Removing the file lets the retry build the folder and reach the home.
    removeFile(folder);
    QTest::mouseClick(loader.findChild<QPushButton *>(u"reader-library-retry"_s), Qt::LeftButton);
    ASSERT_TRUE(reaches(Page::home));
}

// The library folder itself, and the quarantine folder inside it.
INSTANTIATE_TEST_SUITE_P(Folders, PublicationLibraryLoaderUnusableFolderTest,
                         ::testing::Values(UnusableFolderCase{"Library", "Library"},
                                           UnusableFolderCase{"Quarantine", "Library/.quarantine"}),
                         [](const ::testing::TestParamInfo<UnusableFolderCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(PublicationLibraryLoaderTest, ItsPagesFollowTheInterfaceLanguage)
{
    blockTheLibraryFolder();
    PublicationLibraryLoader &loader = makeLoader();
    ASSERT_TRUE(reaches(Page::error));
    _localizations->update(test::shippedTranslations(), u"de"_s, u"de"_s,
                           [](QString) -> QCoro::Task<void> { co_return; });
    EXPECT_EQ(loader.findChild<QPushButton *>(u"reader-library-retry"_s)->text(),
              _localizations->text(u"reader.retry"));
    // Proves the German text differs, so the equality above is not satisfied by an unchanged
    // English label.
    EXPECT_NE(_localizations->text(u"reader.retry"), u"Retry"_s);
}

// ---------------------------------------------------------------------------------------------------------
// The legacy migration: a copy of The Lantern Keeper installed under its legacy book id.

const QString legacyLantern = u"the-lantern-keeper"_s;
// The three editions the migration downloads for the legacy copy; `editionDownloads` sums the
// requests for them.
const QStringList lanternEditions{u"lantern-keeper.en"_s, u"lantern-keeper.de"_s, u"lantern-keeper.fr"_s};

class PublicationLibraryMigrationOfferTest : public PublicationLibraryLoaderTest {
protected:
    // Installs one publication whose book and publication ids are both the legacy id, under the
    // work "lantern-keeper", signed with the publisher key the tests use.
    void installLegacyCopy()
    {
        test::PackageDescription description;
        description.bookId = legacyLantern;
        description.publicationId = legacyLantern;
        description.workId = u"lantern-keeper"_s;
        test::writeInstalledPublication(libraryDirectory(), description, vendor().publisher().key());
    }

    // Reads the journal from disk through the coordinator's store; `nullopt` when none has been
    // saved.
    std::optional<PublicationMigrationJournal> storedJournal()
    {
        return test::runTask(_coordinator->journalStore().load());
    }

    PublicationMigrationOfferDialog *dialog() const
    {
        // Null when there is no overlay or when the top one is not the migration dialog.
        return qobject_cast<PublicationMigrationOfferDialog *>(_overlays->topOverlay());
    }

    bool dialogOpens() const
    {
        return test::eventually([&] { return dialog() != nullptr; });
    }

    void answer(const char *key)
    {
        // Buttons are found by object name. The `ASSERT_NE` below ends only this helper, not the
        // calling test.
        QPushButton *button = dialog()->findChild<QPushButton *>(QString::fromLatin1(key));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    QString messageFor(const QString &languages) const
    {
        return _localizations->text(u"reader.migrate_publications_message", {{u"languages"_s, languages}});
    }

    static int editionDownloads()
    {
        int count = 0;
        for (const QString &id : lanternEditions) {
            count += server().requestCount(demo::DemoAccountApi::downloadPath(id));
        }
        return count;
    }
};

TEST_F(PublicationLibraryMigrationOfferTest, TheDialogOpensOnceAfterTheHomeIsShown)
{
    installLegacyCopy();
    saveReadingStateOf(legacyLantern);
    std::vector<int> overlaysWhenShown;
    PublicationLibraryLoader &loader = makeLoader();
    // Records the overlay count at each page change, to show whether the dialog already existed
    // when the home page appeared.
    QObject::connect(&loader, &PublicationLibraryLoader::pageChanged,
                     [&] { overlaysWhenShown.push_back(_overlays->overlayCount()); });
    ASSERT_TRUE(reaches(Page::home));
    ASSERT_TRUE(dialogOpens());
    // Not before the home's frame: the result was handed over with no dialog yet.
    ASSERT_FALSE(overlaysWhenShown.empty());
    // Zero at the first page change: the dialog is opened only after the home is shown.
    EXPECT_EQ(overlaysWhenShown.front(), 0);

    // The legacy copy is not bound against the vendor's catalog: it stays, with its reading state.
    const PublicationLibraryState &state = _handed.front().state;
    EXPECT_EQ(bookIdsOf(state.publications), QStringList{legacyLantern});
    EXPECT_EQ(state.securityEventCount, 0);
    EXPECT_TRUE(_handed.front().ribbons.contains("the-lantern-keeper"));
    ASSERT_TRUE(state.migrationJournal.has_value());
    // A first load that finds the legacy copy creates a journal waiting for the user's answer.
    EXPECT_EQ(state.migrationJournal->status(), PublicationMigrationStatus::awaitingConsent);

    EXPECT_EQ(dialog()->findChild<QLabel *>(u"reader-migration-dialog-title"_s)->text(),
              _localizations->text(u"reader.migrate_publications"));
    // Expects the catalog's editions listed as localized language names in the order en, de, fr,
    // joined with ", ".
    EXPECT_EQ(dialog()->findChild<QLabel *>(u"reader-migration-dialog-message"_s)->text(),
              messageFor(_localizations->text(u"reader.interface_language.en") + u", "_s +
                         _localizations->text(u"reader.interface_language.de") + u", "_s +
                         _localizations->text(u"reader.interface_language.fr")));
    EXPECT_EQ(dialog()->findChild<QPushButton *>(u"reader-migration-cancel"_s)->text(),
              _localizations->text(u"reader.cancel"));
    EXPECT_EQ(dialog()->findChild<QPushButton *>(u"reader-migration-migrate-now"_s)->text(),
              _localizations->text(u"reader.migrate_now"));

    // Neither Escape nor a retry nor a reload after an installation offers it again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    loader.retryLoad();
    ASSERT_TRUE(reaches(Page::home));
    test::runTask(loader.reloadAfterInstall());
    test::processEventsFor(50ms);
    // One overlay shows that neither the retry nor the reload stacked a second dialog over the
    // first.
    EXPECT_EQ(_overlays->overlayCount(), 1);
    // No edition is downloaded without an answer.
    EXPECT_EQ(editionDownloads(), 0);
}

TEST_F(PublicationLibraryMigrationOfferTest, CancelDeclinesReloadsAndANewLoaderDoesNotOffer)
{
    installLegacyCopy();
    PublicationLibraryLoader &loader = makeLoader();
    ASSERT_TRUE(reaches(Page::home));
    ASSERT_TRUE(dialogOpens());
    answer("reader-migration-cancel");
    // Cancel declines, which saves the journal and reloads, giving a second hand-off.
    ASSERT_TRUE(test::eventually([&] { return _handed.size() == 2u && !loader.isLoading(); }));
    EXPECT_EQ(_overlays->overlayCount(), 0);
    ASSERT_TRUE(_handed.back().state.migrationJournal.has_value());
    EXPECT_EQ(_handed.back().state.migrationJournal->status(), PublicationMigrationStatus::legacyActive);
    EXPECT_TRUE(_handed.back().state.migrationJournal->consentDeclinedAtUtc().has_value());
    // The journal handed to the home matches the one saved on disk.
    EXPECT_EQ(storedJournal(), _handed.back().state.migrationJournal);
    // The declined legacy copy opens, checked against the catalog.
    EXPECT_TRUE(
        test::runTask(_library->validateInstalledPublication(legacyLantern, _handed.back().state.catalog)));

    // Deleting the loader also deletes its home; the pointer is cleared so `TearDown` does not
    // touch it.
    delete _loader;
    _loader = nullptr;
    makeLoader();
    ASSERT_TRUE(reaches(Page::home));
    test::processEventsFor(50ms);
    EXPECT_EQ(_overlays->overlayCount(), 0);
    // A declined journal in `legacyActive` state schedules no offer in a fresh loader.
    EXPECT_FALSE(_loader->migrationOfferScheduled());
}

// The policy shell closes every overlay when access turns blocking; the loader used to take that for a
// "reader.cancel" and declined the migration for good.
TEST_F(PublicationLibraryMigrationOfferTest, ADialogClosedByTheWindowIsNoAnswerAndTheNextLoadOffersAgain)
{
    installLegacyCopy();
    PublicationLibraryLoader &loader = makeLoader();
    ASSERT_TRUE(reaches(Page::home));
    ASSERT_TRUE(dialogOpens());
    // Closing every overlay is not a user answer, so no reload happens and the journal keeps no
    // decline.
    _overlays->closeAll();
    test::processEventsFor(100ms);
    EXPECT_EQ(_handed.size(), 1u);
    EXPECT_EQ(storedJournal()->status(), PublicationMigrationStatus::awaitingConsent);
    EXPECT_FALSE(storedJournal()->consentDeclinedAtUtc().has_value());

    // Because no answer was recorded, the next load offers the migration again.
    loader.retryLoad();
    ASSERT_TRUE(reaches(Page::home));
    ASSERT_TRUE(dialogOpens());
    EXPECT_EQ(_overlays->overlayCount(), 1);
    answer("reader-migration-cancel");
    ASSERT_TRUE(test::eventually(
        [&] { return storedJournal()->status() == PublicationMigrationStatus::legacyActive; }));
}

TEST_F(PublicationLibraryMigrationOfferTest, MigrateNowInstallsTheEditionsAndHidesTheLegacyCopy)
{
    installLegacyCopy();
    saveReadingStateOf(legacyLantern);
    PublicationLibraryLoader &loader = makeLoader();
    ASSERT_TRUE(reaches(Page::home));
    ASSERT_TRUE(dialogOpens());
    // All three editions download and install. The legacy copy stays on disk as a folder and keeps
    // its reading state, while the journal moves to `legacyRetained`.
    answer("reader-migration-migrate-now");
    ASSERT_TRUE(test::eventually([&] { return _handed.size() == 2u && !loader.isLoading(); }));
    const PublicationLibraryState &state = _handed.back().state;
    ASSERT_TRUE(state.migrationJournal.has_value());
    EXPECT_EQ(state.migrationJournal->status(), PublicationMigrationStatus::legacyRetained);
    QStringList installed = bookIdsOf(state.publications);
    installed.sort();
    EXPECT_EQ(installed,
              (QStringList{u"lantern-keeper.de"_s, u"lantern-keeper.en"_s, u"lantern-keeper.fr"_s}));
    EXPECT_EQ(state.securityEventCount, 0);
    EXPECT_TRUE(_handed.back().ribbons.contains("the-lantern-keeper"));
    EXPECT_EQ(entryType(libraryDirectory() + u'/' + legacyLantern), FileEntryType::directory);
    EXPECT_EQ(editionDownloads(), 3);
}

TEST_F(PublicationLibraryMigrationOfferTest, AFailedMigrationStillReloadsTheLibraryAndTheJournal)
{
    installLegacyCopy();
    // The de edition's downloads answer 503, so the migration stops after the en edition.
    server().overrideNext(demo::DemoAccountApi::downloadPath(lanternEditions.at(1)),
                          demo::DemoResponse::withBody(503, "Unavailable"), -1);
    PublicationLibraryLoader &loader = makeLoader();
    ASSERT_TRUE(reaches(Page::home));
    ASSERT_TRUE(dialogOpens());
    answer("reader-migration-migrate-now");
    ASSERT_TRUE(test::eventually([&] { return _handed.size() == 2u && !loader.isLoading(); }));
    EXPECT_EQ(loader.page(), Page::home);
    const PublicationLibraryState &state = _handed.back().state;
    ASSERT_TRUE(state.migrationJournal.has_value());
    // The journal stays in staging with only the en edition completed, and the library still lists
    // just the legacy copy.
    EXPECT_EQ(state.migrationJournal->status(), PublicationMigrationStatus::staging);
    EXPECT_EQ(state.migrationJournal->completedPublicationIds(), QStringList{lanternEditions.front()});
    // The legacy copy is still the library; the staged edition stays hidden until the commit.
    EXPECT_EQ(bookIdsOf(state.publications), QStringList{legacyLantern});
}

// An edition downloaded through the account before the migration counts as migrated at once; it used to
// be passed over by every load until the migration finished, which a failing edition never let happen.
TEST_F(PublicationLibraryMigrationOfferTest, AnEditionInstalledBeforeAFailedMigrationStaysInTheLibrary)
{
    installLegacyCopy();
    // The en edition is installed before the migration starts; the fr edition's download then
    // fails.
    installDemo(lanternEditions.front());
    server().overrideNext(demo::DemoAccountApi::downloadPath(lanternEditions.at(2)),
                          demo::DemoResponse::withBody(503, "Unavailable"), -1);
    PublicationLibraryLoader &loader = makeLoader();
    ASSERT_TRUE(reaches(Page::home));
    ASSERT_TRUE(dialogOpens());
    answer("reader-migration-migrate-now");
    ASSERT_TRUE(test::eventually([&] { return _handed.size() == 2u && !loader.isLoading(); }));
    const PublicationLibraryState &state = _handed.back().state;
    ASSERT_TRUE(state.migrationJournal.has_value());
    EXPECT_EQ(state.migrationJournal->status(), PublicationMigrationStatus::staging);
    // en counts as completed at once and de completes, so the journal lists both while staying in
    // staging.
    EXPECT_EQ(state.migrationJournal->completedPublicationIds(),
              (QStringList{lanternEditions.front(), lanternEditions.at(1)}));
    QStringList shown = bookIdsOf(state.publications);
    shown.sort();
    // The library shows the edition installed beforehand next to the legacy copy, but not the de
    // edition staged by the migration.
    EXPECT_EQ(shown, (QStringList{lanternEditions.front(), legacyLantern}));

    // A later reload keeps the same list, so the pre-installed edition is not dropped while
    // staging lasts.
    test::runTask(loader.reloadAfterInstall());
    shown = bookIdsOf(_handed.back().state.publications);
    shown.sort();
    EXPECT_EQ(shown, (QStringList{lanternEditions.front(), legacyLantern}));
}

TEST_F(PublicationLibraryMigrationOfferTest, AMigrationWhoseReloadFailsShowsTheErrorPageWithRetry)
{
    installLegacyCopy();
    PublicationLibraryLoader &loader = makeLoader();
    ASSERT_TRUE(reaches(Page::home));
    ASSERT_TRUE(dialogOpens());
    // Blocking the folder after the dialog is open makes the post-migration reload fail.
    blockTheLibraryFolder();
    answer("reader-migration-migrate-now");
    ASSERT_TRUE(reaches(Page::error));
    EXPECT_NE(loader.findChild<QPushButton *>(u"reader-library-retry"_s), nullptr);
    // The journal written before the failure stays in staging, so nothing is lost for the retry.
    EXPECT_EQ(storedJournal()->status(), PublicationMigrationStatus::staging);
}

TEST_F(PublicationLibraryMigrationOfferTest, AWorkMissingFromTheCatalogGivesAnEmptyLanguageList)
{
    installLegacyCopy();
    const UtcInstant now = _policy.clock()->now();
    // Saved before the loader exists, so the first load finds a journal for a work the catalog
    // does not list.
    test::runTask(_coordinator->journalStore().save(PublicationMigrationJournal(
        u"vanished-work"_s, legacyLantern, PublicationMigrationStatus::awaitingConsent, {}, now, now)));
    makeLoader();
    ASSERT_TRUE(reaches(Page::home));
    ASSERT_TRUE(dialogOpens());
    EXPECT_EQ(dialog()->findChild<QLabel *>(u"reader-migration-dialog-message"_s)->text(),
              messageFor(QString()));
}

TEST_F(PublicationLibraryMigrationOfferTest, OfflineTheJournalIsOnlyRead)
{
    installLegacyCopy();
    _policy.makeOfflineGrace();
    makeLoader();
    ASSERT_TRUE(reaches(Page::home));
    // Offline the loader creates no journal and saves none.
    EXPECT_FALSE(_handed.back().state.migrationJournal.has_value());
    EXPECT_EQ(storedJournal(), std::nullopt);

    const UtcInstant now = _policy.clock()->now();
    const PublicationMigrationJournal staging(u"lantern-keeper"_s, legacyLantern,
                                              PublicationMigrationStatus::staging, {}, now, now);
    // A journal written directly to the store is handed over and left on disk exactly as saved,
    // with no downloads started.
    test::runTask(_coordinator->journalStore().save(staging));
    test::runTask(_loader->reloadAfterInstall());
    EXPECT_EQ(_handed.back().state.migrationJournal, staging);
    EXPECT_EQ(storedJournal(), staging);
    EXPECT_EQ(editionDownloads(), 0);
}

TEST_F(PublicationLibraryMigrationOfferTest, AFailingDeclineLeavesThePageAndIsNotOfferedAgain)
{
    installLegacyCopy();
    test::FailingFileOperations failing;
    failing.failOn(test::FileOperation::write,
                   applicationDirectory() + u"/publication_migration.v1.json.tmp"_s, 2);
    // Replaced before `makeLoader` so the loader's services carry this coordinator.
    _coordinator = std::make_unique<PublicationMigrationCoordinator>(
        catalogAddress(), *_library, *_downloader, fixedDirectoryResolver(applicationDirectory()),
        _policy.clock(), failing);
    PublicationLibraryLoader &loader = makeLoader();
    ASSERT_TRUE(reaches(Page::home));
    ASSERT_TRUE(dialogOpens());
    answer("reader-migration-cancel");
    test::processEventsFor(100ms);
    // A decline that cannot be saved does not reload, and the stored journal still awaits consent.
    EXPECT_EQ(_handed.size(), 1u);
    EXPECT_EQ(storedJournal()->status(), PublicationMigrationStatus::awaitingConsent);
    loader.retryLoad();
    ASSERT_TRUE(reaches(Page::home));
    test::processEventsFor(50ms);
    // After the failed decline, a retry within the same loader does not open the dialog again.
    EXPECT_EQ(_overlays->overlayCount(), 0);
    // The loader is deleted and the pointer cleared within the test body, so `TearDown` has no
    // loader to wait on.
    delete _loader;
    _loader = nullptr;
}

} // namespace
} // namespace lunveris
