/*
 * Tests ReducedMotion, a process-wide switch for reducing animation. An override set with
 * setOverride wins over the desktop's answer. The desktop is read through a reader coroutine
 * installed with followDesktop, and rereadDesktop reads it again. The notifier emits changed only
 * when the effective value changes. Because this state is global, TearDown removes the reader and
 * the override and flushes events, so each test starts from the platform's answer.
 */
#include "ui/reduced_motion.h"

#include "support/manual_gate.h"
#include "support/run_task.h"
#include "ui/widget_test_window.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <stdexcept>

namespace lunveris {
namespace {

class ReducedMotionTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        ReducedMotion::followDesktop({});
        ReducedMotion::setOverride(std::nullopt);
        test::flushEvents();
    }
};

TEST_F(ReducedMotionTest, IsOffUntilTheDesktopHasBeenRead)
{
#ifndef Q_OS_WIN
    EXPECT_FALSE(ReducedMotion::enabled());
#endif
}

TEST_F(ReducedMotionTest, AnOverrideReplacesThePlatformsAnswerUntilItIsCleared)
{
    const bool platform = ReducedMotion::enabled();
    ReducedMotion::setOverride(true);
    EXPECT_TRUE(ReducedMotion::enabled());
    ReducedMotion::setOverride(false);
    EXPECT_FALSE(ReducedMotion::enabled());
    ReducedMotion::setOverride(std::nullopt);
    EXPECT_EQ(ReducedMotion::enabled(), platform);
}

TEST_F(ReducedMotionTest, AnnouncesOnlyRealChanges)
{
    QSignalSpy changes(ReducedMotion::notifier(), &ReducedMotion::changed);
    ReducedMotion::setOverride(true);
    ReducedMotion::setOverride(true);
    ReducedMotion::setOverride(std::nullopt);
    // Two signals: one for the first override and one for clearing it. The repeated true changes
    // nothing and emits nothing.
    EXPECT_EQ(changes.count(), 2);
}

#ifndef Q_OS_WIN
// Outside Windows the desktop's wish was never read, so the reader animated for everyone.
TEST_F(ReducedMotionTest, FollowsTheDesktopsAnswerOnceItArrivesAndWhenItIsReadAgain)
{
    auto gate = std::make_shared<test::ManualGate>();
    auto answer = std::make_shared<bool>(true);
    int reads = 0;
    QSignalSpy changes(ReducedMotion::notifier(), &ReducedMotion::changed);
    // The reader counts its calls and waits on the gate, so the test decides when each answer
    // arrives and can change answer between reads.
    ReducedMotion::followDesktop([gate, answer, &reads]() -> QCoro::Task<bool> {
        ++reads;
        co_await *gate;
        co_return *answer;
    });
    // Nothing waits for the desktop: until it answers, the animations stay.
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(ReducedMotion::enabled());
    // A reread requested while the first read is still waiting starts no second read, which is why
    // reads stays at one.
    ReducedMotion::rereadDesktop();
    EXPECT_EQ(reads, 1);

    gate->open();
    test::flushEvents();
    EXPECT_TRUE(ReducedMotion::enabled());
    EXPECT_EQ(changes.count(), 1);

    // The same answer again is no change; another one is.
    ReducedMotion::rereadDesktop();
    test::flushEvents();
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(changes.count(), 1);
    *answer = false;
    ReducedMotion::rereadDesktop();
    test::flushEvents();
    EXPECT_FALSE(ReducedMotion::enabled());
    EXPECT_EQ(changes.count(), 2);

    // The override still wins over the desktop.
    *answer = true;
    ReducedMotion::rereadDesktop();
    test::flushEvents();
    // The override takes effect even though the desktop has just answered true.
    ReducedMotion::setOverride(false);
    EXPECT_FALSE(ReducedMotion::enabled());
}

TEST_F(ReducedMotionTest, AReaderThatFailsLeavesTheAnimationsOn)
{
    ReducedMotion::followDesktop([]() -> QCoro::Task<bool> {
        // The reader throws before producing an answer; the failure is contained and enabled()
        // stays at its default of false.
        throw std::runtime_error("no desktop");
        co_return true;
    });
    test::flushEvents();
    EXPECT_FALSE(ReducedMotion::enabled());
}
#endif

} // namespace
} // namespace lunveris
