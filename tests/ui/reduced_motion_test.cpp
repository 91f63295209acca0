#include "ui/reduced_motion.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace lunveris {
namespace {

class ReducedMotionTest : public ::testing::Test {
protected:
    void TearDown() override { ReducedMotion::setOverride(std::nullopt); }
};

TEST_F(ReducedMotionTest, IsOffWhereThePlatformHasNoSuchSetting)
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
    EXPECT_EQ(changes.count(), 2);
}

} // namespace
} // namespace lunveris
