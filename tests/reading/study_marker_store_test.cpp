/*
 * Exercises StudyMarkerStore over study_markers.json in a temporary directory: creating, listing,
 * finding, updating and removing markers, converting a legacy bookmarks.json once, and restoring a
 * leftover backup. It also tests confirming re-anchorings, whose recorded source must still match
 * the stored marker. Other tests protect the file: a newer or undecodable document reads as empty
 * and is never overwritten, a list that would not read back the same is refused, and a failing or
 * altered step of the replacement leaves the old file exactly. The helpers build one anchored
 * marker of book-1 and destination evidence in chapter-3, and each fixture call to store makes a
 * new store over the same directory.
 */
#include "reading/study_marker_store.h"

#include "platform/errors.h"
#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"
#include "reading/fixtures/newer_state_documents.h"
#include "support/failing_file_operations.h"
#include "support/failure_of.h"
#include "support/forwarding_file_operations.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <string>
#include <vector>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using test::failureOf;
using test::FileOperation;
using test::runTask;

// An instant on the given day of February 2026, at the given hour.
UtcInstant at(int day, int hour = 0)
{
    return UtcInstant::fromCivil(2026, 2, day, hour);
}

// Every anchor lies in work-1; the fourth field is derived from the passage and the last from the
// version, so anchors differ whenever either does.
CanonicalReadingAnchor anchorAt(const QString &passage, qint64 relative = 0,
                                const QString &version = u"1.0.0"_s)
{
    return CanonicalReadingAnchor{u"work-1"_s, passage, std::nullopt,        u"en-"_s + passage,
                                  relative,    version, u"hash-"_s + version};
}

/// An anchored marker of book-1 in English.
StudyMarker marker(const QString &id, const QString &chapter = u"chapter-2"_s)
{
    StudyMarker m;
    // Sets the inherited anchor fields from passage p2 at relative offset 4, which later tests
    // read back as passageId p2.
    static_cast<CanonicalAnchorFields &>(m) = CanonicalAnchorFields::from(anchorAt(u"p2"_s, 4));
    m.id = id;
    m.bookId = u"book-1"_s;
    m.languageCode = u"en"_s;
    m.chapterId = chapter;
    m.color = u"blue"_s;
    m.contentAnchor = u"The river"_s;
    m.title = u"Mill"_s;
    m.characterOffset = 40;
    m.scrollFraction = 0.25;
    m.tags = {u"t"_s};
    m.importance = 1;
    m.createdAt = at(1);
    m.updatedAt = at(1);
    return m;
}

StudyMarkerLocationEvidence sourceOf(const StudyMarker &m)
{
    // Dereferences fromMarker's optional result, so it is only called here with markers that have
    // an anchor.
    return *StudyMarkerLocationEvidence::fromMarker(m);
}

StudyMarkerLocationEvidence destination(const QString &passage, const QString &language = u"en"_s)
{
    // Names chapter-3, character offset 120 and scroll fraction 0.5 with a version 2.0.0 anchor at
    // relative offset 0; confirmations are expected to move the marker to exactly this place.
    return StudyMarkerLocationEvidence{
        language, u"chapter-3"_s, std::nullopt, 120, 0.5, anchorAt(passage, 0, u"2.0.0"_s)};
}

QByteArray legacyDocument()
{
    // Two bookmarks without colour, tags or importance, the second with a note, and a third entry
    // whose numeric id the conversion is expected to leave out.
    return R"({"schema_version":1,"bookmarks":[)"
           R"({"id":"b1","book_id":"book-1","language_code":"en","chapter_id":"c1","character_offset":5,)"
           R"("scroll_fraction":0.5,"created_at":"2025-05-01T10:00:00Z","updated_at":"2025-05-01T10:00:00Z"},)"
           R"({"id":"b2","book_id":"book-2","language_code":"de","chapter_id":"c9","content_anchor":"Fluss",)"
           R"("title":"T","note":"N","character_offset":7,"scroll_fraction":0,)"
           R"("created_at":"2025-05-02T10:00:00Z","updated_at":"2025-05-03T10:00:00Z"},)"
           R"({"id":3}]})";
}

QStringList idsOf(const QList<StudyMarker> &markers)
{
    QStringList ids;
    for (const StudyMarker &m : markers) {
        ids.append(m.id);
    }
    return ids;
}

class StudyMarkerStoreTest : public test::TemporaryDirectoryTest {
protected:
    // Each call builds a new store over the fixture directory, so consecutive calls share only the
    // file; the system file operations are used unless others are passed.
    StudyMarkerStore store(FileOperations &operations = systemFileOperations()) const
    {
        return StudyMarkerStore(fixedDirectoryResolver(root()), operations);
    }

    QString file() const { return path(u"study_markers.json"_s); }
    QByteArray fileText() const { return readFile(u"study_markers.json"_s); }

    // Reads through a fresh store, so it shows what is on disk rather than anything one store
    // holds.
    QList<StudyMarker> stored() const { return runTask(store().load()); }
};

// A load without a file creates nothing; the first create writes the version 1 header around the
// marker's JSON and leaves neither a temporary nor a backup file.
TEST_F(StudyMarkerStoreTest, WithoutAnyFileLoadsNothingAndTheFirstCreateWritesTheFile)
{
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_FALSE(exists(u"study_markers.json"_s));
    const StudyMarker created = runTask(store().create(marker(u"m1"_s)));
    EXPECT_EQ(created.id, u"m1"_s);
    EXPECT_EQ(fileText(), QByteArray(R"({"schema_version":1,"study_markers":[)") +
                              writeJson(marker(u"m1"_s).toJson()) + "]}");
    EXPECT_FALSE(exists(u"study_markers.json.tmp"_s));
    EXPECT_FALSE(exists(u"study_markers.json.previous"_s));
}

TEST_F(StudyMarkerStoreTest, CreatesItsFolderWhenItIsMissing)
{
    // The resolver names a folder two levels below the temporary directory that does not exist
    // yet.
    const StudyMarkerStore inFolder(test::namingDirectoryResolver(path(u"missing/state"_s)));
    EXPECT_TRUE(runTask(inFolder.load()).isEmpty());
    runTask(inFolder.create(marker(u"m1"_s)));
    EXPECT_TRUE(exists(u"missing/state/study_markers.json"_s));
}

// Converted bookmarks get the colour yellow, importance 0, no tags and no canonical anchor, and
// they keep their note; the marker file is written while bookmarks.json keeps its bytes.
TEST_F(StudyMarkerStoreTest, ConvertsTheLegacyBookmarksOnceAndLeavesThemAlone)
{
    writeFile(u"bookmarks.json"_s, legacyDocument());
    const QList<StudyMarker> converted = stored();
    ASSERT_EQ(idsOf(converted), (QStringList{u"b1"_s, u"b2"_s}));
    for (const StudyMarker &m : converted) {
        EXPECT_EQ(m.color, u"yellow"_s);
        EXPECT_EQ(m.importance, 0);
        EXPECT_TRUE(m.tags.isEmpty());
        EXPECT_FALSE(m.hasCanonicalAnchor());
    }
    EXPECT_EQ(converted.at(1).note, std::optional<QString>(u"N"_s));
    ASSERT_TRUE(exists(u"study_markers.json"_s));
    EXPECT_EQ(readFile(u"bookmarks.json"_s), legacyDocument());

    // Not read again once the marker file exists.
    writeFile(u"bookmarks.json"_s, R"({"schema_version":1,"bookmarks":[]})");
    // With the legacy list emptied, b1 and b2 still load, showing that only the marker file is
    // read now.
    EXPECT_EQ(idsOf(stored()), (QStringList{u"b1"_s, u"b2"_s}));
}

TEST_F(StudyMarkerStoreTest, AChangeStartsFromTheConvertedBookmarks)
{
    writeFile(u"bookmarks.json"_s, legacyDocument());
    // The first create on a store that has only the legacy file appends m1 after the converted b1
    // and b2.
    runTask(store().create(marker(u"m1"_s)));
    EXPECT_EQ(idsOf(stored()), (QStringList{u"b1"_s, u"b2"_s, u"m1"_s}));
}

TEST_F(StudyMarkerStoreTest, AnUnreadableLegacyFileConvertsNothingUntilItCanBeRead)
{
    // The legacy document is cut off after the list's opening bracket.
    writeFile(u"bookmarks.json"_s, "{\"schema_version\":1,\"bookmarks\":[");
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_FALSE(exists(u"study_markers.json"_s));
    writeFile(u"bookmarks.json"_s, legacyDocument());
    EXPECT_EQ(stored().size(), 2);
}

TEST_F(StudyMarkerStoreTest, ALeftOverBackupIsRestoredBeforeTheLegacyFileIsConsulted)
{
    writeFile(u"bookmarks.json"_s, legacyDocument());
    runTask(store().create(marker(u"m1"_s)));
    // Moves the marker file aside as an interrupted replacement would; m1 in the result shows the
    // backup was restored instead of the bookmarks being converted again.
    QFile::rename(file(), file() + u".previous"_s);
    EXPECT_EQ(idsOf(stored()), (QStringList{u"b1"_s, u"b2"_s, u"m1"_s}));
    EXPECT_TRUE(exists(u"study_markers.json"_s));
    EXPECT_FALSE(exists(u"study_markers.json.previous"_s));
}

TEST_F(StudyMarkerStoreTest, ListsOneBookAndFindsTheFirstMarkerOfAnId)
{
    StudyMarker other = marker(u"m2"_s);
    other.bookId = u"book-2"_s;
    runTask(store().create(marker(u"m1"_s)));
    runTask(store().create(other));
    runTask(store().create(marker(u"m3"_s)));
    // Only book-1's markers are listed, in file order; getById returns an empty optional for an
    // unknown id.
    EXPECT_EQ(idsOf(runTask(store().listForPublication(u"book-1"_s))), (QStringList{u"m1"_s, u"m3"_s}));
    EXPECT_EQ(runTask(store().getById(u"m2"_s))->bookId, u"book-2"_s);
    EXPECT_FALSE(runTask(store().getById(u"m9"_s)).has_value());
}

TEST_F(StudyMarkerStoreTest, RefusesAnEmptyOrStoredIdOnCreate)
{
    runTask(store().create(marker(u"m1"_s)));
    const QByteArray before = fileText();
    EXPECT_EQ(failureOf<ArgumentError>(store().create(marker(u"m1"_s))), u"Invalid Study Marker ID."_s);
    EXPECT_EQ(failureOf<ArgumentError>(store().create(marker(u""_s))), u"Invalid Study Marker ID."_s);
    // Both refusals leave the file's bytes as before.
    EXPECT_EQ(fileText(), before);
}

TEST_F(StudyMarkerStoreTest, UpdateChangesOnlyWhatIsEditedAndItsUpdateTime)
{
    // The edit changes every field. The expectations split them into those taken from the edit
    // (colour, title, note, importance, update time) and those kept from the stored marker
    // (creation time, chapter, offset, anchor).
    StudyMarker original = marker(u"m1"_s);
    runTask(store().create(original));
    StudyMarker edit = original;
    edit.color = u"red"_s;
    edit.title = std::nullopt;
    // A whitespace-only note is stored as given, not cleared.
    edit.note = u"  "_s;
    edit.importance = 3;
    edit.updatedAt = at(5);
    edit.createdAt = at(4);
    // An edit made against another edition would re-stamp the place and anchor; the store keeps them.
    edit.chapterId = u"chapter-9"_s;
    edit.characterOffset = 999;
    static_cast<CanonicalAnchorFields &>(edit) =
        CanonicalAnchorFields::from(anchorAt(u"p7"_s, 1, u"3.0.0"_s));
    const StudyMarker updated = runTask(store().update(edit));
    const StudyMarker reread = *runTask(store().getById(u"m1"_s));
    EXPECT_EQ(reread.toJson(), updated.toJson());
    EXPECT_EQ(updated.color, u"red"_s);
    EXPECT_EQ(updated.title, std::nullopt);
    EXPECT_EQ(updated.note, std::optional<QString>(u"  "_s));
    EXPECT_EQ(updated.importance, 3);
    EXPECT_EQ(updated.updatedAt, at(5));
    EXPECT_EQ(updated.createdAt, at(1));
    EXPECT_EQ(updated.chapterId, u"chapter-2"_s);
    EXPECT_EQ(updated.characterOffset, 40);
    EXPECT_EQ(updated.passageId, std::optional<QString>(u"p2"_s));
}

TEST_F(StudyMarkerStoreTest, UpdateOfAReanchoredMarkerKeepsItsPlaceAndHistory)
{
    runTask(store().create(marker(u"m1"_s)));
    // After a split confirmation the place is chapter-3 at offset 120; neither resetting origin,
    // current and resolution in the edit nor moving its place changes that.
    const StudyMarker moved = runTask(
        store().confirmSplitReanchoring(u"m1"_s, sourceOf(marker(u"m1"_s)), destination(u"p3"_s), at(2)));
    StudyMarker edit = moved;
    edit.title = u"Renamed"_s;
    edit.chapterId = u"chapter-1"_s;
    edit.characterOffset = 1;
    edit.origin.reset();
    edit.current.reset();
    edit.resolution.reset();
    const StudyMarker updated = runTask(store().update(edit));
    EXPECT_EQ(updated.title, std::optional<QString>(u"Renamed"_s));
    EXPECT_EQ(updated.chapterId, u"chapter-3"_s);
    EXPECT_EQ(updated.characterOffset, 120);
    ASSERT_TRUE(updated.isReanchored());
    EXPECT_EQ(updated.toJson().value(u"origin")->toObject(), moved.toJson().value(u"origin")->toObject());
}

TEST_F(StudyMarkerStoreTest, UnknownAndEmptyIdsFail)
{
    // An empty id gives Invalid on update but Unknown on remove, as the two messages show.
    EXPECT_EQ(failureOf<ArgumentError>(store().update(marker(u""_s))), u"Invalid Study Marker ID."_s);
    // Refused before it is queued: no file is made on the way.
    EXPECT_FALSE(exists(u"study_markers.json"_s));
    EXPECT_EQ(failureOf<ArgumentError>(store().update(marker(u"m9"_s))), u"Unknown Study Marker ID."_s);
    EXPECT_EQ(failureOf<ArgumentError>(store().remove(u""_s)), u"Unknown Study Marker ID."_s);
    EXPECT_EQ(failureOf<ArgumentError>(store().remove(u"m9"_s)), u"Unknown Study Marker ID."_s);
    EXPECT_EQ(failureOf<ArgumentError>(store().confirmMergeReanchoring(u"m9"_s, sourceOf(marker(u"m9"_s)),
                                                                       destination(u"p3"_s), at(2))),
              u"Unknown Study Marker ID."_s);
}

TEST_F(StudyMarkerStoreTest, RemoveTakesOutTheFirstMarkerOfTheId)
{
    runTask(store().create(marker(u"m1"_s)));
    runTask(store().create(marker(u"m2"_s)));
    // remove returns the marker it took out.
    EXPECT_EQ(runTask(store().remove(u"m1"_s)).id, u"m1"_s);
    EXPECT_EQ(idsOf(stored()), QStringList{u"m2"_s});
}

TEST_F(StudyMarkerStoreTest, AFileWithADuplicatedIdActsOnTheFirstOfThem)
{
    // Two entries share the id m1 and differ only in title; every operation below is expected to
    // act on the first and leave the second as written.
    StudyMarker first = marker(u"m1"_s);
    StudyMarker second = marker(u"m1"_s);
    second.title = u"Second"_s;
    writeFile(u"study_markers.json"_s, R"({"schema_version":1,"study_markers":[)" +
                                           writeJson(first.toJson()) + "," + writeJson(second.toJson()) +
                                           "]}");
    EXPECT_EQ(stored().size(), 2);
    EXPECT_EQ(runTask(store().getById(u"m1"_s))->title, std::optional<QString>(u"Mill"_s));
    EXPECT_EQ(failureOf<ArgumentError>(store().create(marker(u"m1"_s))), u"Invalid Study Marker ID."_s);

    StudyMarker edit = first;
    edit.title = u"Edited"_s;
    runTask(store().update(edit));
    QList<StudyMarker> markers = stored();
    ASSERT_EQ(markers.size(), 2);
    EXPECT_EQ(markers.at(0).title, std::optional<QString>(u"Edited"_s));
    EXPECT_EQ(markers.at(1).title, std::optional<QString>(u"Second"_s));

    runTask(store().confirmMergeReanchoring(u"m1"_s, sourceOf(first), destination(u"p3"_s), at(2)));
    markers = stored();
    // Only the first duplicate becomes re-anchored.
    EXPECT_TRUE(markers.at(0).isReanchored());
    EXPECT_FALSE(markers.at(1).isReanchored());

    runTask(store().remove(u"m1"_s));
    markers = stored();
    ASSERT_EQ(markers.size(), 1);
    EXPECT_EQ(markers.at(0).title, std::optional<QString>(u"Second"_s));
}

TEST_F(StudyMarkerStoreTest, AConfirmationMovesTheMarkerAndRecordsWhereItCameFrom)
{
    const StudyMarker original = marker(u"m1"_s);
    runTask(store().create(original));
    // A language transition takes language, chapter, offset and passage from the destination,
    // clears the content anchor and stamps updatedAt with the confirmation time, while creation
    // time, title and tags stay. The origin records the marker id and the source evidence. The
    // resolution names the relation, the participant's confirmation, both languages and the source
    // passage p2.
    const StudyMarker moved = runTask(store().confirmLanguageTransitionReanchoring(
        u"m1"_s, sourceOf(original), destination(u"p3"_s, u"de"_s), at(3, 12)));
    EXPECT_EQ(moved.languageCode, u"de"_s);
    EXPECT_EQ(moved.chapterId, u"chapter-3"_s);
    EXPECT_EQ(moved.contentAnchor, std::nullopt);
    EXPECT_EQ(moved.characterOffset, 120);
    EXPECT_EQ(moved.passageId, std::optional<QString>(u"p3"_s));
    EXPECT_EQ(moved.updatedAt, at(3, 12));
    EXPECT_EQ(moved.createdAt, original.createdAt);
    EXPECT_EQ(moved.title, original.title);
    EXPECT_EQ(moved.tags, original.tags);
    ASSERT_TRUE(moved.isReanchored());
    EXPECT_EQ(moved.origin->markerId, u"m1"_s);
    EXPECT_TRUE(moved.origin->location.hasSameEvidence(sourceOf(original)));
    EXPECT_TRUE(moved.current->hasSameEvidence(destination(u"p3"_s, u"de"_s)));
    EXPECT_EQ(moved.resolution->relation, u"languageTransition"_s);
    EXPECT_EQ(moved.resolution->authority, u"participantConfirmed"_s);
    EXPECT_EQ(moved.resolution->sourceLanguageCode, u"en"_s);
    EXPECT_EQ(moved.resolution->targetLanguageCode, u"de"_s);
    EXPECT_EQ(moved.resolution->sourceIdentity.passageId, u"p2"_s);
    EXPECT_EQ(runTask(store().getById(u"m1"_s))->toJson(), moved.toJson());
}

TEST_F(StudyMarkerStoreTest, ASecondConfirmationKeepsTheOriginAndReplacesTheResolution)
{
    const StudyMarker original = marker(u"m1"_s);
    runTask(store().create(original));
    const StudyMarker first =
        runTask(store().confirmSplitReanchoring(u"m1"_s, sourceOf(original), destination(u"p3"_s), at(2)));
    // The first location no longer counts as the source.
    EXPECT_EQ(failureOf<StateError>(
                  store().confirmMergeReanchoring(u"m1"_s, sourceOf(original), destination(u"p4"_s), at(3))),
              u"Study Marker source changed before confirmation."_s);
    // The current location recorded by the first confirmation is now the source that matches; the
    // second confirmation keeps the first origin and replaces the resolution, whose source passage
    // becomes p3.
    const StudyMarker second = runTask(
        store().confirmSemanticRewriteReanchoring(u"m1"_s, *first.current, destination(u"p4"_s), at(3)));
    EXPECT_TRUE(second.origin->location.hasSameEvidence(sourceOf(original)));
    EXPECT_EQ(second.resolution->relation, u"semanticRewrite"_s);
    EXPECT_EQ(second.resolution->sourceIdentity.passageId, u"p3"_s);
    EXPECT_EQ(second.resolution->confirmedAt, at(3));
    EXPECT_EQ(second.passageId, std::optional<QString>(u"p4"_s));
}

TEST_F(StudyMarkerStoreTest, AConfirmationRefusesAMarkerThatMovedMeanwhile)
{
    const StudyMarker original = marker(u"m1"_s);
    runTask(store().create(original));
    const QByteArray before = fileText();
    // Differs from the stored marker only in scroll fraction, 0.3 against 0.25, which is enough to
    // refuse the confirmation.
    StudyMarkerLocationEvidence seen = sourceOf(original);
    seen.scrollFraction = 0.3;
    EXPECT_EQ(
        failureOf<StateError>(store().confirmMergeReanchoring(u"m1"_s, seen, destination(u"p3"_s), at(2))),
        u"Study Marker source changed before confirmation."_s);
    EXPECT_EQ(fileText(), before);
}

TEST_F(StudyMarkerStoreTest, AnUnanchoredMarkerHasNoSourceToConfirm)
{
    StudyMarker unanchored = marker(u"m1"_s);
    // Clearing the anchor fields leaves the stored marker without a source, so even evidence taken
    // from an anchored marker is refused with the source-changed message.
    static_cast<CanonicalAnchorFields &>(unanchored) = CanonicalAnchorFields{};
    runTask(store().create(unanchored));
    EXPECT_EQ(failureOf<StateError>(store().confirmMergeReanchoring(u"m1"_s, sourceOf(marker(u"m1"_s)),
                                                                    destination(u"p3"_s), at(2))),
              u"Study Marker source changed before confirmation."_s);
}

TEST_F(StudyMarkerStoreTest, AnOriginOfAnotherMarkerIsAFormatError)
{
    const StudyMarker original = marker(u"m1"_s);
    runTask(store().create(original));
    const StudyMarker moved =
        runTask(store().confirmSplitReanchoring(u"m1"_s, sourceOf(original), destination(u"p3"_s), at(2)));
    // Rewrites the file with the moved marker's origin pointing at the marker other, an origin
    // that does not belong to m1.
    JsonObject object = moved.toJson();
    JsonObject origin = object.value(u"origin")->toObject();
    origin.insert(u"marker_id"_s, u"other"_s);
    object.insert(u"origin"_s, origin);
    writeFile(u"study_markers.json"_s, R"({"schema_version":1,"study_markers":[)" + writeJson(object) + "]}");
    EXPECT_EQ(failureOf<FormatError>(
                  store().confirmMergeReanchoring(u"m1"_s, *moved.current, destination(u"p4"_s), at(3))),
              u"Invalid Study Marker origin."_s);
}

// markerId and the destination's relative offset and work id vary per row; message is the expected
// ArgumentError text.
struct ConfirmationArgumentCase {
    const char *name;
    QString markerId;
    qint64 relativeOffset;
    QString workId;
    QString message;
};

class StudyMarkerConfirmationArgumentTest : public test::TemporaryDirectoryTest,
                                            public testing::WithParamInterface<ConfirmationArgumentCase> {};

TEST_P(StudyMarkerConfirmationArgumentTest, FailsAtOnce)
{
    StudyMarkerStore store(fixedDirectoryResolver(root()));
    StudyMarkerLocationEvidence target = destination(u"p3"_s);
    // In the rows, an offset of 5 inside the realization or work-2 instead of the source's work-1
    // makes an invalid destination, and an empty marker id makes an invalid confirmation.
    target.anchor.relativeOffsetWithinRealization = GetParam().relativeOffset;
    target.anchor.workId = GetParam().workId;
    EXPECT_EQ(failureOf<ArgumentError>(store.confirmSplitReanchoring(
                  GetParam().markerId, sourceOf(marker(u"m1"_s)), target, at(2))),
              GetParam().message);
    // Nothing was queued, so not even the folder's file was looked at.
    EXPECT_FALSE(exists(u"study_markers.json"_s));
}

INSTANTIATE_TEST_SUITE_P(Rows, StudyMarkerConfirmationArgumentTest,
                         testing::Values(ConfirmationArgumentCase{"EmptyMarkerId", u""_s, 0, u"work-1"_s,
                                                                  u"Invalid re-anchoring confirmation."_s},
                                         ConfirmationArgumentCase{"InsideARealization", u"m1"_s, 5,
                                                                  u"work-1"_s,
                                                                  u"Invalid re-anchoring destination."_s},
                                         ConfirmationArgumentCase{"AnotherWork", u"m1"_s, 0, u"work-2"_s,
                                                                  u"Invalid re-anchoring destination."_s}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StudyMarkerStoreTest, AFileOfAnotherVersionReadsAsEmptyAndIsNeverOverwritten)
{
    // Version 2 is newer than this store's format: it reads as empty, and create fails with the
    // newer-format message, leaving the bytes.
    const QByteArray newer = R"({"schema_version":2,"study_markers":[]})";
    writeFile(u"study_markers.json"_s, newer);
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(failureOf<FormatError>(store().create(marker(u"m1"_s))),
              u"A reading state file of a newer format is kept."_s);
    EXPECT_EQ(fileText(), newer);
}

class StudyMarkerStoreNewerFormatTest : public StudyMarkerStoreTest,
                                        public testing::WithParamInterface<test::NewerStateDocument> {};

// A newer reader's file is kept, and named so, even when this reader cannot parse what else it holds.
TEST_P(StudyMarkerStoreNewerFormatTest, ReadsAsEmptyAndIsKept)
{
    writeFile(u"study_markers.json"_s, GetParam().text);
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(failureOf<NewerReadingStateFormatError>(store().create(marker(u"m1"_s))),
              u"A reading state file of a newer format is kept."_s);
    EXPECT_EQ(fileText(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Documents, StudyMarkerStoreNewerFormatTest,
                         testing::ValuesIn(test::newerStateDocuments("study_markers", "[]")),
                         [](const auto &info) { return test::newerStateDocumentName(info.param); });

TEST_F(StudyMarkerStoreTest, AnUndecodableFileReadsAsEmptyAndIsNeverOverwritten)
{
    // The document is cut off after the list's opening bracket, so it does not decode.
    const QByteArray broken = R"({"schema_version":1,"study_markers":[)";
    writeFile(u"study_markers.json"_s, broken);
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(failureOf<FormatError>(store().create(marker(u"m1"_s))),
              u"The Study Marker file cannot be read and is kept."_s);
    EXPECT_EQ(fileText(), broken);
}

TEST_F(StudyMarkerStoreTest, InvalidMarkersAreLeftOutOneByOne)
{
    // The middle entry has a numeric title; only it is dropped, and m1 and m2 around it still
    // load.
    writeFile(u"study_markers.json"_s,
              R"({"schema_version":1,"study_markers":[)" + writeJson(marker(u"m1"_s).toJson()) +
                  R"(,{"id":"x","title":42},)" + writeJson(marker(u"m2"_s).toJson()) + "]}");
    EXPECT_EQ(idsOf(stored()), (QStringList{u"m1"_s, u"m2"_s}));
}

TEST_F(StudyMarkerStoreTest, AListThatWouldNotReadBackIsNotWritten)
{
    runTask(store().create(marker(u"m1"_s)));
    const QByteArray before = fileText();
    // A fraction beyond 1 would read back clamped, an empty sentence id unanchored: not the same list.
    StudyMarker beyond = marker(u"m2"_s);
    beyond.scrollFraction = 1.5;
    EXPECT_EQ(failureOf<FormatError>(store().create(beyond)), u"Study Marker write verification failed."_s);
    StudyMarker emptySentence = marker(u"m3"_s);
    emptySentence.sentenceId = u""_s;
    EXPECT_EQ(failureOf<FormatError>(store().create(emptySentence)),
              u"Study Marker write verification failed."_s);
    // Neither refused list reaches the file, and no temporary file is left behind.
    EXPECT_EQ(fileText(), before);
    EXPECT_FALSE(exists(u"study_markers.json.tmp"_s));
}

/// The real file operations, except that the file in place reads back with one byte changed.
class AlteringReadBack final : public test::ForwardingFileOperations {
public:
    // Watches one path; other paths read unchanged.
    explicit AlteringReadBack(QString file) : _file(std::move(file)) {}
    // Reads made while armed is false are neither altered nor counted.
    bool armed = true;

    // Counts reads of the watched path from 0 and, on the read numbered _alterAt, overwrites the
    // second-to-last byte with x. For a document ending in ]}, that byte is the closing bracket,
    // so the bytes no longer match what was written. The file read must hold at least two bytes.
    QByteArray readFile(const QString &path, qint64 maxBytes) override
    {
        QByteArray bytes = real().readFile(path, maxBytes);
        if (armed && path == _file && _reads++ == _alterAt) {
            bytes[bytes.size() - 2] = 'x';
        }
        return bytes;
    }

    /// Which read of the file is altered: the change reads it first, the check after the move second.
    void alterRead(int index) { _alterAt = index; }

private:
    QString _file;
    int _reads = 0;
    // By default the second read, the check after the move, is altered.
    int _alterAt = 1;
};

TEST_F(StudyMarkerStoreTest, AReadBackThatDiffersPutsTheOldFileBackExactly)
{
    runTask(store().create(marker(u"m1"_s)));
    const QByteArray before = fileText();
    AlteringReadBack operations(file());
    // The verification read differs, so the store reports failure and puts the previous bytes
    // back, with no backup or temporary file left.
    EXPECT_EQ(failureOf<FormatError>(store(operations).create(marker(u"m2"_s))),
              u"Study Marker write verification failed."_s);
    EXPECT_EQ(fileText(), before);
    EXPECT_FALSE(exists(u"study_markers.json.previous"_s));
    EXPECT_FALSE(exists(u"study_markers.json.tmp"_s));
}

TEST_F(StudyMarkerStoreTest, AFirstFileThatReadsBackWrongIsRemoved)
{
    AlteringReadBack operations(file());
    // Alters the first read of the path; with no earlier file to put back, the test expects the
    // new file to be removed.
    operations.alterRead(0);
    EXPECT_EQ(failureOf<FormatError>(store(operations).create(marker(u"m1"_s))),
              u"Study Marker write verification failed."_s);
    EXPECT_FALSE(exists(u"study_markers.json"_s));
    EXPECT_FALSE(exists(u"study_markers.json.tmp"_s));
}

// fileName is the path whose operation fails, an empty name standing for the directory itself;
// removesTemporary tells whether the temporary file is expected to be gone afterwards.
struct RollbackCase {
    const char *name;
    FileOperation operation;
    const char *fileName;
    bool removesTemporary;
};

class StudyMarkerStoreRollbackTest : public test::TemporaryDirectoryTest,
                                     public testing::WithParamInterface<RollbackCase> {};

TEST_P(StudyMarkerStoreRollbackTest, AFailingStepLeavesTheOldFile)
{
    // A store with the real file operations writes m1 before and m3 after the failing store's
    // attempt.
    StudyMarkerStore plain(fixedDirectoryResolver(root()));
    runTask(plain.create(marker(u"m1"_s)));
    const QByteArray before = readFile(u"study_markers.json"_s);

    test::FailingFileOperations operations;
    const QString name = QString::fromLatin1(GetParam().fileName);
    const QString failing = name.isEmpty() ? root() : path(name);
    operations.failOn(GetParam().operation, failing);
    StudyMarkerStore failingStore(fixedDirectoryResolver(root()), operations);
    EXPECT_EQ(failureOf<IoError>(failingStore.create(marker(u"m2"_s))),
              test::FailingFileOperations::injectedMessage(GetParam().operation, failing));
    EXPECT_EQ(readFile(u"study_markers.json"_s), before);
    EXPECT_FALSE(exists(u"study_markers.json.previous"_s));
    EXPECT_EQ(exists(u"study_markers.json.tmp"_s), !GetParam().removesTemporary);
    // The queue goes on: the next change of the same file succeeds.
    runTask(plain.create(marker(u"m3"_s)));
    // m2 never reached the file.
    EXPECT_EQ(idsOf(runTask(plain.load())), (QStringList{u"m1"_s, u"m3"_s}));
}

// Each row fails one step of a replacement: writing the temporary file, moving the file to the
// backup, moving the temporary file into place, syncing the folder, or removing the backup.
INSTANTIATE_TEST_SUITE_P(
    Steps, StudyMarkerStoreRollbackTest,
    testing::Values(
        // Outside the protected region: the replacement ends at once, the next one overwrites the rest.
        RollbackCase{"WriteTemporary", FileOperation::write, "study_markers.json.tmp", false},
        RollbackCase{"MoveFileToBackup", FileOperation::rename, "study_markers.json", true},
        RollbackCase{"MoveTemporaryToFile", FileOperation::rename, "study_markers.json.tmp", true},
        RollbackCase{"SyncFolder", FileOperation::syncDirectory, "", true},
        RollbackCase{"RemoveBackup", FileOperation::remove, "study_markers.json.previous", true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StudyMarkerStoreTest, ConcurrentChangesOfTwoStoresGoThroughOneQueue)
{
    // Two stores over one directory; all tasks are created before any of them runs.
    const StudyMarkerStore first = store();
    const StudyMarkerStore second = store();
    std::vector<QCoro::Task<StudyMarker>> creations;
    std::vector<QCoro::Task<QList<StudyMarker>>> listings;
    for (int index = 0; index < 6; ++index) {
        // Even indices go to the first store and odd ones to the second, each creation followed by
        // a listing.
        const StudyMarkerStore &writer = index % 2 == 0 ? first : second;
        creations.push_back(writer.create(marker(u"m%1"_s.arg(index))));
        listings.push_back(writer.listForPublication(u"book-1"_s));
    }
    for (QCoro::Task<StudyMarker> &creation : creations) {
        runTask(std::move(creation));
    }
    for (QCoro::Task<QList<StudyMarker>> &listing : listings) {
        // Reads run beside the queue: each sees some prefix of the creations, never a torn file.
        const QStringList ids = idsOf(runTask(std::move(listing)));
        for (int index = 0; index < ids.size(); ++index) {
            // A prefix means the n ids seen are m0 to m(n-1), in order.
            EXPECT_EQ(ids.at(index), u"m%1"_s.arg(index));
        }
    }
    // All six creations are in the file in the order they were started, whichever store made them.
    EXPECT_EQ(idsOf(stored()), (QStringList{u"m0"_s, u"m1"_s, u"m2"_s, u"m3"_s, u"m4"_s, u"m5"_s}));
}

} // namespace
} // namespace lunveris
