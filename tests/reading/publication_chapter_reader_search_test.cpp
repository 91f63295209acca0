/*
 * Tests PublicationChapterReaderSearch, which turns typed text into a delayed search over a
 * one-chapter book. A fake timer factory replaces the wait, so each test fires it by hand.
 * RecordingSearcher replaces the real search with one that logs "language:query" and stays
 * suspended until the test opens its gate. Together they show four things: typing restarts one 300
 * ms wait, blank text clears at once, a stale search's results are dropped, and a search may
 * outlive its owner.
 */
#include "reading/publication_chapter_reader_search.h"

#include "platform/json_value.h"
#include "support/fake_timer_factory.h"
#include "support/manual_gate.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <deque>
#include <memory>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// A minimal book with one English chapter; the searcher in these tests ignores the book, so its
// content is never actually searched.
Publication searchBook()
{
    const JsonObject object{
        {u"book_id"_s, u"book"_s},
        {u"default_title"_s, u"Book"_s},
        {u"available_languages"_s,
         JsonArray{JsonObject{{u"language_code"_s, u"en"_s}, {u"title"_s, u"en"_s}}}},
        {u"chapters"_s,
         JsonArray{JsonObject{{u"chapter_id"_s, u"ch-1"_s},
                              {u"order"_s, 1},
                              {u"languages"_s, JsonArray{JsonObject{{u"language_code"_s, u"en"_s},
                                                                    {u"title"_s, u"One"_s},
                                                                    {u"content"_s, u"abc abc"_s}}}}}}},
    };
    return Publication::fromJson(object, u"/library/book"_s);
}

/// Records each search and holds it at its own gate until the test opens it.
class RecordingSearcher {
public:
    PublicationChapterReaderSearch::Searcher searcher()
    {
        // The lambda captures this, so the RecordingSearcher must outlive every search it starts.
        return [this](Publication, QString language,
                      QString query) -> QCoro::Task<QList<PublicationSearchResult>> {
            queries.append(language + u":"_s + query);
            // Each gate sits behind its own unique_ptr, so its address stays fixed while later
            // searches push more gates; the suspended frame keeps a reference to it.
            gates.push_back(std::make_unique<test::ManualGate>());
            test::ManualGate &gate = *gates.back();
            co_await gate;
            // An empty list is enough, since these tests only count resultsReady emissions.
            co_return QList<PublicationSearchResult>{};
        };
    }

    // A search still held at its gate ends with the test, so that its frame is not left suspended.
    ~RecordingSearcher()
    {
        for (const auto &gate : gates) {
            gate->open();
        }
    }

    QStringList queries;
    std::deque<std::unique_ptr<test::ManualGate>> gates;
};

class PublicationChapterReaderSearchTest : public ::testing::Test {
protected:
    std::shared_ptr<test::FakeTimerFactory> _timers = std::make_shared<test::FakeTimerFactory>();
    RecordingSearcher _searches;
    // Declared after _timers and _searches, so it is built after them and destroyed before them;
    // the destructor above then opens gates only once the search is gone.
    PublicationChapterReaderSearch _search{searchBook(), u"en"_s, _timers, _searches.searcher()};
};

TEST_F(PublicationChapterReaderSearchTest,
       ThreeQuickLettersGiveOneSearchThreeHundredMillisecondsAfterTheThird)
{
    _search.setText(u"a"_s);
    _search.setText(u"ab"_s);
    _search.setText(u"abc"_s);
    EXPECT_TRUE(_searches.queries.isEmpty());
    // Three intervals were started but only one timer is pending, so each keystroke restarts the
    // same wait instead of adding another.
    EXPECT_EQ(_timers->pendingCount(), 1u);
    EXPECT_EQ(_timers->startedIntervals(), (std::vector<std::chrono::milliseconds>{300ms, 300ms, 300ms}));
    EXPECT_TRUE(_timers->fireNext());
    EXPECT_EQ(_searches.queries, QStringList{u"en:abc"_s});
    // After one firing nothing is left, so the two earlier texts never reach the searcher.
    EXPECT_FALSE(_timers->fireNext());
}

TEST_F(PublicationChapterReaderSearchTest, EmptyingTheTextClearsAtOnceAndCancelsThePendingSearch)
{
    QSignalSpy cleared(&_search, &PublicationChapterReaderSearch::cleared);
    _search.setText(u"ab"_s);
    // Whitespace-only text counts as empty and emits cleared at once rather than waiting for the
    // timer.
    _search.setText(u"  "_s);
    EXPECT_EQ(cleared.size(), 1);
    EXPECT_FALSE(_search.isPending());
    EXPECT_FALSE(_timers->fireNext());
    EXPECT_TRUE(_searches.queries.isEmpty());
}

TEST_F(PublicationChapterReaderSearchTest, TheTextIsSearchedAsTypedAndOnlyItsOwnResultsAreTaken)
{
    QSignalSpy ready(&_search, &PublicationChapterReaderSearch::resultsReady);
    // The leading space is kept in the query ("en: ab"), so only blank text is treated as empty;
    // other text is not trimmed.
    _search.setText(u" ab"_s);
    ASSERT_TRUE(_timers->fireNext());
    // A newer text arrives while the first search runs: the first one's results are dropped.
    _search.setText(u" abc"_s);
    ASSERT_TRUE(_timers->fireNext());
    EXPECT_EQ(_searches.queries, (QStringList{u"en: ab"_s, u"en: abc"_s}));
    // Opening the first gate finishes the stale search, and no resultsReady follows.
    _searches.gates.at(0)->open();
    EXPECT_EQ(ready.size(), 0);
    _searches.gates.at(1)->open();
    EXPECT_EQ(ready.size(), 1);
}

TEST_F(PublicationChapterReaderSearchTest, ASearchThatEndsAfterTheSearchIsGoneChangesNothing)
{
    auto search = std::make_unique<PublicationChapterReaderSearch>(searchBook(), u"en"_s, _timers,
                                                                   _searches.searcher());
    search->setText(u"abc"_s);
    ASSERT_TRUE(_timers->fireNext());
    // Destroys the search while its searcher is still suspended; opening the gate afterwards must
    // not touch the deleted object, which the test shows by reaching SUCCEED.
    search.reset();
    _searches.gates.at(0)->open();
    SUCCEED();
}

} // namespace
} // namespace lunveris
