/*
 * Exercises the chapter reader model with table-driven GoogleTest suites. The publications are
 * either built from JSON here or taken from a shared fixture that holds an older and a newer
 * version of one book. The helpers turn ChapterSpec rows into a Publication, write chapter texts
 * that open with a printed contents list, and build an English model for one chapter, optionally
 * with a saved ribbon and a given table-of-contents visibility. Each suite drives the model
 * through its public calls in the order a reader causes them, such as a jump, then a scroll, then
 * a save, and checks both the returned changes and the state left behind. Labels are compared with
 * texts looked up in the shipped English translations, so the expectations follow those
 * translations.
 */
#include "reading/publication_chapter_reader_model.h"

#include "i18n/reader_localizations.h"
#include "platform/json_value.h"
#include "reading/canonical_reading_anchor.h"
#include "reading/canonical_reading_anchor_resolver.h"
#include "reading/fixtures/reading_fixtures.h"
#include "support/qt_printers.h"
#include "support/shipped_translations.h"

#include <gtest/gtest.h>

#include <QDir>

#include <functional>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
namespace fixture = test::readingFixture;
using Model = PublicationChapterReaderModel;

// Names each parameterized instance after its row, so every row's name must be unique within its
// suite and made only of letters, digits and underscores, as GoogleTest requires of test names.
template <typename Row> std::string rowName(const testing::TestParamInfo<Row> &info)
{
    return info.param.name;
}

/// One chapter of a publication built for a table: without text it has content only in "de".
struct ChapterSpec {
    // The key of the chapter within the publication, used by chapterForId and carried in ribbons.
    QString id;
    // The chapter's place in reading order; chapterPublication lists chapters out of this order,
    // so its navigation and panel results show the model following this value rather than the
    // list.
    int order;
    QString title;
    // When empty, the chapter gets only German content whose body is its title, so an English
    // model finds no content for it.
    QString text;
};

// Builds a publication of the given chapters with book id "book", English and German listed as
// available languages, and "The Book" as its English title; the ribbon keys of "book" used
// throughout depend on that id.
Publication publicationOf(const QList<ChapterSpec> &chapters)
{
    JsonArray chapterArray;
    for (const ChapterSpec &chapter : chapters) {
        // German-only content is how a table row marks a chapter without English content, as ch-3
        // of chapterPublication.
        const QString language = chapter.text.isEmpty() ? u"de"_s : u"en"_s;
        // Falls back to the title so the German content is never empty.
        const QString text = chapter.text.isEmpty() ? chapter.title : chapter.text;
        chapterArray.append(JsonObject{{u"chapter_id"_s, chapter.id},
                                       {u"order"_s, chapter.order},
                                       {u"languages"_s, JsonArray{JsonObject{{u"language_code"_s, language},
                                                                             {u"title"_s, chapter.title},
                                                                             {u"content"_s, text}}}}});
    }
    const JsonObject publication{
        {u"book_id"_s, u"book"_s},
        {u"default_title"_s, u"The Book"_s},
        {u"localized_titles"_s, JsonObject{{u"en"_s, u"The Book"_s}}},
        {u"available_languages"_s,
         JsonArray{JsonObject{{u"language_code"_s, u"en"_s}, {u"title"_s, u"English"_s}},
                   JsonObject{{u"language_code"_s, u"de"_s}, {u"title"_s, u"Deutsch"_s}}}},
        {u"chapters"_s, chapterArray},
    };
    return Publication::fromJson(publication, QDir::tempPath());
}

/// A chapter text that opens with a printed table of contents of the given titles, each a line of the
/// body followed by a paragraph.
QString printedText(const QStringList &titles)
{
    // The first line, "Contents", is what the panel test later expects as the heading of a
    // recognized printed table.
    QString text = u"Contents\n\n"_s;
    for (qsizetype index = 0; index < titles.size(); ++index) {
        // Each contents line is a title, a tab and the page number 1 + 4 × index, so three titles
        // get pages 1, 5 and 9, the details the panel later shows. The tab keeps a title from
        // standing alone on its line in this list.
        text += titles.at(index) + u"\t"_s + QString::number(1 + 4 * index) + u"\n\n"_s;
    }
    for (const QString &title : titles) {
        // Each section starts with its title as a line of its own. For the single title "Only" the
        // whole text is "Contents\n\nOnly\t1\n\nOnly\nThe words of Only.\n\nThe end.".
        text += title + u"\nThe words of "_s + title + u".\n\n"_s;
    }
    // A closing line after the last section gives the tests a place past every heading to scroll
    // to.
    return text + u"The end."_s;
}

// The printed entries used by printedPublication and by the panel test of a chapter titled after
// one of them.
const QStringList threeParts = {u"Part One"_s, u"Part Two"_s, u"Part Three"_s};

/// ch-1 "Front" with the printed table, ch-2 "Part Three" (whose heading line opens the chapter), ch-3
/// "Appendix" without such a line.
Publication printedPublication()
{
    // The title of ch-2 equals the third printed entry and its text opens with that title as a
    // line, so an entry of that title leads to ch-2 at offset 0. ch-3 has a title of its own but
    // no such heading line.
    return publicationOf({{u"ch-1"_s, 1, u"Front"_s, printedText(threeParts)},
                          {u"ch-2"_s, 2, u"Part Three"_s, u"Part Three\nAlone."_s},
                          {u"ch-3"_s, 3, u"Appendix"_s, u"Appendix notes."_s}});
}

/// ch-1 to ch-4 listed out of order; ch-3 has no English content.
Publication chapterPublication()
{
    // Listed in the order 2, 1, 4, 3, so results in order show the model sorting by order; ch-3
    // gets German-only content.
    return publicationOf({{u"ch-2"_s, 2, u"Second"_s, u"Second text."_s},
                          {u"ch-1"_s, 1, u"First"_s, u"First text."_s},
                          {u"ch-4"_s, 4, u"Fourth"_s, u"Fourth text."_s},
                          {u"ch-3"_s, 3, u"Third"_s, QString()}});
}

// Every model built here reads in English and takes the book id of the publication, which is
// "book" for the helpers above.
Model modelOf(const Publication &publication, const QString &chapterId,
              std::optional<ReadingRibbon> ribbon = std::nullopt,
              std::optional<bool> tocVisible = std::nullopt)
{
    // chapterForId is dereferenced, so chapterId must name a chapter of the publication.
    return Model(*publication.chapterForId(chapterId), u"en"_s, publication, publication.bookId(),
                 std::move(ribbon), tocVisible);
}

qint64 offsetIn(const Model &model, const QString &text)
{
    // QString::indexOf gives the first occurrence, or -1 when the text is absent. chapterContent
    // is dereferenced, so the shown chapter needs English content. Callers pass "Part Two\n" with
    // its newline to land on the section heading and not on the contents line, where a tab follows
    // the title.
    return model.chapterContent()->content().indexOf(text);
}

// Fixture that gives tests a localization object over the shipped English texts, so expected
// labels are built from the same translations the model is handed.
class ReaderModelTexts : public testing::Test {
protected:
    QString text(QStringView identifier, const ReaderTextValues &values = {}) const
    {
        // readerText fills the named placeholders of the text under identifier from values.
        return readerText(&_localizations, identifier, values);
    }
    QString chapterLabel(int number) const
    {
        // The label the model shows for a chapter without an active printed entry, with its number
        // filled in.
        return text(u"reader.chapter", {{u"number"_s, QString::number(number)}});
    }

    // Built over the shipped translations with "en" for both language arguments; the callback is a
    // coroutine that finishes at once and does nothing.
    ReaderLocalizations _localizations{test::shippedTranslations(), u"en"_s, u"en"_s,
                                       [](QString) -> QCoro::Task<void> { co_return; }};
};

// ----- the restore table over the two-version identity fixture

enum class Source { none, older, newer };

// One restore case: a ribbon for the newer English version, optionally carrying a canonical
// anchor, and the offset where the model must open.
struct RestoreRow {
    const char *name;
    // The chapter the ribbon names and the model shows.
    QString chapterId;
    /// The publication whose anchor the ribbon carries, at the offset of anchorText.
    Source anchorSource;
    // The chapter of the anchor's publication in which anchorText is looked up; unused when
    // anchorSource is none.
    QString anchorChapterId;
    QString anchorText;
    /// The stored offset: where storedText lies in the newer version's chapter, or storedOffset.
    QString storedText;
    // Used only when storedText is empty; rows use it for offsets past either end of the text.
    qint64 storedOffset = 0;
    // Stored as the ribbon's contentAnchor; the rows show that an empty string counts as no
    // excerpt.
    std::optional<QString> excerpt;
    /// Where the page opens: the offset of expectedText in the newer version's chapter, or expectedOffset
    /// (-1 for the end of the text).
    QString expectedText;
    // Used only when expectedText is empty.
    qint64 expectedOffset = 0;
};

class ReaderModelRestoreTest : public testing::TestWithParam<RestoreRow> {};

TEST_P(ReaderModelRestoreTest, OpensWhereTheTableSays)
{
    const RestoreRow &row = GetParam();
    const Publication &newer = fixture::newerEnglish();
    ReadingRibbon ribbon;
    // The key must equal the book id, or the ribbon counts as another book's and nothing is
    // restored, as the foreign ribbon suite shows.
    ribbon.key = newer.bookId();
    ribbon.selectedLanguage = u"en"_s;
    ribbon.chapterId = row.chapterId;
    // offsetOf finds storedText in the newer chapter; otherwise the raw number is stored, which
    // may lie outside the text.
    ribbon.characterOffset =
        row.storedText.isEmpty() ? row.storedOffset : fixture::offsetOf(newer, row.chapterId, row.storedText);
    ribbon.contentAnchor = row.excerpt;
    if (row.anchorSource != Source::none) {
        // The older version lets rows check an anchor made against text that has since changed.
        const Publication &source = row.anchorSource == Source::older ? fixture::olderEnglish() : newer;
        const CanonicalReadingAnchorResolver resolver(row.anchorChapterId, u"en"_s, source);
        // The anchor is resolved at the offset of anchorText in the source version's chapter; the
        // row fails if none can be made there.
        const std::optional<CanonicalReadingAnchor> anchor =
            resolver.resolve(fixture::offsetOf(source, row.anchorChapterId, row.anchorText));
        ASSERT_TRUE(anchor.has_value());
        // The returned ribbon replaces the local one, and that ribbon is what both the model and
        // restoreTargetOffset receive.
        ribbon = ribbon.withCanonicalAnchor(anchor);
    }
    const Model model = modelOf(newer, row.chapterId, ribbon);
    // The length in UTF-16 code units, the unit of every offset in these tests.
    const qint64 length = model.chapterContent()->content().size();
    // An expected text is looked up in the newer chapter. Otherwise a negative expectedOffset
    // stands for the end, so a stored offset of 1,000,000 must come back as the text length.
    const qint64 expected = !row.expectedText.isEmpty()
                                ? fixture::offsetOf(newer, row.chapterId, row.expectedText)
                            : row.expectedOffset < 0 ? length
                                                     : row.expectedOffset;
    // restoreTargetOffset is asked about the same ribbon the model was built with, so it and the
    // model's own restore must agree.
    EXPECT_EQ(model.restoreTargetOffset(ribbon), expected);
    ASSERT_TRUE(model.restoreFraction().has_value());
    // The fraction is the target divided by the length: the end gives 1.0 and a clamped negative
    // offset gives 0.0.
    EXPECT_DOUBLE_EQ(*model.restoreFraction(), static_cast<double>(expected) / length);
}

// The rows read as follows. When the stored offset and the anchor agree, the page opens there.
// When a newer anchor disagrees with the stored offset, the stored offset wins, though the excerpt
// matches the anchor. An older version's anchor moves to its text within the same chapter. When
// that passage now lies in another chapter, the excerpt decides. Without an anchor, a found
// excerpt beats the stored offset, and a missing or empty excerpt falls back to it. Offsets are
// clamped into 0 through the length.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReaderModelRestoreTest,
    testing::Values(
        RestoreRow{"ExactMatchOpensAtTheAnchor", fixture::chapterOne, Source::newer, fixture::chapterOne,
                   u"Twice first half."_s, u"Twice first half."_s, 0, std::nullopt, u"Twice first half."_s},
        RestoreRow{"ConflictOpensAtTheStoredOffset", fixture::chapterOne, Source::newer, fixture::chapterOne,
                   u"Twice first half."_s, u"Relocated passage."_s, 0, u"Twice first half."_s,
                   u"Relocated passage."_s},
        RestoreRow{"AnOlderVersionMovesAutomaticallyWithinTheChapter", fixture::chapterOne, Source::older,
                   fixture::chapterOne, u"Same one."_s, QString(), 3, std::nullopt, u"Same one."_s},
        RestoreRow{"AMoveIntoAnotherChapterLeavesItToTheExcerpt", fixture::chapterTwo, Source::older,
                   fixture::chapterTwo, u"Relocated passage."_s, QString(), 0, u"Split why."_s,
                   u"Split why."_s},
        RestoreRow{"WithoutAnAnchorTheExcerptDecides", fixture::chapterOne, Source::none, QString(),
                   QString(), QString(), 2, u"Merge joined."_s, u"Merge joined."_s},
        RestoreRow{"AnExcerptNotFoundFallsBackToTheOffset", fixture::chapterOne, Source::none, QString(),
                   QString(), u"Moved two."_s, 0, u"Nowhere in the text"_s, u"Moved two."_s},
        RestoreRow{"AnEmptyExcerptIsNoExcerpt", fixture::chapterOne, Source::none, QString(), QString(),
                   u"Moved two."_s, 0, QString(), u"Moved two."_s},
        RestoreRow{"AnOffsetPastTheEndIsClamped", fixture::chapterOne, Source::none, QString(), QString(),
                   QString(), 1'000'000, std::nullopt, QString(), -1},
        RestoreRow{"ANegativeOffsetIsClamped", fixture::chapterOne, Source::none, QString(), QString(),
                   QString(), -5, std::nullopt, QString(), 0}),
    rowName<RestoreRow>);

// A ribbon that differs from the model's book "book", chapter ch-1 and language "en" in exactly
// one field.
struct ForeignRibbonRow {
    const char *name;
    QString key;
    QString chapterId;
    QString language;
};

class ReaderModelForeignRibbonTest : public testing::TestWithParam<ForeignRibbonRow> {};

TEST_P(ReaderModelForeignRibbonTest, IsNotRestored)
{
    const ForeignRibbonRow &row = GetParam();
    const Publication publication = chapterPublication();
    ReadingRibbon ribbon;
    ribbon.key = row.key;
    ribbon.chapterId = row.chapterId;
    ribbon.selectedLanguage = row.language;
    // A position that a matching ribbon would restore.
    ribbon.characterOffset = 3;
    // A ribbon of another book, chapter or language yields no restore fraction at all, not a
    // fraction of 0.
    EXPECT_EQ(modelOf(publication, u"ch-1"_s, ribbon).restoreFraction(), std::nullopt);
}

// Each row changes one of key, chapter and language against ch-1 of "book" in English.
INSTANTIATE_TEST_SUITE_P(Rows, ReaderModelForeignRibbonTest,
                         testing::Values(ForeignRibbonRow{"AnotherBook", u"other"_s, u"ch-1"_s, u"en"_s},
                                         ForeignRibbonRow{"AnotherChapter", u"book"_s, u"ch-2"_s, u"en"_s},
                                         ForeignRibbonRow{"AnotherLanguage", u"book"_s, u"ch-1"_s, u"de"_s}),
                         rowName<ForeignRibbonRow>);

TEST(ReaderModelRestore, NothingIsRestoredWithoutContentOrRibbon)
{
    const Publication publication = chapterPublication();
    ReadingRibbon ribbon;
    ribbon.key = u"book"_s;
    ribbon.chapterId = u"ch-3"_s;
    ribbon.selectedLanguage = u"en"_s;
    // ch-3 has only German content, so even a ribbon naming it in English restores nothing.
    EXPECT_EQ(modelOf(publication, u"ch-3"_s, ribbon).restoreFraction(), std::nullopt);
    // Without a ribbon there is nothing to restore, even in a chapter with content.
    EXPECT_EQ(modelOf(publication, u"ch-1"_s).restoreFraction(), std::nullopt);
}

// ----- package evidence

struct EvidenceRow {
    const char *name;
    // The version the catalog publication is built with, nullopt for none.
    std::optional<QString> catalogVersion;
    std::optional<QString> catalogHash;
    QString anchorVersion;
    QString anchorHash;
    // Whether the model must report the anchor's evidence as different from the catalog's.
    bool different;
};

class ReaderModelEvidenceTest : public testing::TestWithParam<EvidenceRow> {};

TEST_P(ReaderModelEvidenceTest, ComparesTheAnchorWithTheCatalogEvidence)
{
    const EvidenceRow &row = GetParam();
    // The builder makes the newer version's publication with the row's catalog version and hash.
    const Publication publication =
        fixture::newerEnglishBuilder().publication(row.catalogVersion, row.catalogHash);
    const Model model = modelOf(publication, fixture::chapterOne);
    // An anchor of the fixture's newer version, given the row's evidence.
    const Publication &newer = fixture::newerEnglish();
    // resolve gives an anchor at "Same one." carrying the newer version's evidence, which the two
    // assignments below replace with the row's values.
    std::optional<CanonicalReadingAnchor> anchor =
        CanonicalReadingAnchorResolver(fixture::chapterOne, u"en"_s, newer)
            .resolve(fixture::offsetOf(newer, fixture::chapterOne, u"Same one."));
    ASSERT_TRUE(anchor.has_value());
    anchor->publicationVersion = row.anchorVersion;
    anchor->publicationContentHash = row.anchorHash;
    EXPECT_EQ(model.hasDifferentPackageEvidence(anchor), row.different);
    // Without an anchor there is never a difference to report, whatever the catalog holds.
    EXPECT_FALSE(model.hasDifferentPackageEvidence(std::nullopt));
}

// A difference is reported when the catalog has both a version and a non-empty hash and either one
// differs from the anchor's. With no catalog version, or with an empty catalog hash, nothing is
// reported, even when both anchor values are the older ones.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReaderModelEvidenceTest,
    testing::Values(EvidenceRow{"SameVersionAndHash", fixture::newerVersion, fixture::newerHash,
                                fixture::newerVersion, fixture::newerHash, false},
                    EvidenceRow{"AnotherVersion", fixture::newerVersion, fixture::newerHash,
                                fixture::olderVersion, fixture::newerHash, true},
                    EvidenceRow{"AnotherHash", fixture::newerVersion, fixture::newerHash,
                                fixture::newerVersion, fixture::olderHash, true},
                    EvidenceRow{"NoCatalogVersion", std::nullopt, fixture::newerHash, fixture::olderVersion,
                                fixture::olderHash, false},
                    EvidenceRow{"AnEmptyCatalogHash", fixture::newerVersion, QString(), fixture::olderVersion,
                                fixture::olderHash, false}),
    rowName<EvidenceRow>);

// ----- excerpts and section headings

struct ExcerptRow {
    const char *name;
    QString text;
    qint64 offset;
    std::optional<QString> excerpt;
};

class ReaderModelExcerptTest : public testing::TestWithParam<ExcerptRow> {};

TEST_P(ReaderModelExcerptTest, IsUpToEightyCodeUnitsOnCodePointBoundaries)
{
    const ExcerptRow &row = GetParam();
    // contentAnchor is static and takes the text and the offset directly.
    EXPECT_EQ(Model::contentAnchor(row.text, row.offset), row.excerpt);
}

const QString hundred(100, u'x');
// One code point outside the Basic Multilingual Plane, stored as a surrogate pair of two UTF-16
// units.
const QString emoji = u"\U0001F600"_s;
// 79 letters, then a pair that the 80th unit would cut in half.
const QString pairAtTheCut = QString(79, u'x') + emoji + u"yz"_s;

// From offset 10 the 80-unit window covers units 10 to 89, all x. From 95 only 5 units remain, and
// at or past the end there is no excerpt. A negative offset starts at 0. In pairAtTheCut, from 0
// the window ends at unit 79, the first half of the pair, so the pair is dropped and 79 x remain.
// From 1 the window 1 to 80 holds the whole pair: 78 x and the emoji. From 80, the pair's second
// half, the excerpt starts back at 79 and runs to the end, four units.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReaderModelExcerptTest,
    testing::Values(ExcerptRow{"EightyUnits", hundred, 10, QString(80, u'x')},
                    ExcerptRow{"TheRestBeforeTheEnd", hundred, 95, QString(5, u'x')},
                    ExcerptRow{"NothingAtTheEnd", hundred, 100, std::nullopt},
                    ExcerptRow{"AnOffsetPastTheEndIsTheEnd", hundred, 500, std::nullopt},
                    ExcerptRow{"ANegativeOffsetIsTheStart", u"abc"_s, -3, u"abc"_s},
                    ExcerptRow{"NothingOfAnEmptyText", QString(), 0, std::nullopt},
                    ExcerptRow{"APairAtTheCutIsLeftOut", pairAtTheCut, 0, QString(79, u'x')},
                    ExcerptRow{"AnOffsetInsideAPairStartsAtThePair", pairAtTheCut, 80, emoji + u"yz"_s},
                    ExcerptRow{"APairInsideIsKept", pairAtTheCut, 1, QString(78, u'x') + emoji}),
    rowName<ExcerptRow>);

struct HeadingRow {
    const char *name;
    QString text;
    QString title;
    qint64 offset;
};

class ReaderModelHeadingTest : public testing::TestWithParam<HeadingRow> {};

TEST_P(ReaderModelHeadingTest, MatchesWholeLines)
{
    const HeadingRow &row = GetParam();
    // sectionHeadingOffset is static and returns the offset of the first line equal to the title,
    // or -1 when there is none.
    EXPECT_EQ(Model::sectionHeadingOffset(row.text, row.title), row.offset);
}

// In "Intro\r\nPart\nPart two\nPart" the \r\n at units 5 and 6 ends the first line, so "Part"
// starts at 7 and is found before the last line. "Part two" only begins with the title, so it does
// not match. A last line needs no line break after it, but a trailing \r stays part of that line,
// so "B\r" is not "B".
INSTANTIATE_TEST_SUITE_P(Rows, ReaderModelHeadingTest,
                         testing::Values(HeadingRow{"AfterACarriageReturnLineFeed",
                                                    u"Intro\r\nPart\nPart two\nPart"_s, u"Part"_s, 7},
                                         HeadingRow{"APrefixIsNoLine", u"Part two"_s, u"Part"_s, -1},
                                         HeadingRow{"TheLastLine", u"A\nB"_s, u"B"_s, 2},
                                         HeadingRow{"TheFirstLine", u"B\nA"_s, u"B"_s, 0},
                                         HeadingRow{"AFinalCarriageReturnIsPartOfTheLine", u"A\nB\r"_s,
                                                    u"B"_s, -1}),
                         rowName<HeadingRow>);

// ----- the active entry, the adjacent chapter and entry, what the navigation shows

TEST(ReaderModelTableOfContents, TheActiveEntryIsTheLastAtOrBeforeTheOffset)
{
    // The ch-1 of printedPublication opens with the three-entry printed table.
    const Model model = modelOf(printedPublication(), u"ch-1"_s);
    const QList<PublicationTableOfContentsEntry> &entries = model.tableOfContents()->entries();
    // The printed list of threeParts yields three entries.
    ASSERT_EQ(entries.size(), 3);
    // The offsets are the start of the text, just before and at the second entry, just after the
    // third, and the end of the text; offset 0 maps to the first entry.
    const struct {
        qint64 offset;
        qsizetype index;
    } rows[] = {{0, 0},
                {entries.at(1).contentOffset - 1, 0},
                {entries.at(1).contentOffset, 1},
                {entries.at(2).contentOffset + 3, 2},
                {model.chapterContent()->content().size(), 2}};
    for (const auto &row : rows) {
        // The offset is streamed into the failure message so a failing row can be told apart.
        EXPECT_EQ(model.tableOfContentsIndexForOffset(row.offset), row.index) << row.offset;
    }
    // A chapter without a printed table has no active entry at any offset.
    EXPECT_EQ(modelOf(chapterPublication(), u"ch-1"_s).tableOfContentsIndexForOffset(0), std::nullopt);
}

struct NavigationRow {
    const char *name;
    // A factory, so each row builds a fresh publication.
    std::function<Publication()> publication;
    QString chapterId;
    /// Where the reader scrolled to, as the offset of a text (none: the chapter start).
    QString scrolledTo;
    /// The position label: an entry title, or the chapter number.
    QString position;
    // Used for the expected label only when position is empty.
    int chapterNumber;
    /// "entry:<title>", "chapter:<id>" or "".
    QString previous;
    // The same form as previous.
    QString next;
};

// Combines the localization fixture with row parameters, so expected chapter labels come from the
// same texts the model uses.
class ReaderModelNavigationTest : public ReaderModelTexts,
                                  public testing::WithParamInterface<NavigationRow> {};

// Renders a navigation target for comparison: an entry wins over a chapter, and a target with
// neither gives "".
QString describe(const PublicationChapterReaderTarget &target)
{
    if (target.entry) {
        return u"entry:"_s + target.entry->title;
    }
    return target.chapter ? u"chapter:"_s + target.chapter->chapterId() : QString();
}

TEST_P(ReaderModelNavigationTest, ShowsThePlaceAndStepsToTheAdjacentEntryOrChapter)
{
    const NavigationRow &row = GetParam();
    const Publication publication = row.publication();
    Model model = modelOf(publication, row.chapterId);
    // Rows without scrolledTo leave the model at the chapter start.
    if (!row.scrolledTo.isEmpty()) {
        // The offset becomes a fraction of the length, the form scrolledTo takes; the change it
        // returns is discarded.
        const double length = model.chapterContent()->content().size();
        (void)model.scrolledTo(offsetIn(model, row.scrolledTo) / length);
    }
    const PublicationChapterReaderNavigation navigation = model.navigation(&_localizations);
    EXPECT_EQ(navigation.positionLabel,
              row.position.isEmpty() ? chapterLabel(row.chapterNumber) : row.position);
    EXPECT_EQ(describe(navigation.previous), row.previous);
    EXPECT_EQ(describe(navigation.next), row.next);
    // isSet must agree with describe, so a target is unset exactly when it names neither an entry
    // nor a chapter.
    EXPECT_EQ(navigation.previous.isSet(), !row.previous.isEmpty());
}

// In chapterPublication ch-3 has no English content, so ch-2 steps over it to ch-4. From ch-3
// itself there is no step either way, though its label still carries the number 3. In the printed
// chapter the steps go from entry to entry by the scrolled position. At the start Part One is
// active and there is no step back. After "The end." Part Three is active and there is no step
// forward, even though ch-2 follows.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReaderModelNavigationTest,
    testing::Values(NavigationRow{"TheFirstChapterInOrder", chapterPublication, u"ch-1"_s, QString(),
                                  QString(), 1, QString(), u"chapter:ch-2"_s},
                    NavigationRow{"AChapterWithoutContentIsSkipped", chapterPublication, u"ch-2"_s, QString(),
                                  QString(), 2, u"chapter:ch-1"_s, u"chapter:ch-4"_s},
                    NavigationRow{"TheLastChapter", chapterPublication, u"ch-4"_s, QString(), QString(), 4,
                                  u"chapter:ch-2"_s, QString()},
                    NavigationRow{"AChapterWithoutContentGoesNowhere", chapterPublication, u"ch-3"_s,
                                  QString(), QString(), 3, QString(), QString()},
                    NavigationRow{"APrintedTableStepsThroughItsEntries", printedPublication, u"ch-1"_s,
                                  u"Part Two\n"_s, u"Part Two"_s, 1, u"entry:Part One"_s,
                                  u"entry:Part Three"_s},
                    NavigationRow{"TheFirstEntryBeforeItsSection", printedPublication, u"ch-1"_s, QString(),
                                  u"Part One"_s, 1, QString(), u"entry:Part Two"_s},
                    NavigationRow{"TheLastEntry", printedPublication, u"ch-1"_s, u"The end."_s,
                                  u"Part Three"_s, 1, u"entry:Part Two"_s, QString()}),
    rowName<NavigationRow>);

TEST(ReaderModelTableOfContents, APrintedTableOfOneEntryStepsThroughChapters)
{
    // A printed table of a single entry, followed by a second chapter.
    const Publication publication = publicationOf(
        {{u"ch-1"_s, 1, u"Front"_s, printedText({u"Only"_s})}, {u"ch-2"_s, 2, u"Next"_s, u"Next text."_s}});
    const Model model = modelOf(publication, u"ch-1"_s);
    // The one-entry list is still recognized as a table.
    ASSERT_TRUE(model.tableOfContents().has_value());
    // With one entry there is no next entry, so stepping forward falls through to the next
    // chapter.
    EXPECT_EQ(model.adjacentTableOfContentsEntry(+1), std::nullopt);
    ASSERT_TRUE(model.adjacentChapter(+1).has_value());
    EXPECT_EQ(model.adjacentChapter(+1)->chapterId(), u"ch-2"_s);
}

struct EntryChapterRow {
    const char *name;
    QString title;
    /// The chapter the entry leads to, or "" for a section of the shown chapter.
    QString chapterId;
    // The offset of the title's heading line in that chapter, or nullopt when the chapter has no
    // such line.
    std::optional<qint64> sectionOffset;
};

class ReaderModelEntryChapterTest : public testing::TestWithParam<EntryChapterRow> {};

TEST_P(ReaderModelEntryChapterTest, LeadsToTheChapterOfThatTitle)
{
    const EntryChapterRow &row = GetParam();
    const Model model = modelOf(printedPublication(), u"ch-1"_s);
    const std::optional<PublicationChapterReaderEntryChapter> target =
        model.entryChapter(PublicationTableOfContentsEntry{row.title, u"1"_s, 0});
    // A title that is only a section of the shown chapter yields no target.
    ASSERT_EQ(target.has_value(), !row.chapterId.isEmpty());
    if (target) {
        EXPECT_EQ(target->chapter.chapterId(), row.chapterId);
        EXPECT_EQ(target->sectionOffset, row.sectionOffset);
    }
}

// "Part Three" leads to ch-2 at its opening line even though ch-1 also has a Part Three section.
// "Appendix" leads to ch-3, which has no heading line. "Part Two" names no chapter, so it stays a
// section of ch-1.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReaderModelEntryChapterTest,
    testing::Values(EntryChapterRow{"AtItsHeadingLine", u"Part Three"_s, u"ch-2"_s, 0},
                    EntryChapterRow{"WithoutAHeadingLine", u"Appendix"_s, u"ch-3"_s, std::nullopt},
                    EntryChapterRow{"ASectionOfTheShownChapter", u"Part Two"_s, QString(), std::nullopt}),
    rowName<EntryChapterRow>);

// ----- the table-of-contents panel

TEST_F(ReaderModelTexts, ThePanelListsTheChaptersInOrder)
{
    // ch-2 is shown; the texts of chapterPublication have no printed table.
    const PublicationChapterReaderTocPanel panel =
        modelOf(chapterPublication(), u"ch-2"_s).tocPanel(&_localizations);
    // Without a printed table the panel has no heading.
    EXPECT_EQ(panel.heading, std::nullopt);
    QStringList rows;
    for (const PublicationChapterReaderTocRow &row : panel.rows) {
        // Chapter rows carry their detail below the title, and none is active; selection alone
        // marks the shown chapter.
        EXPECT_TRUE(row.detailBelow);
        EXPECT_FALSE(row.active);
        EXPECT_EQ(describe(row.target),
                  u"chapter:"_s + row.key.sliced(QStringView(u"reading-toc-chapter-").size()));
        // Each row is collapsed into key|title|detail, plus |selected, so the whole list is
        // compared at once.
        rows.append(row.key + u"|"_s + row.title + u"|"_s + row.detail +
                    (row.selected ? u"|selected"_s : u""_s));
    }
    // A chapter without content in the language shows its id.
    EXPECT_EQ(rows, (QStringList{u"reading-toc-chapter-ch-1|First|"_s + chapterLabel(1),
                                 u"reading-toc-chapter-ch-2|Second|"_s + chapterLabel(2) + u"|selected"_s,
                                 u"reading-toc-chapter-ch-3|ch-3|"_s + chapterLabel(3),
                                 u"reading-toc-chapter-ch-4|Fourth|"_s + chapterLabel(4)}));
}

TEST_F(ReaderModelTexts, ThePanelListsThePrintedEntriesWithTheActiveOne)
{
    // The chapter's own title is one of the entries, which is shown selected too.
    const Publication publication = publicationOf({{u"ch-1"_s, 1, u"Part Two"_s, printedText(threeParts)}});
    Model model = modelOf(publication, u"ch-1"_s);
    (void)model.scrolledTo(offsetIn(model, u"Part Three\n"_s) /
                           double(model.chapterContent()->content().size()));
    // The offset of "Part Three\n" is the third section's heading, so that entry becomes active.
    const PublicationChapterReaderTocPanel panel = model.tocPanel(&_localizations);
    // The printed table's first line, "Contents", becomes the heading.
    EXPECT_EQ(panel.heading, u"Contents"_s);
    QStringList rows;
    for (const PublicationChapterReaderTocRow &row : panel.rows) {
        // Entry rows keep their detail, the printed page, beside the title.
        EXPECT_FALSE(row.detailBelow);
        // Each row's target is the entry of the same title.
        EXPECT_EQ(describe(row.target), u"entry:"_s + row.title);
        rows.append(row.key + u"|"_s + row.title + u"|"_s + row.detail +
                    (row.selected ? u"|selected"_s : u""_s) + (row.active ? u"|active"_s : u""_s));
    }
    // Keys number the entries from 0, and the details are the pages 1, 5 and 9 written by
    // printedText. Part Two is selected as the chapter's own title, and Part Three is both
    // selected and active as the entry scrolled to.
    EXPECT_EQ(rows,
              (QStringList{u"reading-toc-entry-0|Part One|1"_s, u"reading-toc-entry-1|Part Two|5|selected"_s,
                           u"reading-toc-entry-2|Part Three|9|selected|active"_s}));
}

// ----- whether the table of contents is shown

enum class TocStep {
    // Each step is one call on the model. Side and Narrow pass true and false as its flag, which
    // the assertions below tie to a side panel shown beside the text and to a sheet.
    toggleSide,
    toggleNarrow,
    closeAfterEntryNarrow,
    closeForAnotherChapter,
    closeInChapterSide,
    closeInChapterNarrow,
    // Both stored steps pass their value to applyStoredTocVisibility.
    storedVisible,
    storedHidden,
    sheetClosed,
    // Escape, with the search bar either closed or open.
    escapeWithSearchClosed,
    escapeWithSearchOpen,
};

struct TocRow {
    const char *name;
    // The visibility handed to the model when it is built, nullopt for none.
    std::optional<bool> initial;
    QList<TocStep> steps;
    /// The change of the last step, and the state after it.
    PublicationChapterReaderTocChange change;
    // The value of tocVisible after the steps.
    bool visible;
    // The value of tocSheetOpen after the steps.
    bool sheetOpen;
};

class ReaderModelTocVisibilityTest : public testing::TestWithParam<TocRow> {};

TEST_P(ReaderModelTocVisibilityTest, FollowsTheSteps)
{
    const TocRow &row = GetParam();
    // ch-1 of chapterPublication, which has no printed table.
    Model model = modelOf(chapterPublication(), u"ch-1"_s, std::nullopt, row.initial);
    // Holds only the change of the last step; each step overwrites the one before.
    PublicationChapterReaderTocChange change;
    for (const TocStep step : row.steps) {
        switch (step) {
        case TocStep::toggleSide:
            change = model.toggleTableOfContents(true);
            break;
        case TocStep::toggleNarrow:
            change = model.toggleTableOfContents(false);
            break;
        case TocStep::closeAfterEntryNarrow:
            change = model.closeTocSheetAfterEntry(false);
            break;
        case TocStep::closeForAnotherChapter:
            change = model.closeTocForAnotherChapter();
            break;
        case TocStep::closeInChapterSide:
            change = model.closeTocInChapter(true);
            break;
        case TocStep::closeInChapterNarrow:
            change = model.closeTocInChapter(false);
            break;
        case TocStep::storedVisible:
        case TocStep::storedHidden:
            // applyStoredTocVisibility returns only the rebuild flag, so this step never stores
            // anything.
            change = {model.applyStoredTocVisibility(step == TocStep::storedVisible), std::nullopt};
            break;
        case TocStep::sheetClosed:
            change = model.tocSheetClosed();
            break;
        case TocStep::escapeWithSearchClosed:
        case TocStep::escapeWithSearchOpen:
            // Nothing to close gives no change at all.
            change = model.closeTransientControls(step == TocStep::escapeWithSearchOpen)
                         .value_or(PublicationChapterReaderTocChange{});
            break;
        }
    }
    EXPECT_EQ(change.rebuild, row.change.rebuild);
    EXPECT_EQ(change.store, row.change.store);
    EXPECT_EQ(model.tocVisible(), row.visible);
    EXPECT_EQ(model.tocSheetOpen(), row.sheetOpen);
    // The side panel shows whenever the table is visible.
    EXPECT_EQ(model.showsTocPanel(true), row.visible);
    // Without the side layout the panel shows only while the sheet is open too.
    EXPECT_EQ(model.showsTocPanel(false), row.visible && row.sheetOpen);
}

using enum TocStep;

// Beside the text, the action flips visibility and stores the new value. Narrow, it opens the
// sheet and stores visible, and a second press closes it and stores hidden; if the table was
// already visible, only the sheet opens. An entry, another chapter or closing the sheet closes it
// and stores hidden, but another chapter keeps a side panel. A stored value applies only when none
// was given and the reader has not toggled. Escape closes a sheet or a side panel and stores
// hidden; with only the search bar open, it rebuilds without storing.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReaderModelTocVisibilityTest,
    testing::Values(
        TocRow{"BesideTheTextTheActionShows", std::nullopt, {toggleSide}, {true, true}, true, false},
        TocRow{"BesideTheTextTheActionHides", true, {toggleSide}, {true, false}, false, false},
        TocRow{"NarrowTheActionOpensTheSheet", std::nullopt, {toggleNarrow}, {true, true}, true, true},
        TocRow{"NarrowTheActionClosesTheSheetAsHidden",
               std::nullopt,
               {toggleNarrow, toggleNarrow},
               {true, false},
               false,
               false},
        // Shown beside the text before, so only the sheet comes.
        TocRow{"NarrowAStoredVisibilityOpensTheSheetWithoutStoring",
               true,
               {toggleNarrow},
               {true, std::nullopt},
               true,
               true},
        TocRow{"AnEntryClosesTheSheet",
               std::nullopt,
               {toggleNarrow, closeAfterEntryNarrow},
               {false, false},
               false,
               false},
        TocRow{"AnEntryWithoutASheetChangesNothing", true, {closeAfterEntryNarrow}, {}, true, false},
        TocRow{"AnotherChapterClosesTheSheet",
               std::nullopt,
               {toggleNarrow, closeForAnotherChapter},
               {true, false},
               false,
               false},
        TocRow{"AnotherChapterKeepsTheSidePanel", true, {closeForAnotherChapter}, {}, true, false},
        TocRow{"TheShownChapterClosesTheSidePanel", true, {closeInChapterSide}, {true, false}, false, false},
        TocRow{"TheShownChapterClosesTheSheet",
               std::nullopt,
               {toggleNarrow, closeInChapterNarrow},
               {true, false},
               false,
               false},
        TocRow{
            "TheStoredVisibilityApplies", std::nullopt, {storedVisible}, {true, std::nullopt}, true, false},
        TocRow{"TheStoredVisibilityNeverOverridesTheGivenOne", false, {storedVisible}, {}, false, false},
        TocRow{"TheStoredVisibilityNeverOverridesTheReader",
               std::nullopt,
               {toggleSide, storedHidden},
               {},
               true,
               false},
        TocRow{"ClosingTheSheetInAnyWayStoresItHidden",
               std::nullopt,
               {toggleNarrow, sheetClosed},
               {true, false},
               false,
               false},
        TocRow{"ClosingWithoutASheetChangesNothing", true, {sheetClosed}, {}, true, false},
        TocRow{"EscapeWithNothingOpenDoesNothing", std::nullopt, {escapeWithSearchClosed}, {}, false, false},
        TocRow{"EscapeHidesTheSidePanelAndStoresIt",
               true,
               {escapeWithSearchClosed},
               {true, false},
               false,
               false},
        TocRow{"EscapeWithTheSearchBarOnlyStoresNothing",
               std::nullopt,
               {escapeWithSearchOpen},
               {true, std::nullopt},
               false,
               false},
        TocRow{"EscapeClosesTheSheet",
               std::nullopt,
               {toggleNarrow, escapeWithSearchClosed},
               {true, false},
               false,
               false}),
    rowName<TocRow>);

// ----- positions: jumps, scrolls and what is saved

TEST(ReaderModelPosition, AJumpKeepsItsPlaceAndSavesNothingUntilTheReaderScrolls)
{
    const Publication publication = chapterPublication();
    Model model = modelOf(publication, u"ch-1"_s);
    // A jump sets a fraction that the model keeps until the reader scrolls.
    model.jumpedTo(0.5);
    EXPECT_TRUE(model.restoredWithoutScroll());
    EXPECT_EQ(model.keptJumpFraction(), 0.5);
    // The shown fraction stays at the jump's 0.5, whatever position the view measures, here 0.2.
    EXPECT_DOUBLE_EQ(model.shownFraction(0.2), 0.5);
    EXPECT_DOUBLE_EQ(model.readingProgress(), 0.5);
    // Nothing is saved while the jump's place is kept.
    EXPECT_EQ(model.ribbonToSave(0.2), std::nullopt);

    // The first scroll after the jump reports a progress change but, with no printed table, no
    // change of active entry.
    const PublicationChapterReaderScrollChange change = model.scrolledTo(0.2);
    EXPECT_TRUE(change.progress);
    EXPECT_FALSE(change.activeEntry);
    EXPECT_TRUE(model.userScrolled());
    EXPECT_EQ(model.keptJumpFraction(), std::nullopt);
    // Once the reader has scrolled, the measured fraction is shown as it is.
    EXPECT_DOUBLE_EQ(model.shownFraction(0.2), 0.2);
    const std::optional<ReadingRibbon> saved = model.ribbonToSave(0.2);
    ASSERT_TRUE(saved.has_value());
    // "First text." is 11 units long: 2.2 rounds to 2.
    EXPECT_EQ(saved->characterOffset, 2);
    // The excerpt starts at offset 2 of "First text." and runs to the end, since fewer than 80
    // units remain.
    EXPECT_EQ(saved->contentAnchor, u"rst text."_s);
    EXPECT_EQ(saved->key, u"book"_s);
    EXPECT_EQ(saved->chapterId, u"ch-1"_s);
    // The scroll fraction is saved as measured, beside the rounded offset.
    EXPECT_DOUBLE_EQ(saved->scrollFraction, 0.2);
    // The same offset again is not saved twice.
    EXPECT_EQ(model.ribbonToSave(0.21), std::nullopt);
    // 1.0 × 11 gives offset 11, the end, which differs from 2 and so is saved.
    EXPECT_EQ(model.ribbonToSave(1.0)->characterOffset, 11);
}

TEST(ReaderModelPosition, TheProgressMovesInSteps)
{
    Model model = modelOf(chapterPublication(), u"ch-1"_s);
    // 0.0005 leaves the progress at 0 and reports no change.
    EXPECT_FALSE(model.scrolledTo(0.0005).progress);
    EXPECT_DOUBLE_EQ(model.readingProgress(), 0.0);
    // 0.001 moves the progress and reports the change.
    EXPECT_TRUE(model.scrolledTo(0.001).progress);
    // A scroll with no fraction keeps the progress and reports nothing.
    EXPECT_FALSE(model.scrolledTo(std::nullopt).progress);
    EXPECT_DOUBLE_EQ(model.readingProgress(), 0.001);
}

TEST(ReaderModelPosition, AHalfRoundsAwayFromZero)
{
    // "Second text." is 12 units long: a fraction of 1/24 is half a unit.
    const Model model = modelOf(chapterPublication(), u"ch-2"_s);
    EXPECT_EQ(model.ribbonAt(1.0 / 24)->characterOffset, 1);
    // ch-3 has no English content, so no ribbon can be made for any position.
    EXPECT_EQ(modelOf(chapterPublication(), u"ch-3"_s).ribbonAt(0.5), std::nullopt);
}

TEST(ReaderModelPosition, TheInitialRibbonSetsTheProgressAndTheActiveEntry)
{
    const Publication publication = printedPublication();
    // The offset of the Part Two heading; the newline keeps it off the contents line.
    const qint64 offset =
        publication.chapterForId(u"ch-1"_s)->contentForLanguage(u"en")->content().indexOf(u"Part Two\n");
    ReadingRibbon ribbon;
    ribbon.key = u"book"_s;
    ribbon.chapterId = u"ch-1"_s;
    ribbon.selectedLanguage = u"en"_s;
    ribbon.characterOffset = offset;
    // A fraction above 1.
    ribbon.scrollFraction = 1.5;
    const Model model = modelOf(publication, u"ch-1"_s, ribbon);
    // The ribbon's offset lies in the Part Two section, so entry 1 is active from the start.
    EXPECT_EQ(model.activeTocIndex(), 1);
    // The initial progress comes from the ribbon's scroll fraction, held to 1.0.
    EXPECT_DOUBLE_EQ(model.readingProgress(), 1.0);
}

TEST(ReaderModelPosition, ScrollingDoesNotMoveTheActiveEntryWhileAMoveToAnEntryIsRevealed)
{
    Model model = modelOf(printedPublication(), u"ch-1"_s);
    const PublicationTableOfContentsEntry third = model.tableOfContents()->entries().at(2);
    // Revealing the third entry makes it active at once.
    ASSERT_TRUE(model.revealEntry(third));
    EXPECT_EQ(model.activeTocIndex(), 2);
    // While the reveal lasts, even a scroll to the top leaves the active entry alone and reports
    // no change.
    EXPECT_FALSE(model.scrolledTo(0.0).activeEntry);
    EXPECT_EQ(model.activeTocIndex(), 2);
    // finishTocNavigation ends the reveal and returns true only while one is in progress.
    EXPECT_TRUE(model.finishTocNavigation());
    EXPECT_FALSE(model.finishTocNavigation());
    // After the reveal ends, the same scroll moves the active entry back to the first.
    EXPECT_TRUE(model.scrolledTo(0.0).activeEntry);
    EXPECT_EQ(model.activeTocIndex(), 0);
}

// ----- marks: a revealed section and search matches

TEST(ReaderModelMarks, ARevealedEntryIsMarkedInsteadOfThePrintedTable)
{
    Model model = modelOf(printedPublication(), u"ch-1"_s);
    // Before any reveal, the printed table is shown as such and nothing is marked.
    EXPECT_TRUE(model.showsTableOfContentsView());
    EXPECT_FALSE(model.markedRange().isSet());
    const PublicationTableOfContentsEntry second = model.tableOfContents()->entries().at(1);
    // revealEntry reports whether it could reveal the entry; here the shown chapter holds it.
    ASSERT_TRUE(model.revealEntry(second));
    EXPECT_FALSE(model.showsTableOfContentsView());
    // The mark covers the entry's heading: its content offset and title length, with false because
    // it is not a search match.
    EXPECT_EQ(model.markedRange(), (ReadingMarkedRange{second.contentOffset, second.title.size(), false}));
    // The body start is counted as the content length minus the length of the printed table's
    // body.
    EXPECT_EQ(model.tableOfContentsBodyStart(),
              model.chapterContent()->content().size() - model.tableOfContents()->body().size());
    // A chapter with no English content has no table, so revealing fails there.
    EXPECT_FALSE(modelOf(chapterPublication(), u"ch-3"_s).revealEntry(second));
}

TEST(ReaderModelMarks, ASearchMatchShowsItsChapterAndIsHighlighted)
{
    const Publication publication = printedPublication();
    // The model shows ch-3 while the match lies in ch-1.
    Model model = modelOf(publication, u"ch-3"_s);
    const PublicationChapter front = *publication.chapterForId(u"ch-1"_s);
    const PublicationChapterContent content = *front.contentForLanguage(u"en");
    const qint64 at = content.content().indexOf(u"words of Part Three");
    // The match lies in the Part Three section; its last argument, 5, becomes the marked length.
    model.setSearchResults({PublicationSearchResult(front, content, false, at, u"words"_s, 0, 5)});
    // Indices outside the results are refused and leave the shown chapter as it was.
    EXPECT_FALSE(model.activateSearchResult(1));
    EXPECT_FALSE(model.activateSearchResult(-1));
    EXPECT_EQ(model.activeChapter().chapterId(), u"ch-3"_s);
    // Activating a match switches the shown chapter to the match's chapter.
    ASSERT_TRUE(model.activateSearchResult(0));
    EXPECT_EQ(model.activeChapter().chapterId(), u"ch-1"_s);
    ASSERT_TRUE(model.tableOfContents().has_value());
    // The active entry follows the match into the Part Three section.
    EXPECT_EQ(model.activeTocIndex(), 2);
    // true marks a search match, unlike a revealed heading.
    EXPECT_EQ(model.markedRange(), (ReadingMarkedRange{at, 5, true}));
    // A match replaces the printed table view.
    EXPECT_FALSE(model.showsTableOfContentsView());
    // The ribbon of a position is now one of the match's chapter.
    EXPECT_EQ(model.ribbonAt(0)->chapterId, u"ch-1"_s);
    // Clearing the results clears the mark.
    model.setSearchResults({});
    EXPECT_FALSE(model.markedRange().isSet());
}

TEST(ReaderModelMarks, EscapeWithNothingOpenIsNotHandled)
{
    Model model = modelOf(chapterPublication(), u"ch-1"_s);
    // Escape with nothing open reports nothing handled.
    EXPECT_FALSE(model.closeTransientControls(false).has_value());
    // With the search bar open there is something to close.
    EXPECT_TRUE(model.closeTransientControls(true).has_value());
}

// A title match marked the first matchLength units of the chapter text, which is not where the title is.
TEST(ReaderModelMarks, ATitleMatchMarksNothing)
{
    const Publication publication = printedPublication();
    Model model = modelOf(publication, u"ch-3"_s);
    const PublicationChapter front = *publication.chapterForId(u"ch-1"_s);
    const PublicationChapterContent content = *front.contentForLanguage(u"en");
    // true marks a title match, given at offset 0 with length 3.
    model.setSearchResults({PublicationSearchResult(front, content, true, 0, content.title(), 0, 3)});
    ASSERT_TRUE(model.activateSearchResult(0));
    EXPECT_TRUE(model.activeSearchResultIsTitleMatch());
    EXPECT_EQ(model.activeChapter().chapterId(), u"ch-1"_s);
    // The chapter switches, but nothing is marked.
    EXPECT_FALSE(model.markedRange().isSet());
}

// The same offset in the chapter a match switched to was taken for the position saved last, so the saved
// ribbon kept naming the chapter shown before.
TEST(ReaderModelPosition, TheSameOffsetInTheChapterAMatchSwitchedToIsSaved)
{
    const Publication publication = printedPublication();
    Model model = modelOf(publication, u"ch-3"_s);
    // A first save in ch-3, at offset 0.
    model.scrolledTo(0.0);
    ASSERT_EQ(model.ribbonToSave(0.0)->chapterId, u"ch-3"_s);
    const PublicationChapter front = *publication.chapterForId(u"ch-1"_s);
    const PublicationChapterContent content = *front.contentForLanguage(u"en");
    // A title match in ch-1 switches chapters without moving the offset.
    model.setSearchResults({PublicationSearchResult(front, content, true, 0, content.title(), 0, 3)});
    ASSERT_TRUE(model.activateSearchResult(0));
    model.scrolledTo(0.0);
    // Offset 0 again, but now in ch-1, so this is a new position and is saved.
    const std::optional<ReadingRibbon> saved = model.ribbonToSave(0.0);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->chapterId, u"ch-1"_s);
    EXPECT_EQ(saved->characterOffset, 0);
    // Saving the same chapter and offset again gives nothing.
    EXPECT_EQ(model.ribbonToSave(0.0), std::nullopt);
}

// A section revealed in one chapter stayed marked at its offset in the chapter a match switched to.
TEST(ReaderModelMarks, AMatchInAnotherChapterEndsTheRevealedSection)
{
    const Publication publication = printedPublication();
    Model model = modelOf(publication, u"ch-1"_s);
    // Reveals the Part Two section of ch-1.
    ASSERT_TRUE(model.revealEntry(model.tableOfContents()->entries().at(1)));
    const PublicationChapter other = *publication.chapterForId(u"ch-2"_s);
    const PublicationChapterContent content = *other.contentForLanguage(u"en");
    model.setSearchResults(
        {PublicationSearchResult(other, content, false, 0, content.content().left(20), 0, 2)});
    ASSERT_TRUE(model.activateSearchResult(0));
    // Clearing the results must leave no mark, including the section revealed in ch-1.
    model.setSearchResults({});
    EXPECT_FALSE(model.markedRange().isSet());
    // The chapter the match switched to stays shown after the results are gone.
    EXPECT_EQ(model.activeChapter().chapterId(), u"ch-2"_s);
}

TEST(ReaderModelMarks, SearchStepsWrapAroundAndTheCounterFollows)
{
    const Publication publication = printedPublication();
    Model model = modelOf(publication, u"ch-1"_s);
    // With no results there is nothing to step to.
    EXPECT_FALSE(model.moveSearch(1));
    // The counter shows the active position counted from 1 over the number of results, with 0 when
    // none is active.
    EXPECT_EQ(model.searchCounter(), u"0 / 0"_s);
    const PublicationChapter front = *publication.chapterForId(u"ch-1"_s);
    const PublicationChapterContent content = *front.contentForLanguage(u"en");
    QList<PublicationSearchResult> results;
    for (qint64 at = 0; at < 5; ++at) {
        // Five body matches at offsets 0 to 4, each one unit long.
        results.append(
            PublicationSearchResult(front, content, false, at, content.content().mid(at, 10), 0, 1));
    }
    model.setSearchResults(results);
    // Setting results alone activates none of them.
    EXPECT_EQ(model.searchCounter(), u"0 / 5"_s);
    // Previous with none active: the first.
    ASSERT_TRUE(model.moveSearch(-1));
    EXPECT_EQ(model.activeSearchIndex(), 0);
    ASSERT_TRUE(model.moveSearch(-1));
    // Stepping back from the first wraps to the last, shown as 5 of 5.
    EXPECT_EQ(model.activeSearchIndex(), 4);
    EXPECT_EQ(model.searchCounter(), u"5 / 5"_s);
    ASSERT_TRUE(model.moveSearch(1));
    // Stepping forward from the last wraps to the first.
    EXPECT_EQ(model.activeSearchIndex(), 0);
    EXPECT_EQ(model.searchCounter(), u"1 / 5"_s);
}

TEST(ReaderModelMarks, ASectionRibbonOpensAtTheHeading)
{
    const Publication publication = printedPublication();
    const Model model = modelOf(publication, u"ch-1"_s);
    // A ribbon for the Part Three heading at offset 0 of ch-2, made by a model that shows ch-1.
    const ReadingRibbon ribbon =
        model.sectionRibbon(*publication.chapterForId(u"ch-2"_s), u"Part Three"_s, 0);
    // It takes the model's book and reading language.
    EXPECT_EQ(ribbon.key, u"book"_s);
    EXPECT_EQ(ribbon.selectedLanguage, u"en"_s);
    EXPECT_EQ(ribbon.chapterId, u"ch-2"_s);
    EXPECT_EQ(ribbon.characterOffset, 0);
    EXPECT_EQ(ribbon.scrollFraction, 0);
    // The anchor is the title passed in, not an 80-unit excerpt, which at offset 0 would also take
    // in "\nAlone.".
    EXPECT_EQ(ribbon.contentAnchor, u"Part Three"_s);
}

TEST_F(ReaderModelTexts, TheContextBarShowsTheTitleAndLanguage)
{
    const Model model = modelOf(chapterPublication(), u"ch-1"_s);
    // The title is the publication's localized English title.
    EXPECT_EQ(model.title(), u"The Book"_s);
    // Checks only that some label is produced.
    EXPECT_FALSE(model.languageLabel(&_localizations).isEmpty());
}

struct LanguageLabelRow {
    const char *name;
    // The language of the chapter's only content, and the reading language of the model.
    QString readingLanguage;
    QString expected;
};

class ReaderModelLanguageLabelTest : public ReaderModelTexts,
                                     public testing::WithParamInterface<LanguageLabelRow> {};

/// A language the publication lists is named by the interface language's name; one it does not list is
/// shown as its bare code, even when a name exists for it.
TEST_P(ReaderModelLanguageLabelTest, NamesOnlyALanguageThePublicationLists)
{
    const LanguageLabelRow &row = GetParam();
    // The publication lists "en" and "xx", each with a title of its own.
    const JsonObject document{
        {u"book_id"_s, u"book"_s},
        {u"default_title"_s, u"The Book"_s},
        {u"available_languages"_s,
         JsonArray{JsonObject{{u"language_code"_s, u"en"_s}, {u"title"_s, u"English"_s}},
                   JsonObject{{u"language_code"_s, u"xx"_s}, {u"title"_s, u"Unknown"_s}}}},
        {u"chapters"_s,
         JsonArray{JsonObject{{u"chapter_id"_s, u"ch-1"_s},
                              {u"order"_s, 1},
                              {u"languages"_s, JsonArray{JsonObject{{u"language_code"_s, row.readingLanguage},
                                                                    {u"title"_s, u"First"_s},
                                                                    {u"content"_s, u"First text."_s}}}}}}},
    };
    const Publication publication = Publication::fromJson(document, QDir::tempPath());
    // The model reads in the row's language, the language the only chapter has content in.
    const Model model(*publication.chapterForId(u"ch-1"_s), row.readingLanguage, publication,
                      publication.bookId(), std::nullopt, std::nullopt);
    EXPECT_EQ(model.languageLabel(&_localizations), row.expected);
}

// "en" gets the English name. "xx" is listed with the title "Unknown" yet shows as "xx", so the
// label does not come from the listed title. "fr" is not listed and shows as "fr".
INSTANTIATE_TEST_SUITE_P(Rows, ReaderModelLanguageLabelTest,
                         testing::Values(LanguageLabelRow{"listedWithAName", u"en"_s, u"English"_s},
                                         LanguageLabelRow{"listedWithoutAName", u"xx"_s, u"xx"_s},
                                         LanguageLabelRow{"notListedThoughNamed", u"fr"_s, u"fr"_s}),
                         rowName<LanguageLabelRow>);

} // namespace
} // namespace lunveris
