/*
 * Checks, through parseOptionalPublicationContentIdentity, the validation rules for a
 * publication's content identity. Each row takes the fixture document for contract 1 or 2, edits
 * one part of it, parses it against the English chapter texts, and compares the FormatError
 * message or test::noFailure. The helpers set, get and append work on paths under
 * "content_identity" and return new documents, so edits chain without touching the fixture. Rows
 * that make two faults at once show which rule is checked first.
 */
#include "publications/content_identity_validation.h"

#include "platform/errors.h"
#include "publications/fixtures/publication_fixtures.h"
#include "publications/publication_content_identity.h"
#include "support/failure_of.h"

#include <gtest/gtest.h>

#include <functional>

// The validation runs inside PublicationContentIdentity::fromJson, so every row edits the identity
// fixture and parses the whole document.

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
namespace fixture = test::fixture;
using fixture::passage;
using fixture::passageRealization;
using fixture::section;
using fixture::sentence;
using fixture::sentenceRealization;

// The chapter texts come from the same edited document, so rows that change chapter content or its
// ids are checked against that changed text.
QString validationFailure(const JsonValue &document)
{
    return test::failureOf<FormatError>([&] {
        const JsonObject &object = document.toObject();
        const RawChapterTexts texts = publicationChapterContentsForLanguage(object, u"en");
        // "en" is the language the realisation must carry; the "de" row fails against it.
        parseOptionalPublicationContentIdentity(object, texts, u"en"_s);
    });
}

// Edits of the identity fixture; paths are below "content_identity".
JsonValue set(const JsonValue &document, const QString &path, JsonValue value)
{
    return test::withValue(document, u"content_identity/"_s + path, std::move(value));
}

JsonValue get(const JsonValue &document, const QString &path)
{
    return test::valueAt(document, u"content_identity/"_s + path);
}

// This writes one past the last index. For a list of 7 correspondences the path ends in "/7",
// which adds an eighth entry.
JsonValue append(const JsonValue &document, const QString &listPath, JsonValue value)
{
    const qsizetype size = get(document, listPath).toArray().size();
    return set(document, listPath + u'/' + QString::number(size), std::move(value));
}

JsonValue aliasRecord(const QString &type, const QString &from, const QString &to)
{
    return JsonObject{{u"identity_type"_s, type}, {u"alias_id"_s, from}, {u"canonical_id"_s, to}};
}

// The version "2" and the reason "revised" are fixed, because no row checks them. Only the id,
// type, successors and kind vary.
JsonValue tombstoneRecord(const QString &id, const QString &type, const QStringList &successors,
                          const QString &kind)
{
    JsonArray list;
    for (const QString &successor : successors) {
        list.append(successor);
    }
    return JsonObject{{u"retired_id"_s, id},       {u"identity_type"_s, type}, {u"retired_version"_s, u"2"_s},
                      {u"reason"_s, u"revised"_s}, {u"successors"_s, list},    {u"relation_kind"_s, kind}};
}

// A correspondence edited in place: index into the fixture's list (0-2 passages, 3-6 sentences).
JsonValue withCorrespondence(const JsonValue &document, int index, const QString &level, const QString &type,
                             const QStringList &canonical, const QStringList &realized)
{
    return set(document, u"realization/correspondences/"_s + QString::number(index),
               fixture::correspondence(level, type, canonical, realized));
}

// An approved translation-only addition: a passage realisation over "Added note." in "ch-2" with a
// sentence realisation over the same range.
JsonValue withApprovedAddition(const JsonValue &document, const JsonValue &approvalReference)
{
    // The range starts after "Gamma passage. ", which is 15 UTF-16 units, and ends at the end of
    // chapter two's text.
    const qint64 start = QStringView(u"Gamma passage. ").size();
    const qint64 end = fixture::chapterTwoText.size();
    // The fixture's correspondences are indices 0 to 6, so the passage addition lands at 7 and the
    // sentence addition at 8. The AdditionWithCanonicalId row edits index 7 for this reason.
    JsonValue result = append(document, u"realization/passage_realizations"_s,
                              fixture::realization(2, passageRealization(9), u"ch-2"_s, start, end));
    result = append(result, u"realization/sentence_realizations"_s,
                    fixture::realization(2, sentenceRealization(9), u"ch-2"_s, start, end));
    JsonObject passageAddition =
        fixture::correspondence(u"passage"_s, u"approved_translation_only_addition"_s, {},
                                {passageRealization(9)})
            .toObject();
    passageAddition.insert(u"addition_scope"_s, u"approved_translation_only"_s);
    passageAddition.insert(u"approval_reference"_s, approvalReference);
    // The copy keeps the addition scope and the approval reference; only the level and the
    // realisation id change.
    JsonObject sentenceAddition = passageAddition;
    sentenceAddition.insert(u"level"_s, u"sentence"_s);
    sentenceAddition.insert(u"realization_ids"_s, JsonArray{sentenceRealization(9)});
    result = append(result, u"realization/correspondences"_s, passageAddition);
    return append(result, u"realization/correspondences"_s, sentenceAddition);
}

// contractVersion picks the fixture variant, and message is the expected FormatError text or
// test::noFailure.
struct ValidationCase {
    const char *name;
    int contractVersion;
    std::function<JsonValue(const JsonValue &)> edit;
    QString message;
};

void PrintTo(const ValidationCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class ContentIdentityValidationTest : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(ContentIdentityValidationTest, AppliesTheRulesInOrder)
{
    const ValidationCase &row = GetParam();
    EXPECT_EQ(validationFailure(row.edit(test::fixture::identityDocument(row.contractVersion))), row.message);
}

using D = const JsonValue &;

// Offsets in the first chapter are written relative to this length. The rows SentencesTouch (P +
// 10 passes) and SentencesOverlap (P + 9 fails) show that the first sentence's realisation ends at
// P + 10.
const qint64 P = fixture::coverBlock.size();

INSTANTIATE_TEST_SUITE_P(
    Rows, ContentIdentityValidationTest,
    ::testing::ValuesIn(std::vector<ValidationCase>{
        {"Contract1Valid", 1, [](D d) { return d; }, test::noFailure},
        {"Contract2Valid", 2, [](D d) { return d; }, test::noFailure},
        // Work and chapters
        {"WorkIdentityType", 2, [](D d) { return set(d, u"work/identity_type"_s, u"works"_s); },
         u"Work has incorrect identity type."_s},
        {"ChapterIdentityType", 2, [](D d) { return set(d, u"work/chapters/1/identity_type"_s, u"section"_s); },
         u"Chapter has incorrect identity type."_s},
        {"DuplicateChapter", 2, [](D d) { return set(d, u"work/chapters/1/chapter_id"_s, u"ch-1"_s); },
         u"Duplicate chapter identity."_s},
        // Sections
        {"SectionIdentityType", 2, [](D d) { return set(d, u"work/sections/2/identity_type"_s, u"passage"_s); },
         u"Section has incorrect identity type."_s},
        {"DuplicateSection", 2, [](D d) { return set(d, u"work/sections/2/section_id"_s, section(1)); },
         u"Duplicate active section identity."_s},
        {"SectionChapterUnknown", 2, [](D d) { return set(d, u"work/sections/0/chapter_id"_s, u"ch-9"_s); },
         u"Section has an orphan chapter reference."_s},
        {"SectionParentUnknown", 2, [](D d) { return set(d, u"work/sections/1/parent_section_id"_s, section(9)); },
         u"Section has an orphan parent section."_s},
        // A parent declared later in the list is found: the parents are checked in a second pass.
        {"SectionParentDeclaredLater", 2,
         [](D d) {
             // Section 1 now names section 2, which comes later in the list, as its parent.
             JsonValue r = set(d, u"work/sections/0/parent_section_id"_s, section(2));
             // Section 2's parent is cleared, because leaving it would form the cycle that the
             // SectionsParentsOfEachOther row reports.
             return set(r, u"work/sections/1/parent_section_id"_s, nullptr);
         },
         test::noFailure},
        {"NestedSectionLeavesChapter", 2, [](D d) { return set(d, u"work/sections/2/parent_section_id"_s, section(1)); },
         u"Nested section leaves its chapter."_s},
        {"SectionsParentsOfEachOther", 2, [](D d) { return set(d, u"work/sections/0/parent_section_id"_s, section(2)); },
         u"Cyclic Section hierarchy."_s},
        {"SectionOwnParent", 2, [](D d) { return set(d, u"work/sections/2/parent_section_id"_s, section(3)); },
         u"Cyclic Section hierarchy."_s},
        // Passages
        {"PassageIdentityType", 2, [](D d) { return set(d, u"work/passages/0/identity_type"_s, u"sentence"_s); },
         u"Passage has incorrect identity type."_s},
        {"DuplicatePassage", 2, [](D d) { return set(d, u"work/passages/3/passage_id"_s, passage(1)); },
         u"Duplicate active passage identity."_s},
        {"PassageChapterUnknown", 2, [](D d) { return set(d, u"work/passages/3/chapter_id"_s, u"ch-9"_s); },
         u"Passage has an orphan chapter parent."_s},
        {"PassageSectionUnknown", 2, [](D d) { return set(d, u"work/passages/3/section_id"_s, section(9)); },
         u"Passage has an orphan Section parent."_s},
        {"PassageSectionInOtherChapter", 2, [](D d) { return set(d, u"work/passages/2/section_id"_s, section(1)); },
         u"Passage has conflicting parents."_s},
        {"PassageKind", 2, [](D d) { return set(d, u"work/passages/1/kind"_s, u"verse"_s); },
         u"Passage has an unsupported semantic kind."_s},
        // Sentences and the realisation's binding
        {"SentenceIdentityType", 2, [](D d) { return set(d, u"work/sentences/0/identity_type"_s, u"passage"_s); },
         u"Sentence has incorrect identity type."_s},
        {"DuplicateSentence", 2, [](D d) { return set(d, u"work/sentences/3/sentence_id"_s, sentence(1)); },
         u"Duplicate active sentence identity."_s},
        {"SentencePassageUnknown", 2, [](D d) { return set(d, u"work/sentences/3/passage_id"_s, passage(9)); },
         u"Sentence has an invalid Passage parent."_s},
        {"SentenceOfSectionId", 2, [](D d) { return set(d, u"work/sentences/3/passage_id"_s, section(1)); },
         u"Sentence has an invalid Passage parent."_s},
        {"RealizationOfOtherWork", 2, [](D d) { return set(d, u"realization/work_id"_s, u"work-2"_s); },
         u"Realization references an unknown Work."_s},
        {"RealizationInOtherLanguage", 2, [](D d) { return set(d, u"realization/language_code"_s, u"de"_s); },
         u"Projected realization has the wrong package language."_s},
        // Correspondences
        {"DuplicatePassageRealization", 2,
         [](D d) { return set(d, u"realization/passage_realizations/2/realization_id"_s, passageRealization(1)); },
         u"Duplicate passage realization identity."_s},
        {"DuplicateSentenceRealization", 1,
         [](D d) { return set(d, u"realization/sentence_realizations/1/realization_id"_s, sentenceRealization(1)); },
         u"Duplicate sentence realization identity."_s},
        {"CorrespondenceLevel", 2, [](D d) { return set(d, u"realization/correspondences/0/level"_s, u"chapter"_s); },
         u"Correspondence level must be passage or sentence."_s},
        {"OneToManyAtSentenceLevel", 2,
         [](D d) { return set(d, u"realization/correspondences/3/mapping_type"_s, u"one_to_many"_s); },
         u"Correspondence has an unsupported mapping type."_s},
        {"SentenceSplitAtPassageLevel", 2,
         [](D d) { return set(d, u"realization/correspondences/0/mapping_type"_s, u"sentence_split"_s); },
         u"Correspondence has an unsupported mapping type."_s},
        {"RepeatedCanonicalId", 2,
         [](D d) { return set(d, u"realization/correspondences/0/canonical_ids/1"_s, passage(1)); },
         u"Correspondence contains duplicate identities."_s},
        {"RepeatedRealizationId", 2,
         [](D d) { return set(d, u"realization/correspondences/6/realization_ids/1"_s, sentenceRealization(4)); },
         u"Correspondence contains duplicate identities."_s},
        {"CanonicalSentenceInPassageCorrespondence", 2,
         [](D d) { return set(d, u"realization/correspondences/0/canonical_ids/0"_s, sentence(1)); },
         u"Correspondence references an unknown canonical identity."_s},
        {"CanonicalIdTwice", 2,
         [](D d) { return set(d, u"realization/correspondences/1/canonical_ids/0"_s, passage(1)); },
         u"Canonical identity has more than one correspondence."_s},
        {"SentenceRealizationInPassageCorrespondence", 2,
         [](D d) { return set(d, u"realization/correspondences/0/realization_ids/0"_s, sentenceRealization(1)); },
         u"Correspondence references an unknown realization."_s},
        {"RealizationTwice", 2,
         [](D d) { return set(d, u"realization/correspondences/4/realization_ids/0"_s, sentenceRealization(1)); },
         u"Realization has more than one correspondence."_s},
        {"OneToOneWithTwoCanonical", 2,
         [](D d) { return withCorrespondence(d, 2, u"passage"_s, u"one_to_one"_s, {passage(3), passage(4)}, {passageRealization(3)}); },
         u"one_to_one correspondence has invalid cardinality."_s},
        {"OneToManyWithOneRealization", 2,
         [](D d) { return withCorrespondence(d, 2, u"passage"_s, u"one_to_many"_s, {passage(3)}, {passageRealization(3)}); },
         u"Split correspondence has invalid cardinality."_s},
        {"SentenceMergeWithOneCanonical", 2,
         [](D d) { return withCorrespondence(d, 6, u"sentence"_s, u"sentence_merge"_s, {sentence(4)}, {sentenceRealization(4)}); },
         u"Merge correspondence has invalid cardinality."_s},
        {"ManyToManyWithOneCanonical", 2,
         [](D d) { return withCorrespondence(d, 2, u"passage"_s, u"many_to_many"_s, {passage(3)}, {passageRealization(3)}); },
         u"many_to_many correspondence has invalid cardinality."_s},
        {"OmissionWithRealization", 2,
         [](D d) { return withCorrespondence(d, 2, u"passage"_s, u"omission"_s, {passage(3)}, {passageRealization(3)}); },
         u"Omission has invalid cardinality."_s},
        {"OmissionOfUnrealizedPassage", 2,
         [](D d) {
             // Passage 4 has no realisation and no correspondence, so omitting it is accepted.
             return append(d, u"realization/correspondences"_s,
                           fixture::correspondence(u"passage"_s, u"omission"_s, {passage(4)}, {}));
         },
         test::noFailure},
        {"OmissionDeclaringScope", 2,
         [](D d) {
             // The omission is valid in itself; only the extra addition scope makes it fail.
             JsonObject omission = fixture::correspondence(u"passage"_s, u"omission"_s, {passage(4)}, {}).toObject();
             omission.insert(u"addition_scope"_s, u"approved_translation_only"_s);
             return append(d, u"realization/correspondences"_s, omission);
         },
         u"Only a translation-only addition may declare approval."_s},
        {"OneToOneDeclaringEmptyReference", 2,
         [](D d) { return set(d, u"realization/correspondences/3/approval_reference"_s, u""_s); },
         u"Only a translation-only addition may declare approval."_s},
        {"ApprovedAddition", 2, [](D d) { return withApprovedAddition(d, u"EDIT-42"_s); }, test::noFailure},
        {"AdditionWithBlankApproval", 2, [](D d) { return withApprovedAddition(d, u"   "_s); },
         u"Translation-only addition is not explicitly approved."_s},
        {"AdditionWithoutApproval", 2, [](D d) { return withApprovedAddition(d, nullptr); },
         u"Translation-only addition is not explicitly approved."_s},
        {"AdditionWithCanonicalId", 2,
         [](D d) {
             // Index 7 is the passage addition appended by withApprovedAddition. Giving it a
             // canonical id makes it no longer a pure addition, and the approval rule reports it.
             return set(withApprovedAddition(d, u"EDIT-42"_s), u"realization/correspondences/7/canonical_ids"_s,
                        JsonArray{passage(4)});
         },
         u"Translation-only addition is not explicitly approved."_s},
        {"PassageRealizationWithoutCorrespondence", 2,
         [](D d) { return withCorrespondence(d, 2, u"passage"_s, u"omission"_s, {passage(3)}, {}); },
         u"Content realization has no correspondence."_s},
        {"SentenceRealizationWithoutCorrespondence", 1,
         [](D d) { return withCorrespondence(d, 6, u"sentence"_s, u"omission"_s, {sentence(4)}, {}); },
         u"Content realization has no correspondence."_s},
        {"OneToManyOfOnePassage", 2,
         [](D d) {
             // Passage three realised twice: "Gamma" and " passage.", the sentence spanning both is
             // then in no single passage realisation.
             JsonValue r = set(d, u"realization/passage_realizations/2/end_offset"_s, 5);
             // Passage 3's realisation is cut to [0, 5) and a second one covers [5, 14) in "ch-2".
             // The one_to_many correspondence at index 2 then maps passage 3 to both.
             r = append(r, u"realization/passage_realizations"_s,
                        fixture::realization(2, passageRealization(8), u"ch-2"_s, 5, 14));
             r = withCorrespondence(r, 2, u"passage"_s, u"one_to_many"_s, {passage(3)},
                                    {passageRealization(3), passageRealization(8)});
             return r;
         },
         u"Sentence realization must lie within exactly one Passage realization."_s},
        // Locations (contract 2)
        {"OffsetUnit", 2, [](D d) { return set(d, u"realization/offset_unit"_s, u"code_point"_s); },
         u"Contract v2 has an unsupported offset unit."_s},
        {"RealizationChapterUnknown", 2,
         [](D d) { return set(d, u"realization/passage_realizations/0/chapter_id"_s, u"ch-9"_s); },
         u"Passage realization references an unknown Chapter content."_s},
        {"RealizationChapterNotInIdentity", 2,
         [](D d) {
             // Chapter 2 and everything in it is renamed "ch-3" in the identity. The realisations
             // still name "ch-2", which has text but no identity, so the check needs both the text
             // and the identity to know the chapter.
             JsonValue r = set(d, u"work/chapters/1/chapter_id"_s, u"ch-3"_s);
             r = set(r, u"work/sections/2/chapter_id"_s, u"ch-3"_s);
             r = set(r, u"work/passages/2/chapter_id"_s, u"ch-3"_s);
             return set(r, u"work/passages/3/chapter_id"_s, u"ch-3"_s);
         },
         u"Passage realization references an unknown Chapter content."_s},
        {"IdentityChapterWithoutText", 2,
         [](D d) {
             // "ch-3" exists in the identity but has no text in the document, so a realisation
             // pointing at it is refused just the same.
             JsonValue r = append(d, u"work/chapters"_s,
                                  JsonObject{{u"identity_type"_s, u"chapter"_s}, {u"chapter_id"_s, u"ch-3"_s}});
             return set(r, u"realization/passage_realizations/2/chapter_id"_s, u"ch-3"_s);
         },
         u"Passage realization references an unknown Chapter content."_s},
        {"SentenceRealizationChapterUnknown", 2,
         [](D d) { return set(d, u"realization/sentence_realizations/3/chapter_id"_s, u"ch-9"_s); },
         u"Sentence realization references an unknown Chapter content."_s},
        {"EmptyRange", 2, [](D d) { return set(d, u"realization/passage_realizations/2/end_offset"_s, 0); },
         u"Passage realization has an empty or negative range."_s},
        {"NegativeStart", 2, [](D d) { return set(d, u"realization/sentence_realizations/3/start_offset"_s, -1); },
         u"Sentence realization has an empty or negative range."_s},
        {"RangeBeyondText", 2, [](D d) { return set(d, u"realization/passage_realizations/2/end_offset"_s, 27); },
         u"Passage realization range exceeds its chapter content."_s},
        {"RangeAtLargestOffset", 2,
         [](D d) {
             // The largest offset must be reported as beyond the text rather than overflow in the
             // range arithmetic.
             return set(d, u"realization/passage_realizations/2/end_offset"_s, std::numeric_limits<qint64>::max());
         },
         u"Passage realization range exceeds its chapter content."_s},
        {"RangeEndingAtTextLengthAfterHighSurrogate", 2,
         [](D d) {
             // Only a position with a code unit on either side can split a pair.
             JsonValue r = test::withValue(d, u"publications/0/chapters/1/languages/0/content",
                                           fixture::chapterTwoText.toString() + QChar(0xD83D));
             // The appended lone high surrogate is the last unit, and an end just after it has
             // nothing following to split. The passage and sentence realisations are both moved to
             // that end, so the sentence stays inside its passage.
             const qint64 length = fixture::chapterTwoText.size() + 1;
             r = set(r, u"realization/passage_realizations/2/end_offset"_s, length);
             return set(r, u"realization/sentence_realizations/3/end_offset"_s, length);
         },
         test::noFailure},
        {"StartInsideEmoji", 2,
         [](D d) { return set(d, u"realization/sentence_realizations/2/start_offset"_s, fixture::emojiLowSurrogate()); },
         u"Sentence realization.start_offset splits a UTF-16 surrogate pair."_s},
        {"EndInsideEmoji", 2,
         [](D d) { return set(d, u"realization/passage_realizations/1/end_offset"_s, fixture::emojiLowSurrogate()); },
         u"Passage realization.end_offset splits a UTF-16 surrogate pair."_s},
        {"PassagesOverlap", 2,
         [](D d) { return set(d, u"realization/passage_realizations/1/start_offset"_s, P + fixture::passageOne.size() - 1); },
         u"Passage realization ranges may not overlap."_s},
        {"SentencesOverlap", 2, [](D d) { return set(d, u"realization/sentence_realizations/1/start_offset"_s, P + 9); },
         u"Sentence realization ranges may not overlap."_s},
        {"SentencesTouch", 2, [](D d) { return set(d, u"realization/sentence_realizations/1/start_offset"_s, P + 10); },
         test::noFailure},
        {"OverlapFoundAfterSorting", 2,
         [](D d) {
             // Listed after the first sentence but starting before it, and running into it.
             JsonValue r = set(d, u"realization/sentence_realizations/1/start_offset"_s, P - 2);
             // The range [P - 2, P + 1) starts before the first sentence's start P and runs into
             // it. Only a comparison in text order finds this overlap.
             return set(r, u"realization/sentence_realizations/1/end_offset"_s, P + 1);
         },
         u"Sentence realization ranges may not overlap."_s},
        {"RangesListedOutOfOrder", 2,
         [](D d) {
             // Order in the list is free: ranges are compared in text order.
             const JsonValue passages = get(d, u"realization/passage_realizations"_s);
             // The copies are taken before editing, so the swaps move the original entries:
             // passages 0 and 1 change places, and sentences 0 and 2 change places.
             const JsonValue sentences = get(d, u"realization/sentence_realizations"_s);
             JsonValue r = set(d, u"realization/passage_realizations/0"_s, passages.toArray().at(1));
             r = set(r, u"realization/passage_realizations/1"_s, passages.toArray().at(0));
             r = set(r, u"realization/sentence_realizations/0"_s, sentences.toArray().at(2));
             return set(r, u"realization/sentence_realizations/2"_s, sentences.toArray().at(0));
         },
         test::noFailure},
        {"SentenceOutsideEveryPassage", 2,
         [](D d) { return set(d, u"realization/sentence_realizations/1/end_offset"_s, P + fixture::passageOne.size() + 1); },
         u"Sentence realization must lie within exactly one Passage realization."_s},
        {"SentenceInAnotherPassagesRealization", 2,
         [](D d) {
             // The realisations of sentences 1 and 3 are swapped. Each sentence then maps to a
             // realisation lying in the other passage's realisation.
             JsonValue r = withCorrespondence(d, 3, u"sentence"_s, u"one_to_one"_s, {sentence(1)}, {sentenceRealization(3)});
             return withCorrespondence(r, 5, u"sentence"_s, u"one_to_one"_s, {sentence(3)}, {sentenceRealization(1)});
         },
         u"Sentence realization lies outside its relevant Passage realization."_s},
        {"AdditionSentenceInAnyPassage", 2,
         [](D d) {
             // An approved sentence addition may lie in a passage realisation of any passage.
             JsonValue r = withCorrespondence(d, 6, u"sentence"_s, u"omission"_s, {sentence(4)}, {});
             // The omission of sentence 4 frees its realisation, which the approved addition then
             // takes.
             JsonObject addition = fixture::correspondence(u"sentence"_s, u"approved_translation_only_addition"_s,
                                                           {}, {sentenceRealization(4)})
                                       .toObject();
             addition.insert(u"addition_scope"_s, u"approved_translation_only"_s);
             addition.insert(u"approval_reference"_s, u"EDIT-7"_s);
             return append(r, u"realization/correspondences"_s, addition);
         },
         test::noFailure},
        {"SentenceMerge", 2,
         [](D d) {
             // Sentence 1's realisation is widened to the end of passage one, and sentence 2's
             // realisation and its correspondence (index 4) are removed. These removals take the
             // full path, since withoutValue does not add the "content_identity/" prefix.
             JsonValue r = set(d, u"realization/sentence_realizations/0/end_offset"_s, P + fixture::passageOne.size());
             r = test::withoutValue(r, u"content_identity/realization/sentence_realizations/1");
             r = test::withoutValue(r, u"content_identity/realization/correspondences/4");
             // Index 3 is still sentence 1's correspondence, because only the entry after it was
             // removed. It becomes a merge of sentences 1 and 2 onto the single realisation.
             return withCorrespondence(r, 3, u"sentence"_s, u"sentence_merge"_s, {sentence(1), sentence(2)},
                                       {sentenceRealization(1)});
         },
         test::noFailure},
        {"Contract1SkipsLocations", 1,
         [](D d) {
             // The swap that contract 2 refuses for its ranges: contract 1 has no ranges to check.
             JsonValue r = withCorrespondence(d, 3, u"sentence"_s, u"one_to_one"_s, {sentence(1)}, {sentenceRealization(3)});
             // This is the same swap as in SentenceInAnotherPassagesRealization. Under contract 1
             // it passes.
             return withCorrespondence(r, 5, u"sentence"_s, u"one_to_one"_s, {sentence(3)}, {sentenceRealization(1)});
         },
         test::noFailure},
        // Aliases
        {"AliasIdentityType", 2, [](D d) { return append(d, u"aliases"_s, aliasRecord(u"work"_s, fixture::alias(5), passage(1))); },
         u"Alias has an unsupported identity type."_s},
        {"AliasToItself", 2, [](D d) { return append(d, u"aliases"_s, aliasRecord(u"passage"_s, fixture::alias(5), fixture::alias(5))); },
         u"Alias source and target must differ."_s},
        {"AliasTwice", 2, [](D d) { return append(d, u"aliases"_s, aliasRecord(u"passage"_s, fixture::alias(1), passage(2))); },
         u"Alias source has more than one target."_s},
        {"SameAliasIdOfAnotherType", 2,
         [](D d) { return append(d, u"aliases"_s, aliasRecord(u"sentence"_s, fixture::alias(1), sentence(2))); },
         test::noFailure},
        {"ActiveIdAsAlias", 2, [](D d) { return append(d, u"aliases"_s, aliasRecord(u"sentence"_s, sentence(1), sentence(2))); },
         u"An active identity may not also be an alias source."_s},
        {"ActiveIdOfAnotherTypeAsAlias", 2,
         [](D d) { return append(d, u"aliases"_s, aliasRecord(u"sentence"_s, passage(1), sentence(2))); },
         test::noFailure},
        {"AliasCycle", 2,
         [](D d) {
             // The two section aliases point at each other, so neither reaches a canonical target.
             JsonValue r = append(d, u"aliases"_s, aliasRecord(u"section"_s, fixture::alias(5), fixture::alias(6)));
             return append(r, u"aliases"_s, aliasRecord(u"section"_s, fixture::alias(6), fixture::alias(5)));
         },
         u"Alias cycle detected."_s},
        {"AliasCycleBehindAChain", 2,
         [](D d) {
             // Alias 4 leads into the 5 ↔ 6 loop, so a cycle is found even when it is not where
             // the chain starts.
             JsonValue r = append(d, u"aliases"_s, aliasRecord(u"section"_s, fixture::alias(4), fixture::alias(5)));
             r = append(r, u"aliases"_s, aliasRecord(u"section"_s, fixture::alias(5), fixture::alias(6)));
             return append(r, u"aliases"_s, aliasRecord(u"section"_s, fixture::alias(6), fixture::alias(5)));
         },
         u"Alias cycle detected."_s},
        {"AliasChainEndsAtRetiredId", 2,
         [](D d) { return append(d, u"aliases"_s, aliasRecord(u"passage"_s, fixture::alias(5), fixture::retired(1))); },
         u"Alias has no terminal canonical target of the same type."_s},
        {"AliasChainEndsAtOtherType", 2,
         [](D d) { return append(d, u"aliases"_s, aliasRecord(u"passage"_s, fixture::alias(5), sentence(1))); },
         u"Alias has no terminal canonical target of the same type."_s},
        {"LongAliasChain", 2,
         [](D d) {
             JsonValue r = d;
             // This adds 50 aliases, 10 → 11 through 59 → 60, and one more leads from 60 to
             // sentence 4. The chain of 51 links must resolve without being refused.
             for (int i = 10; i < 60; ++i) {
                 r = append(r, u"aliases"_s, aliasRecord(u"sentence"_s, fixture::alias(i), fixture::alias(i + 1)));
             }
             return append(r, u"aliases"_s, aliasRecord(u"sentence"_s, fixture::alias(60), sentence(4)));
         },
         test::noFailure},
        // Tombstones
        {"TombstoneIdentityType", 2,
         [](D d) { return set(d, u"tombstones/1/identity_type"_s, u"chapter"_s); },
         u"Tombstone has an unsupported identity type."_s},
        {"DuplicateTombstone", 2,
         [](D d) { return append(d, u"tombstones"_s, tombstoneRecord(fixture::retired(2), u"sentence"_s, {}, u"deleted"_s)); },
         u"Duplicate tombstone identity."_s},
        {"SameRetiredIdOfAnotherType", 2,
         [](D d) { return append(d, u"tombstones"_s, tombstoneRecord(fixture::retired(2), u"section"_s, {}, u"deleted"_s)); },
         test::noFailure},
        {"RetiredIdActive", 2,
         [](D d) { return append(d, u"tombstones"_s, tombstoneRecord(section(1), u"section"_s, {}, u"deleted"_s)); },
         u"Retired identity cannot simultaneously be active."_s},
        {"RelationKind", 2, [](D d) { return set(d, u"tombstones/0/relation_kind"_s, u"moved"_s); },
         u"Tombstone relation kind is invalid."_s},
        {"SuccessorsDuplicated", 2, [](D d) { return set(d, u"tombstones/0/successors/1"_s, passage(1)); },
         u"Tombstone successors are duplicated."_s},
        {"SuccessorOfAnotherType", 2, [](D d) { return set(d, u"tombstones/0/successors/1"_s, sentence(1)); },
         u"Tombstone successor does not exist with the same identity type."_s},
        {"SuccessorRetired", 2, [](D d) { return set(d, u"tombstones/0/successors/1"_s, fixture::alias(1)); },
         u"Tombstone successor does not exist with the same identity type."_s},
        {"ExactSuccessorWithTwo", 2, [](D d) { return set(d, u"tombstones/0/relation_kind"_s, u"exact_successor"_s); },
         u"exact_successor requires exactly one successor."_s},
        {"SplitIntoOne", 2, [](D d) { return set(d, u"tombstones/2/relation_kind"_s, u"split_into"_s); },
         u"split_into requires at least two successors."_s},
        {"MergedIntoTwo", 2, [](D d) { return set(d, u"tombstones/0/relation_kind"_s, u"merged_into"_s); },
         u"merged_into requires exactly one successor."_s},
        {"SemanticRewriteWithNone", 2, [](D d) { return set(d, u"tombstones/1/relation_kind"_s, u"semantic_rewrite"_s); },
         u"semantic_rewrite requires an explicit successor."_s},
        {"SemanticRewriteWithTwo", 2, [](D d) { return set(d, u"tombstones/0/relation_kind"_s, u"semantic_rewrite"_s); },
         test::noFailure},
        {"DeletedWithSuccessor", 2, [](D d) { return set(d, u"tombstones/2/relation_kind"_s, u"deleted"_s); },
         u"deleted tombstone may not have successors."_s},
        // Order across the steps: aliases are checked before tombstones, correspondences before locations.
        {"AliasRuleBeforeTombstoneRule", 2,
         [](D d) {
             // This row makes two faults, a bad tombstone kind and a bad alias type. Only the
             // alias message is expected.
             JsonValue r = set(d, u"tombstones/0/relation_kind"_s, u"moved"_s);
             return append(r, u"aliases"_s, aliasRecord(u"work"_s, fixture::alias(5), passage(1)));
         },
         u"Alias has an unsupported identity type."_s},
        {"CorrespondenceRuleBeforeLocationRule", 2,
         [](D d) {
             // This row breaks the offset unit and a correspondence level together. Only the
             // correspondence message is expected.
             JsonValue r = set(d, u"realization/offset_unit"_s, u"code_point"_s);
             return set(r, u"realization/correspondences/0/level"_s, u"chapter"_s);
         },
         u"Correspondence level must be passage or sentence."_s},
    }),
    [](const ::testing::TestParamInfo<ValidationCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace lunveris
