/*
 * Tests FlowLayout: a table of cases lays fixed-size children into a container of given width,
 * direction, margins and alignment. It then compares each visible child's geometry and the height
 * reported for that width. Further tests check the size hint and minimum size, and that takeAt and
 * itemAt handle removal and out-of-range indexes.
 */
#include "ui/flow_layout.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <vector>

namespace lunveris {
namespace {

/// A widget that asks for a fixed size hint but has no minimum of its own.
class HintedWidget : public QWidget {
public:
    // A fixed policy keeps the layout from stretching or shrinking the widget, so its geometry
    // equals the hint unless the line is narrower.
    HintedWidget(const QSize &hint, QWidget *parent) : QWidget(parent), _hint(hint)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return _hint; }

private:
    QSize _hint;
};

// hidden lists indexes of items hidden before layout; expected holds rectangles for visible items
// only, in order; expectedHeight is what heightForWidth must return for width.
struct FlowCase {
    const char *name;
    Qt::LayoutDirection direction;
    int width;
    QMargins margins;
    std::vector<QSize> items;
    std::vector<int> hidden;
    std::vector<QRect> expected;
    int expectedHeight;
    Qt::Alignment alignment = {};
};

class FlowLayoutTest : public ::testing::TestWithParam<FlowCase> {};

TEST_P(FlowLayoutTest, PlacesItemsInLinesThatWrap)
{
    const FlowCase &row = GetParam();
    QWidget container;
    container.setLayoutDirection(row.direction);
    // From the cases, 10 is the gap between items on a line and 6 the gap between lines: OneLine
    // puts items at x 0, 110 and 220, and Wraps starts its second line at y 30 + 6 = 36, below a
    // line as tall as its tallest item.
    auto *layout = new FlowLayout(10, 6, &container);
    layout->setContentsMargins(row.margins);
    layout->setAlignment(row.alignment);
    std::vector<QWidget *> children;
    for (const QSize &size : row.items) {
        auto *child = new HintedWidget(size, &container);
        layout->addWidget(child);
        children.push_back(child);
    }
    for (const int index : row.hidden) {
        children.at(static_cast<std::size_t>(index))->hide();
    }

    // A height of 1000 leaves room for every case, so only the width decides where lines break.
    layout->setGeometry(QRect(0, 0, row.width, 1000));
    EXPECT_EQ(layout->heightForWidth(row.width), row.expectedHeight);
    std::size_t next = 0;
    // Hidden children are skipped, and next pairs each shown child with the next expected
    // rectangle; the check after the loop catches fewer shown children than the table expects.
    for (std::size_t index = 0; index < children.size(); ++index) {
        if (children.at(index)->isHidden()) {
            continue;
        }
        ASSERT_LT(next, row.expected.size());
        EXPECT_EQ(children.at(index)->geometry(), row.expected.at(next)) << "item " << index;
        ++next;
    }
    EXPECT_EQ(next, row.expected.size());
}

// Worked cases: Wraps fits 100+10+100+10+100 = 320 in 330 and breaks before the fourth;
// RightToLeft starts at 330-100 = 230; MarginsFrameTheLines has 230-5-5 = 220 free, fits two, and
// ends at 33+20+9 = 62; the 300-wide item gets its own line, narrowed to 150; centring 320 in 330
// gives x 5, and 50 alone gives (330-50)/2 = 140; CentredRightToLeft takes 160, so it starts 85
// from the right at 145; Empty is just the margins, 4+4 = 8.
INSTANTIATE_TEST_SUITE_P(
    Lines, FlowLayoutTest,
    ::testing::Values(FlowCase{"OneLine",
                               Qt::LeftToRight,
                               400,
                               {},
                               {{100, 20}, {100, 30}, {100, 20}},
                               {},
                               {QRect(0, 0, 100, 20), QRect(110, 0, 100, 30), QRect(220, 0, 100, 20)},
                               30},
                      FlowCase{"Wraps",
                               Qt::LeftToRight,
                               330,
                               {},
                               {{100, 20}, {100, 30}, {100, 20}, {100, 20}, {100, 20}},
                               {},
                               {QRect(0, 0, 100, 20), QRect(110, 0, 100, 30), QRect(220, 0, 100, 20),
                                QRect(0, 36, 100, 20), QRect(110, 36, 100, 20)},
                               56},
                      FlowCase{"ExactFitStaysOnTheLine",
                               Qt::LeftToRight,
                               320,
                               {},
                               {{100, 20}, {100, 20}, {100, 20}},
                               {},
                               {QRect(0, 0, 100, 20), QRect(110, 0, 100, 20), QRect(220, 0, 100, 20)},
                               20},
                      FlowCase{"RightToLeftMirrors",
                               Qt::RightToLeft,
                               330,
                               {},
                               {{100, 20}, {100, 20}, {100, 20}, {50, 20}},
                               {},
                               {QRect(230, 0, 100, 20), QRect(120, 0, 100, 20), QRect(10, 0, 100, 20),
                                QRect(280, 26, 50, 20)},
                               46},
                      FlowCase{"MarginsFrameTheLines",
                               Qt::LeftToRight,
                               230,
                               QMargins(5, 7, 5, 9),
                               {{100, 20}, {100, 20}, {100, 20}},
                               {},
                               {QRect(5, 7, 100, 20), QRect(115, 7, 100, 20), QRect(5, 33, 100, 20)},
                               62},
                      FlowCase{"HiddenItemsTakeNoRoom",
                               Qt::LeftToRight,
                               400,
                               {},
                               {{100, 20}, {100, 20}, {100, 20}},
                               {1},
                               {QRect(0, 0, 100, 20), QRect(110, 0, 100, 20)},
                               20},
                      FlowCase{"AnItemWiderThanTheLineStandsAlone",
                               Qt::LeftToRight,
                               150,
                               {},
                               {{50, 20}, {300, 20}, {50, 20}},
                               {},
                               {QRect(0, 0, 50, 20), QRect(0, 26, 150, 20), QRect(0, 52, 50, 20)},
                               72},
                      FlowCase{"CentredLinesShareWhatTheyLeaveFree",
                               Qt::LeftToRight,
                               330,
                               {},
                               {{100, 20}, {100, 20}, {100, 20}, {50, 20}},
                               {},
                               {QRect(5, 0, 100, 20), QRect(115, 0, 100, 20), QRect(225, 0, 100, 20),
                                QRect(140, 26, 50, 20)},
                               46,
                               Qt::AlignHCenter},
                      FlowCase{"CentredRightToLeft",
                               Qt::RightToLeft,
                               330,
                               {},
                               {{100, 20}, {50, 20}},
                               {},
                               {QRect(145, 0, 100, 20), QRect(85, 0, 50, 20)},
                               20,
                               Qt::AlignHCenter},
                      FlowCase{"Empty", Qt::LeftToRight, 300, QMargins(4, 4, 4, 4), {}, {}, {}, 8}),
    [](const ::testing::TestParamInfo<FlowCase> &info) { return std::string(info.param.name); });

TEST(FlowLayoutHints, TheHintIsOneLineAndTheMinimumTheWidestItem)
{
    QWidget container;
    auto *layout = new FlowLayout(8, 8, &container);
    layout->setContentsMargins(2, 3, 4, 5);
    for (const QSize size : {QSize(40, 10), QSize(70, 25), QSize(30, 15)}) {
        layout->addWidget(new HintedWidget(size, &container));
    }
    // The hint puts every item on one line: 2+40+8+70+8+30+4 = 162 wide and 3+25+5 = 33 tall; the
    // minimum width is the widest item, 70, plus margins, giving 76.
    EXPECT_EQ(layout->sizeHint(), QSize(2 + 40 + 8 + 70 + 8 + 30 + 4, 3 + 25 + 5));
    EXPECT_EQ(layout->minimumSize(), QSize(2 + 70 + 4, 3 + 25 + 5));
    EXPECT_TRUE(layout->hasHeightForWidth());
}

TEST(FlowLayoutHints, TakingAnItemLeavesTheOthers)
{
    QWidget container;
    auto *layout = new FlowLayout(&container);
    auto *first = new QWidget(&container);
    auto *second = new QWidget(&container);
    layout->addWidget(first);
    layout->addWidget(second);
    // takeAt hands the item to the caller, which deletes it; the widget stays a child of the
    // container. Indexes past the end or below zero give nullptr.
    QLayoutItem *taken = layout->takeAt(0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->widget(), first);
    delete taken;
    EXPECT_EQ(layout->count(), 1);
    EXPECT_EQ(layout->itemAt(0)->widget(), second);
    EXPECT_EQ(layout->takeAt(5), nullptr);
    EXPECT_EQ(layout->itemAt(-1), nullptr);
}

} // namespace
} // namespace lunveris
