/*
 * Tests runAfterLayout, which queues a callback to run once, on a later turn of the event loop,
 * after the page's pending layout has been applied. The fixture places a page with its own layout
 * inside a shown 400 by 300 window. The tests check that timing, and that a destroyed, hidden or
 * covered page drops the callback. They also check that a throwing callback does not stop the next
 * one, and that a null page or an empty callback is ignored.
 */
#include "ui/run_after_layout.h"

#include "ui/page_navigator.h"
#include "ui/widget_test_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace lunveris {
namespace {

class RunAfterLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _page = new QWidget(&_window);
        new QVBoxLayout(_page);
        auto *layout = new QVBoxLayout(&_window);
        layout->addWidget(_page);
        test::showActiveWindow(_window, QSize(400, 300));
    }

    QWidget _window;
    QWidget *_page = nullptr;
};

TEST_F(RunAfterLayoutTest, RunsOnceOnALaterTurnWithThePendingLayoutDone)
{
    auto *label = new QLabel(QStringLiteral("Chapter 1"), _page);
    _page->layout()->addWidget(label);
    int runs = 0;
    QRect seen;
    runAfterLayout(_page, [&] {
        ++runs;
        seen = label->geometry();
    });
    EXPECT_EQ(runs, 0);

    // Two flushes give the layout and the callback their turns, and the count stays at one after
    // both.
    test::flushEvents();
    test::flushEvents();
    EXPECT_EQ(runs, 1);
    // The label was placed by the page's layout before the callback looked at it.
    EXPECT_GT(seen.width(), 100);
    // The geometry seen inside the callback equals the current one, so the layout had already
    // placed the label when the callback ran.
    EXPECT_EQ(seen, label->geometry());
}

TEST_F(RunAfterLayoutTest, ADestroyedPageNeverRunsIt)
{
    bool ran = false;
    runAfterLayout(_page, [&] { ran = true; });
    delete _page;
    test::flushEvents();
    EXPECT_FALSE(ran);
}

TEST_F(RunAfterLayoutTest, AHiddenPageNeverRunsIt)
{
    bool ran = false;
    runAfterLayout(_page, [&] { ran = true; });
    _page->hide();
    test::flushEvents();
    EXPECT_FALSE(ran);
}

TEST_F(RunAfterLayoutTest, APageCoveredByAnotherPageNeverRunsIt)
{
    auto *navigator = new PageNavigator(&_window);
    _window.layout()->addWidget(navigator);
    auto first = std::make_unique<QWidget>();
    QWidget *covered = first.get();
    navigator->push(std::move(first));
    bool ran = false;
    runAfterLayout(covered, [&] { ran = true; });
    // Pushing a second page onto the navigator covers the first, so the callback is dropped even
    // though the covered page still exists.
    navigator->push(std::make_unique<QWidget>());
    test::flushEvents();
    EXPECT_FALSE(ran);
}

TEST_F(RunAfterLayoutTest, AFailingCallbackDoesNotReachTheEventLoop)
{
    bool after = false;
    runAfterLayout(_page, [] { throw std::runtime_error("broken"); });
    // It is queued after the throwing callback and still runs, so the exception is caught before
    // it reaches the event loop.
    runAfterLayout(_page, [&] { after = true; });
    test::flushEvents();
    EXPECT_TRUE(after);
}

TEST_F(RunAfterLayoutTest, NoPageOrNoCallbackIsIgnored)
{
    runAfterLayout(nullptr, [] { FAIL() << "ran without a page"; });
    // Both calls must return without scheduling anything; the FAIL in the first callback would
    // report it if it ever ran.
    runAfterLayout(_page, {});
    test::flushEvents();
}

} // namespace
} // namespace lunveris
