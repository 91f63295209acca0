/*
 * Tests searchPublicationAsync, which finds a query in one language of a publication through
 * indexes held by the process-wide PublicationSearchCache. It also tests how
 * PublicationSearchController handles a search that fails. publicationOf builds a publication from
 * chapter specs through JSON and package metadata, search runs the coroutine to its end, and
 * summaries and offsets flatten results for comparison. Cached indexes outlive a test, so the
 * fixture derives book ids from the test name and removes them in TearDown. Several tests rely on
 * the cache answering a later search with an index built from earlier text.
 */
#include "publications/publication_search.h"

#include "platform/errors.h"
#include "platform/json_value.h"
#include "publications/publication.h"
#include "publications/publication_search_cache.h"
#include "publications/publication_search_controller.h"
#include "support/eventually.h"
#include "support/fake_timer_factory.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/warning_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <tuple>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

struct ContentSpec {
    QString languageCode;
    QString title;
    QString text;
};

// order sets the reading order of results, whatever the chapter's place in the list.
struct ChapterSpec {
    QString chapterId;
    qint64 order;
    QList<ContentSpec> contents;
};

// Every publication lists English and German; default metadata gives no package identity, which
// lets a later search with other text reuse a cached index.
Publication publicationOf(const QString &bookId, const QList<ChapterSpec> &chapters,
                          const PublicationPackageMetadata &metadata = {})
{
    JsonArray chapterArray;
    for (const ChapterSpec &chapter : chapters) {
        JsonArray contents;
        for (const ContentSpec &content : chapter.contents) {
            contents.append(JsonObject{{u"content"_s, content.text},
                                       {u"language_code"_s, content.languageCode},
                                       {u"title"_s, content.title}});
        }
        chapterArray.append(JsonObject{
            {u"chapter_id"_s, chapter.chapterId}, {u"order"_s, chapter.order}, {u"languages"_s, contents}});
    }
    const JsonObject object{
        {u"book_id"_s, bookId},
        {u"default_title"_s, u"Book"_s},
        {u"available_languages"_s,
         JsonArray{JsonObject{{u"language_code"_s, u"en"_s}, {u"title"_s, u"English"_s}},
                   JsonObject{{u"language_code"_s, u"de"_s}, {u"title"_s, u"Deutsch"_s}}}},
        {u"chapters"_s, chapterArray}};
    return Publication::fromJson(object, u"/pkg"_s).withPackageMetadata(metadata);
}

// One chapter "c1" with order 1 and only an English text titled "Chapter".
Publication oneChapter(const QString &bookId, const QString &text,
                       const PublicationPackageMetadata &metadata = {})
{
    return publicationOf(bookId, {{u"c1"_s, 1, {{u"en"_s, u"Chapter"_s, text}}}}, metadata);
}

// Runs the search coroutine to completion; the language defaults to English.
QList<PublicationSearchResult> search(const Publication &publication, const QString &query,
                                      const QString &languageCode = u"en"_s)
{
    return test::runTask(searchPublicationAsync(publication, languageCode, query));
}

// (chapter id, title match, content offset, excerpt, match start, match length)
using Summary = std::tuple<QString, bool, qint64, QString, qint64, qint64>;

QList<Summary> summaries(const QList<PublicationSearchResult> &results)
{
    QList<Summary> list;
    for (const PublicationSearchResult &result : results) {
        list.append({result.chapter().chapterId(), result.isTitleMatch(), result.contentOffset(),
                     result.excerpt(), result.matchStart(), result.matchLength()});
    }
    return list;
}

QList<qint64> offsets(const QList<PublicationSearchResult> &results)
{
    QList<qint64> list;
    for (const PublicationSearchResult &result : results) {
        list.append(result.contentOffset());
    }
    return list;
}

class PublicationSearchTest : public ::testing::Test {
protected:
    // The cache is process-wide: each test uses book ids of its own and drops them afterwards.
    QString bookId(const QString &suffix = {}) const
    {
        // The current test's name plus an optional suffix; tests use it with no suffix, "-2" or
        // ":x".
        return QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()) + suffix;
    }
    void TearDown() override
    {
        // Removes all three ids whether or not the test used them, so each test name starts
        // without cached indexes.
        PublicationSearchCache::removeBookIds({bookId(), bookId(u"-2"_s), bookId(u":x"_s)});
    }
};

TEST_F(PublicationSearchTest, FindsTheTitleFirstThenTheTextInOrder)
{
    const Publication publication = publicationOf(
        bookId(), {{u"c1"_s, 1, {{u"en"_s, u"The Alpha Chapter"_s, u"alpha one, ALPHA two"_s}}}});
    // The title match comes first, with the whole lowered title as excerpt; text matches follow at
    // offsets 0 and 11.
    const QList<PublicationSearchResult> results = search(publication, u"Alpha"_s);
    EXPECT_EQ(summaries(results), (QList<Summary>{{u"c1"_s, true, 0, u"the alpha chapter"_s, 4, 5},
                                                  {u"c1"_s, false, 0, u"alpha one, alpha two"_s, 0, 5},
                                                  {u"c1"_s, false, 11, u"alpha one, alpha two"_s, 11, 5}}));
    // A title match leads to the start of the text, kept as stored.
    EXPECT_EQ(results[0].contentAnchor(), u"alpha one, ALPHA two"_s);
    // The anchor is the stored text from the match offset, here 11, with its case kept.
    EXPECT_EQ(results[2].contentAnchor(), u"ALPHA two"_s);
    EXPECT_EQ(results[2].chapterContent().title(), u"The Alpha Chapter"_s);
}

TEST_F(PublicationSearchTest, OccurrencesDoNotOverlap)
{
    // Matching resumes at the end of a match: "aaaa" gives 0 and 2, and "abababa" gives 0 and 4,
    // not 2.
    EXPECT_EQ(offsets(search(oneChapter(bookId(), u"aaaa"_s), u"aa"_s)), (QList<qint64>{0, 2}));
    EXPECT_EQ(offsets(search(oneChapter(bookId(u"-2"_s), u"abababa"_s), u"aba"_s)), (QList<qint64>{0, 4}));
}

TEST_F(PublicationSearchTest, ExcerptsAreCutAtBothEndsOfALongText)
{
    // Matches lie at 10, 216 and text.size() - 10; each excerpt reaches 48 units back and 80 past
    // the match end, clamped to the text.
    const QString text = QString(10, u'a') + u"needle"_s + QString(200, u'b') + u"needle"_s +
                         QString(100, u'c') + u"needle"_s + QString(4, u'd');
    const QList<PublicationSearchResult> results = search(oneChapter(bookId(), text), u"needle"_s);
    ASSERT_EQ(results.size(), 3);

    EXPECT_EQ(results[0].contentOffset(), 10);
    // At offset 10 the start clamps to 0, so the excerpt is the first 96 units and matchStart
    // stays 10.
    EXPECT_EQ(results[0].excerpt(), text.first(10 + 6 + 80));
    EXPECT_EQ(results[0].matchStart(), 10);

    const qint64 middle = 10 + 6 + 200;
    EXPECT_EQ(results[1].contentOffset(), middle);
    EXPECT_EQ(results[1].excerpt(), text.sliced(middle - 48, 48 + 6 + 80));
    EXPECT_EQ(results[1].matchStart(), 48);

    const qint64 last = text.size() - 4 - 6;
    EXPECT_EQ(results[2].contentOffset(), last);
    // Only 4 units follow the last match, so its excerpt runs to the text end and its anchor is
    // just "needledddd".
    EXPECT_EQ(results[2].excerpt(), text.sliced(last - 48));
    EXPECT_EQ(results[2].matchStart(), 48);
    EXPECT_EQ(results[2].matchLength(), 6);
    EXPECT_EQ(results[2].contentAnchor(), u"needledddd"_s);
    // The anchor holds 80 units starting at the match.
    EXPECT_EQ(results[1].contentAnchor(), text.sliced(middle, 80));
}

// Lower-casing must not move offsets: "İ" lowered by QString::toLower takes two code units.
TEST_F(PublicationSearchTest, CaseFoldingKeepsOffsetsOnTheStoredText)
{
    const QString text = u"\u0130STANBUL and istanbul, \u03A3\u039F\u03A6\u0399\u0391 \U00010400!"_s;
    const Publication publication = oneChapter(bookId(), text);
    for (const QString &query : {u"istanbul"_s, u"\u0130stanbul"_s, u"ISTANBUL"_s}) {
        const QList<PublicationSearchResult> results = search(publication, query);
        // All three spellings lower to the same needle and match both the capitalised and the
        // lower-case word.
        EXPECT_EQ(offsets(results), (QList<qint64>{0, 13})) << query.toStdString();
        ASSERT_EQ(results.size(), 2);
        EXPECT_EQ(results[1].contentAnchor().first(8), u"istanbul"_s);
    }
    const QList<PublicationSearchResult> greek = search(publication, u"\u03C3\u03BF\u03C6\u03B9\u03B1"_s);
    ASSERT_EQ(greek.size(), 1);
    EXPECT_EQ(text.sliced(greek[0].contentOffset(), 5), u"\u03A3\u039F\u03A6\u0399\u0391"_s);
    const QList<PublicationSearchResult> deseret = search(publication, u"\U00010428"_s);
    ASSERT_EQ(deseret.size(), 1);
    EXPECT_EQ(deseret[0].contentOffset(), text.indexOf(u"\U00010400"_s));
    EXPECT_EQ(deseret[0].matchLength(), 2);
}

// The last search expects 6, where "words" starts in "first words"; in "the words" it would be 4,
// so the index cached for the blank queries answers.
TEST_F(PublicationSearchTest, AQueryOfBlanksFindsNothingButBuildsTheIndex)
{
    EXPECT_TRUE(search(oneChapter(bookId(), u"first words"_s), u"   "_s).isEmpty());
    EXPECT_TRUE(search(oneChapter(bookId(), u"first words"_s), u"\u3000\t\n"_s).isEmpty());
    EXPECT_TRUE(search(oneChapter(bookId(), u"first words"_s), u""_s).isEmpty());
    // Same package identity (none), other text: the index built for the blank query answers.
    EXPECT_EQ(offsets(search(oneChapter(bookId(), u"the words"_s), u"words"_s)), (QList<qint64>{6}));
}

TEST_F(PublicationSearchTest, ChaptersComeInReadingOrderAndWithoutTheLanguageAreSkipped)
{
    // Chapter orders are 9, 1 and 2; "german" has no English text, so only "early" then "late"
    // come back.
    const Publication publication =
        publicationOf(bookId(), {{u"late"_s, 9, {{u"en"_s, u"Late"_s, u"word late"_s}}},
                                 {u"german"_s, 1, {{u"de"_s, u"Deutsch"_s, u"word auf deutsch"_s}}},
                                 {u"early"_s, 2, {{u"en"_s, u"Early"_s, u"early word"_s}}}});
    QList<QString> chapters;
    for (const PublicationSearchResult &result : search(publication, u"word"_s)) {
        chapters.append(result.chapter().chapterId());
    }
    EXPECT_EQ(chapters, (QList<QString>{u"early"_s, u"late"_s}));
}

TEST_F(PublicationSearchTest, EachLanguageHasItsOwnIndex)
{
    const Publication publication = publicationOf(
        bookId(), {{u"c1"_s, 1, {{u"en"_s, u"One"_s, u"the house"_s}, {u"de"_s, u"Eins"_s, u"das Haus"_s}}}});
    // "haus" is at offset 4 of "das Haus" and absent from the English text, so each language is
    // searched on its own index.
    EXPECT_EQ(offsets(search(publication, u"haus"_s, u"de"_s)), (QList<qint64>{4}));
    EXPECT_TRUE(search(publication, u"haus"_s, u"en"_s).isEmpty());
    const QList<PublicationSearchResult> english = search(publication, u"house"_s, u"en"_s);
    ASSERT_EQ(english.size(), 1);
    EXPECT_EQ(english[0].chapterContent().languageCode(), u"en"_s);
}

// Regression: with a lookup by id, matches of the first of two chapters with one id were reported against
// the last chapter's text.
TEST_F(PublicationSearchTest, DuplicateChapterIdsKeepTheirOwnTexts)
{
    const Publication publication =
        publicationOf(bookId(), {{u"same"_s, 1, {{u"en"_s, u"First"_s, u"the needle is here"_s}}},
                                 {u"same"_s, 2, {{u"en"_s, u"Second"_s, u"no match but a needle"_s}}}});
    // Each result carries its own chapter's content, so both anchors come from the text that
    // matched.
    const QList<PublicationSearchResult> results = search(publication, u"needle"_s);
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].chapterContent().content(), u"the needle is here"_s);
    EXPECT_EQ(results[0].contentAnchor(), u"needle is here"_s);
    EXPECT_EQ(results[1].chapterContent().content(), u"no match but a needle"_s);
    EXPECT_EQ(results[1].contentAnchor(), u"needle"_s);
}

// Regression: an index built before an update of the same book served the old text's offsets.
TEST_F(PublicationSearchTest, AnUpdatedPackageGetsAFreshIndex)
{
    // The two identities differ in version and hash; the second search gives 0 and 12 from its own
    // text, where the first index would give 10.
    const PublicationPackageMetadata first{.catalogVersion = u"1.0"_s, .catalogFileHash = u"aa"_s};
    const PublicationPackageMetadata second{.catalogVersion = u"1.1"_s, .catalogFileHash = u"bb"_s};
    EXPECT_EQ(offsets(search(oneChapter(bookId(), u"old text: alpha"_s, first), u"alpha"_s)),
              (QList<qint64>{10}));
    // A later search with the second identity but text "ignored alpha" still gets 0 and 12, not 8,
    // because the cache serves it.
    EXPECT_EQ(offsets(search(oneChapter(bookId(), u"alpha, then alpha"_s, second), u"alpha"_s)),
              (QList<qint64>{0, 12}));
    // The same identity again is served from the cache.
    EXPECT_EQ(offsets(search(oneChapter(bookId(), u"ignored alpha"_s, second), u"alpha"_s)),
              (QList<qint64>{0, 12}));
}

// Without a package identity an older index may still answer; its offsets never point past the text.
TEST_F(PublicationSearchTest, OffsetsOfAnOlderIndexAreClampedToTheCurrentText)
{
    // Leaves an index in the cache where "alpha" is at 11 for this book id.
    search(oneChapter(bookId(), u"0123456789 alpha"_s), u"alpha"_s);
    const Publication shorter = oneChapter(bookId(), u"alpha"_s);
    const QList<PublicationSearchResult> results = search(shorter, u"alpha"_s);
    ASSERT_EQ(results.size(), 1);
    // Offset 11 is clamped to the text length 5, which leaves an empty anchor.
    EXPECT_EQ(results[0].contentOffset(), 5);
    EXPECT_EQ(results[0].contentAnchor(), u""_s);
}

TEST_F(PublicationSearchTest, RemovedBookIdsAreRebuiltAndOthersStay)
{
    const QString other = bookId(u"-2"_s);
    const QString colon = bookId(u":x"_s);
    search(oneChapter(bookId(), u"one alpha"_s), u"alpha"_s);
    search(oneChapter(other, u"one alpha"_s), u"alpha"_s);
    search(oneChapter(colon, u"one alpha"_s), u"alpha"_s);

    // "unrelated" was never searched; the ids that merely begin with the removed one stay cached.
    PublicationSearchCache::removeBookIds({bookId(), u"unrelated"_s});

    // The removed id is rebuilt from its new text, giving 0; the others still answer 4 from "one
    // alpha".
    EXPECT_EQ(offsets(search(oneChapter(bookId(), u"alpha"_s), u"alpha"_s)), (QList<qint64>{0}));
    // Book ids that merely begin with the removed one keep their indexes, in any language.
    EXPECT_EQ(offsets(search(oneChapter(other, u"alpha"_s), u"alpha"_s)), (QList<qint64>{4}));
    EXPECT_EQ(offsets(search(oneChapter(colon, u"alpha"_s), u"alpha"_s)), (QList<qint64>{4}));
}

TEST_F(PublicationSearchTest, ConcurrentSearchesShareOneBuild)
{
    QCoro::Task<QList<PublicationSearchResult>> first =
        searchPublicationAsync(oneChapter(bookId(), u"one alpha"_s), u"en"_s, u"alpha"_s);
    QCoro::Task<QList<PublicationSearchResult>> second =
        searchPublicationAsync(oneChapter(bookId(), u"alpha"_s), u"en"_s, u"alpha"_s);
    // Both answer 4, the offset in the first publication's text, even though the second runs
    // first, so both used one index built from "one alpha".
    EXPECT_EQ(offsets(test::runTask(std::move(second))), (QList<qint64>{4}));
    EXPECT_EQ(offsets(test::runTask(std::move(first))), (QList<qint64>{4}));
}

TEST_F(PublicationSearchTest, ResultsOutliveTheCachedIndex)
{
    const QList<PublicationSearchResult> results =
        search(oneChapter(bookId(), u"Keep The Excerpt"_s), u"the"_s);
    // The results keep their excerpt after the cached index is dropped.
    PublicationSearchCache::removeBookIds({bookId()});
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].excerpt(), u"keep the excerpt"_s);
}

// The search page's controller swallowed every failure of a search without a trace.
struct FailedSearchRow {
    std::string name;
    // Called inside the replacement search coroutine to make it throw.
    std::function<void()> fail;
    // Whether a warning is expected: true for StateError, false for std::bad_alloc.
    bool reported;
};

class PublicationSearchControllerFailureTest : public testing::TestWithParam<FailedSearchRow> {};

TEST_P(PublicationSearchControllerFailureTest, EndsWithNoResultsAndReportsWhatWasNotExpected)
{
    // Shared with the controller so the test fires its timer by hand.
    auto timers = std::make_shared<test::FakeTimerFactory>();
    PublicationSearchController controller(oneChapter(u"failing-search"_s, u"alpha"_s), u"en"_s, timers);
    const std::function<void()> fail = GetParam().fail;
    // Replaces the search with a coroutine that throws before returning any results.
    controller.setSearch(
        [fail](Publication, QString, QString) -> QCoro::Task<QList<PublicationSearchResult>> {
            fail();
            co_return QList<PublicationSearchResult>();
        });
    // Started before the query is set, so every warning from the search is caught.
    test::WarningCapture capture;
    controller.setQuery(u"alpha"_s);
    // The controller is searching as soon as the query is set; the test then fires the fake timer
    // and waits for searching to end.
    ASSERT_TRUE(controller.isSearching());
    ASSERT_TRUE(timers->fireNext());
    ASSERT_TRUE(test::eventually([&] { return !controller.isSearching(); }));
    EXPECT_TRUE(controller.results().isEmpty());
    if (GetParam().reported) {
        // A StateError yields one warning naming the error type and the controller's search,
        // without the error's message.
        ASSERT_EQ(capture.warnings().size(), 1);
        EXPECT_TRUE(capture.warnings().front().contains(u"lunveris::StateError"_s));
        EXPECT_TRUE(capture.warnings().front().contains(u"PublicationSearchController::search"_s));
        // The message may carry anything: only the type is named.
        EXPECT_FALSE(capture.warnings().front().contains(u"Searched in a bad state."_s));
    } else {
        EXPECT_TRUE(capture.warnings().isEmpty());
    }
}

// Rows are named by their name field in the generated test names.
INSTANTIATE_TEST_SUITE_P(
    Rows, PublicationSearchControllerFailureTest,
    testing::Values(FailedSearchRow{"outOfMemory", [] { throw std::bad_alloc(); }, false},
                    FailedSearchRow{"stateError", [] { throw StateError(u"Searched in a bad state."_s); },
                                    true}),
    [](const testing::TestParamInfo<FailedSearchRow> &info) { return info.param.name; });

} // namespace
} // namespace lunveris
