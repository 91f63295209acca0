/*
 * Exercises AnchoredMenu in a widget window that holds an overlay host: building items with keys,
 * opening at a button anchor and awaiting the chosen key through a PendingResult, keyboard
 * movement, dismissal, placement in both layout directions, scrolling, refilling an open menu, and
 * refusal without a host or an anchor. Each test opens a menu through the fixture, acts with QTest
 * or direct calls, then runs the result to its end with runTask and checks the key, the overlay
 * count and where focus went.
 */
#include "ui/anchored_menu.h"

#include "platform/errors.h"
#include "support/run_task.h"
#include "ui/anchored_menu_item.h"
#include "ui/await_result.h"
#include "ui/overlay_host.h"
#include "ui/widget_test_window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPushButton>

#include <memory>
#include <optional>

namespace lunveris {
namespace {

using test::awaitResult;

class AnchoredMenuTest : public ::testing::Test {
protected:
    // The anchor spans x 500 to 620 and y 20 to 60, so the tests below expect the menu's top at 60
    // and its edge near 620, or at 500 right to left.
    void SetUp() override
    {
        _anchor = new QPushButton(QStringLiteral("English"), &_window);
        _anchor->setGeometry(500, 20, 120, 40);
        _host = new OverlayHost(&_window);
        test::showActiveWindow(_window);
        // Focus starts on the anchor so that tests can check it comes back there once the menu
        // closes.
        _anchor->setFocus();
    }

    /// A language menu with "de" selected and "fr" disabled.
    static std::unique_ptr<AnchoredMenu> languageMenu()
    {
        auto menu = std::make_unique<AnchoredMenu>();
        menu->setObjectName(QStringLiteral("lunveris-interface-language-popup"));
        menu->setTitle(QStringLiteral("Interface language"));
        // Items in the order system, de (selected), fr (disabled), ar; the keyboard tests depend
        // on this order.
        menu->addSelectableItem(QStringLiteral("lunveris-interface-language-system"),
                                QStringLiteral("System"), false);
        menu->addSelectableItem(QStringLiteral("lunveris-interface-language-de"), QStringLiteral("Deutsch"),
                                true);
        menu->addSelectableItem(QStringLiteral("lunveris-interface-language-fr"), QStringLiteral("Français"),
                                false)
            ->setEnabled(false);
        menu->addSelectableItem(QStringLiteral("lunveris-interface-language-ar"), QStringLiteral("العربية"),
                                false);
        return menu;
    }

    AnchoredMenu *openMenu(std::unique_ptr<AnchoredMenu> menu, PendingResult<QString> *result)
    {
        // The raw pointer is taken before ownership moves into open, so the test can still reach
        // the shown menu.
        AnchoredMenu *shown = menu.get();
        *result = AnchoredMenu::open(std::move(menu), _anchor);
        return shown;
    }

    QWidget _window;
    QPushButton *_anchor = nullptr;
    OverlayHost *_host = nullptr;
};

TEST_F(AnchoredMenuTest, ItemsCarryTheirKeysAndAnnounceThemselvesAsButtonsWithTheirSelection)
{
    std::unique_ptr<AnchoredMenu> menu = languageMenu();
    AnchoredMenuItem *german = menu->item(QStringLiteral("lunveris-interface-language-de"));
    AnchoredMenuItem *system = menu->item(QStringLiteral("lunveris-interface-language-system"));
    ASSERT_NE(german, nullptr);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(german->objectName(), QStringLiteral("lunveris-interface-language-de"));
    // The disabled item still counts, so items() holds all four.
    EXPECT_EQ(menu->items().size(), 4);

    QAccessibleInterface *germanAccessible = QAccessible::queryAccessibleInterface(german);
    ASSERT_NE(germanAccessible, nullptr);
    EXPECT_EQ(germanAccessible->role(), QAccessible::Button);
    EXPECT_EQ(germanAccessible->text(QAccessible::Name), QStringLiteral("Deutsch"));
    // The selection shows to assistive technology as a checkable button that is checked.
    EXPECT_TRUE(germanAccessible->state().checkable);
    EXPECT_TRUE(germanAccessible->state().checked);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(system)->state().checked);
}

TEST_F(AnchoredMenuTest, ChoosingAnItemClosesTheMenuWithItsKey)
{
    // Starts with no owner and is replaced by the result openMenu assigns.
    PendingResult<QString> result(nullptr);
    AnchoredMenu *menu = openMenu(languageMenu(), &result);
    QTest::mouseClick(menu->item(QStringLiteral("lunveris-interface-language-ar")), Qt::LeftButton);
    EXPECT_EQ(test::runTask(awaitResult(result)),
              std::optional<QString>(QStringLiteral("lunveris-interface-language-ar")));
    EXPECT_EQ(_host->overlayCount(), 0);
    // Closing by a choice removes the overlay and gives focus back to the anchor.
    EXPECT_EQ(QApplication::focusWidget(), _anchor);
}

TEST_F(AnchoredMenuTest, ChoosingTheSelectedItemReportsItWithoutUnselectingIt)
{
    PendingResult<QString> result(nullptr);
    AnchoredMenu *menu = openMenu(languageMenu(), &result);
    AnchoredMenuItem *german = menu->item(QStringLiteral("lunveris-interface-language-de"));
    german->click();
    // Clicking the already selected item leaves it checked instead of toggling it off.
    EXPECT_TRUE(german->isChecked());
    EXPECT_EQ(test::runTask(awaitResult(result)),
              std::optional<QString>(QStringLiteral("lunveris-interface-language-de")));
}

TEST_F(AnchoredMenuTest, TheKeyboardStartsOnTheSelectedItemAndSkipsDisabledOnes)
{
    PendingResult<QString> result(nullptr);
    AnchoredMenu *menu = openMenu(languageMenu(), &result);
    auto focused = [] { return QApplication::focusWidget()->objectName(); };
    // Keyboard focus opens on the selected item, not the first.
    EXPECT_EQ(focused(), QStringLiteral("lunveris-interface-language-de"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // Down from de skips the disabled fr and lands on ar.
    EXPECT_EQ(focused(), QStringLiteral("lunveris-interface-language-ar"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // Down from the last item wraps to the first.
    EXPECT_EQ(focused(), QStringLiteral("lunveris-interface-language-system"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(focused(), QStringLiteral("lunveris-interface-language-ar"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    // Home and End jump to the first and last items whatever the current one.
    EXPECT_EQ(focused(), QStringLiteral("lunveris-interface-language-system"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    EXPECT_EQ(focused(), QStringLiteral("lunveris-interface-language-ar"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(test::runTask(awaitResult(result)),
              std::optional<QString>(QStringLiteral("lunveris-interface-language-ar")));
    Q_UNUSED(menu);
}

TEST_F(AnchoredMenuTest, SpaceChoosesTheFocusedItem)
{
    PendingResult<QString> result(nullptr);
    openMenu(languageMenu(), &result);
    // Focus starts on the selected item, so Space picks de with no movement.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(test::runTask(awaitResult(result)),
              std::optional<QString>(QStringLiteral("lunveris-interface-language-de")));
}

TEST_F(AnchoredMenuTest, EscapeAndATapOutsideCloseItWithNothing)
{
    PendingResult<QString> first(nullptr);
    openMenu(languageMenu(), &first);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Escape resolves the result with an empty optional rather than a key.
    EXPECT_EQ(test::runTask(awaitResult(first)), std::nullopt);

    PendingResult<QString> second(nullptr);
    AnchoredMenu *menu = openMenu(languageMenu(), &second);
    // A click on the menu's parent at (5, 590), away from the menu opened below the anchor, counts
    // as a tap outside.
    QTest::mouseClick(menu->parentWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 590));
    EXPECT_EQ(test::runTask(awaitResult(second)), std::nullopt);
    EXPECT_EQ(_host->overlayCount(), 0);
}

TEST_F(AnchoredMenuTest, ItOpensBelowTheAnchorOnItsEndSide)
{
    PendingResult<QString> result(nullptr);
    AnchoredMenu *menu = openMenu(languageMenu(), &result);
    const QRect geometry = menu->geometry();
    // 60 is the anchor's bottom edge: 20 + 40.
    EXPECT_EQ(geometry.top(), 60);
    // The anchor's end edge lies at 620; a menu wider than the rest of the window is kept inside it.
    EXPECT_EQ(geometry.left(), std::min(620, 800 - 8 - geometry.width()));
    // right() is inclusive, so this keeps the menu clear of the last 8 pixels of the 800-pixel
    // width.
    EXPECT_LE(geometry.right(), 800 - 8);
}

TEST_F(AnchoredMenuTest, InRightToLeftItEndsAtTheAnchorsLeftEdge)
{
    _window.setLayoutDirection(Qt::RightToLeft);
    PendingResult<QString> result(nullptr);
    AnchoredMenu *menu = openMenu(languageMenu(), &result);
    // Right to left, left + width equals 500, the anchor's left edge, so the menu ends where the
    // anchor begins.
    EXPECT_EQ(menu->geometry().left() + menu->geometry().width(), 500);
    EXPECT_EQ(menu->geometry().top(), 60);
}

TEST_F(AnchoredMenuTest, ManyItemsScrollAndTheFocusedOneIsScrolledIntoView)
{
    auto menu = std::make_unique<AnchoredMenu>();
    // Forty items are more than fit below the anchor, which forces the menu to scroll.
    for (int index = 0; index < 40; ++index) {
        menu->addItem(QStringLiteral("item-%1").arg(index), QStringLiteral("Item %1").arg(index));
    }
    PendingResult<QString> result(nullptr);
    AnchoredMenu *shown = openMenu(std::move(menu), &result);
    // The same 8-pixel margin holds at the 600-pixel bottom.
    EXPECT_LE(shown->geometry().bottom(), 600 - 8);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    // Pending events are processed so the scroll to the focused item has happened before
    // visibility is checked.
    test::flushEvents();
    AnchoredMenuItem *last = shown->item(QStringLiteral("item-39"));
    ASSERT_EQ(QApplication::focusWidget(), last);
    // A non-empty visible region means the scroll brought item 39 into view.
    EXPECT_FALSE(last->visibleRegion().isEmpty());
}

TEST_F(AnchoredMenuTest, LabelsAreShownAsGiven)
{
    auto menu = std::make_unique<AnchoredMenu>();
    AnchoredMenuItem *item = menu->addItem(QStringLiteral("terms"), QStringLiteral("Terms & <b>rules</b>"));
    // The ampersand and the tags stay in the text, and the accessible name carries the same
    // string.
    EXPECT_EQ(item->text(), QStringLiteral("Terms & <b>rules</b>"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(item)->text(QAccessible::Name),
              QStringLiteral("Terms & <b>rules</b>"));
}

TEST_F(AnchoredMenuTest, ASecondLineMakesTheItemTallerAndIsItsDescription)
{
    std::unique_ptr<AnchoredMenu> menu = languageMenu();
    AnchoredMenuItem *german = menu->item(QStringLiteral("lunveris-interface-language-de"));
    const QSize oneLine = german->sizeHint();
    german->setSupportingText(QStringLiteral("Installed on this device, and a longer second line"));
    // The second line must grow the height past two lines of the item's font, and the longer text
    // widens the hint.
    EXPECT_GT(german->sizeHint().height(), german->fontMetrics().height() * 2);
    EXPECT_GE(german->sizeHint().height(), oneLine.height());
    EXPECT_GT(german->sizeHint().width(), oneLine.width());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(german)->text(QAccessible::Description),
              QStringLiteral("Installed on this device, and a longer second line"));
}

TEST_F(AnchoredMenuTest, AnOpenMenuFilledAgainStaysOpenAndKeepsTheFocusedItem)
{
    PendingResult<QString> result(nullptr);
    AnchoredMenu *menu = openMenu(languageMenu(), &result);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("lunveris-interface-language-ar"));

    // clearItems returns the key of the focused item, so that same key can be focused again once
    // the menu is refilled.
    const QString focused = menu->clearItems();
    EXPECT_EQ(focused, QStringLiteral("lunveris-interface-language-ar"));
    EXPECT_TRUE(menu->items().isEmpty());
    EXPECT_EQ(_host->overlayCount(), 1);
    // While the menu is empty, focus stays on it or inside it instead of falling back to the
    // window.
    EXPECT_TRUE(menu->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == menu);

    menu->addSelectableItem(QStringLiteral("lunveris-interface-language-de"), QStringLiteral("Deutsch"),
                            false);
    menu->addSelectableItem(QStringLiteral("lunveris-interface-language-ar"), QStringLiteral("العربية"), true)
        ->setSupportingText(QStringLiteral("now selected"));
    // focusItem looks items up by key, so the new ar item takes focus although it is a different
    // widget from the one cleared.
    EXPECT_TRUE(menu->focusItem(focused));
    // Pending events are processed so the focus change has taken effect before it is read.
    test::flushEvents();
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("lunveris-interface-language-ar"));
    EXPECT_EQ(_host->overlayCount(), 1);
    // No fr item was added back, so focusItem reports false.
    EXPECT_FALSE(menu->focusItem(QStringLiteral("lunveris-interface-language-fr")));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(test::runTask(awaitResult(result)),
              std::optional<QString>(QStringLiteral("lunveris-interface-language-ar")));
}

TEST_F(AnchoredMenuTest, OpeningWithoutAnOverlayHostIsRefused)
{
    QWidget lonely;
    auto *anchor = new QPushButton(&lonely);
    try {
        // When the anchor's window holds no OverlayHost, open throws StateError with this message.
        AnchoredMenu::open(languageMenu(), anchor);
        FAIL() << "a menu opened without an overlay host";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The control's window has no overlay host."));
    }
    try {
        // A null anchor is refused with a message of its own.
        AnchoredMenu::open(languageMenu(), nullptr);
        FAIL() << "a menu opened without an anchor";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("A menu needs a control to open at."));
    }
}

} // namespace
} // namespace lunveris
