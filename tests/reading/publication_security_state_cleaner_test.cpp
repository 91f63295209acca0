/*
 * Tests PublicationSecurityStateCleaner, which takes security events and the publication catalog
 * and removes the stored state for the affected ids: the reading ribbon, the recent-publication
 * entry and the table-of-contents visibility. The fixture seeds all three stores with seven ids.
 * remaining() rereads the files to see which ids survive, checking that the stores agree for each
 * id. An event for an available edition also removes its work id and the work's legacy ids, while
 * other editions stay. Further tests cover exact id matching, empty input, waiting on the
 * directory resolver, search index removal and a failed write.
 */
#include "reading/publication_security_state_cleaner.h"

#include "publications/publication_search_cache.h"
#include "reading/fixtures/reading_fixtures.h"
#include "reading/publication_toc_visibility_store.h"
#include "reading/reading_ribbon_store.h"
#include "reading/recent_publications_store.h"
#include "support/failing_file_operations.h"
#include "support/failure_of.h"
#include "support/manual_gate.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace test::readingFixture;
using namespace std::chrono_literals;

// Seven ids are seeded into every store: the two editions, their work, the work's two legacy ids,
// and two unrelated ones. "stray" is given an event in one test but is not in the catalog; "other"
// never gets an event.
const QStringList stateIds{englishBookId,
                           germanBookId,
                           workId,
                           QStringLiteral("legacy-a"),
                           QStringLiteral("legacy-b"),
                           QStringLiteral("stray"),
                           QStringLiteral("other")};

// An edition of the single work at newerVersion, titled by its own id.
PublicationModel edition(const QString &publicationId, const QString &language, PublicationStatus status)
{
    PublicationModel model;
    model.publicationId = publicationId;
    model.workId = workId;
    model.languageCode = language;
    model.title = publicationId;
    model.version = newerVersion;
    model.status = status;
    return model;
}

// One work with legacy ids "legacy-a" and "legacy-b" and an English and a German edition; only the
// English status varies, so a test can withdraw it.
PublicationCatalog catalog(PublicationStatus englishStatus = PublicationStatus::available)
{
    return PublicationCatalog(
        UtcInstant::fromCivil(2026, 1, 1),
        {WorkModel{workId,
                   QStringLiteral("The Book"),
                   {QStringLiteral("legacy-a"), QStringLiteral("legacy-b")},
                   {edition(englishBookId, QStringLiteral("en"), englishStatus),
                    edition(germanBookId, QStringLiteral("de"), PublicationStatus::available)}}});
}

// Every event shares the same evidence path, so the tests differ only in the publication id.
PublicationSecurityEvent eventFor(const QString &publicationId)
{
    PublicationSecurityEvent event;
    event.publicationId = publicationId;
    event.evidencePath = QStringLiteral("evidence.json");
    return event;
}

ReadingRibbon ribbon(const QString &key)
{
    ReadingRibbon result;
    result.key = key;
    result.selectedLanguage = QStringLiteral("en");
    result.chapterId = chapterOne;
    return result;
}

class PublicationSecurityStateCleanerTest : public test::TemporaryDirectoryTest {
protected:
    void SetUp() override
    {
        test::TemporaryDirectoryTest::SetUp();
        // These shared stores are handed to the cleaner; remaining() builds fresh stores instead,
        // so that it reads what reached the files.
        ribbons = std::make_shared<ReadingRibbonStore>(fixedDirectoryResolver(root()));
        recents = std::make_shared<RecentPublicationsStore>(fixedDirectoryResolver(root()));
        // The visibility store is local because the cleaner gets no instance of it, only the
        // directory resolver.
        PublicationTocVisibilityStore visibility(fixedDirectoryResolver(root()));
        for (const QString &id : stateIds) {
            test::runTask(ribbons->save(ribbon(id)));
            test::runTask(recents->recordOpened(id));
            test::runTask(visibility.save(id, true));
        }
    }

    /// The ids that still have a ribbon, a recent entry and a visibility, as read from the files.
    QStringList remaining() const
    {
        const auto ribbonsOnDisk = test::runTask(ReadingRibbonStore(fixedDirectoryResolver(root())).load());
        const auto recentsOnDisk =
            test::runTask(RecentPublicationsStore(fixedDirectoryResolver(root())).load());
        const auto visibilityOnDisk =
            test::runTask(PublicationTocVisibilityStore(fixedDirectoryResolver(root())).load());
        QStringList ids;
        for (const QString &id : stateIds) {
            const bool ribbon = ribbonsOnDisk.ribbonFor(id).has_value();
            const bool recent =
                std::any_of(recentsOnDisk.begin(), recentsOnDisk.end(),
                            [&id](const RecentPublication &entry) { return entry.bookId == id; });
            const bool visible = visibilityOnDisk.storedValue(id).has_value();
            // Each id must be present in all three stores or in none, so a partial removal fails
            // the test and names that id.
            EXPECT_TRUE(ribbon == recent && recent == visible) << id.toStdString();
            // Since the three agree, the ribbon alone decides whether the id is listed.
            if (ribbon) {
                ids.append(id);
            }
        }
        return ids;
    }

    std::shared_ptr<ReadingRibbonStore> ribbons;
    std::shared_ptr<RecentPublicationsStore> recents;
};

TEST_F(PublicationSecurityStateCleanerTest, RemovesThePublicationItsWorkAndTheWorksLegacyIds)
{
    PublicationSecurityStateCleaner cleaner(ribbons, recents, fixedDirectoryResolver(root()));
    // English is an available edition, so its event removes it, its work and the work's legacy
    // ids; "stray" is not in the catalog and removes only itself, leaving German and "other".
    test::runTask(cleaner.removeInvalidPublicationState(
        {eventFor(englishBookId), eventFor(QStringLiteral("stray"))}, catalog()));
    EXPECT_EQ(remaining(), QStringList({germanBookId, QStringLiteral("other")}));
    // The application's stores show the removal too.
    EXPECT_FALSE(test::runTask(ribbons->load()).ribbonFor(u"legacy-a"));
}

TEST_F(PublicationSecurityStateCleanerTest, AnUnavailableEditionCountsAsOutsideTheCatalog)
{
    PublicationSecurityStateCleaner cleaner(ribbons, recents, fixedDirectoryResolver(root()));
    // With the English edition withdrawn, the event reaches no work, so only the English id itself
    // goes.
    test::runTask(cleaner.removeInvalidPublicationState({eventFor(englishBookId)},
                                                        catalog(PublicationStatus::withdrawn)));
    QStringList expected = stateIds;
    expected.removeAll(englishBookId);
    EXPECT_EQ(remaining(), expected);
}

TEST_F(PublicationSecurityStateCleanerTest, IdsMatchExactly)
{
    PublicationSecurityStateCleaner cleaner(ribbons, recents, fixedDirectoryResolver(root()));
    // An upper-cased id matches nothing, so all seven ids remain.
    test::runTask(cleaner.removeInvalidPublicationState({eventFor(englishBookId.toUpper())}, catalog()));
    EXPECT_EQ(remaining(), stateIds);
}

TEST_F(PublicationSecurityStateCleanerTest, NoEventsTouchNothing)
{
    // Deleting the ribbon file first means any write would recreate it, so its absence afterwards
    // shows that empty input writes nothing.
    removeFile(path(QStringLiteral("reading_ribbons.json")));
    PublicationSecurityStateCleaner cleaner(ribbons, recents, fixedDirectoryResolver(root()));
    test::runTask(cleaner.removeInvalidPublicationState({}, catalog()));
    EXPECT_FALSE(exists(QStringLiteral("reading_ribbons.json")));
}

// The loader acknowledges the events when the cleaner completes, so it must not complete early.
TEST_F(PublicationSecurityStateCleanerTest, CompletesOnlyWhenEveryRemovalIsWritten)
{
    test::ManualGate gate;
    const QString directory = root();
    // Only the cleaner's own directory resolver waits at the gate; the shared stores still use the
    // plain directory.
    PublicationSecurityStateCleaner cleaner(ribbons, recents, [&gate, directory]() -> QCoro::Task<QString> {
        co_await gate;
        co_return directory;
    });
    auto cleaning = cleaner.removeInvalidPublicationState({eventFor(englishBookId)}, catalog());
    bool done = false;
    // Wraps the task so that done turns true only once it completes, letting the test see whether
    // it finished before the gate opened.
    auto watcher = [](QCoro::Task<void> task, bool &flag) -> QCoro::Task<void> {
        co_await std::move(task);
        flag = true;
    }(std::move(cleaning), done);
    test::processEventsFor(20ms);
    EXPECT_FALSE(done);
    // The work's ribbon is already gone from the file, yet cleaning is not done, because
    // completion also waits for the gated removal.
    EXPECT_FALSE(test::runTask(ReadingRibbonStore(fixedDirectoryResolver(root())).load()).ribbonFor(workId));
    gate.open();
    test::runTask(std::move(watcher));
    EXPECT_TRUE(done);
    // Only the English event was given, so "stray" stays this time.
    EXPECT_EQ(remaining(), QStringList({germanBookId, QStringLiteral("stray"), QStringLiteral("other")}));
}

TEST_F(PublicationSecurityStateCleanerTest, RemovesTheSearchIndexesOfTheRemovedBooks)
{
    const Publication &english = newerEnglish();
    const Publication &german = newerGerman();
    const auto englishIndex =
        test::runTask(PublicationSearchCache::indexFor(english, QStringLiteral("en")).toTask());
    const auto germanIndex =
        test::runTask(PublicationSearchCache::indexFor(german, QStringLiteral("de")).toTask());

    PublicationSecurityStateCleaner cleaner(ribbons, recents, fixedDirectoryResolver(root()));
    test::runTask(cleaner.removeInvalidPublicationState({eventFor(englishBookId)}, catalog()));

    // The English index no longer equals the one cached before the cleaning, while the German one
    // is unchanged.
    EXPECT_NE(test::runTask(PublicationSearchCache::indexFor(english, QStringLiteral("en")).toTask()),
              englishIndex);
    EXPECT_EQ(test::runTask(PublicationSearchCache::indexFor(german, QStringLiteral("de")).toTask()),
              germanIndex);
}

TEST_F(PublicationSecurityStateCleanerTest, AFailedRemovalFailsTheCleaningAndKeepsTheSearchIndexes)
{
    const Publication &english = newerEnglish();
    const auto englishIndex =
        test::runTask(PublicationSearchCache::indexFor(english, QStringLiteral("en")).toTask());
    test::FailingFileOperations operations;
    const QString temporary = path(QStringLiteral("publication_toc_visibility.json.tmp"));
    // Only the write of the visibility file's temporary copy fails; the ribbon and recent files
    // are written normally.
    operations.failOn(test::FileOperation::write, temporary);

    PublicationSecurityStateCleaner cleaner(ribbons, recents, fixedDirectoryResolver(root()), operations);
    // The cleaning fails with exactly the injected IoError message.
    EXPECT_EQ(
        test::failureOf<IoError>(cleaner.removeInvalidPublicationState({eventFor(englishBookId)}, catalog())),
        test::FailingFileOperations::injectedMessage(test::FileOperation::write, temporary));
    // After a failed cleaning the English search index is still the cached one.
    EXPECT_EQ(test::runTask(PublicationSearchCache::indexFor(english, QStringLiteral("en")).toTask()),
              englishIndex);
    // The other two removals were written all the same.
    EXPECT_FALSE(
        test::runTask(ReadingRibbonStore(fixedDirectoryResolver(root())).load()).ribbonFor(englishBookId));
}

} // namespace
} // namespace lunveris
