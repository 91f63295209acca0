/*
 * Tests PageNavigator, a stack of pages in which only the top one is shown and sets the minimum
 * size. push returns a pending result that pop fills with a value of the declared type, while
 * replacement, popUntilFirst, remove, the page's own deletion or the navigator's destruction give
 * it nothing; the first page never pops. topPageChanged reports each change of top, only once for
 * popUntilFirst and not at all when a page below is removed. The tests also pin down the deferred
 * deletion of a page that pops itself, the closing of a leaving page's overlays before the next
 * page shows, and where focus moves.
 */
#include "ui/page_navigator.h"

#include "platform/errors.h"
#include "support/run_task.h"
#include "ui/await_result.h"
#include "ui/overlay_host.h"
#include "ui/widget_test_window.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <optional>

namespace lunveris {
namespace {

using test::awaitResult;

/// A page with a line edit, named so that failures say which page is meant.
std::unique_ptr<QWidget> makePage(const QString &name)
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName(name);
    auto *layout = new QVBoxLayout(page.get());
    auto *field = new QLineEdit(page.get());
    // Field names derive from the page name, so tests can find the field of a given page.
    field->setObjectName(name + QStringLiteral("-field"));
    layout->addWidget(field);
    return page;
}

class PageNavigatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&_window);
        layout->setContentsMargins(0, 0, 0, 0);
        _navigator = new PageNavigator(&_window);
        layout->addWidget(_navigator);
        test::showActiveWindow(_window);
    }

    QWidget *pushPage(const QString &name)
    {
        auto page = makePage(name);
        // The raw pointer is taken before push, which takes the page over through its unique_ptr.
        QWidget *raw = page.get();
        _navigator->push(std::move(page));
        return raw;
    }

    QWidget _window;
    PageNavigator *_navigator = nullptr;
};

TEST_F(PageNavigatorTest, ShowsOnlyTheTopPageAndReportsEachChange)
{
    QSignalSpy changes(_navigator, &PageNavigator::topPageChanged);
    QWidget *home = pushPage(QStringLiteral("home"));
    QWidget *list = pushPage(QStringLiteral("list"));

    EXPECT_EQ(_navigator->top(), list);
    EXPECT_EQ(_navigator->depth(), 2);
    // pages lists the stack from the bottom up.
    EXPECT_EQ(_navigator->pages(), (QList<QWidget *>{home, list}));
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(home->isVisible());
    // A pushed page becomes a child of the navigator.
    EXPECT_EQ(home->parentWidget(), _navigator);
    ASSERT_EQ(changes.count(), 2);
    // The signal's argument is the new top page, here list for the second push.
    EXPECT_EQ(changes.at(1).at(0).value<QWidget *>(), list);
    EXPECT_TRUE(_navigator->canPop());
}

// The library's frame below the reader kept the window from narrowing below 589, so the reader's
// compact layout could hardly be seen: a stacked layout's minimum is the largest of all its pages'.
TEST_F(PageNavigatorTest, OnlyTheTopPageSetsTheMinimumSize)
{
    QWidget *home = pushPage(QStringLiteral("home"));
    home->setMinimumWidth(589);
    QWidget *reader = pushPage(QStringLiteral("reader"));
    reader->setMinimumWidth(120);
    test::flushEvents();
    // While reader is on top, only its 120 counts and home's 589 does not.
    EXPECT_EQ(_navigator->minimumSizeHint().width(), 120);
    _window.resize(400, 300);
    test::flushEvents();
    EXPECT_LE(_navigator->width(), 400);
    // The window can now be narrower than 400, so the hidden page's minimum no longer holds it
    // wide.
    EXPECT_LT(_window.minimumSizeHint().width(), 400);
    _navigator->pop();
    test::flushEvents();
    // Popping reader brings home's minimum of 589 back.
    EXPECT_EQ(_navigator->minimumSizeHint().width(), 589);
}

struct PopCase {
    const char *name;
    // pop performs one way of taking the top page off and returns whether it did; expected is what
    // the awaiter then receives.
    std::function<bool(PageNavigator &)> pop;
    std::optional<bool> expected;
};

class PageNavigatorPopTest : public PageNavigatorTest, public ::testing::WithParamInterface<PopCase> {};

TEST_P(PageNavigatorPopTest, TheAwaiterGetsWhatThePageWasPoppedWith)
{
    QWidget *home = pushPage(QStringLiteral("home"));
    auto result = _navigator->push(makePage(QStringLiteral("recovery")));

    // Each way returns true because a page sits below the one removed.
    EXPECT_TRUE(GetParam().pop(*_navigator));
    EXPECT_EQ(test::runTask(awaitResult(result)), GetParam().expected);
    EXPECT_EQ(_navigator->top(), home);
    EXPECT_EQ(_navigator->depth(), 1);
    EXPECT_TRUE(home->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Results, PageNavigatorPopTest,
    ::testing::Values(PopCase{"True", [](PageNavigator &n) { return n.pop(true); }, true},
                      PopCase{"False", [](PageNavigator &n) { return n.pop(false); }, false},
                      PopCase{"Nothing", [](PageNavigator &n) { return n.pop(); }, std::nullopt},
                      PopCase{"Removed", [](PageNavigator &n) { return n.remove(n.top()); }, std::nullopt}),
    [](const ::testing::TestParamInfo<PopCase> &info) { return std::string(info.param.name); });

TEST_F(PageNavigatorTest, ResultsOfOtherTypesArriveUnchanged)
{
    pushPage(QStringLiteral("home"));
    auto result = _navigator->push<QString>(makePage(QStringLiteral("language")));
    // The text reaches the QString awaiter exactly as given.
    EXPECT_TRUE(_navigator->pop(QStringLiteral("sr-Latn")));
    EXPECT_EQ(test::runTask(awaitResult(result)), std::optional<QString>(QStringLiteral("sr-Latn")));
}

TEST_F(PageNavigatorTest, AResultOfTheWrongTypeIsRefusedAndChangesNothing)
{
    pushPage(QStringLiteral("home"));
    QWidget *language = pushPage(QStringLiteral("language"));
    auto result = _navigator->push<QString>(makePage(QStringLiteral("picker")));
    QWidget *picker = _navigator->top();

    try {
        // A bool for a page declared with QString throws StateError before anything changes.
        _navigator->pop(true);
        FAIL() << "a bool result was accepted for a text page";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The page's result has another type."));
    }
    EXPECT_EQ(_navigator->top(), picker);
    EXPECT_EQ(_navigator->depth(), 3);
    EXPECT_FALSE(result.isDone());
    // The page below stays hidden, so the refused pop revealed nothing.
    EXPECT_FALSE(language->isVisible());
}

TEST_F(PageNavigatorTest, TheFirstPageCannotBePopped)
{
    auto result = _navigator->push(makePage(QStringLiteral("home")));
    EXPECT_FALSE(_navigator->canPop());
    // The only page refuses both a pop with a value and one without, and its result stays pending
    // even after events run.
    EXPECT_FALSE(_navigator->pop(true));
    EXPECT_FALSE(_navigator->pop());
    test::flushEvents();
    EXPECT_FALSE(result.isDone());
    EXPECT_EQ(_navigator->depth(), 1);
}

TEST_F(PageNavigatorTest, AReplacedPageGetsNothingAndItsPlaceGoesToTheNewPage)
{
    QWidget *home = pushPage(QStringLiteral("home"));
    auto first = _navigator->push(makePage(QStringLiteral("chapter-1")));
    QPointer<QWidget> firstPage = _navigator->top();
    // chapter-2 takes chapter-1's place above home, and chapter-1's awaiter receives nothing.
    auto second = _navigator->pushReplacement(makePage(QStringLiteral("chapter-2")));
    QWidget *secondPage = _navigator->top();

    EXPECT_EQ(_navigator->pages(), (QList<QWidget *>{home, secondPage}));
    EXPECT_EQ(secondPage->objectName(), QStringLiteral("chapter-2"));
    EXPECT_EQ(test::runTask(awaitResult(first)), std::nullopt);
    test::flushEvents();
    // The replaced page is deleted only once pending events are processed.
    EXPECT_TRUE(firstPage.isNull());
    EXPECT_FALSE(second.isDone());

    EXPECT_TRUE(_navigator->pop(true));
    // The replacement's own result is a normal pending one and receives what it is popped with.
    EXPECT_EQ(test::runTask(awaitResult(second)), std::optional<bool>(true));
}

TEST_F(PageNavigatorTest, PushReplacementOnAnEmptyStackPushes)
{
    // With no page to replace, pushReplacement simply pushes.
    _navigator->pushReplacement(makePage(QStringLiteral("home")));
    EXPECT_EQ(_navigator->depth(), 1);
    EXPECT_EQ(_navigator->top()->objectName(), QStringLiteral("home"));
}

TEST_F(PageNavigatorTest, PopUntilFirstGivesEveryPoppedPageNothingAndReportsOneChange)
{
    QWidget *home = pushPage(QStringLiteral("home"));
    auto list = _navigator->push(makePage(QStringLiteral("list")));
    auto reader = _navigator->push(makePage(QStringLiteral("reader")));
    // The spy is made after the pushes, so only the pop's signal is counted.
    QSignalSpy changes(_navigator, &PageNavigator::topPageChanged);

    // Two pages leave, but the top changes only once, from reader to home.
    _navigator->popUntilFirst();

    EXPECT_EQ(_navigator->pages(), QList<QWidget *>{home});
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(test::runTask(awaitResult(list)), std::nullopt);
    EXPECT_EQ(test::runTask(awaitResult(reader)), std::nullopt);
}

TEST_F(PageNavigatorTest, RemovingAPageBelowTheTopKeepsTheTopShown)
{
    QWidget *home = pushPage(QStringLiteral("home"));
    auto middle = _navigator->push(makePage(QStringLiteral("list")));
    QWidget *list = _navigator->top();
    QWidget *reader = pushPage(QStringLiteral("reader"));
    QSignalSpy changes(_navigator, &PageNavigator::topPageChanged);

    // Removing list succeeds once; the second time it is no longer on the stack and returns false.
    EXPECT_TRUE(_navigator->remove(list));
    EXPECT_FALSE(_navigator->remove(list));
    EXPECT_EQ(_navigator->pages(), (QList<QWidget *>{home, reader}));
    EXPECT_TRUE(reader->isVisible());
    // reader stays on top, so no change of top is reported.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(test::runTask(awaitResult(middle)), std::nullopt);
}

// Guards against a coroutine resuming into a navigator that is being destroyed.
TEST_F(PageNavigatorTest, DestroyingTheNavigatorGivesEveryPageNothingAfterItIsGone)
{
    auto home = _navigator->push(makePage(QStringLiteral("home")));
    auto list = _navigator->push(makePage(QStringLiteral("list")));
    QPointer<PageNavigator> guard = _navigator;
    // The coroutine records whether the navigator is already gone when list's result resumes it.
    auto observed = [](PendingResult<bool> result, QPointer<PageNavigator> guard) -> QCoro::Task<bool> {
        co_await result;
        co_return guard.isNull();
    }(list, guard);

    delete _navigator;
    _navigator = nullptr;

    // True means the awaiter resumed only after the navigator's destruction had finished.
    EXPECT_TRUE(test::runTask(std::move(observed)));
    EXPECT_EQ(test::runTask(awaitResult(home)), std::nullopt);
    EXPECT_EQ(list.value(), std::nullopt);
}

TEST_F(PageNavigatorTest, APageDeletedBySomeoneElseLeavesTheStackWithNothing)
{
    QWidget *home = pushPage(QStringLiteral("home"));
    auto result = _navigator->push(makePage(QStringLiteral("list")));
    QWidget *list = _navigator->top();
    QSignalSpy changes(_navigator, &PageNavigator::topPageChanged);

    // Deleting the page directly updates the stack at once; home shows after events are processed
    // and is reported as the new top.
    delete list;
    EXPECT_EQ(_navigator->pages(), QList<QWidget *>{home});
    EXPECT_EQ(test::runTask(awaitResult(result)), std::nullopt);
    test::flushEvents();
    EXPECT_TRUE(home->isVisible());
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<QWidget *>(), home);
}

/// The ways a page leaves the stack.
enum class Leaving { replaced, popped, poppedUntilFirst, removed, deleted };

class PageNavigatorLeavingTest : public PageNavigatorTest, public ::testing::WithParamInterface<Leaving> {};

// Guards against a dialog of a page staying on screen, and calling into the page, after it left.
TEST_P(PageNavigatorLeavingTest, TheOverlaysOfAPageThatLeavesCloseWithNothingBeforeTheNextPageShows)
{
    // The overlay host shares the window with the navigator, so the navigator can close a page's
    // overlays.
    auto *host = new OverlayHost(&_window);
    QWidget *home = pushPage(QStringLiteral("home"));
    QWidget *reader = pushPage(QStringLiteral("reader"));
    auto *field = reader->findChild<QLineEdit *>(QStringLiteral("reader-field"));
    // The sheet opened from home belongs to the page that stays and must remain open.
    auto homeSheet =
        host->showSheet(makePage(QStringLiteral("home-sheet")), SheetOptions{.openedFrom = home});
    auto dialog = host->showDialog(makePage(QStringLiteral("marker")), DialogOptions{.openedFrom = field});
    // The dialog is opened from a field of reader and the popup is anchored to reader, so both
    // belong to the leaving page.
    auto menu = host->showAnchored<QString>(makePage(QStringLiteral("menu")), reader);
    bool dialogOpenWhenNextShown = true;
    QObject::connect(_navigator, &PageNavigator::topPageChanged, host,
                     [&] { dialogOpenWhenNextShown = host->overlayCount() > 1; });

    switch (GetParam()) {
    case Leaving::replaced:
        _navigator->pushReplacement(makePage(QStringLiteral("next")));
        break;
    case Leaving::popped:
        EXPECT_TRUE(_navigator->pop());
        break;
    case Leaving::poppedUntilFirst:
        _navigator->popUntilFirst();
        break;
    case Leaving::removed:
        EXPECT_TRUE(_navigator->remove(reader));
        break;
    case Leaving::deleted:
        delete reader;
        break;
    }
    test::flushEvents();

    // In each way of leaving, reader's overlays were closed before topPageChanged fired.
    EXPECT_FALSE(dialogOpenWhenNextShown);
    EXPECT_EQ(host->overlayCount(), 1);
    EXPECT_EQ(test::runTask(awaitResult(dialog)), std::nullopt);
    EXPECT_EQ(test::runTask(awaitResult(menu)), std::nullopt);
    EXPECT_FALSE(homeSheet.isDone()) << "the sheet of the page that stays";
}

INSTANTIATE_TEST_SUITE_P(Ways, PageNavigatorLeavingTest,
                         ::testing::Values(Leaving::replaced, Leaving::popped, Leaving::poppedUntilFirst,
                                           Leaving::removed, Leaving::deleted),
                         [](const ::testing::TestParamInfo<Leaving> &info) {
                             // Gives each parameter a readable test name.
                             switch (info.param) {
                             case Leaving::replaced:
                                 return std::string("Replaced");
                             case Leaving::popped:
                                 return std::string("Popped");
                             case Leaving::poppedUntilFirst:
                                 return std::string("PoppedUntilFirst");
                             case Leaving::removed:
                                 return std::string("Removed");
                             case Leaving::deleted:
                                 break;
                             }
                             return std::string("Deleted");
                         });

// Guards against deleting a page while its own click handler is still running.
TEST_F(PageNavigatorTest, APagePoppingItselfLivesUntilItsHandlerHasReturned)
{
    pushPage(QStringLiteral("home"));
    auto page = makePage(QStringLiteral("dialog"));
    auto *close = new QPushButton(QStringLiteral("Close"), page.get());
    QPointer<QWidget> pageGuard = page.get();
    bool aliveAfterPop = false;
    // The handler pops its own page and then still reads the button, which must not be deleted
    // yet.
    QObject::connect(close, &QPushButton::clicked, page.get(), [this, close, &aliveAfterPop] {
        _navigator->pop(true);
        // The page and this button are still intact here.
        aliveAfterPop = close->text() == QStringLiteral("Close");
    });
    auto result = _navigator->push(std::move(page));

    close->click();
    EXPECT_TRUE(aliveAfterPop);
    // The popped page is still alive when the click returns.
    EXPECT_FALSE(pageGuard.isNull());
    test::flushEvents();
    // After pending events are processed the page is deleted, and its awaiter holds the true it
    // was popped with.
    EXPECT_TRUE(pageGuard.isNull());
    EXPECT_EQ(result.value(), std::optional<bool>(true));
}

TEST_F(PageNavigatorTest, TheAwaiterResumesWithTheNavigatorAlreadyShowingThePageBelow)
{
    QWidget *home = pushPage(QStringLiteral("home"));
    auto result = _navigator->push(makePage(QStringLiteral("list")));
    auto observed = [](PendingResult<bool> result, PageNavigator *navigator) -> QCoro::Task<QWidget *> {
        co_await result;
        // The coroutine reads top once resumed, and home must already be the top by then.
        co_return navigator->top();
    }(result, _navigator);

    _navigator->pop();
    EXPECT_EQ(test::runTask(std::move(observed)), home);
}

TEST_F(PageNavigatorTest, FocusMovesToTheNewTopAndComesBackWhenItIsPopped)
{
    QWidget *home = pushPage(QStringLiteral("home"));
    auto *homeField = home->findChild<QLineEdit *>(QStringLiteral("home-field"));
    auto *second = new QLineEdit(home);
    home->layout()->addWidget(second);
    second->show();
    second->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), second);

    QWidget *list = pushPage(QStringLiteral("list"));
    // Pushing moves focus to the first focusable widget of the new top.
    EXPECT_EQ(QApplication::focusWidget(), list->findChild<QLineEdit *>(QStringLiteral("list-field")));

    _navigator->pop();
    // Popping gives focus back to the field that had it on home, not to home's first field.
    EXPECT_EQ(QApplication::focusWidget(), second);
    EXPECT_NE(QApplication::focusWidget(), homeField);
}

TEST_F(PageNavigatorTest, APageWithoutFocusableWidgetsTakesTheFocusItself)
{
    pushPage(QStringLiteral("home"));
    auto plain = std::make_unique<QWidget>();
    QWidget *raw = plain.get();
    _navigator->push(std::move(plain));
    // A page with no focusable child takes the focus itself.
    EXPECT_EQ(QApplication::focusWidget(), raw);
}

TEST_F(PageNavigatorTest, PushingNoPageIsRefused)
{
    try {
        // A null page throws StateError and leaves the stack empty.
        _navigator->push(nullptr);
        FAIL() << "an empty page was pushed";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("A page to push is required."));
    }
    EXPECT_EQ(_navigator->depth(), 0);
}

TEST_F(PageNavigatorTest, FindsTheNavigatorOfAWidgetInsideAPage)
{
    QWidget *home = pushPage(QStringLiteral("home"));
    // of finds the navigator from a page or any widget inside it; the window above the navigator
    // finds none.
    EXPECT_EQ(PageNavigator::of(home->findChild<QLineEdit *>()), _navigator);
    EXPECT_EQ(PageNavigator::of(home), _navigator);
    EXPECT_EQ(PageNavigator::of(&_window), nullptr);
}

} // namespace
} // namespace lunveris
