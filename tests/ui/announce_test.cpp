/*
 * Checks that announce() writes text into one hidden PlainTextLabel named "lunveris-live-region"
 * directly under the widget's window. The same label is reused for every call, markup is kept as
 * literal text, and nothing is created for empty text or a null widget. Each test inspects the
 * label and its accessible name, since the announcement events cannot be observed offscreen.
 */
#include "ui/announce.h"

#include "ui/plain_text_label.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPushButton>

// Offscreen, QAccessible stays inactive (no platform bridge listens), so the events themselves are
// not observable here; these tests check what a screen reader would find when they arrive.

namespace lunveris {
namespace {

// Searches direct children only, so the region must hang from the window itself; a label created
// under the button would make this return nullptr.
PlainTextLabel *liveRegionOf(QWidget &window)
{
    return window.findChild<PlainTextLabel *>(QStringLiteral("lunveris-live-region"),
                                              Qt::FindDirectChildrenOnly);
}

TEST(AnnounceTest, PutsTheTextIntoTheWindowsHiddenLiveRegion)
{
    QWidget window;
    auto *button = new QPushButton(&window);

    announce(button, QStringLiteral("Downloading 40 %"));

    PlainTextLabel *region = liveRegionOf(window);
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(region->isHidden());
    EXPECT_EQ(region->text(), QStringLiteral("Downloading 40 %"));
    // Hidden, yet its accessible name carries the text, which is what a screen reader reads.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(region);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Downloading 40 %"));
}

TEST(AnnounceTest, EveryAnnouncementGoesThroughTheSameRegion)
{
    QWidget window;
    announce(&window, QStringLiteral("Signing in"));
    announce(&window, QStringLiteral("Signed in"));
    // Searching all descendants by name, the two calls leave one region holding the later text.
    EXPECT_EQ(window.findChildren<PlainTextLabel *>(QStringLiteral("lunveris-live-region")).size(), 1);
    EXPECT_EQ(liveRegionOf(window)->text(), QStringLiteral("Signed in"));
}

TEST(AnnounceTest, MarkupIsReadAsText)
{
    QWidget window;
    announce(&window, QStringLiteral("<b>Title</b>"));
    EXPECT_EQ(liveRegionOf(window)->textFormat(), Qt::PlainText);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(liveRegionOf(window))->text(QAccessible::Name),
              QStringLiteral("<b>Title</b>"));
}

TEST(AnnounceTest, EmptyTextOrNoWidgetSaysNothing)
{
    QWidget window;
    announce(&window, QString());
    announce(nullptr, QStringLiteral("Lost"));
    EXPECT_EQ(liveRegionOf(window), nullptr);
}

} // namespace
} // namespace lunveris
