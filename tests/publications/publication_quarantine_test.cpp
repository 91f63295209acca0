/*
 * Exercises the publication quarantine against a real temporary folder: removing an invalid
 * managed publication folder or link, the evidence JSON written for it in the library's
 * .quarantine folder, resumption of removals that were interrupted, and acknowledgement of state
 * cleanup. The fixture pins a fake clock before building the quarantine, so every incident name
 * and timestamp is predictable, and its helpers build the expected evidence and pending paths from
 * that same instant. Tests typically remove or write evidence first, then resume, then
 * acknowledge, and check the files each step leaves. Parameterized suites cover refusals in
 * folders whose names differ only in letter case, recovery states that must fail naming the
 * quarantine folder, evidence that cannot be read, and folder contents that must not be opened or
 * followed.
 */
#include "publications/publication_quarantine.h"

#include "platform/application_directory.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/json_reader.h"
#include "platform/json_writer.h"
#include "publications/library_test_fixture.h"
#include "publications/publication_storage_error.h"
#include "support/failure_of.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

// 2025-03-01T12:00:00.000001Z
constexpr qint64 detectedMicroseconds = 1'740'830'400'000'001;

// Fixture giving each test a fresh temporary directory with the application folder at app/ and a
// quarantine whose clock is fixed at detectedMicroseconds; path() and the helpers are public so
// that the parameter lambdas, which take the fixture by reference, can use them.
class QuarantineTest : public test::TemporaryDirectoryTest {
public:
    using TemporaryDirectoryTest::path;

protected:
    void SetUp() override
    {
        // Runs first so that the temporary directory behind path() exists before the quarantine is
        // pointed into it.
        TemporaryDirectoryTest::SetUp();
        // The clock is set before the quarantine is built and never moved afterwards, so every
        // incident in a test shares the microsecond prefix that evidenceFile and pendingEntry
        // assume.
        _clock->set(UtcInstant::fromMicroseconds(detectedMicroseconds));
        // The resolver roots the application directory at app/, which puts the library at
        // app/Library and the quarantine at app/Library/.quarantine.
        _quarantine = std::make_unique<PublicationQuarantine>(_clock, fixedDirectoryResolver(path(u"app"_s)));
    }

public:
    QString library() const { return path(u"app/Library"_s); }
    // The exact spelling matters: the foreign-case suite relies on .Quarantine and .QUARANTINE
    // being other names than this one.
    QString quarantine() const { return path(u"app/Library/.quarantine"_s); }
    // Evidence names are the detection time in microseconds, a hyphen, the lower-cased publication
    // id and .evidence.json; with the fixed clock, sample.book gives
    // 1740830400000001-sample.book.evidence.json.
    QString evidenceFile(const QString &name) const
    {
        return joinPath(quarantine(),
                        QString::number(detectedMicroseconds) + u'-' + name + u".evidence.json"_s);
    }
    // The pending name holds a publication or link after it leaves the library and before it is
    // deleted; it shares the evidence's prefix and ends in .pending.
    QString pendingEntry(const QString &name) const
    {
        return joinPath(quarantine(), QString::number(detectedMicroseconds) + u'-' + name + u".pending"_s);
    }
    // Reads at most 1 << 16 = 65536 bytes of the evidence file.
    QByteArray evidenceBytes(const QString &name) const { return readFileBytes(evidenceFile(name), 1 << 16); }
    // Tests dereference the results of value() directly, so they expect each checked member to be
    // present.
    JsonObject evidence(const QString &name) const { return parseJson(evidenceBytes(name)).toObject(); }

    // Builds a publication folder in the library holding figures/a.png and, unless withManifest is
    // false, package-manifest.v1.json; the expected manifest_sha256 in the first test is tied to
    // the literal manifest bytes written here.
    QString folderWith(const QString &name, bool withManifest = true) const
    {
        const QString folder = joinPath(library(), name);
        // mkpath creates the library, the item folder and figures in one call.
        QDir().mkpath(joinPath(folder, u"figures"_s));
        writeFileFlushed(joinPath(folder, u"figures/a.png"_s), "figure");
        if (withManifest) {
            writeFileFlushed(joinPath(folder, u"package-manifest.v1.json"_s), "manifest");
        }
        return folder;
    }

    /// Writes evidence for name as a removal interrupted in that disposition would have left it.
    void writeEvidence(const QString &name, const QString &disposition, const JsonObject &extra = {}) const
    {
        // No removal may have run yet in the test, so the quarantine folder is created before the
        // file is written into it.
        QDir().mkpath(quarantine());
        // The nine members, in this order, are the ones a removal writes, as the first test's
        // exact bytes show; the digest is null as for a folder without a manifest, and state
        // cleanup starts pending.
        JsonObject object{{u"schema_version"_s, 1},
                          {u"publication_id"_s, name},
                          {u"detection_reason"_s, u"package_integrity_invalid"_s},
                          {u"original_managed_path"_s, u"Library/"_s + name},
                          {u"manifest_sha256"_s, nullptr},
                          {u"detected_at_utc"_s, u"2025-03-01T12:00:00.000001Z"_s},
                          {u"trust_status"_s, u"invalid_or_untrusted"_s},
                          {u"final_disposition"_s, disposition},
                          {u"state_cleanup_status"_s, u"pending"_s}};
        // Members of extra replace a default with the same key or add a new one, which is how the
        // unreadable-evidence cases produce a newer schema or a tenth member.
        for (const JsonMember &member : extra) {
            object.insert(member.key, member.value);
        }
        // A trailing newline is added, matching what a removal writes.
        writeFileFlushed(evidenceFile(name), writeJson(object) + '\n');
    }

protected:
    // Runs resumption to completion and returns the incidents it reports.
    QList<PublicationSecurityEvent> resume()
    {
        return test::runTask(_quarantine->resumeInterruptedCleanup());
    }

    // Held as a shared_ptr because the quarantine is handed the same clock in SetUp.
    std::shared_ptr<test::FakeClock> _clock = std::make_shared<test::FakeClock>();
    std::unique_ptr<PublicationQuarantine> _quarantine;
};

TEST_F(QuarantineTest, ARemovalWritesItsEvidenceExactlyAndDeletesTheFolder)
{
    const QString folder = folderWith(u"sample.book"_s);
    const PublicationSecurityEvent event =
        test::runTask(_quarantine->removeInvalidManagedPublication(folder, u"signature_or_trust_invalid"_s));

    // The event carries the lower-cased id and the full evidence path.
    EXPECT_EQ(event, (PublicationSecurityEvent{u"sample.book"_s, evidenceFile(u"sample.book"_s)}));
    // Exact bytes: member order, the digest, the microsecond timestamp and the single closing
    // newline are all part of the format; the disposition is removed once the folder is gone,
    // while state cleanup is still pending.
    EXPECT_EQ(
        evidenceBytes(u"sample.book"_s),
        "{\"schema_version\":1,\"publication_id\":\"sample.book\",\"detection_reason\":"
        "\"signature_or_trust_invalid\",\"original_managed_path\":\"Library/"
        "sample.book\",\"manifest_sha256\":"
        "\"05b3abf2579a5eb66403cd78be557fd860633a1fe2103c7642030defe32c657f\",\"detected_at_utc\":"
        "\"2025-03-01T12:00:00.000001Z\",\"trust_status\":\"invalid_or_untrusted\",\"final_disposition\":"
        "\"removed\",\"state_cleanup_status\":\"pending\"}\n");
    // The publication folder is gone from the library.
    EXPECT_EQ(entryType(folder), FileEntryType::missing);
    // Lists the quarantine to show that only the evidence file remains, with no pending entry or
    // backup left behind.
    QStringList names;
    for (const FileEntry &entry : listChildren(quarantine())) {
        names.append(entry.name);
    }
    EXPECT_EQ(names, QStringList{QFileInfo(evidenceFile(u"sample.book"_s)).fileName()});
}

TEST_F(QuarantineTest, AFolderWithoutManifestHasANullDigestAndUpperCaseNamesAreLowerCased)
{
    // A mixed-case name and no manifest at all.
    const QString folder = folderWith(u"Sample.Book"_s, false);
    const PublicationSecurityEvent event =
        test::runTask(_quarantine->removeInvalidManagedPublication(folder, u"package_integrity_invalid"_s));
    // The id is lower-cased even though the folder on disk is Sample.Book.
    EXPECT_EQ(event.publicationId, u"sample.book"_s);
    EXPECT_TRUE(evidence(u"sample.book"_s).value("manifest_sha256"_L1)->isNull());
    // The recorded managed path uses the lower-cased name as well.
    EXPECT_EQ(evidence(u"sample.book"_s).value("original_managed_path"_L1)->toString(),
              u"Library/sample.book"_s);
}

TEST_F(QuarantineTest, NamesThatAreNotManagedItemsCannotBeQuarantined)
{
    // sample_book is refused as not a managed item name, while dotted names such as sample.book
    // are accepted by the other tests.
    EXPECT_EQ(test::failureOf<IoError>(_quarantine->removeInvalidManagedPublication(
                  folderWith(u"sample_book"_s), u"unsafe_link"_s)),
              u"Publication is not a managed library item."_s);
    // A path outside app/Library is refused with the outside-storage message.
    EXPECT_EQ(test::failureOf<IoError>(
                  _quarantine->removeInvalidManagedPublication(path(u"elsewhere/book"_s), u"unsafe_link"_s)),
              u"Publication is outside Reader-managed storage."_s);
    // The link entry point refuses a real folder; it only takes a symbolic link.
    EXPECT_EQ(test::failureOf<IoError>(_quarantine->removeInvalidManagedLink(folderWith(u"folder.book"_s))),
              u"Managed publication entry is not a link."_s);
}

// Which quarantine entry point a letter-case case drives.
enum class Handed { publicationFolder, link, evidence };

// One letter-case case: the entry point, the entry relative to the temporary directory, and the
// IoError message it must fail with.
struct ForeignCaseCase {
    // Used as the gtest parameter name.
    const char *name;
    Handed handed;
    /// The entry handed to the quarantine, below a folder named like the library or the quarantine in
    /// other letters.
    const char *entry;
    // The exact IoError text expected from the refusal.
    const char *message;
};

class QuarantineForeignCaseTest : public QuarantineTest,
                                  public ::testing::WithParamInterface<ForeignCaseCase> {
protected:
    // Drives the parameter's entry point with the given path so the test can expect its failure.
    QCoro::Task<void> hand(const QString &entry)
    {
        switch (GetParam().handed) {
        case Handed::publicationFolder:
            co_await _quarantine->removeInvalidManagedPublication(entry, u"package_integrity_invalid"_s);
            break;
        case Handed::link:
            co_await _quarantine->removeInvalidManagedLink(entry);
            break;
        case Handed::evidence: {
            // A made-up event pairing sample.book with the entry, so that acknowledgement is asked
            // to rewrite a file below .Quarantine.
            QList<PublicationSecurityEvent> events{PublicationSecurityEvent{u"sample.book"_s, entry}};
            co_await _quarantine->acknowledgeStateCleanup(std::move(events));
            break;
        }
        }
    }
};

// Letter case counts where the file system's names do: on Linux "library/" beside "Library/" is another
// folder, and nothing in it is the quarantine's to move, delete or rewrite.
TEST_P(QuarantineForeignCaseTest, AnEntryInAFolderNamedLikeTheLibraryInOtherLettersIsRefused)
{
    // Probes whether the file system folds case: a file made in the real quarantine is looked up
    // through library/.QUARANTINE, and if it is found there, the foreign folders would be the real
    // ones and the case cannot be tested.
    QDir().mkpath(quarantine());
    writeFileFlushed(joinPath(quarantine(), u"probe"_s), "x");
    const bool ignoresCase = QFileInfo::exists(path(u"app/library/.QUARANTINE/probe"_s));
    // The probe is removed before any setup so it cannot show up in the listings compared below.
    removeFile(joinPath(quarantine(), u"probe"_s));
    if (ignoresCase) {
        GTEST_SKIP() << "the file system ignores letter case";
    }
    // The entry's parent folder is created for every kind of case.
    const QString entry = path(QString::fromUtf8(GetParam().entry));
    const QString folder = QFileInfo(entry).absolutePath();
    QDir().mkpath(folder);
    switch (GetParam().handed) {
    case Handed::publicationFolder:
        // A publication folder with a file that must survive the refusal.
        QDir().mkpath(entry);
        writeFileFlushed(joinPath(entry, u"publication.json"_s), "kept");
        break;
    case Handed::link:
        writeFileFlushed(joinPath(folder, u"destination"_s), "kept");
        // The link points at a sibling file that must also survive.
        ASSERT_TRUE(QFile::link(joinPath(folder, u"destination"_s), entry));
        break;
    case Handed::evidence:
        // A file shaped like evidence, but under .Quarantine with a capital Q.
        writeFileFlushed(entry, "kept");
        break;
    }
    // Snapshot of everything below the parent folder; comparing it after the refusal shows nothing
    // was moved, deleted or rewritten.
    const QList<FileEntry> before = listRecursively(folder);

    // hand() must fail with an IoError carrying the case's message.
    EXPECT_EQ(test::failureOf<IoError>(hand(entry)), QString::fromUtf8(GetParam().message));
    EXPECT_EQ(listRecursively(folder), before);
}

// The two library cases use library/ in lower case; the evidence case keeps Library/ but uses
// .Quarantine, with the fixed clock's prefix in the file name.
INSTANTIATE_TEST_SUITE_P(
    Entries, QuarantineForeignCaseTest,
    ::testing::Values(ForeignCaseCase{"PublicationFolder", Handed::publicationFolder,
                                      "app/library/sample.book",
                                      "Publication is outside Reader-managed storage."},
                      ForeignCaseCase{"Link", Handed::link, "app/library/linked.book",
                                      "Publication is outside Reader-managed storage."},
                      ForeignCaseCase{"EvidenceAtAcknowledgement", Handed::evidence,
                                      "app/Library/.Quarantine/1740830400000001-sample.book.evidence.json",
                                      "Reader cleanup target escapes its managed root."}),
    [](const ::testing::TestParamInfo<ForeignCaseCase> &info) { return std::string(info.param.name); });

TEST_F(QuarantineTest, ARemovedLinkLeavesItsDestinationAlone)
{
    const QString destination = folderWith(u"destination"_s);
    // linked.book is a symbolic link in the library pointing at a publication folder that lives in
    // the library as well.
    ASSERT_TRUE(QFile::link(destination, joinPath(library(), u"linked.book"_s)));
    const PublicationSecurityEvent event =
        test::runTask(_quarantine->removeInvalidManagedLink(joinPath(library(), u"linked.book"_s)));
    EXPECT_EQ(event.publicationId, u"linked.book"_s);
    // A removed link is recorded with detection reason unsafe_link without the caller passing one.
    EXPECT_EQ(evidence(u"linked.book"_s).value("detection_reason"_L1)->toString(), u"unsafe_link"_s);
    EXPECT_EQ(entryType(joinPath(library(), u"linked.book"_s)), FileEntryType::missing);
    // The destination's content survives: the link itself is removed, not followed.
    EXPECT_EQ(entryType(joinPath(destination, u"figures/a.png"_s)), FileEntryType::file);
}

TEST_F(QuarantineTest, AnIncidentIdThatExistsIsRefusedAndNothingMoves)
{
    const QString folder = folderWith(u"sample.book"_s);
    // The fixed clock makes this evidence carry the same prefix and name that the new incident
    // would use.
    writeEvidence(u"sample.book"_s, u"removed"_s);
    // The clash is a StateError, unlike the IoError refusals above.
    EXPECT_EQ(
        test::failureOf<StateError>(_quarantine->removeInvalidManagedPublication(folder, u"unsafe_link"_s)),
        u"Publication quarantine identity already exists."_s);
    // The folder stays in the library.
    EXPECT_EQ(entryType(folder), FileEntryType::directory);
}

TEST_F(QuarantineTest, APreparedRemovalIsFinishedAndReported)
{
    const QString folder = folderWith(u"sample.book"_s);
    // Prepared evidence with the folder still in the library, as a removal interrupted in that
    // disposition would leave it.
    writeEvidence(u"sample.book"_s, u"prepared"_s);

    // Resumption finishes the move and the deletion and reports the incident, whose state cleanup
    // is still pending.
    const QList<PublicationSecurityEvent> events = resume();
    EXPECT_EQ(events, (QList<PublicationSecurityEvent>{{u"sample.book"_s, evidenceFile(u"sample.book"_s)}}));
    EXPECT_EQ(entryType(folder), FileEntryType::missing);
    // Nothing is left under the pending name.
    EXPECT_EQ(entryType(pendingEntry(u"sample.book"_s)), FileEntryType::missing);
    EXPECT_EQ(evidence(u"sample.book"_s).value("final_disposition"_L1)->toString(), u"removed"_s);
    // Finishing the removal changes only the disposition; state cleanup stays pending until
    // acknowledged.
    EXPECT_EQ(evidence(u"sample.book"_s).value("state_cleanup_status"_L1)->toString(), u"pending"_s);
}

TEST_F(QuarantineTest, APreparedRemovalWhoseItemIsGoneIsRecordedRemoved)
{
    // Prepared evidence with neither a library folder nor a pending entry.
    writeEvidence(u"sample.book"_s, u"prepared"_s);
    // The incident is still reported once.
    EXPECT_EQ(resume().size(), 1);
    EXPECT_EQ(evidence(u"sample.book"_s).value("final_disposition"_L1)->toString(), u"removed"_s);
}

TEST_F(QuarantineTest, AQuarantinedPendingFolderAndAPendingLinkAreDeleted)
{
    // Two quarantined incidents: a pending folder, and a pending link pointing at a library
    // folder.
    writeEvidence(u"sample.book"_s, u"quarantined"_s);
    QDir().mkpath(joinPath(pendingEntry(u"sample.book"_s), u"figures"_s));
    writeEvidence(u"linked.book"_s, u"quarantined"_s);
    const QString destination = folderWith(u"destination"_s);
    ASSERT_TRUE(QFile::link(destination, pendingEntry(u"linked.book"_s)));

    // Both are reported.
    EXPECT_EQ(resume().size(), 2);
    EXPECT_EQ(entryType(pendingEntry(u"sample.book"_s)), FileEntryType::missing);
    EXPECT_EQ(entryType(pendingEntry(u"linked.book"_s)), FileEntryType::missing);
    // Deleting the pending link does not reach its destination.
    EXPECT_EQ(entryType(joinPath(destination, u"figures/a.png"_s)), FileEntryType::file);
    EXPECT_EQ(evidence(u"sample.book"_s).value("final_disposition"_L1)->toString(), u"removed"_s);
    EXPECT_EQ(evidence(u"linked.book"_s).value("final_disposition"_L1)->toString(), u"removed"_s);
}

TEST_F(QuarantineTest, AnAcknowledgedIncidentIsNotReportedAgainAndKeepsItsDisposition)
{
    const PublicationSecurityEvent event = test::runTask(
        _quarantine->removeInvalidManagedPublication(folderWith(u"sample.book"_s), u"unsafe_link"_s));
    // A fresh removal is reported by every resumption until it is acknowledged.
    EXPECT_EQ(resume(), QList<PublicationSecurityEvent>{event});
    // Acknowledgement marks state cleanup completed.
    test::runTask(_quarantine->acknowledgeStateCleanup({event}));
    // A completed incident is not reported again.
    EXPECT_TRUE(resume().isEmpty());
    EXPECT_EQ(evidence(u"sample.book"_s).value("final_disposition"_L1)->toString(), u"removed"_s);
    EXPECT_EQ(evidence(u"sample.book"_s).value("state_cleanup_status"_L1)->toString(), u"completed"_s);
}

TEST_F(QuarantineTest, EvidenceLeftUnderItsBackupNameIsMovedBackAndStillReported)
{
    writeEvidence(u"sample.book"_s, u"removed"_s);
    // Leaves the evidence only under its .previous backup name.
    ASSERT_TRUE(
        QFile::rename(evidenceFile(u"sample.book"_s), evidenceFile(u"sample.book"_s) + u".previous"_s));
    // Resumption puts the backup back under the evidence name and still reports the incident.
    EXPECT_EQ(resume().size(), 1);
    EXPECT_EQ(entryType(evidenceFile(u"sample.book"_s)), FileEntryType::file);
}

// A recovery state that resumption must refuse; arrange builds it through the fixture.
struct ResumeFailureCase {
    const char *name;
    std::function<void(QuarantineTest &)> arrange;
    const char *message;
};

class QuarantineResumeFailureTest : public QuarantineTest,
                                    public ::testing::WithParamInterface<ResumeFailureCase> {};

// A quarantine whose entries contradict each other is the quarantine folder's problem: the failure names
// that folder, so that the user can act there.
TEST_P(QuarantineResumeFailureTest, TheResumptionFailsWithItsMessageNamingTheQuarantineFolder)
{
    // arrange runs on this very fixture, which is why the fixture's helpers are public.
    GetParam().arrange(*this);
    // Success is itself a test failure; an exception of another type escapes and fails the test as
    // well.
    try {
        test::runTask(_quarantine->resumeInterruptedCleanup());
        ADD_FAILURE() << "the resumption succeeded";
    } catch (const PublicationStorageError &error) {
        EXPECT_EQ(error.message(), QString::fromUtf8(GetParam().message));
        // The error names the quarantine folder both by kind and by path.
        EXPECT_EQ(error.folder(), PublicationStorageError::Folder::quarantine);
        EXPECT_EQ(error.path(), quarantine());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, QuarantineResumeFailureTest,
    ::testing::Values(ResumeFailureCase{"ConflictingState",
                                        [](QuarantineTest &test) {
                                            // Prepared evidence with the folder still in the
                                            // library and a pending entry at the same time, so
                                            // both the source and the destination of the move
                                            // exist.
                                            test.folderWith(u"sample.book"_s);
                                            test.writeEvidence(u"sample.book"_s, u"prepared"_s);
                                            QDir().mkpath(test.pendingEntry(u"sample.book"_s));
                                        },
                                        "Conflicting publication quarantine recovery state."},
                      ResumeFailureCase{"SourceOfAnotherKind",
                                        [](QuarantineTest &test) {
                                            // The library entry for the prepared incident is a
                                            // plain file rather than a folder.
                                            test.writeEvidence(u"sample.book"_s, u"prepared"_s);
                                            writeFileFlushed(test.path(u"app/Library/sample.book"_s), "file");
                                        },
                                        "Invalid publication quarantine recovery source."},
                      ResumeFailureCase{"LinkWithoutPendingName",
                                        [](QuarantineTest &test) {
                                            // A link in the quarantine whose name has no .pending
                                            // suffix, pointing at the temporary directory root.
                                            QDir().mkpath(test.quarantine());
                                            QFile::link(test.path(QString()),
                                                        joinPath(test.quarantine(), u"planted"_s));
                                        },
                                        "Unsafe publication quarantine link."},
                      ResumeFailureCase{"QuarantineRootIsAFile",
                                        [](QuarantineTest &test) {
                                            // The quarantine path is a regular file inside the
                                            // library.
                                            QDir().mkpath(test.library());
                                            writeFileFlushed(test.quarantine(), "not a folder");
                                        },
                                        "Reader quarantine root is unsafe."}),
    [](const ::testing::TestParamInfo<ResumeFailureCase> &info) { return std::string(info.param.name); });

// Arranges evidence for sample.book that resumption cannot read.
struct UnreadableEvidenceCase {
    const char *name;
    std::function<void(QuarantineTest &)> arrange;
};

class QuarantineUnreadableEvidenceTest : public QuarantineTest,
                                         public ::testing::WithParamInterface<UnreadableEvidenceCase> {};

// Evidence that is broken or of a newer format once failed every library load for good. It is reported
// once, for the item its name gives, and kept unread and unrepaired.
TEST_P(QuarantineUnreadableEvidenceTest, IsReportedOnceAndKeptAsItIs)
{
    GetParam().arrange(*this);
    // Bytes kept to show the file is never rewritten.
    const QByteArray bytes = evidenceBytes(u"sample.book"_s);

    // Reported once, for the id in its name and with the evidence path.
    const QList<PublicationSecurityEvent> events = resume();
    EXPECT_EQ(events, (QList<PublicationSecurityEvent>{{u"sample.book"_s, evidenceFile(u"sample.book"_s)}}));
    EXPECT_EQ(evidenceBytes(u"sample.book"_s), bytes);

    // Acknowledgement sets the file aside under a .unreadable suffix instead of rewriting it.
    test::runTask(_quarantine->acknowledgeStateCleanup(events));
    EXPECT_TRUE(resume().isEmpty());
    // The set-aside copy is byte for byte the original.
    EXPECT_EQ(readFileBytes(evidenceFile(u"sample.book"_s) + u".unreadable"_s, 1 << 16), bytes);
    EXPECT_EQ(entryType(evidenceFile(u"sample.book"_s)), FileEntryType::missing);
}

INSTANTIATE_TEST_SUITE_P(
    Evidence, QuarantineUnreadableEvidenceTest,
    ::testing::Values(
        UnreadableEvidenceCase{
            "TenthMember",
            [](QuarantineTest &test) {
                // One member beyond the nine is enough to make the evidence unreadable, though the
                // nine themselves are valid.
                test.writeEvidence(u"sample.book"_s, u"removed"_s, JsonObject{{u"extra"_s, true}});
            }},
        UnreadableEvidenceCase{
            "NewerSchema",
            [](QuarantineTest &test) {
                // schema_version 2 replaces 1.
                test.writeEvidence(u"sample.book"_s, u"removed"_s, JsonObject{{u"schema_version"_s, 2}});
            }},
        UnreadableEvidenceCase{"AnotherManagedPath",
                               [](QuarantineTest &test) {
                                   // The managed path disagrees with the name the file carries.
                                   test.writeEvidence(
                                       u"sample.book"_s, u"removed"_s,
                                       JsonObject{{u"original_managed_path"_s, u"Library/other"_s}});
                               }},
        UnreadableEvidenceCase{
            "UnknownDisposition",
            [](QuarantineTest &test) { test.writeEvidence(u"sample.book"_s, u"deleted"_s); }},
        UnreadableEvidenceCase{"InvalidTimestamp",
                               [](QuarantineTest &test) {
                                   // An unparsable detection time on an incident that is still
                                   // prepared.
                                   test.writeEvidence(u"sample.book"_s, u"prepared"_s,
                                                      JsonObject{{u"detected_at_utc"_s, u"yesterday"_s}});
                               }},
        UnreadableEvidenceCase{"NotJson",
                               [](QuarantineTest &test) {
                                   // Truncated JSON, written directly because writeEvidence only
                                   // writes whole objects.
                                   QDir().mkpath(test.quarantine());
                                   writeFileFlushed(test.evidenceFile(u"sample.book"_s),
                                                    "{\"schema_version\":");
                               }}),
    [](const ::testing::TestParamInfo<UnreadableEvidenceCase> &info) {
        return std::string(info.param.name);
    });

// A completed incident's detection time is never read again; one that did not parse used to be reported at
// every load as an incident of unknown state and set aside as unreadable once acknowledged.
TEST_F(QuarantineTest, ACompletedIncidentWhoseTimeDoesNotParseIsNotReportedAndKeepsItsName)
{
    // An incident already completed whose detection time does not parse.
    writeEvidence(
        u"sample.book"_s, u"removed"_s,
        JsonObject{{u"detected_at_utc"_s, u"yesterday"_s}, {u"state_cleanup_status"_s, u"completed"_s}});
    const QByteArray bytes = evidenceBytes(u"sample.book"_s);
    // A second, valid incident shows that resumption still runs and reports the others.
    const PublicationSecurityEvent other = test::runTask(
        _quarantine->removeInvalidManagedPublication(folderWith(u"other.book"_s), u"unsafe_link"_s));

    // Only the new incident is reported.
    EXPECT_EQ(resume(), QList<PublicationSecurityEvent>{other});
    test::runTask(_quarantine->acknowledgeStateCleanup({other}));
    EXPECT_TRUE(resume().isEmpty());
    // The completed evidence keeps its bytes and its name; nothing is set aside as unreadable.
    EXPECT_EQ(evidenceBytes(u"sample.book"_s), bytes);
    EXPECT_EQ(entryType(evidenceFile(u"sample.book"_s) + u".unreadable"_s), FileEntryType::missing);
}

// A pending entry is in the quarantine to be deleted; without evidence it still goes, and nothing fails.
TEST_F(QuarantineTest, APendingEntryWithoutEvidenceIsDeleted)
{
    // A pending folder with no evidence of its own.
    QDir().mkpath(joinPath(pendingEntry(u"sample.book"_s), u"figures"_s));
    // There is nothing to report, and resumption does not fail.
    EXPECT_TRUE(resume().isEmpty());
    EXPECT_EQ(entryType(pendingEntry(u"sample.book"_s)), FileEntryType::missing);
}

// A manifest above the read cap once made the evidence unwritable, so the folder could never leave the
// library. It goes, and its evidence records no digest.
TEST_F(QuarantineTest, AFolderWhoseManifestCannotBeReadIsRemovedWithoutItsDigest)
{
    const QString folder = folderWith(u"sample.book"_s);
    QFile manifest(joinPath(folder, u"package-manifest.v1.json"_s));
    // Grows the manifest to 64 MiB plus one byte, (64 << 20) + 1 = 67108865, so it is over the
    // manifest read cap.
    ASSERT_TRUE(manifest.resize((qint64(64) << 20) + 1));
    const PublicationSecurityEvent event =
        test::runTask(_quarantine->removeInvalidManagedPublication(folder, u"package_integrity_invalid"_s));
    EXPECT_EQ(event.publicationId, u"sample.book"_s);
    // The digest is recorded as null, yet the removal completes.
    EXPECT_TRUE(evidence(u"sample.book"_s).value("manifest_sha256"_L1)->isNull());
    EXPECT_EQ(evidence(u"sample.book"_s).value("final_disposition"_L1)->toString(), u"removed"_s);
    EXPECT_EQ(entryType(folder), FileEntryType::missing);
}

// Adds some content to a publication folder before it is removed.
struct HostileContentCase {
    const char *name;
    std::function<void(const QString &folder)> arrange;
};

class QuarantineHostileContentTest : public QuarantineTest,
                                     public ::testing::WithParamInterface<HostileContentCase> {};

// Whatever a removed folder holds, it leaves the library and is deleted without anything inside it being
// opened or followed.
TEST_P(QuarantineHostileContentTest, TheFolderIsRemovedWholeAndTheLinksDestinationKept)
{
    const QString folder = folderWith(u"sample.book"_s);
    // The content is added after the normal folder is built, so figures/ exists.
    GetParam().arrange(folder);
    const PublicationSecurityEvent event =
        test::runTask(_quarantine->removeInvalidManagedPublication(folder, u"package_integrity_invalid"_s));
    EXPECT_EQ(event.publicationId, u"sample.book"_s);
    EXPECT_EQ(evidence(u"sample.book"_s).value("final_disposition"_L1)->toString(), u"removed"_s);
    EXPECT_EQ(entryType(folder), FileEntryType::missing);
    // Nothing is left under the pending name either.
    EXPECT_EQ(entryType(pendingEntry(u"sample.book"_s)), FileEntryType::missing);
}

// Three contents: a FIFO, entries whose names are not valid text, and a chain of 3000 nested
// folders.
INSTANTIATE_TEST_SUITE_P(
    Content, QuarantineHostileContentTest,
    ::testing::Values(
        HostileContentCase{"Fifo",
                           [](const QString &folder) {
                               // A named pipe inside figures: opening it for reading would wait
                               // for a writer, so the removal must not open it.
                               ASSERT_EQ(
                                   ::mkfifo(QFile::encodeName(joinPath(folder, u"figures/pipe"_s)), 0600), 0);
                           }},
        HostileContentCase{"NameThatIsNotText",
                           [](const QString &folder) { test::makeEntriesNamedNotText(folder); }},
        HostileContentCase{"ThreeThousandNestedFolders",
                           [](const QString &folder) { test::makeNestedFolders(folder, 3000); }}),
    [](const ::testing::TestParamInfo<HostileContentCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace lunveris
