/*
 * Checks that ReaderAppLifecycle, created as a child of a window, follows it through the starting,
 * active, inactive and hidden states. The tests also check that it emits resumed only when the
 * window becomes active again after having been active once.
 */
#include "app/reader_app_lifecycle.h"

#include "ui/widget_test_window.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using Lifecycle = ReaderAppLifecycle;

TEST(ReaderAppLifecycleTest, OnlyBecomingActiveAgainIsAResume)
{
    QWidget window;
    auto *lifecycle = new Lifecycle(&window);
    QSignalSpy resumed(lifecycle, &Lifecycle::resumed);
    EXPECT_EQ(lifecycle->state(), Lifecycle::State::starting);

    // The first activation is the start.
    test::showActiveWindow(window);
    EXPECT_EQ(lifecycle->state(), Lifecycle::State::active);
    EXPECT_EQ(resumed.count(), 0);

    // Focus moving inside the window changes nothing.
    auto *first = new QWidget(&window);
    auto *second = new QWidget(&window);
    first->setFocusPolicy(Qt::StrongFocus);
    second->setFocusPolicy(Qt::StrongFocus);
    first->show();
    second->show();
    first->setFocus();
    // Moving focus between two children of the same window neither deactivates it nor counts as a
    // resume.
    second->setFocus();
    EXPECT_EQ(resumed.count(), 0);

    // Another window takes the focus, then this one gets it back.
    QWidget other;
    test::showActiveWindow(other);
    EXPECT_EQ(lifecycle->state(), Lifecycle::State::inactive);
    test::showActiveWindow(window);
    // The window becomes active again after being inactive, which is the first resume.
    EXPECT_EQ(resumed.count(), 1);

    // Hidden and shown again.
    window.hide();
    // Hiding gives a separate hidden state, and showing again afterwards is a second resume.
    EXPECT_EQ(lifecycle->state(), Lifecycle::State::hidden);
    test::showActiveWindow(window);
    EXPECT_EQ(lifecycle->state(), Lifecycle::State::active);
    EXPECT_EQ(resumed.count(), 2);
}

TEST(ReaderAppLifecycleTest, AWindowNeverActiveYetIsStillStarting)
{
    QWidget window;
    auto *lifecycle = new Lifecycle(&window);
    QSignalSpy resumed(lifecycle, &Lifecycle::resumed);
    QWidget other;
    test::showActiveWindow(other);
    // Showing without activation leaves the state starting. The later first activation is then the
    // start, not a resume.
    window.show();
    EXPECT_EQ(lifecycle->state(), Lifecycle::State::starting);
    test::showActiveWindow(window);
    EXPECT_EQ(resumed.count(), 0);
}

} // namespace
} // namespace lunveris
