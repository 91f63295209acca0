/*
 * Checks that CanonicalReadingAnchorResolver maps an absolute offset in one chapter's text to an
 * anchor, and that absoluteOffsetFor maps that anchor back. The anchor carries the work, passage,
 * optional sentence, the offset relative to the start of the realisation, and the catalog version
 * and file hash. Each row places its offset by finding a fixture text with offsetOf and adding a
 * delta, so no row depends on raw positions. Further tests sweep every offset of every chapter,
 * inspect the maps the resolver keeps for a chapter, refuse anchors edited so they no longer fit,
 * and show that a disabled resolver works in neither direction.
 */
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

// A row with an empty passage expects no anchor at all, and then sentence and realizationStart are
// never read.
struct ResolveCase {
    const char *name;
    // Deferred through a function so the fixture accessor is called when the test runs, not when
    // the rows are built at registration.
    std::function<const Publication &()> publication;
    QString chapterId;
    /// The position: the start of this text plus delta.
    QString text;
    // May be negative to reach the unit just before text, as in the BetweenSentencesHasNoSentence
    // and NegativeOffset rows.
    qint64 delta;
    std::optional<Passage> passage;
    // Left empty, the row expects an anchor whose sentenceId is empty.
    std::optional<Sentence> sentence = std::nullopt;
    /// The text with which the passage realisation begins.
    QString realizationStart = {};
};

class CanonicalReadingAnchorResolverResolveTest : public testing::TestWithParam<ResolveCase> {};

TEST_P(CanonicalReadingAnchorResolverResolveTest, FindsThePassageAndSentence)
{
    const ResolveCase &row = GetParam();
    const Publication &publication = row.publication();
    // The resolver is built for the publication's first listed language, the same one offsetOf is
    // measured in.
    const QString language = publication.availableLanguages().front().languageCode;
    const CanonicalReadingAnchorResolver resolver(row.chapterId, language, publication);
    const qint64 offset = offsetOf(publication, row.chapterId, row.text) + row.delta;

    const auto anchor = resolver.resolve(offset);
    // For an unresolved offset only the absence of an anchor is checked; none of the field checks
    // below apply.
    if (!row.passage) {
        EXPECT_FALSE(anchor);
        return;
    }
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->workId, workId);
    EXPECT_EQ(anchor->passageId, id(*row.passage));
    EXPECT_EQ(anchor->sentenceId, row.sentence ? std::optional(id(*row.sentence)) : std::nullopt);
    // The expected relative offset is the distance from the start of realizationStart;
    // InsideASentence uses "Same one." plus 8 with realizationStart "Same one.", so it expects 8.
    EXPECT_EQ(anchor->relativeOffsetWithinRealization,
              offset - offsetOf(publication, row.chapterId, row.realizationStart));
    EXPECT_EQ(anchor->publicationVersion, *publication.catalogVersion());
    EXPECT_EQ(anchor->publicationContentHash, *publication.catalogFileHash());
    // Every resolved anchor must map back to the exact offset it came from.
    EXPECT_EQ(resolver.absoluteOffsetFor(*anchor), offset);
}

// std::cref makes each lambda return a reference_wrapper that converts to const Publication &. A
// lambda returning olderEnglish() directly would deduce a by-value return, and the std::function
// would then hand out a reference to a destroyed temporary.
const auto older = [] { return std::cref(olderEnglish()); };
const auto newer = [] { return std::cref(newerEnglish()); };
const auto german = [] { return std::cref(newerGerman()); };

// "Tail without sentence." is 22 code units long, so delta 21 is its last unit and still resolves
// to P::same, while delta 22 is past the passage's end and resolves to nothing. A realisation
// shared by two passages resolves to nothing, even at a sentence inside it, and so does offset -1
// before the first passage. The last lambda names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanonicalReadingAnchorResolverResolveTest,
    testing::Values(
        // The cover block is not part of the shown text; ranges still count it.
        ResolveCase{"FirstPassageAfterTheCoverBlock",
                    newer,
                    chapterOne,
                    "Intro added.",
                    0,
                    P::intro,
                    {},
                    "Intro added."},
        ResolveCase{"StartOfASentence", newer, chapterOne, "Same one.", 0, P::same, S::same, "Same one."},
        ResolveCase{"InsideASentence", newer, chapterOne, "Same one.", 8, P::same, S::same, "Same one."},
        ResolveCase{"LastSentenceOfThreeInTheOlderVersion", older, chapterOne, "Gone three.", 2, P::same,
                    S::deleted, "Same one."},
        ResolveCase{"SentenceMergeHasNoSentence",
                    newer,
                    chapterOne,
                    "Merged sentences here.",
                    1,
                    P::same,
                    {},
                    "Same one."},
        ResolveCase{"BetweenSentencesHasNoSentence",
                    newer,
                    chapterOne,
                    "Merged sentences here.",
                    -1,
                    P::same,
                    {},
                    "Same one."},
        ResolveCase{"NoSentenceRealisation",
                    newer,
                    chapterOne,
                    "Tail without sentence.",
                    0,
                    P::same,
                    {},
                    "Same one."},
        ResolveCase{
            "LastUnitOfAPassage", newer, chapterOne, "Tail without sentence.", 21, P::same, {}, "Same one."},
        ResolveCase{"EndOfAPassageIsOutside", newer, chapterOne, "Tail without sentence.", 22, std::nullopt},
        ResolveCase{"OneOfTwoRealisationsOfAPassage",
                    newer,
                    chapterOne,
                    "Twice second half.",
                    4,
                    P::twice,
                    {},
                    "Twice second half."},
        ResolveCase{"RealisationOfTwoPassages", newer, chapterOne, "Merge joined.", 0, std::nullopt},
        ResolveCase{"SentenceInsideTwoPassagesRealisation", newer, chapterOne, "Moved two.", 0, std::nullopt},
        ResolveCase{"SecondChapter", newer, chapterTwo, "Split why.", 3, P::splitY, {}, "Split why."},
        ResolveCase{"GermanWithoutCoverBlock", german, chapterOne, "Dasselbe eins.", 2, P::same, S::same,
                    "Dasselbe eins."},
        ResolveCase{"NegativeOffset", newer, chapterOne, "Intro added.", -1, std::nullopt},
        ResolveCase{"BeyondTheText", newer, chapterTwo, "Rewrite second.", 100, std::nullopt}),
    [](const testing::TestParamInfo<ResolveCase> &info) { return std::string(info.param.name); });

// Walks offsets 0 through the content length inclusive, so the end boundary is probed as well.
// Every offset that resolves must come back unchanged.
TEST(CanonicalReadingAnchorResolverTest, EveryResolvedOffsetComesBack)
{
    for (const Publication *publication : {&olderEnglish(), &newerEnglish(), &newerGerman()}) {
        for (const PublicationChapter &chapter : publication->chapters()) {
            const QString language = publication->availableLanguages().front().languageCode;
            const CanonicalReadingAnchorResolver resolver(chapter.chapterId(), language, *publication);
            // Dereferences without a check, so every fixture chapter is assumed to have content in
            // its publication's first language.
            const qint64 length = chapter.contentForLanguage(language)->content().size();
            qint64 resolved = 0;
            for (qint64 offset = 0; offset <= length; ++offset) {
                if (const auto anchor = resolver.resolve(offset)) {
                    ++resolved;
                    EXPECT_EQ(resolver.absoluteOffsetFor(*anchor), offset)
                        << chapter.chapterId().toStdString();
                }
            }
            // Ensures each chapter resolves at least one offset, so the round-trip check cannot
            // pass with nothing tested.
            EXPECT_GT(resolved, 0);
        }
    }
}

TEST(CanonicalReadingAnchorResolverTest, KeepsTheChaptersMaps)
{
    const CanonicalReadingAnchorResolver resolver(chapterOne, QStringLiteral("en"), newerEnglish());
    EXPECT_TRUE(resolver.enabled());
    EXPECT_EQ(resolver.workId(), workId);
    // intro, same, twice (two), the merged realisation, relocated.
    EXPECT_EQ(resolver.passageRealizations().size(), 6);
    // Index 4 is the merged realisation in the order listed above (intro 0, same 1, twice 2 and 3,
    // merged 4).
    const QString merged = resolver.passageRealizations().at(4).realizationId;
    // One realisation lists both of its passages, left before right.
    EXPECT_EQ(resolver.passageIdsByRealization().value(merged),
              QStringList({id(P::mergeLeft), id(P::mergeRight)}));
    // The sentence inside the merged realisation is still mapped to the left passage, even though
    // the resolver gives no anchor for offsets there.
    EXPECT_EQ(resolver.passageBySentence().value(id(S::moved)), id(P::mergeLeft));
}

// Anchors of a valid anchor of the newer version, edited per row.
struct AbsoluteCase {
    const char *name;
    // Mutates the freshly resolved anchor in place before it is fed back to absoluteOffsetFor.
    std::function<void(CanonicalReadingAnchor &)> edit;
};

class CanonicalReadingAnchorResolverAbsoluteTest : public testing::TestWithParam<AbsoluteCase> {};

TEST_P(CanonicalReadingAnchorResolverAbsoluteTest, RefusesAnchorsThatDoNotFit)
{
    const CanonicalReadingAnchorResolver resolver(chapterOne, QStringLiteral("en"), newerEnglish());
    // The unedited anchor sits at the first unit of "Same one.", whose sentence is S::same.
    auto anchor = resolver.resolve(offsetOf(newerEnglish(), chapterOne, u"Same one."));
    ASSERT_TRUE(anchor);
    GetParam().edit(*anchor);
    EXPECT_EQ(resolver.absoluteOffsetFor(*anchor), std::nullopt);
}

// The refusal rows change one field each: version, hash, work, realisation, passage or sentence,
// or an offset that is negative or outside. OffsetAtTheRealisationsLength clears the sentence, so
// only the offset check can refuse it. SentenceNoLongerThere moves to relative 12, which falls in
// "Merged sentences here." (relative 10 to 31), where no sentence matches S::same.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanonicalReadingAnchorResolverAbsoluteTest,
    testing::Values(
        AbsoluteCase{"OtherVersion", [](auto &a) { a.publicationVersion = olderVersion; }},
        AbsoluteCase{"OtherHash", [](auto &a) { a.publicationContentHash = olderHash; }},
        AbsoluteCase{"OtherWork", [](auto &a) { a.workId = QStringLiteral("work-2"); }},
        AbsoluteCase{"UnknownRealisation", [](auto &a) { a.realizationId = id(P::vanished); }},
        AbsoluteCase{"OtherPassage", [](auto &a) { a.passageId = id(P::twice); }},
        AbsoluteCase{"OffsetAtTheRealisationsLength",
                     [](auto &a) {
                         a.sentenceId.reset();
                         // The literal is 9 + 1 + 22 + 1 + 22 = 55 units, one past the
                         // realisation's last unit, just as delta 22 past "Tail without sentence."
                         // resolves to nothing.
                         a.relativeOffsetWithinRealization =
                             QStringView(u"Same one. Merged sentences here. Tail without sentence.").size();
                     }},
        AbsoluteCase{"NegativeOffset", [](auto &a) { a.relativeOffsetWithinRealization = -1; }},
        // Still inside the passage, but the sentence there is no longer the anchor's.
        AbsoluteCase{"SentenceNoLongerThere", [](auto &a) { a.relativeOffsetWithinRealization = 12; }},
        AbsoluteCase{"OtherSentence", [](auto &a) { a.sentenceId = id(S::moved); }}),
    [](const testing::TestParamInfo<AbsoluteCase> &info) { return std::string(info.param.name); });

struct DisabledCase {
    const char *name;
    // Returned by value, because several rows build modified publications that have no shared
    // fixture to refer to.
    std::function<Publication()> publication;
    QString languageCode;
};

class CanonicalReadingAnchorResolverDisabledTest : public testing::TestWithParam<DisabledCase> {};

TEST_P(CanonicalReadingAnchorResolverDisabledTest, NothingResolvesEitherWay)
{
    const Publication publication = GetParam().publication();
    const CanonicalReadingAnchorResolver resolver(chapterOne, GetParam().languageCode, publication);
    // A working resolver supplies a valid anchor, so the disabled one is shown to refuse an anchor
    // that would otherwise fit.
    const CanonicalReadingAnchorResolver usable(chapterOne, QStringLiteral("en"), newerEnglish());
    const qint64 offset = offsetOf(newerEnglish(), chapterOne, u"Same one.");
    const auto anchor = usable.resolve(offset);
    ASSERT_TRUE(anchor);

    EXPECT_FALSE(resolver.enabled());
    EXPECT_EQ(resolver.resolve(offset).has_value(), false);
    EXPECT_EQ(resolver.absoluteOffsetFor(*anchor), std::nullopt);
}

// Disabling rows: a builder given 1 instead of its default, the English publication asked in "de",
// a missing or empty catalog version, a missing file hash, and no content identity.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanonicalReadingAnchorResolverDisabledTest,
    testing::Values(
        DisabledCase{"ContractOne",
                     [] { return newerEnglishBuilder(1).publication(newerVersion, newerHash); },
                     QStringLiteral("en")},
        DisabledCase{"IdentityInAnotherLanguage", [] { return newerEnglish(); }, QStringLiteral("de")},
        DisabledCase{"NoCatalogVersion",
                     [] { return newerEnglishBuilder().publication(std::nullopt, newerHash); },
                     QStringLiteral("en")},
        DisabledCase{"EmptyCatalogVersion",
                     [] { return newerEnglishBuilder().publication(QString(), newerHash); },
                     QStringLiteral("en")},
        DisabledCase{"NoFileHash",
                     [] { return newerEnglishBuilder().publication(newerVersion, std::nullopt); },
                     QStringLiteral("en")},
        DisabledCase{"NoIdentity", [] { return newerEnglish().withContentIdentity(std::nullopt); },
                     QStringLiteral("en")}),
    [](const testing::TestParamInfo<DisabledCase> &info) { return std::string(info.param.name); });

// An unknown chapter id gives a resolver with no realisations, and even offset 0 stays unresolved.
TEST(CanonicalReadingAnchorResolverTest, AChapterWithoutContentInTheLanguageResolvesNothing)
{
    const CanonicalReadingAnchorResolver resolver(QStringLiteral("ch-9"), QStringLiteral("en"),
                                                  newerEnglish());
    EXPECT_TRUE(resolver.passageRealizations().isEmpty());
    EXPECT_FALSE(resolver.resolve(0));
}

} // namespace
} // namespace lunveris
