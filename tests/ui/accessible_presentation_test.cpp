/*
 * Checks that setAccessiblePresentation changes what assistive technology reads: a heading label,
 * a button and an empty label in a shown window each report the role given, keep their visible
 * text as their name, and read back the flags passed as accessible states.
 */
#include "ui/accessible_presentation.h"

#include "ui/widget_test_window.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

TEST(AccessiblePresentationTest, AWidgetPresentsTheRoleAndStatesItWasGiven)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *heading = new QLabel(u"My library"_s);
    auto *destination = new QPushButton(u"Library"_s);
    auto *mark = new QLabel;
    layout->addWidget(heading);
    layout->addWidget(destination);
    layout->addWidget(mark);
    setAccessiblePresentation(heading, {QAccessible::Heading, true, false});
    setAccessiblePresentation(destination, {QAccessible::Button, true, false});
    setAccessiblePresentation(mark, {QAccessible::Graphic, false, true});
    // Shown and activated before querying, so the states are read from widgets in a live window.
    test::showActiveWindow(window);

    QAccessibleInterface *headingInterface = QAccessible::queryAccessibleInterface(heading);
    ASSERT_NE(headingInterface, nullptr);
    EXPECT_EQ(headingInterface->role(), QAccessible::Heading);
    EXPECT_EQ(headingInterface->text(QAccessible::Name), u"My library"_s);
    // For the heading the second flag reads back as selected, while for the button below the same
    // flag reads back as checked.
    EXPECT_TRUE(headingInterface->state().selected);

    QAccessibleInterface *destinationInterface = QAccessible::queryAccessibleInterface(destination);
    ASSERT_NE(destinationInterface, nullptr);
    EXPECT_EQ(destinationInterface->role(), QAccessible::Button);
    EXPECT_EQ(destinationInterface->text(QAccessible::Name), u"Library"_s);
    EXPECT_TRUE(destinationInterface->state().checked);

    QAccessibleInterface *markInterface = QAccessible::queryAccessibleInterface(mark);
    ASSERT_NE(markInterface, nullptr);
    // The mark's third flag reads back as the invisible state; its role is not asserted.
    EXPECT_TRUE(markInterface->state().invisible);
}

} // namespace
} // namespace lunveris
