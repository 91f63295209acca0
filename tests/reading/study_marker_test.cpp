/*
 * Checks how StudyMarker reads, writes and converts its JSON, and how it relates to the location
 * evidence, reader-marker, ribbon and legacy-bookmark types. Small builders create one valid
 * marker object and its optional history members (origin, current, resolution). `with` and
 * `withNested` then change a single member on a copy. A table of read cases maps each changed
 * input to whether `fromJson` keeps the marker, and can also check what was read. The remaining
 * tests cover key order and round trips, anchoring against publication fixtures, exact evidence
 * comparison, and what each conversion keeps or drops.
 */
#include "reading/study_marker.h"

#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"
#include "reading/bookmark.h"
#include "reading/fixtures/reading_fixtures.h"
#include "reading/reader_marker.h"
#include "reading/reading_ribbon.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

// Builds the canonical-anchor members with a null sentence id. The passage can be chosen so a
// resolution can name different source and target identities, such as passage-2 and passage-3.
JsonObject anchorMembers(const QString &passage = u"passage-2"_s)
{
    return parseJson(QStringLiteral(R"({"work_id":"work-1","passage_id":"%1","sentence_id":null,)"
                                    R"("realization_id":"en-p2","relative_offset_within_realization":4,)"
                                    R"("publication_version":"2.0.0","publication_content_hash":"hash-2"})")
                         .arg(passage)
                         .toUtf8())
        .toObject();
}

JsonObject evidenceObject()
{
    // Location members come first and the anchor members are appended after them. The written
    // origin checked later keeps this same insertion order.
    JsonObject object = parseJson(R"({"language_code":"en","chapter_id":"chapter-2","content_anchor":null,)"
                                  R"("character_offset":40,"scroll_fraction":0.25})")
                            .toObject();
    for (const JsonMember &member : anchorMembers()) {
        object.insert(member.key, member.value);
    }
    return object;
}

JsonObject originObject()
{
    // The marker id and creation time lead, followed by every evidence member. This gives the
    // exact key sequence the byte comparison of the written origin expects.
    JsonObject object{{u"marker_id"_s, u"book-1-1"_s},
                      {u"marker_created_at"_s, u"2026-01-02T03:04:05.000Z"_s}};
    for (const JsonMember &member : evidenceObject()) {
        object.insert(member.key, member.value);
    }
    return object;
}

JsonObject resolutionObject()
{
    // Uses relation "split" and authority "participantConfirmed". The read table shows that
    // "exactSuccessor" or "automaticPolicy" in their place make `fromJson` drop the marker.
    return JsonObject{{u"relation"_s, u"split"_s},
                      {u"authority"_s, u"participantConfirmed"_s},
                      {u"confirmed_at"_s, u"2026-03-01T10:00:00.000Z"_s},
                      {u"source_language_code"_s, u"en"_s},
                      {u"target_language_code"_s, u"en"_s},
                      {u"source_identity"_s, anchorMembers()},
                      {u"target_identity"_s, anchorMembers(u"passage-3"_s)}};
}

/// A valid marker object without history.
JsonObject markerObject()
{
    // Has a content anchor but no anchor members, so a marker read from it has no canonical
    // anchor. The note is null.
    return parseJson(R"({"id":"book-1-1","book_id":"book-1","language_code":"en","chapter_id":"chapter-2",)"
                     R"("content_anchor":"The river","character_offset":40,"scroll_fraction":0.25,)"
                     R"("color":"green","title":"Mill","note":null,"tags":["a","b"],"importance":2,)"
                     R"("created_at":"2026-01-02T03:04:05.000Z","updated_at":"2026-01-03T03:04:05.000Z"})")
        .toObject();
}

// Adds all three history members together. The read table shows that origin without current, or a
// resolution alone, makes the marker unreadable.
JsonObject withHistory(JsonObject object)
{
    object.insert(u"origin"_s, originObject());
    object.insert(u"current"_s, evidenceObject());
    object.insert(u"resolution"_s, resolutionObject());
    return object;
}

// Takes the object by value, so each case changes its own copy and the shared builders stay
// untouched.
JsonObject with(JsonObject object, const QString &key, JsonValue value)
{
    object.insert(key, std::move(value));
    return object;
}

// Copies the nested object out, changes one key and stores it back. It is only used on history
// members that `withHistory` has already added.
JsonObject withNested(JsonObject object, const QString &outer, const QString &key, JsonValue value)
{
    JsonObject nested = object.value(outer)->toObject();
    nested.insert(key, std::move(value));
    object.insert(outer, nested);
    return object;
}

// One row of the read table. `name` becomes the test name suffix. `value` is a function so each
// run builds a fresh input. `keeps` is the expected presence of the result.
struct ReadCase {
    const char *name;
    std::function<JsonValue()> value;
    bool keeps;
    /// Checks the marker read, when it is kept.
    std::function<void(const StudyMarker &)> check = {};
};

// Value-parameterised fixture, so every ReadCase row runs the same keep-or-drop test body.
class StudyMarkerReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(StudyMarkerReadTest, KeepsOrDropsTheMarker)
{
    // ASSERT stops the test when the keep status is wrong, so `check` never runs on an unexpected
    // result.
    const std::optional<StudyMarker> marker = StudyMarker::fromJson(GetParam().value());
    ASSERT_EQ(marker.has_value(), GetParam().keeps);
    if (marker && GetParam().check) {
        GetParam().check(*marker);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StudyMarkerReadTest,
    testing::Values(
        ReadCase{"Valid", [] { return markerObject(); }, true,
                 [](const StudyMarker &m) {
                     EXPECT_EQ(m.id, u"book-1-1"_s);
                     EXPECT_EQ(m.tags, (QStringList{u"a"_s, u"b"_s}));
                     EXPECT_EQ(m.importance, 2);
                     // The anchor members are absent and there is no history, so neither the
                     // anchor nor reanchoring is reported.
                     EXPECT_FALSE(m.hasCanonicalAnchor());
                     EXPECT_FALSE(m.isReanchored());
                 }},
        ReadCase{"EmptyTextsStay",
                 [] { return with(with(markerObject(), u"id"_s, u""_s), u"color"_s, u""_s); }, true},
        ReadCase{"TagsSkipOtherElements",
                 [] { return with(markerObject(), u"tags"_s, parseJson(R"(["a",3,"b"])")); }, true,
                 [](const StudyMarker &m) {
                     // The number 3 inside the array is skipped rather than rejecting the marker.
                     EXPECT_EQ(m.tags, (QStringList{u"a"_s, u"b"_s}));
                 }},
        ReadCase{"TagsOfAnotherKindAreNone", [] { return with(markerObject(), u"tags"_s, u"a"_s); }, true,
                 [](const StudyMarker &m) { EXPECT_TRUE(m.tags.isEmpty()); }},
        ReadCase{"FractionIsClamped", [] { return with(markerObject(), u"scroll_fraction"_s, 1.5); }, true,
                 [](const StudyMarker &m) { EXPECT_EQ(m.scrollFraction, 1.0); }},
        ReadCase{"NegativeOffsetIsClamped", [] { return with(markerObject(), u"character_offset"_s, -5); },
                 true, [](const StudyMarker &m) { EXPECT_EQ(m.characterOffset, 0); }},
        ReadCase{
            "HugeOffsetIsClamped",
            [] { return with(markerObject(), u"character_offset"_s, parseJson("99999999999999999999999")); },
            true, [](const StudyMarker &m) { EXPECT_EQ(m.characterOffset, qint64(1) << 31); }},
        ReadCase{"OffsetJustAboveTheLimitIsClamped",
                 [] { return with(markerObject(), u"character_offset"_s, (qint64(1) << 31) + 1); }, true,
                 [](const StudyMarker &m) { EXPECT_EQ(m.characterOffset, qint64(1) << 31); }},
        ReadCase{"LocalTimeIsConvertedToUtc",
                 [] { return with(markerObject(), u"created_at"_s, u"2026-01-02T03:04:05"_s); }, true},
        ReadCase{
            "OffsetTimeIsConvertedToUtc",
            [] { return with(markerObject(), u"created_at"_s, u"2026-01-02T05:04:05+02:00"_s); }, true,
            [](const StudyMarker &m) { EXPECT_EQ(m.createdAt.toIso8601(), u"2026-01-02T03:04:05.000Z"_s); }},
        ReadCase{"AnyColourStays", [] { return with(markerObject(), u"color"_s, u"magenta"_s); }, true,
                 [](const StudyMarker &m) { EXPECT_EQ(m.color, u"magenta"_s); }},
        ReadCase{"AllHistoryNullIsNoHistory",
                 [] {
                     // Null history members count as absent, so the marker is kept and writes no
                     // origin.
                     return with(with(with(markerObject(), u"origin"_s, nullptr), u"current"_s, nullptr),
                                 u"resolution"_s, nullptr);
                 },
                 true, [](const StudyMarker &m) { EXPECT_FALSE(m.toJson().contains(u"origin")); }},
        ReadCase{"CompleteHistory", [] { return withHistory(markerObject()); }, true,
                 [](const StudyMarker &m) {
                     ASSERT_TRUE(m.isReanchored());
                     EXPECT_EQ(m.resolution->relation, u"split"_s);
                     EXPECT_EQ(m.origin->location.anchor.passageId, u"passage-2"_s);
                     // The origin keeps passage-2 while the resolution target is passage-3, which
                     // shows that the two identities are read separately.
                     EXPECT_EQ(m.resolution->targetIdentity.passageId, u"passage-3"_s);
                 }},
        ReadCase{"AnchorMembersThatFormNoAnchorLeaveItUnanchored",
                 [] {
                     JsonObject object = markerObject();
                     for (const JsonMember &member : anchorMembers()) {
                         object.insert(member.key, member.value);
                     }
                     // Replaces the integer offset 4 with the floating value 3.0. As expected
                     // below, the members then form no anchor, yet the marker stays readable. A
                     // fractional character offset, by contrast, rejects it.
                     object.insert(u"relative_offset_within_realization"_s, 3.0);
                     return object;
                 },
                 true, [](const StudyMarker &m) { EXPECT_FALSE(m.workId.has_value()); }},
        ReadCase{"NotAnObject", [] { return JsonValue(JsonArray{}); }, false},
        ReadCase{"TitleOfAnotherKind", [] { return with(markerObject(), u"title"_s, 42); }, false},
        ReadCase{"ExcerptOfAnotherKind", [] { return with(markerObject(), u"content_anchor"_s, 12); }, false},
        ReadCase{"MissingId",
                 [] {
                     JsonObject object = markerObject();
                     object.remove(u"id");
                     return object;
                 },
                 false},
        ReadCase{"FractionalImportance", [] { return with(markerObject(), u"importance"_s, 1.5); }, false},
        ReadCase{"FractionalOffset", [] { return with(markerObject(), u"character_offset"_s, 10.5); }, false},
        ReadCase{"TextFraction", [] { return with(markerObject(), u"scroll_fraction"_s, u"0.5"_s); }, false},
        ReadCase{"UnparsableTime", [] { return with(markerObject(), u"updated_at"_s, u"yesterday"_s); },
                 false},
        ReadCase{"OriginWithoutCurrent",
                 [] { return with(withHistory(markerObject()), u"current"_s, nullptr); }, false},
        ReadCase{"OnlyResolution", [] { return with(markerObject(), u"resolution"_s, resolutionObject()); },
                 false},
        ReadCase{
            "CurrentFractionOutOfRange",
            [] { return withNested(withHistory(markerObject()), u"current"_s, u"scroll_fraction"_s, 1.5); },
            false},
        ReadCase{
            "CurrentNegativeOffset",
            [] { return withNested(withHistory(markerObject()), u"current"_s, u"character_offset"_s, -1); },
            false},
        ReadCase{"CurrentWithoutAnchor",
                 [] { return withNested(withHistory(markerObject()), u"current"_s, u"work_id"_s, u""_s); },
                 false},
        ReadCase{
            "OriginEmptyLanguage",
            [] { return withNested(withHistory(markerObject()), u"origin"_s, u"language_code"_s, u""_s); },
            false},
        ReadCase{"OriginTimeWithoutZone",
                 [] {
                     // A time without a zone is rejected in the origin, while the same text in the
                     // top-level created_at is accepted and converted.
                     return withNested(withHistory(markerObject()), u"origin"_s, u"marker_created_at"_s,
                                       u"2026-01-02T03:04:05"_s);
                 },
                 false},
        ReadCase{"ResolutionByAutomaticPolicy",
                 [] {
                     return withNested(withHistory(markerObject()), u"resolution"_s, u"authority"_s,
                                       u"automaticPolicy"_s);
                 },
                 false},
        ReadCase{"ResolutionTimeWithoutZone",
                 [] {
                     return withNested(withHistory(markerObject()), u"resolution"_s, u"confirmed_at"_s,
                                       u"2026-03-01T10:00:00"_s);
                 },
                 false},
        ReadCase{"ResolutionOfAnotherRelation",
                 [] {
                     return withNested(withHistory(markerObject()), u"resolution"_s, u"relation"_s,
                                       u"exactSuccessor"_s);
                 },
                 false},
        ReadCase{"ResolutionIdentityNotAnAnchor",
                 [] {
                     return withNested(withHistory(markerObject()), u"resolution"_s, u"target_identity"_s,
                                       JsonObject{});
                 },
                 false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StudyMarkerJsonTest, WritesItsMembersInOrderWithTheHistoryLast)
{
    // Dereferences without a check because the complete-history row already shows that this input
    // is kept.
    const StudyMarker marker = *StudyMarker::fromJson(withHistory(markerObject()));
    const JsonObject written = marker.toJson();
    QStringList keys;
    for (const JsonMember &member : written) {
        keys.append(member.key);
    }
    EXPECT_EQ(keys,
              (QStringList{"id", "book_id", "language_code", "chapter_id", "content_anchor",
                           "character_offset", "scroll_fraction", "color", "title", "note", "tags",
                           "importance", "created_at", "updated_at", "origin", "current", "resolution"}));
    // The origin is written byte for byte in its read order: marker id and time, location, then
    // anchor members, with null kept as null.
    EXPECT_EQ(writeJson(written.value(u"origin")->toObject()),
              QByteArray(R"({"marker_id":"book-1-1","marker_created_at":"2026-01-02T03:04:05.000Z",)"
                         R"("language_code":"en","chapter_id":"chapter-2","content_anchor":null,)"
                         R"("character_offset":40,"scroll_fraction":0.25,"work_id":"work-1",)"
                         R"("passage_id":"passage-2","sentence_id":null,"realization_id":"en-p2",)"
                         R"("relative_offset_within_realization":4,"publication_version":"2.0.0",)"
                         R"("publication_content_hash":"hash-2"})"));
    // The history reads back as it was written.
    EXPECT_EQ(StudyMarker::fromJson(written)->toJson(), written);
}

TEST(StudyMarkerJsonTest, WritesFractionsTimesAndAnAnchorWithoutSentence)
{
    StudyMarker marker = *StudyMarker::fromJson(markerObject());
    // A fraction of zero must still be written as 0.0, as checked below.
    marker.scrollFraction = 0;
    // The trailing microsecond makes the writer emit six fractional digits (…03:04:05.000001Z)
    // instead of the usual three.
    marker.createdAt = UtcInstant::fromMicroseconds(1'767'323'045'000'001);
    marker.workId = u"work-1"_s;
    marker.passageId = u"passage-2"_s;
    marker.realizationId = u"en-p2"_s;
    // The sentence id is left unset. It is written as null, and the anchor still reads back as
    // canonical.
    marker.relativeOffsetWithinRealization = 0;
    marker.publicationVersion = u"2.0.0"_s;
    marker.publicationContentHash = u"hash-2"_s;
    const QByteArray text = writeJson(marker.toJson());
    EXPECT_TRUE(text.contains(R"("scroll_fraction":0.0,)")) << text.constData();
    EXPECT_TRUE(text.contains(R"("created_at":"2026-01-02T03:04:05.000001Z")")) << text.constData();
    EXPECT_TRUE(text.contains(R"("sentence_id":null,)")) << text.constData();
    EXPECT_TRUE(StudyMarker::fromJson(marker.toJson())->hasCanonicalAnchor());
}

TEST(StudyMarkerAnchorTest, AnchorsAtItsOffsetAndKeepsEverythingElse)
{
    namespace fixture = test::readingFixture;
    StudyMarker marker = *StudyMarker::fromJson(withHistory(markerObject()));
    // Moves the marker into the fixture chapter at the offset of the text "Same one.", so
    // anchoring resolves to the fixture's `same` passage.
    marker.chapterId = fixture::chapterOne;
    marker.characterOffset = fixture::offsetOf(fixture::olderEnglish(), fixture::chapterOne, u"Same one.");
    const StudyMarker anchored = marker.withCanonicalAnchorFor(fixture::olderEnglish());
    ASSERT_TRUE(anchored.hasCanonicalAnchor());
    EXPECT_EQ(anchored.workId, std::optional<QString>(fixture::workId));
    EXPECT_EQ(anchored.passageId, std::optional<QString>(fixture::id(fixture::Passage::same)));
    EXPECT_EQ(anchored.publicationVersion, std::optional<QString>(fixture::olderVersion));
    EXPECT_EQ(anchored.publicationContentHash, std::optional<QString>(fixture::olderHash));
    EXPECT_EQ(anchored.title, marker.title);
    // Anchoring changes only the anchor members: the title and the stored origin stay identical.
    EXPECT_EQ(anchored.toJson().value(u"origin")->toObject(), marker.toJson().value(u"origin")->toObject());

    // A contract-1 identity, or a marker of another language, clears an anchor stored before.
    const Publication contractOne =
        fixture::newerEnglishBuilder(1).publication(fixture::newerVersion, fixture::newerHash);
    // An anchor the marker already held is removed, not kept, when the publication cannot supply
    // one.
    EXPECT_FALSE(anchored.withCanonicalAnchorFor(contractOne).hasCanonicalAnchor());
    EXPECT_FALSE(anchored.withCanonicalAnchorFor(contractOne).workId.has_value());
    StudyMarker german = anchored;
    german.languageCode = u"de"_s;
    // Changing the language to "de" against an English publication also leaves no anchor.
    EXPECT_FALSE(german.withCanonicalAnchorFor(fixture::olderEnglish()).hasCanonicalAnchor());
}

TEST(StudyMarkerLocationEvidenceTest, ComparesEveryMemberExactly)
{
    const StudyMarkerLocationEvidence evidence = *StudyMarkerLocationEvidence::fromJson(evidenceObject());
    EXPECT_TRUE(evidence.hasSameEvidence(evidence));
    StudyMarkerLocationEvidence moved = evidence;
    // Differs from 0.25 only in the seventh decimal place, yet counts as different evidence: no
    // tolerance is applied.
    moved.scrollFraction = 0.2500001;
    EXPECT_FALSE(evidence.hasSameEvidence(moved));
    moved = evidence;
    moved.anchor.sentenceId = u"s-1"_s;
    EXPECT_FALSE(evidence.hasSameEvidence(moved));
    moved = evidence;
    // evidenceObject has a null content anchor, so an empty string is not treated as equal to
    // null.
    moved.contentAnchor = u""_s;
    EXPECT_FALSE(evidence.hasSameEvidence(moved));
}

TEST(StudyMarkerLocationEvidenceTest, OfAMarkerNeedsItsAnchor)
{
    StudyMarker marker = *StudyMarker::fromJson(markerObject());
    // markerObject carries no anchor members, so no evidence can be built from it.
    EXPECT_FALSE(StudyMarkerLocationEvidence::fromMarker(marker).has_value());
    JsonObject anchored = markerObject();
    for (const JsonMember &member : anchorMembers()) {
        anchored.insert(member.key, member.value);
    }
    marker = *StudyMarker::fromJson(anchored);
    const std::optional<StudyMarkerLocationEvidence> evidence =
        StudyMarkerLocationEvidence::fromMarker(marker);
    ASSERT_TRUE(evidence.has_value());
    // The content anchor comes from the marker ("The river"), not the null one in evidenceObject,
    // and the offset 4 comes from the anchor members.
    EXPECT_EQ(evidence->contentAnchor, std::optional<QString>(u"The river"_s));
    EXPECT_EQ(evidence->anchor.relativeOffsetWithinRealization, 4);
    // A present but empty sentence id writes the members yet yields no anchor.
    marker.sentenceId = u""_s;
    EXPECT_FALSE(StudyMarkerLocationEvidence::fromMarker(marker).has_value());
}

TEST(ReaderMarkerTest, ShowsOneOfTheFiveColoursAndCarriesNoStudyData)
{
    const StudyMarker stored =
        *StudyMarker::fromJson(with(withHistory(markerObject()), u"color"_s, u"magenta"_s));
    const ReaderMarker reader = ReaderMarker::fromStudyMarker(stored);
    // The unsupported colour is shown as yellow, while a supported green passes through unchanged.
    EXPECT_EQ(reader.color, u"yellow"_s);
    EXPECT_EQ(ReaderMarker::fromStudyMarker(*StudyMarker::fromJson(markerObject())).color, u"green"_s);
    // Converting back drops importance, tags and history but keeps the creation time and title, so
    // edits made through the reader lose study data.
    const StudyMarker edited = reader.toStudyMarker();
    EXPECT_EQ(edited.color, u"yellow"_s);
    EXPECT_EQ(edited.importance, 0);
    EXPECT_TRUE(edited.tags.isEmpty());
    EXPECT_FALSE(edited.isReanchored());
    EXPECT_EQ(edited.createdAt, stored.createdAt);
    EXPECT_EQ(edited.title, stored.title);
}

TEST(ReaderMarkerTest, HandsItsPlaceOnAsARibbon)
{
    JsonObject anchored = markerObject();
    for (const JsonMember &member : anchorMembers()) {
        anchored.insert(member.key, member.value);
    }
    const ReadingRibbon ribbon =
        ReaderMarker::fromStudyMarker(*StudyMarker::fromJson(anchored)).toReadingRibbon();
    // The ribbon key is the book id, not the marker id "book-1-1".
    EXPECT_EQ(ribbon.key, u"book-1"_s);
    EXPECT_EQ(ribbon.selectedLanguage, u"en"_s);
    EXPECT_EQ(ribbon.chapterId, u"chapter-2"_s);
    EXPECT_EQ(ribbon.contentAnchor, std::optional<QString>(u"The river"_s));
    EXPECT_EQ(ribbon.characterOffset, 40);
    EXPECT_EQ(ribbon.scrollFraction, 0.25);
    // The anchor members added above carry through to the ribbon along with its realization id.
    EXPECT_TRUE(ribbon.hasCanonicalAnchor());
    EXPECT_EQ(ribbon.realizationId, std::optional<QString>(u"en-p2"_s));
}

TEST(BookmarkTest, ReadsALegacyBookmarkAndConvertsIt)
{
    // A legacy bookmark with no color, note, tags or importance, an offset of -3 and a fraction of
    // 2.
    const JsonValue value = parseJson(
        R"({"id":"b1","book_id":"book-1","language_code":"en","chapter_id":"c1","content_anchor":"x",)"
        R"("title":null,"character_offset":-3,"scroll_fraction":2,"created_at":"2025-05-01T10:00:00Z",)"
        R"("updated_at":"2025-05-02T10:00:00.5Z"})");
    const std::optional<Bookmark> bookmark = Bookmark::fromJson(value);
    ASSERT_TRUE(bookmark.has_value());
    // Out-of-range values are clamped on read: -3 becomes 0 and 2 becomes 1.0.
    EXPECT_EQ(bookmark->characterOffset, 0);
    EXPECT_EQ(bookmark->scrollFraction, 1.0);
    const StudyMarker marker = bookmark->toStudyMarker();
    // The converted marker fills in yellow, a null note, empty tags and importance 0. Times gain
    // three fractional digits: "10:00:00Z" becomes ".000Z" and ".5Z" becomes ".500Z".
    EXPECT_EQ(
        writeJson(marker.toJson()),
        QByteArray(R"({"id":"b1","book_id":"book-1","language_code":"en","chapter_id":"c1",)"
                   R"("content_anchor":"x","character_offset":0,"scroll_fraction":1.0,"color":"yellow",)"
                   R"("title":null,"note":null,"tags":[],"importance":0,)"
                   R"("created_at":"2025-05-01T10:00:00.000Z","updated_at":"2025-05-02T10:00:00.500Z"})"));
    // A note of the wrong kind, or a fractional offset, makes the bookmark unreadable rather than
    // being ignored or clamped.
    EXPECT_FALSE(Bookmark::fromJson(with(value.toObject(), u"note"_s, 1)).has_value());
    EXPECT_FALSE(Bookmark::fromJson(with(value.toObject(), u"character_offset"_s, 1.5)).has_value());
}

} // namespace
} // namespace lunveris
