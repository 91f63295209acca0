/*
 * Tests reading of the optional content_identity record of a publication document, and the
 * extraction of each chapter's raw text in one language that the reading depends on. Parse rows
 * start from a fixture document of contract version 1 or 2, change one or two values under
 * content_identity, and compare the FormatError message thrown, or the no-failure marker. Rows
 * that break two rules show which field is checked first. Further tests check the parsed records
 * and their order, which UUID spellings isContentIdentityUuid accepts, and which chapter layouts
 * make text extraction fail.
 */
#include "publications/publication_content_identity.h"

#include "platform/errors.h"
#include "publications/fixtures/publication_fixtures.h"
#include "support/failure_of.h"

#include <gtest/gtest.h>

#include <functional>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using test::withoutValue;
using test::withValue;
namespace fixture = test::fixture;

// Name of the document member holding the identity record; at() and without() put it in front of
// every path they are given.
constexpr QStringView identity = u"content_identity";

// Chapter texts are taken from the whole document first, in English, and handed to the parser with
// the same language, so a bad chapter layout fails before the identity is read. The result is
// empty when the document has no identity member.
std::optional<PublicationContentIdentity> parseDocument(const JsonValue &document)
{
    const JsonObject &object = document.toObject();
    const RawChapterTexts texts = publicationChapterContentsForLanguage(object, u"en");
    return parseOptionalPublicationContentIdentity(object, texts, u"en"_s);
}

// Returns the message of the FormatError the parse throws, as captured by failureOf; rows that
// must parse expect test::noFailure.
QString parseFailure(const JsonValue &document)
{
    return test::failureOf<FormatError>([&] { parseDocument(document); });
}

// contractVersion picks the fixture document, edit changes it, and message is the expected error
// text.
struct ParseCase {
    const char *name;
    int contractVersion;
    std::function<JsonValue(const JsonValue &)> edit;
    QString message; // "(no failure)" for documents that must parse
};

// Lets gtest show a row by its name instead of printing the struct, whose std::function member it
// cannot print.
void PrintTo(const ParseCase &row, std::ostream *stream)
{
    *stream << row.name;
}

// Sets a value at a slash-separated path below the identity member, numbers selecting array
// elements, e.g. "work/chapters/0" is the work's first chapter; the edited document is returned.
JsonValue at(const JsonValue &document, const QString &path, JsonValue value)
{
    return withValue(document, identity.toString() + u'/' + path, std::move(value));
}

// Removes the member at such a path; a missing member is reported as "unsupported or missing
// fields", while a null one fails that member's own type check, as IdentityWithoutTombstones and
// TombstonesNull show.
JsonValue without(const JsonValue &document, const QString &path)
{
    return withoutValue(document, identity.toString() + u'/' + path);
}

class ContentIdentityParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ContentIdentityParseTest, ReadsStrictlyInOrder)
{
    const ParseCase &row = GetParam();
    // Each row starts from an unedited fixture of its contract version, so only that row's edits
    // separate it from a document that parses.
    const JsonValue document = row.edit(fixture::identityDocument(row.contractVersion));
    // The rows show the rules: unknown or missing members fail the record's field check; text must
    // hold more than white space, as " \t" fails; of the tested contract versions only the
    // integers 1 and 2 pass, so 0, 3, "2" and 2.0 fail; identifiers must be opaque UUIDs;
    // offset_unit is required in contract 2 and refused in contract 1.
    EXPECT_EQ(parseFailure(document), row.message);
}

// Each row breaks one rule of the record readers; rows that break two show which is read first.
INSTANTIATE_TEST_SUITE_P(
    Rows, ContentIdentityParseTest,
    ::testing::ValuesIn(std::vector<ParseCase>{
        {"Contract1Fixture", 1, [](const JsonValue &d) { return d; }, test::noFailure},
        {"Contract2Fixture", 2, [](const JsonValue &d) { return d; }, test::noFailure},
        {"AdditionScopeNullParses", 2,
         [](const JsonValue &d) { return at(d, u"realization/correspondences/0/addition_scope"_s, nullptr); }, test::noFailure},
        {"IdentityNull", 2, [](const JsonValue &d) { return withValue(d, identity, nullptr); },
         u"Projected content identity must be an object."_s},
        {"IdentityArray", 2, [](const JsonValue &d) { return withValue(d, identity, JsonArray{}); },
         u"Projected content identity must be an object."_s},
        {"IdentityExtraMember", 2, [](const JsonValue &d) { return at(d, u"comment"_s, u"x"_s); },
         u"Projected content identity has unsupported or missing fields."_s},
        {"IdentityWithoutTombstones", 2, [](const JsonValue &d) { return without(d, u"tombstones"_s); },
         u"Projected content identity has unsupported or missing fields."_s},
        {"ContractVersion3", 2, [](const JsonValue &d) { return at(d, u"contract_version"_s, 3); },
         u"Projected content identity has an unsupported contract version."_s},
        {"ContractVersionString", 2, [](const JsonValue &d) { return at(d, u"contract_version"_s, u"2"_s); },
         u"Projected content identity has an unsupported contract version."_s},
        {"ContractVersionDecimal", 2, [](const JsonValue &d) { return at(d, u"contract_version"_s, 2.0); },
         u"Projected content identity has an unsupported contract version."_s},
        {"ContractVersionBeforeWork", 2,
         [](const JsonValue &d) { return at(at(d, u"contract_version"_s, 0), u"work"_s, nullptr); },
         u"Projected content identity has an unsupported contract version."_s},
        {"WorkNotObject", 2, [](const JsonValue &d) { return at(d, u"work"_s, u"work-1"_s); },
         u"Work must be an object."_s},
        {"WorkExtraMember", 2, [](const JsonValue &d) { return at(d, u"work/title"_s, u"x"_s); },
         u"Work has unsupported or missing fields."_s},
        {"WorkIdentityTypeEmpty", 2, [](const JsonValue &d) { return at(d, u"work/identity_type"_s, u""_s); },
         u"Work.identity_type must be non-empty text."_s},
        {"WorkIdBlank", 2, [](const JsonValue &d) { return at(d, u"work/work_id"_s, u" \t"_s); },
         u"Work.work_id must be non-empty text."_s},
        {"WorkChaptersObject", 2, [](const JsonValue &d) { return at(d, u"work/chapters"_s, JsonObject{}); },
         u"Work.chapters must be a list."_s},
        {"ChapterNotObject", 2, [](const JsonValue &d) { return at(d, u"work/chapters/0"_s, u"ch-1"_s); },
         u"Chapter must be an object."_s},
        {"ChapterIdNumber", 2, [](const JsonValue &d) { return at(d, u"work/chapters/1/chapter_id"_s, 2); },
         u"Chapter.chapter_id must be non-empty text."_s},
        {"ChaptersReadBeforeSections", 2,
         [](const JsonValue &d) {
             // Sections are nulled and so is the first chapter's identity_type, yet the error
             // names the chapter, so chapters are checked before sections.
             return at(at(d, u"work/sections"_s, nullptr), u"work/chapters/0/identity_type"_s, nullptr);
         },
         u"Chapter.identity_type must be non-empty text."_s},
        {"SectionWithoutParentMember", 2, [](const JsonValue &d) { return without(d, u"work/sections/0/parent_section_id"_s); },
         u"Section has unsupported or missing fields."_s},
        {"SectionIdNotUuid", 2, [](const JsonValue &d) { return at(d, u"work/sections/0/section_id"_s, u"section-1"_s); },
         u"Section.section_id must be an opaque UUID."_s},
        {"SectionParentNotUuid", 2,
         [](const JsonValue &d) { return at(d, u"work/sections/1/parent_section_id"_s, u""_s); },
         u"Section.parent_section_id must be an opaque UUID."_s},
        {"SectionsNull", 2, [](const JsonValue &d) { return at(d, u"work/sections"_s, nullptr); },
         u"Work.sections must be a list."_s},
        {"PassageIdNotUuid", 2, [](const JsonValue &d) { return at(d, u"work/passages/2/passage_id"_s, u"p-3"_s); },
         u"Passage.passage_id must be an opaque UUID."_s},
        {"PassageSectionNumber", 2, [](const JsonValue &d) { return at(d, u"work/passages/0/section_id"_s, 7); },
         u"Passage.section_id must be an opaque UUID."_s},
        {"PassageKindEmpty", 2, [](const JsonValue &d) { return at(d, u"work/passages/0/kind"_s, u""_s); },
         u"Passage.kind must be non-empty text."_s},
        {"PassageExtraMember", 2, [](const JsonValue &d) { return at(d, u"work/passages/3/order"_s, 1); },
         u"Passage has unsupported or missing fields."_s},
        {"SentencePassageNull", 2, [](const JsonValue &d) { return at(d, u"work/sentences/3/passage_id"_s, nullptr); },
         u"Sentence.passage_id must be an opaque UUID."_s},
        {"RealizationNotObject", 2, [](const JsonValue &d) { return at(d, u"realization"_s, JsonArray{}); },
         u"Realization must be an object."_s},
        {"Contract2RealizationWithoutOffsetUnit", 2, [](const JsonValue &d) { return without(d, u"realization/offset_unit"_s); },
         u"Realization has unsupported or missing fields."_s},
        {"Contract1RealizationWithOffsetUnit", 1,
         [](const JsonValue &d) { return at(d, u"realization/offset_unit"_s, u"utf16_code_unit"_s); },
         u"Realization has unsupported or missing fields."_s},
        {"OffsetUnitEmpty", 2, [](const JsonValue &d) { return at(d, u"realization/offset_unit"_s, u""_s); },
         u"Realization.offset_unit must be non-empty text."_s},
        {"LanguageCodeBeforeOffsetUnit", 2,
         [](const JsonValue &d) {
             // offset_unit becomes a number and language_code null; the language_code error wins,
             // so it is read before offset_unit.
             return at(at(d, u"realization/offset_unit"_s, 1), u"realization/language_code"_s, nullptr);
         },
         u"Realization.language_code must be non-empty text."_s},
        {"PassageRealizationsNotList", 2,
         [](const JsonValue &d) { return at(d, u"realization/passage_realizations"_s, u"none"_s); },
         u"Realization.passage_realizations must be a list."_s},
        {"Contract1ContentRealizationWithChapter", 1,
         [](const JsonValue &d) {
             // Contract 1 realizations take no chapter_id, so adding one fails the field check.
             return at(d, u"realization/passage_realizations/0/chapter_id"_s, u"ch-1"_s);
         },
         u"Content realization has unsupported or missing fields."_s},
        {"Contract2ContentRealizationWithoutEnd", 2,
         [](const JsonValue &d) { return without(d, u"realization/sentence_realizations/1/end_offset"_s); },
         u"Content realization has unsupported or missing fields."_s},
        {"ContentRealizationNotObject", 2,
         [](const JsonValue &d) { return at(d, u"realization/sentence_realizations/0"_s, nullptr); },
         u"Content realization must be an object."_s},
        {"RealizationIdNotUuid", 2,
         [](const JsonValue &d) { return at(d, u"realization/passage_realizations/0/realization_id"_s, u"r1"_s); },
         u"Content realization.realization_id must be an opaque UUID."_s},
        {"RealizationChapterBlank", 2,
         [](const JsonValue &d) { return at(d, u"realization/passage_realizations/0/chapter_id"_s, u" "_s); },
         u"Content realization.chapter_id must be non-empty text."_s},
        {"StartOffsetDecimal", 2,
         [](const JsonValue &d) { return at(d, u"realization/passage_realizations/0/start_offset"_s, 1.0); },
         u"Content realization.start_offset must be an integer."_s},
        {"EndOffsetString", 2,
         [](const JsonValue &d) { return at(d, u"realization/passage_realizations/0/end_offset"_s, u"9"_s); },
         u"Content realization.end_offset must be an integer."_s},
        // A token beyond 64 bits can be no offset of any text; it is refused as it is read.
        {"StartOffsetBeyond64Bits", 2,
         [](const JsonValue &d) {
             // The largest unsigned 64-bit value gets the same message as a decimal, so an offset
             // out of range is reported as not an integer.
             return at(d, u"realization/passage_realizations/0/start_offset"_s,
                       JsonValue(std::numeric_limits<quint64>::max()));
         },
         u"Content realization.start_offset must be an integer."_s},
        {"CorrespondenceWithoutAdditionScope", 2,
         [](const JsonValue &d) { return without(d, u"realization/correspondences/2/addition_scope"_s); },
         u"Correspondence has unsupported or missing fields."_s},
        {"AdditionScopeNumber", 2,
         [](const JsonValue &d) { return at(d, u"realization/correspondences/2/addition_scope"_s, 5); },
         u"Correspondence.addition_scope must be text or null."_s},
        {"ApprovalReferenceBool", 2,
         [](const JsonValue &d) { return at(d, u"realization/correspondences/2/approval_reference"_s, false); },
         u"Correspondence.approval_reference must be text or null."_s},
        // The empty text parses; only the approval rule of the validation refuses it.
        {"AdditionScopeEmptyParses", 2,
         [](const JsonValue &d) { return at(d, u"realization/correspondences/0/addition_scope"_s, u""_s); },
         u"Only a translation-only addition may declare approval."_s},
        {"LevelEmpty", 2, [](const JsonValue &d) { return at(d, u"realization/correspondences/0/level"_s, u""_s); },
         u"Correspondence.level must be non-empty text."_s},
        {"CanonicalIdsNotList", 2,
         [](const JsonValue &d) { return at(d, u"realization/correspondences/0/canonical_ids"_s, fixture::passage(1)); },
         u"Correspondence.canonical_ids must be a list."_s},
        {"CanonicalIdNotUuid", 2,
         [](const JsonValue &d) { return at(d, u"realization/correspondences/0/canonical_ids/0"_s, u"p1"_s); },
         u"Correspondence canonical identity must be an opaque UUID."_s},
        {"RealizationIdInListNumber", 2,
         [](const JsonValue &d) { return at(d, u"realization/correspondences/4/realization_ids/1"_s, 5); },
         u"Correspondence realization identity must be an opaque UUID."_s},
        {"AliasesNotList", 2, [](const JsonValue &d) { return at(d, u"aliases"_s, JsonObject{}); },
         u"Projected content identity.aliases must be a list."_s},
        {"AliasIdNotUuid", 2, [](const JsonValue &d) { return at(d, u"aliases/1/alias_id"_s, u"old"_s); },
         u"Alias.alias_id must be an opaque UUID."_s},
        {"AliasExtraMember", 2, [](const JsonValue &d) { return at(d, u"aliases/0/note"_s, nullptr); },
         u"Alias has unsupported or missing fields."_s},
        {"TombstonesNull", 2, [](const JsonValue &d) { return at(d, u"tombstones"_s, nullptr); },
         u"Projected content identity.tombstones must be a list."_s},
        {"TombstoneRetiredIdReadFirst", 2,
         [](const JsonValue &d) {
             // identity_type is nulled and retired_id made a non-UUID; the retired_id error wins,
             // so it is read before identity_type.
             return at(at(d, u"tombstones/0/identity_type"_s, nullptr), u"tombstones/0/retired_id"_s, u"x"_s);
         },
         u"Tombstone.retired_id must be an opaque UUID."_s},
        {"TombstoneRetiredVersionEmpty", 2, [](const JsonValue &d) { return at(d, u"tombstones/1/retired_version"_s, u""_s); },
         u"Tombstone.retired_version must be non-empty text."_s},
        {"TombstoneReasonMissing", 2, [](const JsonValue &d) { return without(d, u"tombstones/1/reason"_s); },
         u"Tombstone has unsupported or missing fields."_s},
        {"TombstoneSuccessorNotUuid", 2,
         [](const JsonValue &d) { return at(d, u"tombstones/0/successors/1"_s, u"p2"_s); },
         u"Tombstone successor must be an opaque UUID."_s},
    }),
    [](const ::testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

// Without the identity member the parse yields no value instead of failing.
TEST(ContentIdentityParseTest, DocumentWithoutIdentityHasNone)
{
    const JsonValue document = withoutValue(fixture::identityDocument(2), identity);
    EXPECT_FALSE(parseDocument(document).has_value());
}

// Records come out in the order the fixture lists them, and optional members stay empty where the
// fixture leaves them out or null.
TEST(ContentIdentityParseTest, KeepsRecordsInDocumentOrder)
{
    const std::optional<PublicationContentIdentity> parsed = parseDocument(fixture::identityDocument(2));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->contractVersion(), 2);
    EXPECT_EQ(parsed->work().workId, u"work-1"_s);
    ASSERT_EQ(parsed->work().passages.size(), 4);
    EXPECT_EQ(parsed->work().passages.at(1).passageId, fixture::passage(2));
    EXPECT_EQ(parsed->work().passages.at(1).sectionId, fixture::section(2));
    // The fourth passage is expected without a section and the first section without a parent.
    EXPECT_FALSE(parsed->work().passages.at(3).sectionId.has_value());
    EXPECT_FALSE(parsed->work().sections.at(0).parentSectionId.has_value());

    // The second passage realization lies in ch-1 and ends at its start plus the size of the
    // passage's text, e.g. a text of size 10 starting at 5 ends at 15, with offsets in the
    // document's "utf16_code_unit" unit.
    const ContentIdentityRealization &second = parsed->realization().passageRealizations.at(1);
    EXPECT_EQ(second.realizationId, fixture::passageRealization(2));
    EXPECT_EQ(second.chapterId, u"ch-1"_s);
    EXPECT_EQ(second.startOffset, fixture::passageTwoStart());
    EXPECT_EQ(second.endOffset, fixture::passageTwoStart() + fixture::passageTwo.size());
    EXPECT_EQ(parsed->realization().offsetUnit, u"utf16_code_unit"_s);

    // The first tombstone is a split_into relation whose successors are passages 1 and 2, in that
    // order.
    const ContentIdentityTombstone &split = parsed->tombstones().at(0);
    EXPECT_EQ(split.successors, (QStringList{fixture::passage(1), fixture::passage(2)}));
    EXPECT_EQ(split.relationKind, u"split_into"_s);
    EXPECT_EQ(parsed->aliases().at(1).canonicalId, fixture::alias(1));
}

// Contract 1 documents have no offset unit, and their realizations have neither chapter nor
// offsets.
TEST(ContentIdentityParseTest, Contract1RealizationsCarryNoLocation)
{
    const std::optional<PublicationContentIdentity> parsed = parseDocument(fixture::identityDocument(1));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->contractVersion(), 1);
    EXPECT_FALSE(parsed->realization().offsetUnit.has_value());
    const ContentIdentityRealization &first = parsed->realization().passageRealizations.at(0);
    EXPECT_FALSE(first.chapterId.has_value());
    EXPECT_FALSE(first.startOffset.has_value());
    EXPECT_FALSE(first.endOffset.has_value());
}

// An unusual but accepted spelling is kept exactly as written rather than normalized to a plain
// lowercase form.
TEST(ContentIdentityParseTest, StoresIdentifiersAsWritten)
{
    // Builds "urn:uuid:{", the fourth passage's id in uppercase, then "}", a form the
    // UrnThenBraces row shows is accepted.
    const QString spelled = u"urn:uuid:{"_s + fixture::passage(4).toUpper() + u'}';
    JsonValue document =
        withValue(fixture::identityDocument(2), u"content_identity/work/passages/3/passage_id", spelled);
    const std::optional<PublicationContentIdentity> parsed = parseDocument(document);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->work().passages.at(3).passageId, spelled);
}

// One spelling and whether isContentIdentityUuid should accept it.
struct UuidCase {
    const char *name;
    QString text;
    bool accepted;
};

void PrintTo(const UuidCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class ContentIdentityUuidTest : public ::testing::TestWithParam<UuidCase> {};

TEST_P(ContentIdentityUuidTest, AcceptsTheDocumentedSpellings)
{
    EXPECT_EQ(isContentIdentityUuid(GetParam().text), GetParam().accepted);
}

// Together the rows accept 32 hex digits of either case with hyphens anywhere, even leading,
// trailing or doubled, optionally in braces and optionally after a lowercase "urn:uuid:" prefix,
// with braces inside the prefix. They refuse an uppercase prefix, braces around the prefix or
// unpaired, 31 or 33 digits, a non-hex letter, a full-width digit, surrounding space and the empty
// text.
INSTANTIATE_TEST_SUITE_P(Rows, ContentIdentityUuidTest,
                         ::testing::ValuesIn(std::vector<UuidCase>{
                             {"Hyphenated", u"123e4567-e89b-12d3-a456-426614174000"_s, true},
                             {"UpperCase", u"123E4567-E89B-12D3-A456-426614174000"_s, true},
                             {"WithoutHyphens", u"123e4567e89b12d3a456426614174000"_s, true},
                             {"HyphensAnywhere", u"-1-23e4567e89b12d3a456426614174000--"_s, true},
                             {"Urn", u"urn:uuid:123e4567-e89b-12d3-a456-426614174000"_s, true},
                             {"Braces", u"{123e4567-e89b-12d3-a456-426614174000}"_s, true},
                             {"UrnThenBraces", u"urn:uuid:{123e4567e89b12d3a456426614174000}"_s, true},
                             {"BracesAroundUrn", u"{urn:uuid:123e4567e89b12d3a456426614174000}"_s, false},
                             {"UpperCaseUrn", u"URN:UUID:123e4567e89b12d3a456426614174000"_s, false},
                             {"OpenBraceOnly", u"{123e4567e89b12d3a456426614174000"_s, false},
                             {"ThirtyOneDigits", u"123e4567e89b12d3a45642661417400"_s, false},
                             {"ThirtyThreeDigits", u"123e4567e89b12d3a4564266141740001"_s, false},
                             {"NonHexLetter", u"123e4567e89b12d3a45642661417400g"_s, false},
                             {"FullWidthDigit", u"123e4567e89b12d3a45642661417400\uFF10"_s, false},
                             {"SurroundingSpace", u" 123e4567e89b12d3a456426614174000"_s, false},
                             {"Empty", QString(), false},
                         }),
                         [](const ::testing::TestParamInfo<UuidCase> &info) {
                             return std::string(info.param.name);
                         });

// A name and an edit of the fixture document that should make chapter text extraction fail.
struct ChapterTextsCase {
    const char *name;
    std::function<JsonValue(const JsonValue &)> edit;
};

void PrintTo(const ChapterTextsCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class RawChapterTextsTest : public ::testing::TestWithParam<ChapterTextsCase> {};

// Every such edit must fail with the same generic message, whichever rule it breaks.
TEST_P(RawChapterTextsTest, RefusesAmbiguousChapterContent)
{
    const JsonValue document = GetParam().edit(fixture::identityDocument(2));
    EXPECT_EQ(test::failureOf<FormatError>(
                  [&] { publicationChapterContentsForLanguage(document.toObject(), u"en"); }),
              u"Invalid publication chapter content."_s);
}

// Copies the second chapter's first language entry to index 1 of its languages, giving that
// chapter two contents in the same language.
JsonValue secondEnglishContent(const JsonValue &document)
{
    const JsonValue content = test::valueAt(document, u"publications/0/chapters/1/languages/0");
    return withValue(document, u"publications/0/chapters/1/languages/1", content);
}

// Extraction fails when a chapter has two or no contents in the language, when chapter ids repeat
// or are blank, when content is not text, when a chapter is not an object, when the document holds
// two publications, or when chapters are missing.
INSTANTIATE_TEST_SUITE_P(
    Rows, RawChapterTextsTest,
    ::testing::ValuesIn(std::vector<ChapterTextsCase>{
        {"TwoContentsInTheLanguage", secondEnglishContent},
        {"NoContentInTheLanguage",
         [](const JsonValue &d) {
             // Relabels the first chapter's first content as German, leaving that chapter without
             // an English one.
             return withValue(d, u"publications/0/chapters/0/languages/0/language_code", u"de"_s);
         }},
        {"DuplicateChapterId",
         [](const JsonValue &d) { return withValue(d, u"publications/0/chapters/1/chapter_id", u"ch-1"_s); }},
        {"BlankChapterId",
         [](const JsonValue &d) { return withValue(d, u"publications/0/chapters/1/chapter_id", u"  "_s); }},
        {"ContentNotText",
         [](const JsonValue &d) {
             return withValue(d, u"publications/0/chapters/0/languages/0/content", 1);
         }},
        {"ChapterNotObject",
         [](const JsonValue &d) { return withValue(d, u"publications/0/chapters/1", u"ch-2"_s); }},
        {"TwoPublications",
         [](const JsonValue &d) {
             // Copies the first publication to index 1 so the document holds two publications.
             return withValue(d, u"publications/1", test::valueAt(d, u"publications/0"));
         }},
        {"ChaptersMissing", [](const JsonValue &d) { return withoutValue(d, u"publications/0/chapters"); }},
    }),
    [](const ::testing::TestParamInfo<ChapterTextsCase> &info) { return std::string(info.param.name); });

TEST(RawChapterTextsTest, KeepsRawTextsInChapterOrder)
{
    // A content in another language and a non-object element are passed over.
    JsonValue document = withValue(fixture::identityDocument(2), u"publications/0/chapters/0/languages/1",
                                   JsonObject{{u"language_code"_s, u"de"_s}, {u"content"_s, u"Deutsch"_s}});
    document = withValue(document, u"publications/0/chapters/0/languages/2", 7);
    // size() counts the chapters found, entries() lists them in document order, and text() gives a
    // pointer to a chapter's text, or nullptr for an unknown id such as ch-3.
    const RawChapterTexts texts = publicationChapterContentsForLanguage(document.toObject(), u"en");
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts.entries().at(0).chapterId, u"ch-1"_s);
    EXPECT_EQ(texts.entries().at(1).chapterId, u"ch-2"_s);
    ASSERT_NE(texts.text(u"ch-1"_s), nullptr);
    // The legacy cover block stays: identity ranges count from the raw text's start.
    EXPECT_EQ(*texts.text(u"ch-1"_s), fixture::chapterOneRaw());
    EXPECT_EQ(texts.text(u"ch-3"_s), nullptr);
}

} // namespace
} // namespace lunveris
