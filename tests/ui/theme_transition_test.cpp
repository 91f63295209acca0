/*
 * Tests ThemeTransition. When the application palette changes, it animates the window's palette
 * from the old colours to the new ones over 200 ms. When ReducedMotion is on, it switches at once.
 * Both the application palette and the override are global, so the fixture saves the palette
 * before each test and restores it, clearing the override, afterwards. filled builds palettes with
 * one colour in every role, so any role can be checked against a known value.
 */
#include "ui/theme_transition.h"

#include "ui/reduced_motion.h"
#include "ui/widget_test_window.h"

#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

namespace lunveris {
namespace {

class ThemeTransitionTest : public ::testing::Test {
protected:
    void SetUp() override { _original = QApplication::palette(); }
    void TearDown() override
    {
        ReducedMotion::setOverride(std::nullopt);
        QApplication::setPalette(_original);
    }

    static QPalette filled(const QColor &color)
    {
        QPalette palette;
        // Walks every colour role by number up to NColorRoles, skipping NoRole, which cannot hold
        // a colour.
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            if (role != QPalette::NoRole) {
                palette.setColor(static_cast<QPalette::ColorRole>(role), color);
            }
        }
        return palette;
    }

    QPalette _original;
};

TEST_F(ThemeTransitionTest, AThemeChangeMovesEveryColourOverTheDurationThenFollowsTheApplication)
{
    QApplication::setPalette(filled(QColor(0, 0, 0)));
    QWidget window;
    auto *transition = new ThemeTransition(&window);
    auto *page = new QWidget(&window);
    QPalette own = page->palette();
    own.setColor(QPalette::Window, QColor(10, 20, 30));
    page->setPalette(own);
    test::showActiveWindow(window);

    QApplication::setPalette(filled(QColor(200, 100, 50)));
    test::flushEvents();
    ASSERT_TRUE(transition->isRunning());
    EXPECT_EQ(transition->animation()->duration(), 200);
    // At time 0 the window still shows the old black palette, although the application palette is
    // already the new one.
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0, 0, 0));

    transition->animation()->setCurrentTime(100);
    // At 100 of 200 ms each channel is halfway: 200 becomes 100, 100 becomes 50 and 50 becomes 25,
    // in every role alike.
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(100, 50, 25));
    EXPECT_EQ(window.palette().color(QPalette::Text), QColor(100, 50, 25));
    // A page's own colours stay its own throughout.
    EXPECT_EQ(page->palette().color(QPalette::Window), QColor(10, 20, 30));

    transition->animation()->setCurrentTime(200);
    EXPECT_FALSE(transition->isRunning());
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(200, 100, 50));
    // Once the first transition has finished, another palette change starts a new one; jumping it
    // to its end shows the latest colours.
    QApplication::setPalette(filled(QColor(1, 2, 3)));
    test::flushEvents();
    transition->animation()->setCurrentTime(200);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(1, 2, 3));
}

TEST_F(ThemeTransitionTest, ReducedMotionChangesAtOnce)
{
    // The override has to be set before the palette changes, because it decides whether that
    // change is animated.
    ReducedMotion::setOverride(true);
    QWidget window;
    auto *transition = new ThemeTransition(&window);
    test::showActiveWindow(window);
    QApplication::setPalette(filled(QColor(200, 100, 50)));
    test::flushEvents();
    EXPECT_FALSE(transition->isRunning());
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(200, 100, 50));
}

TEST(ThemeTransitionInterpolation, TheEndsAreTheTwoPalettes)
{
    QPalette from;
    from.setColor(QPalette::Base, QColor(0, 0, 0, 0));
    QPalette to;
    to.setColor(QPalette::Base, QColor(255, 255, 255, 255));
    EXPECT_EQ(ThemeTransition::interpolate(from, to, 0.0).color(QPalette::Base), QColor(0, 0, 0, 0));
    EXPECT_EQ(ThemeTransition::interpolate(from, to, 1.0).color(QPalette::Base), QColor(255, 255, 255, 255));
    // Each channel, alpha included, is blended linearly and rounded: halfway from 0 to 255 is
    // 127.5, which becomes 128.
    EXPECT_EQ(ThemeTransition::interpolate(from, to, 0.5).color(QPalette::Base), QColor(128, 128, 128, 128));
}

} // namespace
} // namespace lunveris
