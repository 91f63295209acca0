/*
 * Checks that IconTextButton cuts a label wider than its set maximum with an ellipsis and then
 * carries the full text in its tooltip and accessible name. With its label hidden it becomes a 44
 * by 44 icon button whose tooltip is the label, and a tooltip the owner set itself survives later
 * label changes.
 */
#include "ui/icon_text_button.h"

#include "ui/widget_test_window.h"

#include <QFontMetrics>
#include <QHBoxLayout>

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

TEST(IconTextButtonTest, ALabelWiderThanItsLimitIsCutAndShownWholeInTheTooltip)
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *button = new IconTextButton;
    layout->addWidget(button);
    // The stretch takes the row's spare space, so the button is not widened to fill the window.
    layout->addStretch(1);
    button->setMaximumLabelWidth(60);
    button->setLabel(u"A rather long interface language name"_s);
    test::showActiveWindow(window);

    // 0x2026 is the horizontal ellipsis that the cut label must end with.
    EXPECT_TRUE(button->shownLabel().endsWith(QChar(0x2026)));
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->shownLabel()), 60);
    EXPECT_EQ(button->toolTip(), u"A rather long interface language name"_s);
    EXPECT_EQ(button->accessibleName(), u"A rather long interface language name"_s);

    button->setLabel(u"Short"_s);
    EXPECT_EQ(button->shownLabel(), u"Short"_s);
    // A label that fits needs no tooltip, so the one added for the long label is cleared again.
    EXPECT_TRUE(button->toolTip().isEmpty());
}

TEST(IconTextButtonTest, WithoutItsLabelItIsASquareIconButtonWithTheLabelAsTooltip)
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *button = new IconTextButton;
    layout->addWidget(button);
    layout->addStretch(1);
    button->setLabel(u"Settings"_s);
    button->setShowLabel(false);
    test::showActiveWindow(window);

    EXPECT_EQ(button->size(), QSize(44, 44));
    EXPECT_TRUE(button->shownLabel().isEmpty());
    EXPECT_EQ(button->toolTip(), u"Settings"_s);
    EXPECT_EQ(button->accessibleName(), u"Settings"_s);
    // A tooltip set by the owner is not taken over once the label shows again.
    button->setShowLabel(true);
    // Once the label shows again, the tooltip that stood in for it is taken away.
    EXPECT_TRUE(button->toolTip().isEmpty());
    button->setToolTip(u"Your session has expired."_s);
    button->setLabel(u"Sign in"_s);
    EXPECT_EQ(button->toolTip(), u"Your session has expired."_s);
}

} // namespace
} // namespace lunveris
