#include "ui/plain_text_label.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace lunveris {
namespace {

TEST(PlainTextLabelTest, MarkupInOutsideTextIsShownLiterally)
{
    const QString title = QStringLiteral("<b>Bold</b> &amp; title");
    PlainTextLabel plain(title);
    QLabel automatic(title);
    EXPECT_EQ(plain.textFormat(), Qt::PlainText);
    EXPECT_EQ(plain.text(), title);
    // Read as markup the tags and the entity would disappear and the text would be narrower.
    EXPECT_LT(automatic.sizeHint().width(), plain.sizeHint().width());
}

TEST(PlainTextLabelTest, TheSelectableVariantLetsReadersSelectAndCopy)
{
    PlainTextLabel label(QStringLiteral("<i>It was a dark night.</i>"));
    EXPECT_FALSE(label.isSelectable());
    label.setSelectable(true);
    EXPECT_TRUE(label.isSelectable());
    EXPECT_TRUE(label.textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    EXPECT_EQ(label.focusPolicy(), Qt::StrongFocus);
    label.setSelection(0, 3);
    EXPECT_EQ(label.selectedText(), QStringLiteral("<i>"));

    label.setSelectable(false);
    EXPECT_FALSE(label.isSelectable());
    EXPECT_EQ(label.focusPolicy(), Qt::NoFocus);
}

// A Latin title in a right-to-left page starts at the right, like everything around it, and follows
// the page when its direction changes.
TEST(PlainTextLabelTest, AStartAlignedLabelFollowsTheLayoutDirection)
{
    PlainTextLabel label(QStringLiteral("The Lantern Keeper"));
    label.alignToLayoutStart(Qt::AlignVCenter);
    EXPECT_EQ(label.alignment(), Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    label.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(label.alignment(), Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    label.setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(label.alignment(), Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
}

} // namespace
} // namespace lunveris
