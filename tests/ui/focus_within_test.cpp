/*
 * Tests focusableWidgetsWithin, moveFocusWithin and cycleFocusWithin on a root holding a label, a
 * line edit, a disabled button, a hidden button and an enabled button. The root sits next to an
 * outside line edit that has the focus when each test starts.
 */
#include "ui/focus_within.h"

#include "ui/widget_test_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lunveris {
namespace {

class FocusWithinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&_window);
        _outside = new QLineEdit(&_window);
        _root = new QWidget(&_window);
        layout->addWidget(_outside);
        layout->addWidget(_root);
        auto *inner = new QVBoxLayout(_root);
        inner->addWidget(new QLabel(QStringLiteral("Title"), _root));
        _first = new QLineEdit(_root);
        _disabled = new QPushButton(QStringLiteral("Off"), _root);
        _disabled->setEnabled(false);
        _hidden = new QPushButton(QStringLiteral("Hidden"), _root);
        _hidden->hide();
        _last = new QPushButton(QStringLiteral("Go"), _root);
        // They were created in this order, which gives their default tab order: _first comes
        // before _last.
        for (QWidget *widget : {static_cast<QWidget *>(_first), static_cast<QWidget *>(_disabled),
                                static_cast<QWidget *>(_hidden), static_cast<QWidget *>(_last)}) {
            inner->addWidget(widget);
        }
        test::showActiveWindow(_window, QSize(300, 300));
        _outside->setFocus();
    }

    QWidget _window;
    QLineEdit *_outside = nullptr;
    QWidget *_root = nullptr;
    QLineEdit *_first = nullptr;
    QPushButton *_disabled = nullptr;
    QPushButton *_hidden = nullptr;
    QPushButton *_last = nullptr;
};

TEST_F(FocusWithinTest, OnlyShownEnabledTabStopsInsideTheRootCount)
{
    // The label takes no focus, and the disabled and hidden buttons are left out, leaving two tab
    // stops.
    EXPECT_EQ(focusableWidgetsWithin(_root), (QList<QWidget *>{_first, _last}));
}

TEST_F(FocusWithinTest, APreferredWidgetWinsWhileItCanTakeTheFocus)
{
    moveFocusWithin(_root, _last);
    EXPECT_EQ(QApplication::focusWidget(), _last);
    // Neither a disabled preference nor one outside the root moves the focus away from _last.
    moveFocusWithin(_root, _disabled);
    EXPECT_EQ(QApplication::focusWidget(), _last);
    moveFocusWithin(_root, _outside);
    EXPECT_EQ(QApplication::focusWidget(), _last);
}

TEST_F(FocusWithinTest, WithoutAPreferenceTheFirstTabStopTakesIt)
{
    moveFocusWithin(_root);
    EXPECT_EQ(QApplication::focusWidget(), _first);
}

TEST_F(FocusWithinTest, ARootWithoutTabStopsTakesTheFocusItself)
{
    auto *empty = new QWidget(&_window);
    _window.layout()->addWidget(empty);
    empty->show();
    // A plain QWidget with no children has no tab stops, yet the root itself ends up with the
    // focus.
    moveFocusWithin(empty);
    EXPECT_EQ(QApplication::focusWidget(), empty);
}

TEST_F(FocusWithinTest, CyclingWrapsAroundAtBothEnds)
{
    _first->setFocus();
    // With two stops, moving forward from _first reaches _last, and each further step in either
    // direction wraps to the other end.
    EXPECT_TRUE(cycleFocusWithin(_root, true));
    EXPECT_EQ(QApplication::focusWidget(), _last);
    EXPECT_TRUE(cycleFocusWithin(_root, true));
    EXPECT_EQ(QApplication::focusWidget(), _first);
    EXPECT_TRUE(cycleFocusWithin(_root, false));
    EXPECT_EQ(QApplication::focusWidget(), _last);
}

TEST_F(FocusWithinTest, CyclingFromOutsideEntersAtTheMatchingEnd)
{
    EXPECT_TRUE(cycleFocusWithin(_root, false));
    EXPECT_EQ(QApplication::focusWidget(), _last);
    _outside->setFocus();
    EXPECT_TRUE(cycleFocusWithin(_root, true));
    EXPECT_EQ(QApplication::focusWidget(), _first);
    // A hidden root has no tab stops, and the call reports false.
    EXPECT_FALSE(cycleFocusWithin(_hidden, true));
}

} // namespace
} // namespace lunveris
