// The search page on real widgets offscreen, searching on the worker, with its debounce fired by hand.

#include "account/account_test_vendor.h"
#include "platform/application_directory.h"
#include "publications/publication_search_controller.h"
#include "publications/views/publication_search_result_list.h"
#include "reading/reading_ribbon_store.h"
#include "screens/publication_chapter_reader_screen.h"
#include "screens/publication_search_screen.h"
#include "screens/reader_screen_test_window.h"
#include "support/fake_timer_factory.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCharFormat>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Drives the publication search screen on real widgets offscreen, with the debounce timer under
// the test's control. SetUp builds the ribbon store and the reader stores over the temporary
// directory and opens the screen in a test window. Its options carry a fake timer factory and a
// state book id of their own. search() types a query, fires the pending debounce by hand and polls
// until the controller stops searching. Results are checked through the controller and through the
// result list's rows. Opening a row pushes a chapter reader whose ribbon is keyed by stateKey, not
// by the publication's book id.
const QString stateKey = u"the-long-book"_s;

class PublicationSearchScreenTest : public test::TemporaryDirectoryTest {
protected:
    void SetUp() override
    {
        TemporaryDirectoryTest::SetUp();
        // Both stores resolve to the same temporary root, so a ribbon saved by a reader opened
        // from a row can be loaded back from the fixture's store.
        _ribbons = std::make_unique<ReadingRibbonStore>(fixedDirectoryResolver(root()));
        _readerStores = PublicationChapterReaderStores::over(fixedDirectoryResolver(root()));
        _window = std::make_unique<test::ReaderScreenTestWindow>();
        PublicationSearchScreen::Options options;
        options.stateBookId = stateKey;
        // With the fake factory no debounce ever fires on its own; a search starts only when a
        // test calls fireNext().
        options.timers = _timers;
        options.readerStores = _readerStores;
        auto page = std::make_unique<PublicationSearchScreen>(_publication, u"en"_s, *_ribbons, options);
        _page = page.get();
        // The search page becomes the window's first page at 900 by 700, so its rows get a real
        // layout and the tests can check which widgets are visible.
        _window->open(std::move(page), QSize(900, 700));
    }
    void TearDown() override
    {
        // The window goes first, so that closing its pages can queue their last ribbon writes;
        // settling lets them start and the wait lets them finish before the test ends.
        _window.reset();
        test::settle(5);
        test::runTask(_ribbons->waitForPendingWrites());
    }

    // Both look the widget up by object name; the tests use the result without a null check, so
    // the names must match the screen's.
    QLabel *noResults() const { return _window->find<QLabel>(u"publication-search-no-results"_s); }
    QWidget *progress() const { return _window->find<QWidget>(u"publication-search-progress"_s); }

    /// Types query, fires the debounce and waits for the results.
    void search(const QString &query)
    {
        // A failed ASSERT here returns only from this helper, not from the calling test, which
        // then goes on with whatever results there are.
        _page->field()->setText(query);
        ASSERT_TRUE(_timers->fireNext());
        // The search itself runs on a worker, so the fired timer only starts it; the poll waits
        // for the controller to report that it is done.
        ASSERT_TRUE(test::eventually([this] { return !_page->controller().isSearching(); }));
        test::settle(5);
    }

    // Yields null when the row at index is not there, or when the click did not leave a chapter
    // reader on top of the navigator.
    PublicationChapterReaderScreen *openRow(qsizetype index)
    {
        // The list builds rows lazily, so a row far down may still be null before it has been
        // scrolled into view.
        PublicationSearchResultRow *row = _page->resultList()->row(index);
        if (row == nullptr) {
            return nullptr;
        }
        row->click();
        test::settle();
        // qobject_cast gives null when the top page is still the search page or is some other
        // screen.
        return qobject_cast<PublicationChapterReaderScreen *>(_window->navigator()->top());
    }

    // Handed to the screen through its options, so a reader opened from a row uses the same
    // stores.
    PublicationChapterReaderStores _readerStores;
    // A book id of its own: the search cache is shared by every test of the process.
    Publication _publication = test::longPublication(3, 6, u"search-page-book"_s);
    // Shared with the screen through its options, so the test can inspect and fire the timers the
    // screen started.
    std::shared_ptr<test::FakeTimerFactory> _timers = std::make_shared<test::FakeTimerFactory>();
    std::unique_ptr<ReadingRibbonStore> _ribbons;
    std::unique_ptr<test::ReaderScreenTestWindow> _window;
    PublicationSearchScreen *_page = nullptr;
};

TEST_F(PublicationSearchScreenTest, OpensOnNoResultsWithTheLabelledField)
{
    EXPECT_TRUE(noResults()->isVisible());
    EXPECT_EQ(noResults()->text(), _window->text(u"reader.no_results"));
    EXPECT_EQ(_page->field()->placeholderText(), _window->text(u"reader.search_publication"));
    EXPECT_EQ(_window->find<QLabel>(u"publication-search-title"_s)->text(), _window->text(u"reader.search"));
    EXPECT_EQ(QApplication::focusWidget(), _page->field());
}

TEST_F(PublicationSearchScreenTest, ThreeQuickLettersGiveOneSearch300MillisecondsAfterTheLast)
{
    // Each change of the text restarts the debounce, so only the last one should lead to a search.
    for (const QString &text : {u"p"_s, u"pa"_s, u"par"_s}) {
        _page->field()->setText(text);
    }
    // Three starts of 300 ms but only one pending timer: each restart replaced the timer before
    // it.
    EXPECT_EQ(_timers->startedIntervals(), (std::vector<std::chrono::milliseconds>{300ms, 300ms, 300ms}));
    EXPECT_EQ(_timers->pendingCount(), 1u);
    test::settle(5);
    // The progress indicator already shows while the debounce waits, before any search has run.
    EXPECT_TRUE(progress()->isVisible());
    EXPECT_TRUE(_page->controller().results().isEmpty());

    ASSERT_TRUE(_timers->fireNext());
    ASSERT_TRUE(test::eventually([this] { return !_page->controller().isSearching(); }));
    test::settle(5);
    // The fired timer is gone and no new one was started by the search itself.
    EXPECT_EQ(_timers->pendingCount(), 0u);
    // Every paragraph names itself: 6 paragraphs in each of 3 chapters.
    EXPECT_EQ(_page->controller().results().size(), 18);
    EXPECT_FALSE(progress()->isVisible());
    EXPECT_TRUE(_window->find<QWidget>(u"publication-search-results"_s)->isVisible());
}

TEST_F(PublicationSearchScreenTest, ClearingDuringASearchShowsNoResultsAtOnceAndDropsItsResult)
{
    // A publication searched for the first time: its index is still being built on the worker when
    // the field is cleared.
    PublicationSearchScreen::Options options;
    // No stateBookId is set here, unlike in the fixture's options.
    options.timers = _timers;
    auto page = std::make_unique<PublicationSearchScreen>(
        test::longPublication(20, 40, u"search-page-cleared"_s), u"en"_s, *_ribbons, options);
    // This page is pushed above the fixture's page and becomes the one the assertions below
    // inspect.
    _page = page.get();
    (void)_window->navigator()->push(std::move(page));
    test::settle(5);
    _page->field()->setText(u"lamp"_s);
    ASSERT_TRUE(_timers->fireNext());
    // Right after the debounce fires the search is still running, because the new publication's
    // index is not built yet.
    ASSERT_TRUE(_page->controller().isSearching());

    // Clearing must cancel at once: searching is false and the no-results label shows without
    // waiting for the worker.
    _page->field()->clear();
    EXPECT_FALSE(_page->controller().isSearching());
    // isVisibleTo is used because the label is checked against this pushed page rather than
    // against the window.
    EXPECT_TRUE(_page->findChild<QLabel *>(u"publication-search-no-results"_s)->isVisibleTo(_page));
    // Long enough for the index and the query to finish.
    test::settle(300);
    // The late result of the cancelled search was dropped rather than shown after the clear.
    EXPECT_TRUE(_page->controller().results().isEmpty());
    EXPECT_FALSE(_page->controller().isSearching());
    EXPECT_EQ(_page->resultList()->count(), 0);
}

TEST_F(PublicationSearchScreenTest, BlanksAreNeverSearched)
{
    // Spaces, a tab and an ideographic space: no blank-only text starts a timer or a search.
    for (const QString &text : {u" "_s, u"   "_s, u"\t\u3000"_s}) {
        _page->field()->setText(text);
        EXPECT_EQ(_timers->pendingCount(), 0u);
        EXPECT_FALSE(_page->controller().isSearching());
    }
    // Not even one start of the debounce was recorded across the three texts.
    EXPECT_TRUE(_timers->startedIntervals().empty());
    EXPECT_TRUE(noResults()->isVisible());
}

TEST_F(PublicationSearchScreenTest, AHitAtOffsetZeroAndATitleHitOpenTheChapterStart)
{
    // "Chapter 2" is the chapter's title and the first words of its text.
    search(u"Chapter 2"_s);
    const QList<PublicationSearchResult> &results = _page->controller().results();
    ASSERT_GE(results.size(), 2);
    // The title hit comes first in the results and the hit at content offset zero comes second.
    ASSERT_TRUE(results.at(0).isTitleMatch());
    ASSERT_EQ(results.at(1).contentOffset(), 0);

    // Both kinds of hit must open the chapter at its very start, with offset 0 and fraction 0.0.
    for (qsizetype index : {qsizetype(0), qsizetype(1)}) {
        SCOPED_TRACE(index);
        PublicationChapterReaderScreen *reader = openRow(index);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->activeChapter().chapterId(), u"ch-2"_s);
        ASSERT_TRUE(reader->initialRibbon().has_value());
        EXPECT_EQ(reader->initialRibbon()->key, stateKey);
        EXPECT_EQ(reader->initialRibbon()->characterOffset, 0);
        EXPECT_EQ(reader->initialRibbon()->scrollFraction, 0.0);
        EXPECT_EQ(reader->stateBookId(), stateKey);
        // Each pass pops back to the search page, so the next row is opened from the same list.
        _window->navigator()->pop();
        test::settle();
        ASSERT_EQ(_window->navigator()->top(), _page);
    }
}

TEST_F(PublicationSearchScreenTest, AHitOpensAtItsShareOfTheTextAndTheReaderSavesUnderTheStateBookId)
{
    // The trailing period narrows the query to paragraph 5 itself, so that paragraphs 50 and up do
    // not match.
    search(u"paragraph 5."_s);
    const PublicationSearchResult hit = _page->controller().results().first();
    const qint64 length = hit.chapterContent().content().size();
    PublicationChapterReaderScreen *reader = openRow(0);
    ASSERT_NE(reader, nullptr);
    const ReadingRibbon &ribbon = *reader->initialRibbon();
    EXPECT_EQ(ribbon.characterOffset, hit.contentOffset());
    // The fraction is the hit's share of the chapter text; a hit at offset 500 in a text of 2000
    // characters would open at 0.25.
    EXPECT_DOUBLE_EQ(ribbon.scrollFraction, double(hit.contentOffset()) / double(length));
    EXPECT_EQ(ribbon.contentAnchor, hit.contentAnchor());

    QScrollBar *bar = reader->scrollBar();
    // Scrolling moves the place, so popping the reader has a ribbon to save.
    bar->setValue(bar->maximum() / 3);
    test::settle(5);
    _window->navigator()->pop();
    test::settle();
    test::runTask(_ribbons->waitForPendingWrites());
    EXPECT_TRUE(test::runTask(_ribbons->loadRibbon(stateKey, u"en"_s)).has_value());
    // The ribbon is found under stateKey only, never under the publication's own book id.
    EXPECT_FALSE(test::runTask(_ribbons->loadRibbon(_publication.bookId(), u"en"_s)).has_value());
}

TEST_F(PublicationSearchScreenTest, TheExcerptMarksTheMatchInBoldOnYellowBetweenPlainRuns)
{
    search(u"paragraph 3"_s);
    PublicationSearchResultRow *row = _page->resultList()->row(0);
    ASSERT_NE(row, nullptr);
    const PublicationSearchResult &hit = _page->controller().results().first();
    const QList<QTextLayout::FormatRange> &runs = row->excerpt()->runs();
    // A plain run before the match, the marked match, and a plain run after it.
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(row->excerpt()->text(), hit.excerpt());
    EXPECT_EQ(runs.at(0).start, 0);
    EXPECT_EQ(runs.at(0).length, hit.matchStart());
    EXPECT_EQ(runs.at(1).start, hit.matchStart());
    // 11 is the length of "paragraph 3": nine letters, a space and the digit.
    EXPECT_EQ(runs.at(1).length, 11);
    EXPECT_EQ(runs.at(1).format.fontWeight(), 700);
    EXPECT_EQ(runs.at(1).format.background().color(), QColor(Qt::yellow));
    // The last run ends exactly at the end of the excerpt, so no text is left unformatted.
    EXPECT_EQ(runs.at(2).start + runs.at(2).length, hit.excerpt().size());
    // The plain runs set neither a weight nor a background, so they keep the row's default look.
    EXPECT_FALSE(runs.at(0).format.hasProperty(QTextFormat::FontWeight));
    EXPECT_FALSE(runs.at(2).format.hasProperty(QTextFormat::BackgroundBrush));
    // The row's own text is the chapter title, apart from the excerpt.
    EXPECT_EQ(row->text(), hit.chapterContent().title());
}

TEST_F(PublicationSearchScreenTest, RowsAreMadeAsTheyComeIntoView)
{
    // A word common enough to give more than a hundred hits, more rows than fit in the view.
    search(u"the"_s);
    PublicationSearchResultList *list = _page->resultList();
    ASSERT_GT(list->count(), 100);
    EXPECT_GT(list->builtCount(), 0);
    // Only part of the rows exist after the search, proving rows are made lazily.
    EXPECT_LT(list->builtCount(), list->count());
    const qsizetype before = list->builtCount();
    auto *scroll = _window->find<QScrollArea>(u"publication-search-results"_s);
    // Scrolling to the bottom brings more rows into view, and those must then be built.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    test::settle(5);
    EXPECT_GT(list->builtCount(), before);
}

} // namespace
} // namespace lunveris
