/*
 * Tests OverlayHost, which covers its window and stacks dialogs, bottom sheets and anchored
 * popups, each inside a barrier widget that is the content's parent. showDialog, showSheet and
 * showAnchored return a pending result that closeOverlay fills with a value of the declared type.
 * Dismissal, closeAll, the host's destruction, deletion of the content and the leaving of the
 * widget an overlay was opened from fill it with nothing instead. The tests also pin down geometry
 * in the 800 by 600 window the expected rectangles imply, the focus trap and its restoring, the
 * blocking of pointer events and shortcuts below, and the dismissal check.
 */
#include "ui/overlay_host.h"

#include "platform/errors.h"
#include "support/run_task.h"
#include "ui/await_result.h"
#include "ui/widget_test_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace lunveris {
namespace {

using test::awaitResult;

/// Content of a fixed size with two fields, so that focus has somewhere to go.
std::unique_ptr<QWidget> makeContent(const QSize &size = QSize(300, 200))
{
    auto content = std::make_unique<QWidget>();
    content->setObjectName(QStringLiteral("content"));
    auto *layout = new QVBoxLayout(content.get());
    auto *label = new QLabel(QStringLiteral("Sign in"), content.get());
    label->setObjectName(QStringLiteral("label"));
    auto *first = new QLineEdit(content.get());
    first->setObjectName(QStringLiteral("first"));
    auto *second = new QLineEdit(content.get());
    second->setObjectName(QStringLiteral("second"));
    layout->addWidget(label);
    layout->addWidget(first);
    layout->addWidget(second);
    // A fixed size keeps the expected rectangles independent of the layout's size hint.
    content->setFixedSize(size);
    return content;
}

class OverlayHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&_window);
        _below = new QLineEdit(&_window);
        _belowButton = new QPushButton(QStringLiteral("Below"), &_window);
        layout->addWidget(_below);
        layout->addWidget(_belowButton);
        layout->addStretch(1);
        // The host is a child of the window it covers and takes the window's whole rectangle while
        // an overlay shows.
        _host = new OverlayHost(&_window);
        test::showActiveWindow(_window);
        // Focus starts on this field below, so tests can check that closing overlays gives it back
        // here.
        _below->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), _below);
    }

    QWidget *topContent() const { return _host->topOverlay(); }
    // The content's parent is the barrier, which fills the host and catches taps outside the
    // content.
    QWidget *barrier() const { return topContent()->parentWidget(); }

    QWidget _window;
    QLineEdit *_below = nullptr;
    QPushButton *_belowButton = nullptr;
    OverlayHost *_host = nullptr;
};

TEST_F(OverlayHostTest, ADialogIsCentredOverTheWholeWindow)
{
    _host->showDialog(makeContent(QSize(300, 200)));
    EXPECT_EQ(_host->geometry(), _window.rect());
    EXPECT_TRUE(_host->isVisible());
    // Centred in 800 by 600: x = (800 - 300) / 2 = 250 and y = (600 - 200) / 2 = 200.
    EXPECT_EQ(topContent()->geometry(), QRect(250, 200, 300, 200));
    EXPECT_EQ(barrier()->geometry(), _host->rect());
}

TEST_F(OverlayHostTest, ADialogLargerThanTheWindowKeepsItsInsets)
{
    auto content = std::make_unique<QWidget>();
    content->setMinimumSize(0, 0);
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(content.get());
    auto *big = new QWidget(content.get());
    big->setMinimumSize(2000, 2000);
    layout->addWidget(big);
    content->setMinimumSize(0, 0);
    _host->showDialog(std::move(content));
    // The content asks for 2000 by 2000 but is held inside insets of 40 at each side and 24 at top
    // and bottom: 800 - 80 = 720 and 600 - 48 = 552.
    EXPECT_EQ(topContent()->geometry(), QRect(40, 24, 720, 552));
}

TEST_F(OverlayHostTest, ADialogFollowsTheWindowWhenItIsResized)
{
    _host->showDialog(makeContent(QSize(300, 200)));
    _window.resize(1000, 700);
    test::flushEvents();
    EXPECT_EQ(_host->geometry(), QRect(0, 0, 1000, 700));
    // After the resize it is centred again: (1000 - 300) / 2 = 350 and (700 - 200) / 2 = 250.
    EXPECT_EQ(topContent()->geometry(), QRect(350, 250, 300, 200));
}

// heightFactor is the sheet's share of the window height, maximumWidth caps its width and expected
// is the content's geometry.
struct SheetCase {
    const char *name;
    double heightFactor;
    int maximumWidth;
    QRect expected;
};

class OverlayHostSheetTest : public OverlayHostTest, public ::testing::WithParamInterface<SheetCase> {};

TEST_P(OverlayHostSheetTest, ASheetStandsOnTheBottomEdgeWithItsShareOfTheHeight)
{
    auto content = std::make_unique<QWidget>();
    // The first option is dismissibility; only the height share and width cap vary between rows.
    _host->showSheet(std::move(content),
                     SheetOptions{true, GetParam().heightFactor, GetParam().maximumWidth});
    EXPECT_EQ(topContent()->geometry(), GetParam().expected);
}

// Half: 0.5 × 600 = 300 tall at y = 600 - 300 = 300, and 640 wide at x = (800 - 640) / 2 = 80.
// 0.78 × 600 = 468 at y = 132; 9/16 × 600 = 337.5 becomes 338 at y = 262. A cap of 2000 leaves the
// full width of 800, a share of 1.5 is held to the window's 600, and a negative share or NaN gives
// height 0 on the bottom edge at y = 600.
INSTANTIATE_TEST_SUITE_P(
    Heights, OverlayHostSheetTest,
    ::testing::Values(SheetCase{"Half", 0.5, 640, QRect(80, 300, 640, 300)},
                      SheetCase{"TableOfContents", 0.78, 640, QRect(80, 132, 640, 468)},
                      SheetCase{"Default", 9.0 / 16.0, 640, QRect(80, 262, 640, 338)},
                      SheetCase{"FullWidthWhenTheWindowIsNarrower", 0.5, 2000, QRect(0, 300, 800, 300)},
                      SheetCase{"MoreThanTheWindowIsTheWindow", 1.5, 640, QRect(80, 0, 640, 600)},
                      SheetCase{"NegativeIsNothing", -0.5, 640, QRect(80, 600, 640, 0)},
                      SheetCase{"NotANumberIsNothing", std::numeric_limits<double>::quiet_NaN(), 640,
                                QRect(80, 600, 640, 0)}),
    [](const ::testing::TestParamInfo<SheetCase> &info) { return std::string(info.param.name); });

TEST_F(OverlayHostTest, ClosingAnOverlayGivesItsAwaiterTheValue)
{
    // The template argument fixes the type of value closeOverlay must give this overlay.
    auto result = _host->showDialog<QString>(makeContent());
    QWidget *content = topContent();
    EXPECT_TRUE(
        _host->closeOverlay(content->findChild<QLineEdit *>(QStringLiteral("first")), QStringLiteral("de")));
    EXPECT_EQ(test::runTask(awaitResult(result)), std::optional<QString>(QStringLiteral("de")));
    EXPECT_EQ(_host->overlayCount(), 0);
    EXPECT_FALSE(_host->isVisible());
    // Closing it again is a race lost, not an error.
    EXPECT_FALSE(_host->closeOverlay(content, QStringLiteral("en")));
}

TEST_F(OverlayHostTest, AResultOfTheWrongTypeIsRefusedAndTheOverlayStays)
{
    auto result = _host->showDialog<QString>(makeContent());
    try {
        // A bool given to a QString result throws StateError before anything closes.
        _host->closeOverlay(topContent(), true);
        FAIL() << "a bool result was accepted for a text overlay";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The overlay's result has another type."));
    }
    EXPECT_EQ(_host->overlayCount(), 1);
    // The refused close leaves the awaiter pending as well as the overlay open.
    EXPECT_FALSE(result.isDone());
}

enum class Way { TapOnBarrier, Escape };

struct DismissCase {
    const char *name;
    bool sheet;
    bool dismissible;
    Way way;
};

class OverlayHostDismissTest : public OverlayHostTest, public ::testing::WithParamInterface<DismissCase> {};

TEST_P(OverlayHostDismissTest, OnlyADismissibleOverlayClosesFromTheBarrierOrEscape)
{
    const DismissCase &row = GetParam();
    // Both kinds take dismissibility as their first option, so one row sets it for either.
    auto result = row.sheet ? _host->showSheet(makeContent(), SheetOptions{row.dismissible, 0.5, 640})
                            : _host->showDialog(makeContent(), DialogOptions{row.dismissible});
    if (row.way == Way::TapOnBarrier) {
        // The point (5, 5) of the barrier lies outside the centred content, so the click lands on
        // the barrier itself.
        QTest::mouseClick(barrier(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    } else {
        // Escape goes to the widget that has focus, which is inside the overlay once it shows.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
    // Pending events are processed before checking, so a dismissal finished from the event loop is
    // counted.
    test::flushEvents();
    if (row.dismissible) {
        EXPECT_EQ(_host->overlayCount(), 0);
        EXPECT_TRUE(result.isDone());
        // A dismissed overlay's result is done but holds no value.
        EXPECT_EQ(result.value(), std::nullopt);
    } else {
        EXPECT_EQ(_host->overlayCount(), 1);
        EXPECT_FALSE(result.isDone());
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, OverlayHostDismissTest,
                         ::testing::Values(DismissCase{"DialogTap", false, true, Way::TapOnBarrier},
                                           DismissCase{"DialogEscape", false, true, Way::Escape},
                                           DismissCase{"FixedDialogTap", false, false, Way::TapOnBarrier},
                                           DismissCase{"FixedDialogEscape", false, false, Way::Escape},
                                           DismissCase{"SheetTap", true, true, Way::TapOnBarrier},
                                           DismissCase{"SheetEscape", true, true, Way::Escape},
                                           DismissCase{"FixedSheetTap", true, false, Way::TapOnBarrier},
                                           DismissCase{"FixedSheetEscape", true, false, Way::Escape}),
                         [](const ::testing::TestParamInfo<DismissCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(OverlayHostTest, ATapInsideTheDialogDoesNotDismissIt)
{
    auto result = _host->showDialog(makeContent());
    // A click on the label, well inside the content, must not count as a tap on the barrier.
    QTest::mouseClick(topContent()->findChild<QLabel *>(QStringLiteral("label")), Qt::LeftButton);
    test::flushEvents();
    EXPECT_EQ(_host->overlayCount(), 1);
    EXPECT_FALSE(result.isDone());
}

TEST_F(OverlayHostTest, TheBarrierKeepsPointerEventsFromTheWidgetsBelow)
{
    QSignalSpy clicks(_belowButton, &QPushButton::clicked);
    _host->showDialog(makeContent(), DialogOptions{false});
    // The centre of the button below, in window coordinates, is where a click would reach it
    // without an overlay.
    const QPoint centre = _belowButton->mapTo(&_window, _belowButton->rect().center());
    QWidget *hit = _window.childAt(centre);
    ASSERT_NE(hit, nullptr);
    // The topmost widget at that point belongs to the host, so the barrier takes the click and the
    // button's clicked signal never fires.
    EXPECT_TRUE(_host->isAncestorOf(hit));
    QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFrom(&_window, centre));
    EXPECT_EQ(clicks.count(), 0);
}

TEST_F(OverlayHostTest, TheHostStaysAboveWidgetsAddedToTheWindowLater)
{
    _host->showDialog(makeContent(), DialogOptions{false});
    // A child added later would stack above the host's earlier siblings, yet the host must still
    // win the hit test at (5, 5).
    auto *late = new QWidget(&_window);
    late->setGeometry(_window.rect());
    late->show();
    QWidget *hit = _window.childAt(QPoint(5, 5));
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(_host->isAncestorOf(hit));
}

TEST_F(OverlayHostTest, FocusMovesIntoTheOverlayAndTabCyclesInsideIt)
{
    _host->showDialog(makeContent());
    auto *first = topContent()->findChild<QLineEdit *>(QStringLiteral("first"));
    auto *second = topContent()->findChild<QLineEdit *>(QStringLiteral("second"));
    // Showing moves focus to the first focusable widget of the content.
    EXPECT_EQ(QApplication::focusWidget(), first);

    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), second);
    QTest::keyClick(second, Qt::Key_Tab);
    // Tab from the last field wraps to the first instead of leaving the overlay.
    EXPECT_EQ(QApplication::focusWidget(), first);
    QTest::keyClick(first, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), second);
}

TEST_F(OverlayHostTest, FocusGivenToAWidgetBelowComesBackIntoTheOverlay)
{
    _host->showDialog(makeContent());
    auto *second = topContent()->findChild<QLineEdit *>(QStringLiteral("second"));
    second->setFocus();
    _below->setFocus();
    // Focus sent below is pulled back to the field that last had it inside the overlay, not to the
    // first field.
    EXPECT_EQ(QApplication::focusWidget(), second);
}

TEST_F(OverlayHostTest, FocusReturnsToWhereItWasWhenTheOverlayCloses)
{
    _host->showDialog(makeContent());
    _host->dismissOverlay(topContent());
    // Dismissal gives focus back to the field below that held it before the overlay showed.
    EXPECT_EQ(QApplication::focusWidget(), _below);
}

TEST_F(OverlayHostTest, ShortcutsOfTheWidgetsBelowWaitUntilTheOverlayCloses)
{
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), &_window);
    shortcut->setContext(Qt::WindowShortcut);
    QSignalSpy activations(shortcut, &QShortcut::activated);

    _host->showDialog(makeContent());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    // The window shortcut stays silent while an overlay is open.
    EXPECT_EQ(activations.count(), 0);

    _host->closeAll();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    // After closeAll the same key press triggers the shortcut once.
    EXPECT_EQ(activations.count(), 1);
}

TEST_F(OverlayHostTest, EscapeReachesTheOverlayEvenWhenAPageBindsIt)
{
    auto *shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), &_window);
    shortcut->setContext(Qt::WindowShortcut);
    QSignalSpy activations(shortcut, &QShortcut::activated);

    auto result = _host->showDialog(makeContent());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    test::flushEvents();
    // The overlay receives Escape and closes, while the window's Escape shortcut stays silent.
    EXPECT_EQ(activations.count(), 0);
    EXPECT_TRUE(result.isDone());
}

TEST_F(OverlayHostTest, AStackedOverlayTakesFocusAndGivesItBackToTheOneBelow)
{
    auto lower = _host->showDialog(makeContent());
    auto *lowerSecond = topContent()->findChild<QLineEdit *>(QStringLiteral("second"));
    lowerSecond->setFocus();
    // A sheet shown with default options stacks above the dialog and takes focus from it.
    auto upper = _host->showSheet(makeContent());
    QWidget *upperContent = topContent();
    EXPECT_TRUE(upperContent->isAncestorOf(QApplication::focusWidget()));

    _host->dismissOverlay(upperContent);
    // Closing the upper overlay gives focus back to the field chosen in the lower one, which stays
    // open and pending.
    EXPECT_EQ(QApplication::focusWidget(), lowerSecond);
    EXPECT_EQ(_host->overlayCount(), 1);
    EXPECT_FALSE(lower.isDone());
}

TEST_F(OverlayHostTest, CloseAllGivesEveryAwaiterNothingAndRestoresTheFocus)
{
    auto dialog = _host->showDialog<QString>(makeContent());
    auto sheet = _host->showSheet(makeContent());
    // The spy is made after both overlays show, so only the closing is counted, here two signals
    // for the two overlays.
    QSignalSpy changes(_host, &OverlayHost::overlaysChanged);

    _host->closeAll();

    EXPECT_EQ(_host->overlayCount(), 0);
    EXPECT_FALSE(_host->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), _below);
    EXPECT_EQ(test::runTask(awaitResult(dialog)), std::nullopt);
    EXPECT_EQ(test::runTask(awaitResult(sheet)), std::nullopt);
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(OverlayHostTest, DestroyingTheHostGivesEveryAwaiterNothing)
{
    auto result = _host->showDialog(makeContent());
    // The pointer is cleared because the fixture would otherwise keep a deleted host.
    delete _host;
    _host = nullptr;
    EXPECT_EQ(test::runTask(awaitResult(result)), std::nullopt);
}

TEST_F(OverlayHostTest, ContentDeletedBySomeoneElseClosesItsOverlay)
{
    auto result = _host->showDialog(makeContent());
    // The result is already nothing before events are flushed; the count and visibility are
    // checked after the flush.
    delete topContent();
    EXPECT_EQ(test::runTask(awaitResult(result)), std::nullopt);
    test::flushEvents();
    EXPECT_EQ(_host->overlayCount(), 0);
    EXPECT_FALSE(_host->isVisible());
}

// Guards against a dialog or sheet that outlives the page it was opened from and calls into it.
TEST_F(OverlayHostTest, OverlaysOpenedFromAPageCloseWithNothingWhenItLeavesTheOthersStay)
{
    auto *page = new QWidget(&_window);
    auto *pageButton = new QPushButton(QStringLiteral("Settings"), page);
    // header is opened from a widget outside page, so it must survive closing the page's overlays.
    auto header = _host->showDialog(makeContent(), DialogOptions{.openedFrom = _belowButton});
    auto sheet = _host->showSheet(makeContent(), SheetOptions{.openedFrom = pageButton});
    auto *sheetField = topContent()->findChild<QLineEdit *>(QStringLiteral("first"));
    // fromSheet is opened from a field inside the sheet, and the sheet was opened from a widget of
    // page, so it closes along with the page.
    auto fromSheet = _host->showDialog(makeContent(), DialogOptions{.openedFrom = sheetField});
    // The popup is anchored to page itself, which also ties it to the page.
    auto menu = _host->showAnchored<QString>(makeContent(QSize(120, 80)), page);
    ASSERT_EQ(_host->overlayCount(), 4);

    // Closes the sheet, the dialog opened from inside it and the popup anchored to the page,
    // giving each result nothing.
    _host->closeOverlaysOf(page);

    EXPECT_EQ(_host->overlayCount(), 1);
    EXPECT_EQ(test::runTask(awaitResult(sheet)), std::nullopt);
    EXPECT_EQ(test::runTask(awaitResult(fromSheet)), std::nullopt);
    EXPECT_EQ(test::runTask(awaitResult(menu)), std::nullopt);
    EXPECT_FALSE(header.isDone());
    // The only overlay left is header, whose undeclared result type is bool, so true is accepted
    // and delivered.
    EXPECT_TRUE(_host->closeOverlay(topContent(), true));
    EXPECT_EQ(test::runTask(awaitResult(header)), std::optional<bool>(true));
}

TEST_F(OverlayHostTest, AnOverlayWhoseOpenerIsDestroyedClosesWithNothing)
{
    auto *page = new QWidget(&_window);
    auto *anchor = new QPushButton(QStringLiteral("Language"), page);
    auto *opener = new QPushButton(QStringLiteral("Add"), page);
    auto menu = _host->showAnchored<QString>(makeContent(QSize(120, 80)), anchor);
    auto dialog = _host->showDialog(makeContent(), DialogOptions{.openedFrom = opener});
    auto unrelated = _host->showSheet(makeContent());

    // Destroying the anchor closes the popup only; the dialog's opener still lives in page.
    delete anchor;
    EXPECT_EQ(_host->overlayCount(), 2);
    EXPECT_EQ(test::runTask(awaitResult(menu)), std::nullopt);
    // Deleting page destroys its child opener, which closes the dialog; the sheet opened from no
    // widget stays open.
    delete page;
    EXPECT_EQ(_host->overlayCount(), 1);
    EXPECT_EQ(test::runTask(awaitResult(dialog)), std::nullopt);
    EXPECT_FALSE(unrelated.isDone());
}

// Guards against deleting an overlay while its own button handler is still running.
TEST_F(OverlayHostTest, AnOverlayClosingItselfLivesUntilItsHandlerHasReturned)
{
    auto content = makeContent();
    auto *button = new QPushButton(QStringLiteral("Done"), content.get());
    content->layout()->addWidget(button);
    bool aliveAfterClose = false;
    // The handler closes its own overlay and then still reads the button, which must not be
    // deleted yet.
    QObject::connect(button, &QPushButton::clicked, button, [this, button, &aliveAfterClose] {
        _host->closeOverlay(button, true);
        aliveAfterClose = button->text() == QStringLiteral("Done");
    });
    auto result = _host->showDialog(std::move(content));
    QPointer<QPushButton> guard = button;

    // The click runs the handler at once, inside this call.
    button->click();
    EXPECT_TRUE(aliveAfterClose);
    // Closing gives the result at once but defers deleting the content until the event loop runs.
    EXPECT_FALSE(guard.isNull());
    EXPECT_EQ(test::runTask(awaitResult(result)), std::optional<bool>(true));
    test::flushEvents();
    // Only after pending events are processed is the button gone.
    EXPECT_TRUE(guard.isNull());
}

struct AnchorCase {
    const char *name;
    Qt::LayoutDirection direction;
    QRect anchor;
    // The expected top-left is in window coordinates, for content of 200 by 100.
    QPoint expectedTopLeft;
};

class OverlayHostAnchorTest : public OverlayHostTest, public ::testing::WithParamInterface<AnchorCase> {};

TEST_P(OverlayHostAnchorTest, AnAnchoredPopupOpensAtTheEndOfTheAnchorsBottomEdge)
{
    _window.setLayoutDirection(GetParam().direction);
    auto *anchor = new QPushButton(QStringLiteral("Language"), &_window);
    anchor->setGeometry(GetParam().anchor);
    anchor->show();
    auto content = std::make_unique<QWidget>();
    content->setFixedSize(200, 100);

    _host->showAnchored<QString>(std::move(content), anchor);
    EXPECT_EQ(topContent()->geometry(), QRect(GetParam().expectedTopLeft, QSize(200, 100)));
}

// Left to right, the popup's top-left is the anchor's bottom-right, (100 + 120, 50 + 40) = (220,
// 90); right to left, its right edge meets the anchor's left, 400 - 200 = 200. It is held 8 pixels
// inside the 800 by 600 window: 800 - 8 - 200 = 592, a start of 0 - 200 becomes 8, and a bottom of
// 580 + 100 = 680 moves up to 600 - 8 - 100 = 492.
INSTANTIATE_TEST_SUITE_P(
    Placements, OverlayHostAnchorTest,
    ::testing::Values(
        AnchorCase{"LeftToRight", Qt::LeftToRight, QRect(100, 50, 120, 40), QPoint(220, 90)},
        AnchorCase{"RightToLeft", Qt::RightToLeft, QRect(400, 50, 120, 40), QPoint(200, 90)},
        AnchorCase{"KeptInsideAtTheEndEdge", Qt::LeftToRight, QRect(680, 10, 120, 40), QPoint(592, 50)},
        AnchorCase{"KeptInsideAtTheStartEdgeInRightToLeft", Qt::RightToLeft, QRect(0, 10, 120, 40),
                   QPoint(8, 50)},
        AnchorCase{"MovedUpNearTheBottom", Qt::LeftToRight, QRect(100, 540, 120, 40), QPoint(220, 492)}),
    [](const ::testing::TestParamInfo<AnchorCase> &info) { return std::string(info.param.name); });

// A surface that must not go (an update card installing) is kept by its check against a tap outside and
// Escape, and closes again once the check allows it.
TEST_P(OverlayHostDismissTest, ADismissalCheckKeepsTheOverlayWhileItSaysNo)
{
    const DismissCase &row = GetParam();
    // A fixed overlay never closes by tap or Escape, so there is no check to consult.
    if (!row.dismissible) {
        GTEST_SKIP() << "only dismissible overlays ask";
    }
    bool allowed = false;
    // The check reads allowed by reference whenever it is asked, so changing allowed later changes
    // its answer.
    const OverlayDismissalCheck check = [&allowed] { return allowed; };
    auto result = row.sheet ? _host->showSheet(makeContent(), SheetOptions{true, 0.5, 640})
                            : _host->showDialog(makeContent(), DialogOptions{true});
    // The check is attached through the content of the open overlay, and attaching it succeeds.
    EXPECT_TRUE(_host->setDismissalCheck(topContent(), check));
    const auto dismiss = [&] {
        if (row.way == Way::TapOnBarrier) {
            QTest::mouseClick(barrier(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        test::flushEvents();
    };
    dismiss();
    // The check said no, so the overlay is still open after the tap or Escape.
    EXPECT_EQ(_host->overlayCount(), 1);
    allowed = true;
    dismiss();
    EXPECT_EQ(_host->overlayCount(), 0);
    EXPECT_EQ(result.value(), std::nullopt);
}

struct SurfaceCase {
    const char *name;
    AnchoredOptions options;
    bool cornerFilled;
    bool shadowBelow;
};

class OverlayHostSurfaceTest : public OverlayHostTest, public ::testing::WithParamInterface<SurfaceCase> {};

// Default anchored options with the elevation set to 0; the Flat row expects no shadow from them.
AnchoredOptions withoutElevation()
{
    AnchoredOptions options;
    options.elevation = 0;
    return options;
}

// Anchored menus once all had the panels' corners of 12 and no shadow at all.
TEST_P(OverlayHostSurfaceTest, AnAnchoredSurfaceHasItsCornersAndItsShadow)
{
    // A white window makes any shadow below the surface show as a pixel that is not white.
    QPalette page = _window.palette();
    page.setColor(QPalette::Window, Qt::white);
    _window.setPalette(page);
    _window.setAutoFillBackground(true);
    auto *anchor = new QPushButton(QStringLiteral("Menu"), &_window);
    anchor->setGeometry(100, 50, 120, 40);
    anchor->show();
    auto content = std::make_unique<QWidget>();
    content->setFixedSize(200, 100);
    QPalette surface = content->palette();
    // Pure blue fill and edge colour make a pixel inside a filled corner read clearly blue.
    surface.setColor(QPalette::Window, QColor(0, 0, 255));
    surface.setColor(QPalette::Mid, QColor(0, 0, 255));
    surface.setColor(QPalette::Shadow, Qt::black);
    content->setPalette(surface);
    _host->showAnchored<QString>(std::move(content), anchor, GetParam().options);
    test::flushEvents();

    const QImage shot = _window.grab().toImage();
    const QRect box = topContent()->geometry();
    // Three pixels in from the corner lie inside a corner of 8 and outside one of 12.
    const QColor corner = shot.pixelColor(box.topLeft() + QPoint(3, 3));
    EXPECT_EQ(corner.blue() > 200 && corner.red() < 60, GetParam().cornerFilled)
        << corner.name().toStdString();
    // Two pixels below the surface a shadow darkens the white; red under 250 counts as shadow.
    const QColor below = shot.pixelColor(QPoint(box.center().x(), box.bottom() + 2));
    EXPECT_EQ(below.red() < 250, GetParam().shadowBelow) << below.name().toStdString();
    const QColor far = shot.pixelColor(QPoint(box.center().x(), box.bottom() + 40));
    // Forty pixels below, the window's white must be untouched, so the shadow does not reach that
    // far.
    EXPECT_EQ(far, QColor(Qt::white));
}

// Menus keep the corner of 8 and a shadow, panel() takes the corner of 12 so the test pixel is
// unfilled but keeps the shadow, and elevation 0 keeps the corner of 8 but drops the shadow.
INSTANTIATE_TEST_SUITE_P(Surfaces, OverlayHostSurfaceTest,
                         ::testing::Values(SurfaceCase{"Menu", AnchoredOptions{}, true, true},
                                           SurfaceCase{"Panel", AnchoredOptions::panel(), false, true},
                                           SurfaceCase{"Flat", withoutElevation(), true, false}),
                         [](const ::testing::TestParamInfo<SurfaceCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(OverlayHostTest, ShowingNothingIsRefused)
{
    try {
        // Null content throws StateError instead of showing an empty overlay.
        _host->showDialog(nullptr);
        FAIL() << "an overlay without content was shown";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("An overlay needs content."));
    }
    try {
        // A null anchor is refused the same way, and neither attempt leaves an overlay behind.
        _host->showAnchored(makeContent(), nullptr);
        FAIL() << "an anchored overlay without an anchor was shown";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("An anchored overlay needs an anchor."));
    }
    EXPECT_EQ(_host->overlayCount(), 0);
}

TEST_F(OverlayHostTest, FindsTheHostOfAWidgetAnywhereInTheWindow)
{
    // of finds the host from a widget below, from the window itself and from inside an overlay's
    // content; a widget outside the window finds none.
    EXPECT_EQ(OverlayHost::of(_below), _host);
    EXPECT_EQ(OverlayHost::of(&_window), _host);
    _host->showDialog(makeContent());
    EXPECT_EQ(OverlayHost::of(topContent()->findChild<QLabel *>()), _host);
    QWidget elsewhere;
    EXPECT_EQ(OverlayHost::of(&elsewhere), nullptr);
}

} // namespace
} // namespace lunveris
