/*
 * Resolves a reading anchor in one fixture publication, hands it to the cross-version recovery
 * evaluator with a target publication and language, and checks the outcome against a table row.
 * Each CrossVersionCase row names the source fixture, the anchored text plus an offset delta, a
 * factory for the target, the expected state and relation, the expected candidates in order, and
 * an optional edit applied to the input before evaluation. Three parameterised suites cover
 * another version in the same language, another language, and evidence checks on versions, hashes,
 * works and languages. A final plain test checks that a choice result cannot be built without
 * candidates.
 */
#include "reading/canonical_cross_version_recovery_evaluator.h"

#include "platform/errors.h"

#include "reading/canonical_reading_anchor_resolver.h"
#include "reading/fixtures/reading_fixtures.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <functional>

namespace lunveris {
namespace {

using namespace test::readingFixture;
using P = Passage;
using S = Sentence;
using State = CanonicalCrossVersionRecoveryState;
using Relation = CanonicalCrossVersionRecoveryRelation;

// One expected recovery candidate. The pair chapterId and text gives the expected start offset in
// the target, found through offsetOf on the target publication.
struct Expected {
    Passage passage;
    QString chapterId;
    /// The text the candidate's realisation begins with.
    QString text;
    // Leaving this unset means the candidate must carry no sentence id, as in SamePassage, where
    // the anchor falls in the gap between sentences.
    std::optional<Sentence> sentence = std::nullopt;
};

// One table row, shared by all three suites; the name field becomes the test name through the
// lambda passed to each INSTANTIATE_TEST_SUITE_P.
struct CrossVersionCase {
    const char *name;
    // Returns a reference to a fixture publication, so fixtures such as olderEnglish and
    // newerEnglish can be passed directly; the crossVersion wrappers are not needed here.
    const Publication &(*source)();
    QString sourceChapter;
    /// The anchored position: the start of this text plus delta.
    QString text;
    // Added to the text's start offset before resolving. For example, -1 in SamePassage lands on
    // the space before "Moved two.", and 3 in SamePassageInAnotherChapter lands inside "Relocated
    // passage.".
    qint64 delta;
    // Builds the target by value on each run, so Evidence rows can supply variant publications
    // from newerEnglishBuilder without touching the shared fixtures.
    std::function<Publication()> target;
    State state;
    // Left as nullopt where the evaluator must report no relation, as in the deleted and vanished
    // rows of AnotherVersion and in every Evidence row.
    std::optional<Relation> relation;
    // Candidates in the order the evaluator must list them; empty for rows whose state is
    // unavailable, deleted or notApplicable.
    QList<Expected> candidates = {};
    // Mutates the fully built input, which lets Evidence rows set up mismatches, such as another
    // hash or work id, that the fixtures do not contain.
    std::function<void(CanonicalCrossVersionRecoveryInput &)> edit = {};
};

// Returns a copy of the fixture so it fits the target factory, which must yield a Publication by
// value.
Publication crossVersionNewer()
{
    return newerEnglish();
}

Publication crossVersionGerman()
{
    return newerGerman();
}

class CanonicalCrossVersionRecoveryEvaluatorTest : public testing::TestWithParam<CrossVersionCase> {};

TEST_P(CanonicalCrossVersionRecoveryEvaluatorTest, FollowsTheCanonicalIdentity)
{
    const CrossVersionCase &row = GetParam();
    const Publication &source = row.source();
    // The first available language is used for both anchor resolution and the evaluator input, so
    // a source fixture must offer at least one language.
    const QString sourceLanguage = source.availableLanguages().front().languageCode;
    // Resolves the position "text start plus delta" in the source chapter; if no anchor exists
    // there, ASSERT_TRUE stops the test before the anchor is dereferenced.
    const auto anchor = CanonicalReadingAnchorResolver(row.sourceChapter, sourceLanguage, source)
                            .resolve(offsetOf(source, row.sourceChapter, row.text) + row.delta);
    ASSERT_TRUE(anchor);
    const Publication target = row.target();
    // The target language likewise defaults to the target's first available language;
    // TargetLanguageNotRealised overrides it through edit.
    CanonicalCrossVersionRecoveryInput input{*anchor, sourceLanguage, target,
                                             target.availableLanguages().front().languageCode};
    // The edit runs after the input is built and before evaluation, so it sees and can change
    // every field, including the anchor copy.
    if (row.edit) {
        row.edit(input);
    }

    const auto result = CanonicalCrossVersionRecoveryEvaluator().evaluate(input);
    EXPECT_EQ(result.state(), row.state);
    EXPECT_EQ(result.relation(), row.relation);
    // An authority must be present exactly when the state is resolved, and absent for
    // choiceRequired, unavailable, deleted and notApplicable.
    EXPECT_EQ(result.authority().has_value(), row.state == State::resolved);

    QList<CanonicalCrossVersionRecoveryCandidate> candidates = result.candidates();
    // A resolved result carries its single candidate through candidate() and leaves candidates()
    // empty. Folding it into a one-element list lets both shapes share the comparison loop.
    if (row.state == State::resolved) {
        ASSERT_TRUE(result.candidate());
        EXPECT_TRUE(candidates.isEmpty());
        candidates = {*result.candidate()};
    } else {
        EXPECT_FALSE(result.candidate());
    }
    // The sizes must match before indexing, so ASSERT_EQ stops the test rather than reading past
    // either list.
    ASSERT_EQ(candidates.size(), row.candidates.size());
    for (qsizetype index = 0; index < candidates.size(); ++index) {
        const auto &candidate = candidates.at(index);
        const Expected &expected = row.candidates.at(index);
        // The index is streamed into the message to show which candidate differs when a row has
        // several, as in Split or SemanticRewrite.
        EXPECT_EQ(candidate.passageId(), id(expected.passage)) << index;
        EXPECT_EQ(candidate.sentenceId(),
                  expected.sentence ? std::optional(id(*expected.sentence)) : std::nullopt);
        EXPECT_EQ(candidate.chapterId(), expected.chapterId);
        // The candidate must begin exactly where the expected text begins in the target chapter.
        // For example, UnchangedSentence anchors two characters into "Same one." yet expects the
        // start of "Dasselbe eins.".
        EXPECT_EQ(candidate.startOffset(), offsetOf(target, expected.chapterId, expected.text));
        // Compared with the input rather than the target's first language, so an edited target
        // language would also be checked here.
        EXPECT_EQ(candidate.languageCode(), input.targetLanguageCode);
        // Dereferenced without a check: rows whose target lacks a catalog version or file hash
        // expect no candidates, so the loop body never runs for them.
        EXPECT_EQ(candidate.publicationVersion(), *target.catalogVersion());
        EXPECT_EQ(candidate.publicationContentHash(), *target.catalogFileHash());
        EXPECT_FALSE(candidate.realizationId().isEmpty());
    }
}

// Short local copies of the fixture chapter ids keep the table rows compact.
const QString one = chapterOne;
const QString two = chapterTwo;

// Anchors from the older English publication, plus two from newerEnglish itself, are recovered
// into the newer English one. Some rows report a relation but no usable candidate: a passage
// realised twice gives unavailable with sameIdentity. A split with only one realised successor
// still needs a choice, and a merge needs a choice even with its single candidate. A sentence that
// is active but now belongs to another passage is not followed and yields unavailable.
INSTANTIATE_TEST_SUITE_P(
    AnotherVersion, CanonicalCrossVersionRecoveryEvaluatorTest,
    testing::Values(CrossVersionCase{"SameSentence",
                                     olderEnglish,
                                     one,
                                     "Same one.",
                                     0,
                                     crossVersionNewer,
                                     State::resolved,
                                     Relation::sameIdentity,
                                     {{P::same, one, "Same one.", S::same}}},
                    // The space between two sentences lies in the passage only.
                    CrossVersionCase{"SamePassage",
                                     olderEnglish,
                                     one,
                                     "Moved two.",
                                     -1,
                                     crossVersionNewer,
                                     State::resolved,
                                     Relation::sameIdentity,
                                     {{P::same, one, "Same one."}}},
                    CrossVersionCase{"SamePassageInAnotherChapter",
                                     olderEnglish,
                                     two,
                                     "Relocated passage.",
                                     3,
                                     crossVersionNewer,
                                     State::resolved,
                                     Relation::sameIdentity,
                                     {{P::relocated, one, "Relocated passage."}}},
                    CrossVersionCase{"PassageNowRealisedTwice", olderEnglish, one, "Twice whole.", 0,
                                     crossVersionNewer, State::unavailable, Relation::sameIdentity},
                    CrossVersionCase{"PassageNowSharingItsRealisation",
                                     olderEnglish,
                                     one,
                                     "Merge right.",
                                     0,
                                     crossVersionNewer,
                                     State::resolved,
                                     Relation::sameIdentity,
                                     {{P::mergeRight, one, "Merge joined."}}},
                    CrossVersionCase{"AliasChain",
                                     olderEnglish,
                                     two,
                                     "Alias old.",
                                     0,
                                     crossVersionNewer,
                                     State::resolved,
                                     Relation::alias,
                                     {{P::aliasEnd, two, "Alias new."}}},
                    CrossVersionCase{"ExactSuccessor",
                                     olderEnglish,
                                     two,
                                     "Successor old.",
                                     0,
                                     crossVersionNewer,
                                     State::resolved,
                                     Relation::exactSuccessor,
                                     {{P::successorNew, two, "Successor new."}}},
                    CrossVersionCase{"ExactSuccessorNotRealised", olderEnglish, two, "Successor lost.", 0,
                                     crossVersionNewer, State::unavailable, Relation::exactSuccessor},
                    CrossVersionCase{"Split",
                                     olderEnglish,
                                     two,
                                     "Split old.",
                                     0,
                                     crossVersionNewer,
                                     State::choiceRequired,
                                     Relation::split,
                                     {{P::splitX, two, "Split ex."}, {P::splitY, two, "Split why."}}},
                    CrossVersionCase{"SplitWithOneSuccessorRealised",
                                     olderEnglish,
                                     two,
                                     "Half split old.",
                                     0,
                                     crossVersionNewer,
                                     State::choiceRequired,
                                     Relation::split,
                                     {{P::splitY, two, "Split why."}}},
                    CrossVersionCase{"SplitWithNoSuccessorRealised", olderEnglish, two, "Unsplit old.", 0,
                                     crossVersionNewer, State::unavailable, Relation::split},
                    CrossVersionCase{"Merge",
                                     olderEnglish,
                                     two,
                                     "Merged old.",
                                     0,
                                     crossVersionNewer,
                                     State::choiceRequired,
                                     Relation::merge,
                                     {{P::mergeTarget, two, "Merged new."}}},
                    CrossVersionCase{"SemanticRewrite",
                                     olderEnglish,
                                     two,
                                     "Rewrite old.",
                                     0,
                                     crossVersionNewer,
                                     State::choiceRequired,
                                     Relation::semanticRewrite,
                                     {{P::rewriteFirst, two, "Rewrite first."},
                                      {P::rewriteSecond, two, "Rewrite second."}}},
                    CrossVersionCase{"DeletedPassage", olderEnglish, two, "Deleted old.", 0,
                                     crossVersionNewer, State::deleted, std::nullopt},
                    CrossVersionCase{"PassageGoneWithoutTrace", olderEnglish, two, "Vanished old.", 0,
                                     crossVersionNewer, State::unavailable, std::nullopt},
                    CrossVersionCase{"DeletedSentence", olderEnglish, one, "Gone three.", 0,
                                     crossVersionNewer, State::deleted, std::nullopt},
                    // The sentence is active but belongs to another passage now: not followed.
                    CrossVersionCase{"SentenceInAnotherPassage", olderEnglish, one, "Moved two.", 0,
                                     crossVersionNewer, State::unavailable, std::nullopt}),
    [](const testing::TestParamInfo<CrossVersionCase> &info) { return std::string(info.param.name); });

// Recovery into the newer German publication. Every row with candidates is choiceRequired with
// languageTransition, even for an unchanged sentence, so a language change is never resolved
// automatically here. Deleted and vanished passages become unavailable with languageTransition,
// not deleted. The German candidate text sits at the start of each expected realisation.
INSTANTIATE_TEST_SUITE_P(
    AnotherLanguage, CanonicalCrossVersionRecoveryEvaluatorTest,
    testing::Values(CrossVersionCase{"UnchangedSentence",
                                     olderEnglish,
                                     one,
                                     "Same one.",
                                     2,
                                     crossVersionGerman,
                                     State::choiceRequired,
                                     Relation::languageTransition,
                                     {{P::same, one, "Dasselbe eins.", S::same}}},
                    CrossVersionCase{"UnchangedPassageOfTheSameVersion",
                                     newerEnglish,
                                     one,
                                     "Intro added.",
                                     0,
                                     crossVersionGerman,
                                     State::choiceRequired,
                                     Relation::languageTransition,
                                     {{P::intro, one, "Neue Einleitung hier."}}},
                    CrossVersionCase{"PassageRealisedTwice", newerEnglish, one, "Twice first half.", 0,
                                     crossVersionGerman, State::unavailable, Relation::languageTransition},
                    CrossVersionCase{"AliasChain",
                                     olderEnglish,
                                     two,
                                     "Alias old.",
                                     0,
                                     crossVersionGerman,
                                     State::choiceRequired,
                                     Relation::languageTransition,
                                     {{P::aliasEnd, two, "Alias neu."}}},
                    CrossVersionCase{"ExactSuccessor",
                                     olderEnglish,
                                     two,
                                     "Successor old.",
                                     0,
                                     crossVersionGerman,
                                     State::choiceRequired,
                                     Relation::languageTransition,
                                     {{P::successorNew, two, "Nachfolger neu."}}},
                    CrossVersionCase{"Split",
                                     olderEnglish,
                                     two,
                                     "Split old.",
                                     0,
                                     crossVersionGerman,
                                     State::choiceRequired,
                                     Relation::languageTransition,
                                     {{P::splitX, two, "Geteilt x."}, {P::splitY, two, "Geteilt y."}}},
                    CrossVersionCase{"Deleted", olderEnglish, two, "Deleted old.", 0, crossVersionGerman,
                                     State::unavailable, Relation::languageTransition},
                    CrossVersionCase{"GoneWithoutTrace", olderEnglish, two, "Vanished old.", 0,
                                     crossVersionGerman, State::unavailable, Relation::languageTransition}),
    [](const testing::TestParamInfo<CrossVersionCase> &info) { return std::string(info.param.name); });

// Cases where the evidence does not allow recovery. A source and target with the same version and
// hash give notApplicable. A matching version with a different hash, a target built with builder
// argument 1, a missing catalog version or an empty file hash give unavailable with no relation.
// So do another work id, an empty source language and a target language the target does not
// realise.
INSTANTIATE_TEST_SUITE_P(
    Evidence, CanonicalCrossVersionRecoveryEvaluatorTest,
    testing::Values(
        CrossVersionCase{"SameVersionAndHash", newerEnglish, one, "Same one.", 0, crossVersionNewer,
                         State::notApplicable, std::nullopt},
        CrossVersionCase{"SameVersionOtherHash",
                         newerEnglish,
                         one,
                         "Same one.",
                         0,
                         crossVersionNewer,
                         State::unavailable,
                         std::nullopt,
                         {},
                         [](auto &input) { input.anchor.publicationContentHash = olderHash; }},
        CrossVersionCase{"ContractOneTarget", olderEnglish, one, "Same one.", 0,
                         [] { return newerEnglishBuilder(1).publication(newerVersion, newerHash); },
                         State::unavailable, std::nullopt},
        CrossVersionCase{"TargetWithoutCatalogVersion", olderEnglish, one, "Same one.", 0,
                         [] { return newerEnglishBuilder().publication(std::nullopt, newerHash); },
                         State::unavailable, std::nullopt},
        CrossVersionCase{"TargetWithEmptyFileHash", olderEnglish, one, "Same one.", 0,
                         [] { return newerEnglishBuilder().publication(newerVersion, QString()); },
                         State::unavailable, std::nullopt},
        CrossVersionCase{"AnotherWork",
                         olderEnglish,
                         one,
                         "Same one.",
                         0,
                         crossVersionNewer,
                         State::unavailable,
                         std::nullopt,
                         {},
                         [](auto &input) { input.anchor.workId = QStringLiteral("work-2"); }},
        CrossVersionCase{"EmptySourceLanguage",
                         olderEnglish,
                         one,
                         "Same one.",
                         0,
                         crossVersionNewer,
                         State::unavailable,
                         std::nullopt,
                         {},
                         [](auto &input) { input.sourceLanguageCode.clear(); }},
        CrossVersionCase{"TargetLanguageNotRealised",
                         olderEnglish,
                         one,
                         "Same one.",
                         0,
                         crossVersionNewer,
                         State::unavailable,
                         std::nullopt,
                         {},
                         [](auto &input) { input.targetLanguageCode = QStringLiteral("de"); }}),
    [](const testing::TestParamInfo<CrossVersionCase> &info) { return std::string(info.param.name); });

// The choiceRequired factory rejects an empty candidate list by throwing StateError, so a result
// asking for a choice always has something to choose from.
TEST(CanonicalCrossVersionRecoveryResultTest, AChoiceNeedsACandidate)
{
    EXPECT_THROW(CanonicalCrossVersionRecoveryResult::choiceRequired({}, Relation::split), StateError);
}

} // namespace
} // namespace lunveris
