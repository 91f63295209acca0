/*
 * Tests the publication migration journal value and the store that keeps it in one JSON file. The
 * value tests build a sample journal with journal() and check its compact JSON, the wire text of
 * every status, which statuses resume, how copyWith keeps or clears a consent decline, and which
 * single altered members make fromJson give none. The store tests run in a temporary directory
 * with real or failing file operations. They cover a save followed by a load, files that read as
 * none, recovery of a left-over ".previous" backup, saves queued on one store running in order
 * past a failure, and a failed verification that restores the old file and leaves neither a
 * temporary nor a backup file behind.
 */
#include "publications/publication_migration_journal.h"

#include "platform/application_directory.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/json_reader.h"
#include "platform/json_writer.h"
#include "publications/publication_migration_journal_store.h"
#include "support/failing_file_operations.h"
#include "support/failure_of.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <QFile>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

// started falls on a whole second, so the JSON test expects it with three fractional digits.
const UtcInstant started = UtcInstant::fromMicroseconds(1'740'830'400'000'000);
// updated is 123456 microseconds after started, and it prints with all six fractional digits.
const UtcInstant updated = UtcInstant::fromMicroseconds(1'740'830'400'123'456);

// Differs between calls only in its status, so comparing a built journal with one read back checks
// every other member as well; the two completed ids are given in this order, and the JSON test
// expects that order to be kept.
PublicationMigrationJournal
journal(PublicationMigrationStatus status = PublicationMigrationStatus::awaitingConsent)
{
    return PublicationMigrationJournal(u"sample.work"_s, u"legacy.book"_s, status,
                                       {u"sample.en"_s, u"sample.de"_s}, started, updated);
}

TEST(PublicationMigrationJournalTest, TheJsonHoldsItsMembersInOrderAndTheDeclineOnlyWhenSet)
{
    // Pins the member order, the version 1, the snake_case names and the lack of whitespace; with
    // no decline set, consent_declined_at_utc is left out entirely rather than written as null.
    EXPECT_EQ(
        writeJson(journal().toJson()),
        "{\"migration_version\":1,\"work_id\":\"sample.work\",\"legacy_book_id\":\"legacy.book\",\"status\":"
        "\"awaiting_consent\",\"completed_publication_ids\":[\"sample.en\",\"sample.de\"],\"started_at_utc\":"
        "\"2025-03-01T12:00:00.000Z\",\"updated_at_utc\":\"2025-03-01T12:00:00.123456Z\"}");
    // Adding a decline appends its member after updated_at_utc, which is why the check below only
    // tests the end of the text.
    const PublicationMigrationJournal declined =
        journal().copyWith({.updatedAtUtc = updated,
                            .status = PublicationMigrationStatus::legacyActive,
                            .consentDeclinedAtUtc = started});
    EXPECT_TRUE(
        writeJson(declined.toJson()).endsWith(",\"consent_declined_at_utc\":\"2025-03-01T12:00:00.000Z\"}"));
}

TEST(PublicationMigrationJournalTest, EveryStatusRoundTripsThroughItsWireText)
{
    // The seven statuses, each with the wire text publicationMigrationStatusText must give and
    // fromJson must accept back.
    const QList<std::pair<PublicationMigrationStatus, QString>> statuses{
        {PublicationMigrationStatus::legacyActive, u"legacy_active"_s},
        {PublicationMigrationStatus::awaitingConsent, u"awaiting_consent"_s},
        {PublicationMigrationStatus::staging, u"staging"_s},
        {PublicationMigrationStatus::readyToCommit, u"ready_to_commit"_s},
        {PublicationMigrationStatus::newActive, u"new_active"_s},
        {PublicationMigrationStatus::legacyRetained, u"legacy_retained"_s},
        {PublicationMigrationStatus::rolledBack, u"rolled_back"_s}};
    for (const auto &[status, text] : statuses) {
        EXPECT_EQ(publicationMigrationStatusText(status), text);
        // A journal must survive toJson and fromJson unchanged for every status; the wire text is
        // streamed so that a failing row names its status.
        EXPECT_EQ(PublicationMigrationJournal::fromJson(journal(status).toJson()), journal(status))
            << text.toStdString();
        // Only staging and readyToCommit ask to be resumed; every other status, the final ones
        // included, must answer false.
        EXPECT_EQ(journal(status).shouldResume(), status == PublicationMigrationStatus::staging ||
                                                      status == PublicationMigrationStatus::readyToCommit);
    }
    // Reading is case-sensitive: a capitalised form of a known status is not recognised.
    EXPECT_EQ(publicationMigrationStatusFromText(u"Staging"), std::nullopt);
}

TEST(PublicationMigrationJournalTest, ADeclineSurvivesACopyThatDoesNotMentionItAndIsClearedOnRequest)
{
    // Only the time and the decline are given, so the status stays awaitingConsent.
    const PublicationMigrationJournal declined =
        journal().copyWith({.updatedAtUtc = updated, .consentDeclinedAtUtc = started});
    // The copy names neither the decline nor the ids, so both must carry over from declined
    // unchanged.
    const PublicationMigrationJournal staged =
        declined.copyWith({.updatedAtUtc = updated, .status = PublicationMigrationStatus::staging});
    EXPECT_EQ(staged.consentDeclinedAtUtc(), std::optional(started));
    EXPECT_EQ(staged.completedPublicationIds(), declined.completedPublicationIds());
    // The clear flag removes the decline even though no new time is given for it.
    EXPECT_EQ(
        staged.copyWith({.updatedAtUtc = updated, .clearConsentDeclinedAtUtc = true}).consentDeclinedAtUtc(),
        std::nullopt);
}

// One member of a valid journal's JSON replaced by value, and whether fromJson must still read the
// result; name becomes the case's test name.
struct ReadingCase {
    const char *name;
    const char *member;
    JsonValue value;
    bool reads;
};

class PublicationMigrationJournalReadingTest : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(PublicationMigrationJournalReadingTest, AJournalReadsOrIsNone)
{
    // insert overwrites the member that is already there, so each case differs from a valid
    // journal in that member alone.
    JsonObject object = journal().toJson();
    object.insert(QString::fromUtf8(GetParam().member), GetParam().value);
    const std::optional<PublicationMigrationJournal> read = PublicationMigrationJournal::fromJson(object);
    EXPECT_EQ(read.has_value(), GetParam().reads);
}

// A null decline reads as no decline and a date with an offset is accepted; the version must be
// the integer 1, so 2 and 1.0 are refused; the work id may be blank but not empty; ids must be
// distinct non-empty text; month 13 is not a date.
INSTANTIATE_TEST_SUITE_P(
    Members, PublicationMigrationJournalReadingTest,
    ::testing::Values(ReadingCase{"NullDecline", "consent_declined_at_utc", nullptr, true},
                      ReadingCase{"DeclineWithOffset", "consent_declined_at_utc", "2025-03-01T13:00:00+01:00",
                                  true},
                      ReadingCase{"DeclineNotADate", "consent_declined_at_utc", "soon", false},
                      ReadingCase{"DeclineNumber", "consent_declined_at_utc", 5, false},
                      ReadingCase{"VersionTwo", "migration_version", 2, false},
                      ReadingCase{"VersionDecimal", "migration_version", 1.0, false},
                      ReadingCase{"EmptyWork", "work_id", "", false},
                      ReadingCase{"BlankWorkIsText", "work_id", " ", true},
                      ReadingCase{"UnknownStatus", "status", "done", false},
                      ReadingCase{"RepeatedId", "completed_publication_ids", JsonArray{"a", "a"}, false},
                      ReadingCase{"EmptyId", "completed_publication_ids", JsonArray{""}, false},
                      ReadingCase{"IdNotText", "completed_publication_ids", JsonArray{1}, false},
                      ReadingCase{"StartNotADate", "started_at_utc", "2025-13-01T00:00:00Z", false}),
    [](const ::testing::TestParamInfo<ReadingCase> &info) { return std::string(info.param.name); });

// Journals live in the fixture's temporary root through fixedDirectoryResolver; journalFile gives
// the full path, which FailingFileOperations matches when it injects a failure.
class PublicationMigrationJournalStoreTest : public test::TemporaryDirectoryTest {
protected:
    QString journalFile() const { return path(u"publication_migration.v1.json"_s); }
    // Defaults to the system's file operations; a test passes its own to inject failures into one
    // store while a second store over the same folder reads the result.
    PublicationMigrationJournalStore store(FileOperations &operations = systemFileOperations()) const
    {
        return PublicationMigrationJournalStore(fixedDirectoryResolver(root()), operations);
    }
};

TEST_F(PublicationMigrationJournalStoreTest, ASavedJournalIsWrittenCompactlyAndLoadsAgain)
{
    PublicationMigrationJournalStore journals = store();
    // With no file yet, load gives none rather than failing.
    EXPECT_EQ(test::runTask(journals.load()), std::nullopt);
    test::runTask(journals.save(journal()));
    // The file holds exactly the compact writeJson text, with nothing added around it.
    EXPECT_EQ(readFile(u"publication_migration.v1.json"_s), writeJson(journal().toJson()));
    EXPECT_EQ(test::runTask(journals.load()), std::optional(journal()));
}

TEST_F(PublicationMigrationJournalStoreTest, AnInvalidOrUnreadableFileReadsAsNone)
{
    // Truncated JSON, an array instead of an object, and an empty object after a UTF-8 byte order
    // mark; each must load as none rather than fail the task.
    for (const QByteArray &text : {QByteArray("{"), QByteArray("[]"), QByteArray("\xEF\xBB\xBF{}")}) {
        writeFile(u"publication_migration.v1.json"_s, text);
        EXPECT_EQ(test::runTask(store().load()), std::nullopt);
    }
}

TEST_F(PublicationMigrationJournalStoreTest, ALeftOverBackupIsMovedBackAndRead)
{
    // Only the backup exists, as if a save stopped after moving the old journal aside; load must
    // move it back under the journal's own name and return it.
    writeFile(u"publication_migration.v1.json.previous"_s, writeJson(journal().toJson()));
    EXPECT_EQ(test::runTask(store().load()), std::optional(journal()));
    EXPECT_TRUE(exists(u"publication_migration.v1.json"_s));
    EXPECT_FALSE(exists(u"publication_migration.v1.json.previous"_s));
}

TEST_F(PublicationMigrationJournalStoreTest, SavesRunInOrderAndAFailedOneDoesNotHoldUpTheNext)
{
    PublicationMigrationJournalStore journals = store();
    // Both saves are created before either runs; the store must apply them in the order they were
    // made, so the second one's status is what loads.
    auto first = journals.save(journal(PublicationMigrationStatus::staging));
    auto second = journals.save(journal(PublicationMigrationStatus::readyToCommit));
    test::runTask(std::move(first));
    test::runTask(std::move(second));
    EXPECT_EQ(test::runTask(journals.load())->status(), PublicationMigrationStatus::readyToCommit);

    // Makes moving the written temporary file into the journal's place fail.
    test::FailingFileOperations operations;
    operations.failOn(test::FileOperation::rename, journalFile() + u".tmp"_s);
    PublicationMigrationJournalStore failing = store(operations);
    auto failed = failing.save(journal(PublicationMigrationStatus::newActive));
    // Queued behind the save that fails; it must still complete, and a store with working file
    // operations must then load its status.
    auto next = failing.save(journal(PublicationMigrationStatus::legacyRetained));
    // The IoError carries the injected message unchanged.
    EXPECT_EQ(
        test::failureOf<IoError>(std::move(failed)),
        test::FailingFileOperations::injectedMessage(test::FileOperation::rename, journalFile() + u".tmp"_s));
    test::runTask(std::move(next));
    EXPECT_EQ(test::runTask(journals.load())->status(), PublicationMigrationStatus::legacyRetained);
}

TEST_F(PublicationMigrationJournalStoreTest, AFailedVerificationPutsTheOldJournalBack)
{
    PublicationMigrationJournalStore journals = store();
    test::runTask(journals.save(journal(PublicationMigrationStatus::staging)));
    test::FailingFileOperations operations;
    // The second read of the new file, by the load after the move, fails; the new file reads as none.
    operations.failOn(test::FileOperation::read, journalFile());
    PublicationMigrationJournalStore failing = store(operations);
    // The new file cannot be read back after the move, so the save fails with a FormatError
    // carrying this message.
    EXPECT_EQ(test::failureOf<FormatError>(failing.save(journal(PublicationMigrationStatus::readyToCommit))),
              u"Publication migration journal verification failed."_s);
    // The journal saved before the failed save is back in place.
    EXPECT_EQ(test::runTask(journals.load())->status(), PublicationMigrationStatus::staging);
    EXPECT_FALSE(exists(u"publication_migration.v1.json.tmp"_s));
    EXPECT_FALSE(exists(u"publication_migration.v1.json.previous"_s));
}

} // namespace
} // namespace lunveris
