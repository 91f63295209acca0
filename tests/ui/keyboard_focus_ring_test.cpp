/*
 * Tests that KeyboardFocusRing drawn over a scroll area appears only when focus arrives by Tab. It
 * then covers the whole view and paints its top edge in the palette's highlight colour, and it
 * goes again when focus leaves by Backtab. Focus given by code or by the mouse draws no ring.
 */
#include "ui/keyboard_focus_ring.h"

#include "ui/widget_test_window.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

/// A button above a scrolling view with a ring, as the reader's reading view stands below its bar.
class KeyboardFocusRingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&_window);
        _button = new QPushButton(u"Library"_s);
        layout->addWidget(_button);
        _view = new QScrollArea;
        // StrongFocus lets Tab reach the scroll area; otherwise the Tab from the button would pass
        // it by.
        _view->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(_view);
        _ring = new KeyboardFocusRing(_view);
        test::showActiveWindow(_window, QSize(300, 300));
    }

    QWidget _window;
    QPushButton *_button = nullptr;
    QScrollArea *_view = nullptr;
    KeyboardFocusRing *_ring = nullptr;
};

TEST_F(KeyboardFocusRingTest, TabToTheViewDrawsTheRingAroundItUntilTheFocusLeaves)
{
    _button->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(_button, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), _view);
    EXPECT_TRUE(_ring->isShown());
    // The ring's geometry is compared with the view's own rectangle, so it must cover the view
    // exactly.
    EXPECT_EQ(_ring->geometry(), _view->rect());
    const QImage image = _view->grab().toImage();
    // The middle pixel of the view's top row must be the highlight colour, so the ring is really
    // painted and not only marked as shown.
    EXPECT_EQ(QColor(image.pixel(image.width() / 2, 0)), _view->palette().color(QPalette::Highlight));

    QTest::keyClick(_view, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), _button);
    EXPECT_FALSE(_ring->isShown());
}

TEST_F(KeyboardFocusRingTest, FocusGivenOtherwiseDrawsNoRing)
{
    _view->setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(_ring->isShown());
    _button->setFocus(Qt::OtherFocusReason);
    // The button takes focus first, so the view gains focus anew by mouse instead of simply
    // keeping it.
    _view->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(_ring->isShown());
}

} // namespace
} // namespace lunveris
