#include "screens/publication_library_loader.h"

#include "i18n/central_translation_provider.h"
#include "i18n/reader_localizations.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/resource_asset_reader.h"
#include "publications/library_services_test_fixture.h"
#include "publications/reader_library_synchronizer.h"
#include "reading/reading_ribbon.h"
#include "updates/reader_access_blocked.h"
#include "updates/reader_runtime_policy_controller.h"

#include "support/failing_file_operations.h"
#include "support/failure_of.h"
#include "support/run_task.h"
#include "support/shipped_translations.h"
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

const QString lanternKeeper = u"lantern-keeper.en"_s;
const QString saltRoad = u"salt-road.en"_s;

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

QCoro::Task<QString> missingDirectory()
{
    throw IoError(u"The application directory is unavailable."_s);
    co_return QString();
}

QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// What the loader hands its home, as the home received it.
struct HandedState {
    PublicationLibraryState state;
    /// The reading state files as they stood when the home received the state.
    QByteArray ribbons;
    QByteArray recents;
};

class RecordingHome final : public PublicationLibraryHome {
public:
    RecordingHome(const PublicationLibraryHomeContext &context, QString directory,
                  std::vector<HandedState> &handed)
        : _context(context), _directory(std::move(directory)), _handed(handed)
    {
    }

    void setLibraryState(const PublicationLibraryState &state) override
    {
        _handed.push_back({state, fileText(_directory + u"/reading_ribbons.json"_s),
                           fileText(_directory + u"/recent_publications.json"_s)});
    }

    const PublicationLibraryHomeContext &context() const { return _context; }

private:
    PublicationLibraryHomeContext _context;
    QString _directory;
    std::vector<HandedState> &_handed;
};

class PublicationLibraryLoaderTest : public test::LibraryServicesTest {
public:
    void SetUp() override
    {
        test::LibraryServicesTest::SetUp();
        _window = std::make_unique<QWidget>();
        new QVBoxLayout(_window.get());
        _window->layout()->setContentsMargins(0, 0, 0, 0);
        _localizations = new ReaderLocalizations(
            test::shippedTranslations(), u"en"_s, u"system"_s,
            [](QString) -> QCoro::Task<void> { co_return; }, _window.get());
    }

    void TearDown() override
    {
        if (_loader) {
            ASSERT_TRUE(test::eventually([&] { return !_loader->isLoading(); }));
        }
        _window.reset();
        test::flushEvents();
        test::LibraryServicesTest::TearDown();
    }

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
            *_account,
            _policy.controller(),
            fixedDirectoryResolver(applicationDirectory()),
        };
    }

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

    bool reaches(Page page) const
    {
        return test::eventually([&] { return _loader->page() == page && !_loader->isLoading(); });
    }

    QString applicationDirectory() const { return path(u"app"_s); }

    /// Makes the library's folder impossible to create, so that every load fails.
    void blockTheLibraryFolder()
    {
        QDir(libraryDirectory()).removeRecursively();
        createDirectories(applicationDirectory());
        QFile blocker(libraryDirectory());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    /// Breaks the installed folder of publicationId, so that the next load quarantines it.
    void tamperWith(const QString &publicationId)
    {
        QFile file(libraryDirectory() + u'/' + publicationId + u"/publication.json"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{}");
    }

    void saveReadingStateOf(const QString &stateBookId)
    {
        ReadingRibbon ribbon;
        ribbon.key = stateBookId;
        ribbon.selectedLanguage = u"en"_s;
        ribbon.chapterId = u"ch-1"_s;
        test::runTask(_ribbonStore->save(ribbon));
        test::runTask(_recentStore->recordOpened(stateBookId));
    }

    QWidget *shown() const { return _loader->findChild<QStackedLayout *>()->currentWidget(); }

    std::unique_ptr<QWidget> _window;
    ReaderLocalizations *_localizations = nullptr;
    PublicationLibraryLoader *_loader = nullptr;
    RecordingHome *_home = nullptr;
    int _homesMade = 0;
    std::vector<HandedState> _handed;
};

TEST_F(PublicationLibraryLoaderTest, ShowsTheLoadingPageUntilTheFirstLoadHandsTheHomeTheLibrary)
{
    installDemo(lanternKeeper);
    PublicationLibraryLoader &loader = makeLoader();
    EXPECT_EQ(loader.page(), Page::loading);
    EXPECT_EQ(shown()->objectName(), u"reader-library-loading"_s);
    EXPECT_EQ(shown()->findChild<QLabel *>()->text(), _localizations->text(u"reader.loading_library"));

    ASSERT_TRUE(reaches(Page::home));
    EXPECT_EQ(shown(), loader.home());
    ASSERT_EQ(_handed.size(), 1u);
    const PublicationLibraryState &state = _handed.front().state;
    EXPECT_EQ(bookIdsOf(state.publications), QStringList{lanternKeeper});
    EXPECT_FALSE(state.catalog.isNull());
    EXPECT_FALSE(state.migrationJournal.has_value());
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
    _policy.makeOfflineGrace();
    makeLoader();
    ASSERT_TRUE(reaches(Page::home));
    EXPECT_EQ(catalogRequests(), 0);
    // The shipped seed, which lists no files.
    const PublicationLibraryState &state = _handed.back().state;
    EXPECT_EQ(versionOf(state.catalog, lanternKeeper), u"1.10"_s);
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
    ASSERT_FALSE(fileText(cacheFile()).contains("\"file_hash\""));
    EXPECT_EQ(handed.state.securityEventCount, 0);
    EXPECT_EQ(bookIdsOf(handed.state.publications), QStringList{lanternKeeper});
    EXPECT_TRUE(handed.ribbons.contains("the-lantern-keeper")) << handed.ribbons.toStdString();
    EXPECT_TRUE(handed.recents.contains("the-lantern-keeper")) << handed.recents.toStdString();
}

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
        EXPECT_FALSE(file.contains("salt-road")) << file.toStdString();
        EXPECT_TRUE(file.contains("kept-book")) << file.toStdString();
    }

    // Acknowledged: the next load has nothing left to clean.
    test::runTask(_loader->reloadAfterInstall());
    EXPECT_EQ(_handed.back().state.securityEventCount, 0);
}

TEST_F(PublicationLibraryLoaderTest, AFailedCleanUpShowsTheErrorPageAndTheEventsAreCleanedAtTheNextLoad)
{
    installDemo(lanternKeeper);
    saveReadingStateOf(u"the-lantern-keeper"_s);
    tamperWith(lanternKeeper);
    test::FailingFileOperations failing;
    failing.failOn(test::FileOperation::write, applicationDirectory() + u"/reading_ribbons.json.tmp"_s);
    _ribbonStore =
        std::make_shared<ReadingRibbonStore>(fixedDirectoryResolver(applicationDirectory()), failing);

    PublicationLibraryLoader &loader = makeLoader();
    ASSERT_TRUE(reaches(Page::error));
    EXPECT_TRUE(_handed.empty());
    EXPECT_EQ(shown()->objectName(), u"reader-library-load-error"_s);
    EXPECT_EQ(shown()->findChild<QLabel *>()->text(), _localizations->text(u"reader.library_load_error"));
    auto *retry = loader.findChild<QPushButton *>(u"reader-library-retry"_s);
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), _localizations->text(u"reader.retry"));
    EXPECT_TRUE(fileText(applicationDirectory() + u"/reading_ribbons.json"_s).contains("the-lantern-keeper"));

    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(reaches(Page::home));
    ASSERT_EQ(_handed.size(), 1u);
    EXPECT_EQ(_handed.front().state.securityEventCount, 1);
    EXPECT_FALSE(_handed.front().ribbons.contains("the-lantern-keeper"));
}

TEST_F(PublicationLibraryLoaderTest, ARetryKeepsTheErrorPageUntilItsLoadHasFinished)
{
    // The first catalog load finds no application directory; the next one fetches the vendor's catalog.
    auto resolutions = std::make_shared<int>(0);
    const QString directory = applicationDirectory();
    _catalogStore = std::make_unique<PublicationCatalogStore>(
        [resolutions, directory]() -> QCoro::Task<QString> {
            return ++*resolutions == 1 ? missingDirectory() : fixedDirectoryResolver(directory)();
        },
        PublicationCatalogStore::assetSeedLoader(), catalogAddress());
    PublicationLibraryLoader &loader = makeLoader();
    ASSERT_TRUE(reaches(Page::error));

    loader.retryLoad();
    EXPECT_TRUE(loader.isLoading());
    EXPECT_EQ(loader.page(), Page::error);
    EXPECT_EQ(shown()->objectName(), u"reader-library-load-error"_s);
    ASSERT_TRUE(reaches(Page::home));
    EXPECT_EQ(_homesMade, 1);
    EXPECT_EQ(catalogRequests(), 1);
}

TEST_F(PublicationLibraryLoaderTest, AReloadAfterAnInstallationKeepsTheHomeAndPassesAFailureOn)
{
    PublicationLibraryLoader &loader = makeLoader();
    ASSERT_TRUE(reaches(Page::home));
    installDemo(lanternKeeper);

    test::runTask(loader.reloadAfterInstall());
    EXPECT_EQ(loader.page(), Page::home);
    EXPECT_EQ(_homesMade, 1);
    ASSERT_EQ(_handed.size(), 2u);
    EXPECT_EQ(bookIdsOf(_handed.back().state.publications), QStringList{lanternKeeper});
    // The run's catalog is fetched once.
    EXPECT_EQ(catalogRequests(), 1);

    QDir(libraryDirectory()).removeRecursively();
    blockTheLibraryFolder();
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
    ASSERT_EQ(_policy.state(), ReaderAccessState::mandatoryUpdate);
    test::processEventsFor(20ms);
    EXPECT_EQ(_handed.size(), 1u);

    _policy.answer([](demo::DemoReleaseOptions &options) { options.policySequence = 3; });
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
    vendor().catalog().setBehaviour(demo::DemoCatalogRoute::Behaviour::newer);

    test::runTask(_home->context().synchronizeLibrary());
    EXPECT_EQ(loader.librarySynchronizer().stage(), ReaderLibrarySynchronizationStage::completed);
    ASSERT_EQ(_handed.size(), 2u);
    EXPECT_EQ(versionOf(_handed.back().state.catalog, lanternKeeper), u"1.11"_s);
    EXPECT_EQ(bookIdsOf(_handed.back().state.publications), QStringList{lanternKeeper});
    EXPECT_EQ(_homesMade, 1);
    EXPECT_EQ(catalogRequests(), 2);
}

TEST_F(PublicationLibraryLoaderTest, ASynchronisationRefusedAtItsStartFailsTheCallerAndChangesNothing)
{
    _policy.makeOfflineGrace();
    PublicationLibraryLoader &loader = makeLoader();
    ASSERT_TRUE(reaches(Page::home));

    test::failureOf<ReaderAccessBlocked>(loader.synchronizeLibrary());
    EXPECT_EQ(loader.librarySynchronizer().stage(), ReaderLibrarySynchronizationStage::idle);
    EXPECT_EQ(_handed.size(), 1u);
}

TEST_F(PublicationLibraryLoaderTest, AFailureDuringTheSynchronisationIsSilent)
{
    PublicationLibraryLoader &loader = makeLoader();
    ASSERT_TRUE(reaches(Page::home));
    blockTheLibraryFolder();

    test::runTask(loader.synchronizeLibrary());
    EXPECT_EQ(loader.librarySynchronizer().stage(), ReaderLibrarySynchronizationStage::unavailable);
    EXPECT_EQ(loader.page(), Page::home);
    EXPECT_EQ(_handed.size(), 1u);
}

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
    const QString folder = applicationDirectory() + u'/' + QString::fromUtf8(GetParam().folder);
    QDir(libraryDirectory()).removeRecursively();
    createDirectories(QFileInfo(folder).absolutePath());
    writeFileFlushed(folder, "not a folder");

    PublicationLibraryLoader &loader = makeLoader();
    ASSERT_TRUE(reaches(Page::error));
    EXPECT_EQ(shown()->objectName(), u"reader-library-load-error"_s);
    const QString native = QDir::toNativeSeparators(folder);
    EXPECT_EQ(shown()->findChild<QLabel *>()->text(),
              _localizations->text(u"reader.library_folder_unusable", {{u"folder"_s, native}}));
    EXPECT_TRUE(shown()->findChild<QLabel *>()->text().contains(native));
    EXPECT_NE(shown()->findChild<QLabel *>()->text(), _localizations->text(u"reader.library_load_error"));

    _localizations->update(test::shippedTranslations(), u"de"_s, u"de"_s,
                           [](QString) -> QCoro::Task<void> { co_return; });
    EXPECT_EQ(shown()->findChild<QLabel *>()->text(),
              _localizations->text(u"reader.library_folder_unusable", {{u"folder"_s, native}}));
    EXPECT_TRUE(shown()->findChild<QLabel *>()->text().contains(native));

    removeFile(folder);
    QTest::mouseClick(loader.findChild<QPushButton *>(u"reader-library-retry"_s), Qt::LeftButton);
    ASSERT_TRUE(reaches(Page::home));
}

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
    EXPECT_NE(_localizations->text(u"reader.retry"), u"Retry"_s);
}

} // namespace
} // namespace lunveris
