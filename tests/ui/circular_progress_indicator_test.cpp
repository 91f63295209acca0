/*
 * Tests CircularProgressIndicator: it animates only while shown, without a known value and with
 * reduced motion off; setValue clamps to the range 0 to 1; and the arc is painted in the palette's
 * Highlight colour over Base. The ReducedMotion override is process-wide, so the fixture clears it
 * after every test.
 */
#include "ui/circular_progress_indicator.h"

#include "ui/reduced_motion.h"
#include "ui/widget_test_window.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <optional>

namespace lunveris {
namespace {

// Puts the indicator in a layout inside a window that SetUp leaves hidden, so each test decides
// when it is shown.
class CircularProgressIndicatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&_window);
        _indicator = new CircularProgressIndicator(&_window);
        layout->addWidget(_indicator);
    }
    void TearDown() override { ReducedMotion::setOverride(std::nullopt); }

    QWidget _window;
    CircularProgressIndicator *_indicator = nullptr;
};

TEST_F(CircularProgressIndicatorTest, TheIndeterminateArcMovesOnlyWhileShown)
{
    EXPECT_FALSE(_indicator->isAnimating());
    _window.show();
    EXPECT_TRUE(_indicator->isAnimating());
    _indicator->hide();
    EXPECT_FALSE(_indicator->isAnimating());
    _indicator->show();
    EXPECT_TRUE(_indicator->isAnimating());
    // Hiding the window hides the indicator with it.
    _window.hide();
    EXPECT_FALSE(_indicator->isAnimating());
}

TEST_F(CircularProgressIndicatorTest, ReducedMotionStopsTheArcAndReleasingItStartsItAgain)
{
    ReducedMotion::setOverride(true);
    _window.show();
    EXPECT_FALSE(_indicator->isAnimating());
    // Releasing the override while the indicator is already shown restarts the arc with no new
    // show event.
    ReducedMotion::setOverride(false);
    EXPECT_TRUE(_indicator->isAnimating());
    ReducedMotion::setOverride(true);
    EXPECT_FALSE(_indicator->isAnimating());
}

TEST_F(CircularProgressIndicatorTest, AKnownAmountDoesNotSpin)
{
    _window.show();
    // Any known value stops the spin; setting std::nullopt goes back to indeterminate and restarts
    // it.
    _indicator->setValue(0.4);
    EXPECT_FALSE(_indicator->isAnimating());
    _indicator->setValue(std::nullopt);
    EXPECT_TRUE(_indicator->isAnimating());
}

struct ValueCase {
    const char *name;
    double given;
    double expected;
};

class CircularProgressIndicatorValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(CircularProgressIndicatorValueTest, ValuesAreClampedToAFraction)
{
    CircularProgressIndicator indicator;
    indicator.setValue(GetParam().given);
    ASSERT_TRUE(indicator.value().has_value());
    EXPECT_DOUBLE_EQ(*indicator.value(), GetParam().expected);
}

// Infinity clamps to 1 and NaN to 0; value() still holds a value in every row, as the test
// asserts.
INSTANTIATE_TEST_SUITE_P(
    Values, CircularProgressIndicatorValueTest,
    ::testing::Values(ValueCase{"Inside", 0.25, 0.25}, ValueCase{"Zero", 0.0, 0.0},
                      ValueCase{"One", 1.0, 1.0}, ValueCase{"Negative", -0.5, 0.0},
                      ValueCase{"AboveOne", 2.0, 1.0},
                      ValueCase{"Infinite", std::numeric_limits<double>::infinity(), 1.0},
                      ValueCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), 0.0}),
    [](const ::testing::TestParamInfo<ValueCase> &info) { return std::string(info.param.name); });

TEST(CircularProgressIndicatorPainting, TheArcIsDrawnInTheHighlightColourOfThePalette)
{
    CircularProgressIndicator indicator;
    QPalette palette = indicator.palette();
    palette.setColor(QPalette::Highlight, QColor(0x57, 0x94, 0xF7));
    palette.setColor(QPalette::Base, QColor(0x14, 0x21, 0x36));
    indicator.setPalette(palette);
    // With a 40 by 40 widget and a 4-pixel stroke, the pixel at (20, 2) lies half a stroke below
    // the top edge at the horizontal centre.
    indicator.setStrokeWidth(4.0);
    indicator.resize(40, 40);
    indicator.setValue(1.0);

    const QImage image = indicator.grab().toImage();
    // The middle of the ring's top: inside the stroke, fully covered by the finished arc.
    EXPECT_EQ(image.pixelColor(20, 2).rgb(), QColor(0x57, 0x94, 0xF7).rgb());

    // With value 0 no arc covers that pixel, so it shows the Base colour instead.
    indicator.setValue(0.0);
    const QImage empty = indicator.grab().toImage();
    EXPECT_EQ(empty.pixelColor(20, 2).rgb(), QColor(0x14, 0x21, 0x36).rgb());
}

} // namespace
} // namespace lunveris
