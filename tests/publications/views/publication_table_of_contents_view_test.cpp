/*
 * Checks the table-of-contents view and its rows on real widgets. The texts must reach plain-text
 * labels unchanged, the fonts and colour must follow the given text style, a body builder must be
 * able to replace the body, and each row must split its width between title, dotted leader and
 * page number in either direction. table() supplies a heading and an entry title that contain
 * markup, so any rich-text handling would show. laidOut() shows a single row in a window and
 * reports its geometry.
 */
#include "publications/views/publication_table_of_contents_view.h"

#include "publications/views/publication_table_of_contents_row.h"
#include "support/qt_printers.h"
#include "ui/plain_text_label.h"
#include "ui/widget_test_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

PublicationTableOfContents table()
{
    // Both the heading and the first entry title carry tags and an ampersand, which must come
    // through as literal text.
    return PublicationTableOfContents(u"<b>Contents</b>"_s,
                                      {{u"First & <i>one</i>"_s, u"1"_s, 40}, {u"Second"_s, u"12"_s, 52}},
                                      u"The body text."_s);
}

// The body is expected to take this style's 19-pixel size and its colour, while keeping the page's
// font family.
const LunverisTextStyle bodyStyle{19, 1.5, 400, QColor(10, 20, 30)};

// Collects the texts of the labels in the order that findChildren yields them.
QStringList texts(const QList<PlainTextLabel *> &labels)
{
    QStringList list;
    for (const PlainTextLabel *label : labels) {
        list.append(label->text());
    }
    return list;
}

TEST(PublicationTableOfContentsViewTest, ShowsHeadingEntriesAndBodyAsPlainText)
{
    PublicationTableOfContentsView view(table(), bodyStyle);
    const auto *heading = view.findChild<PlainTextLabel *>(u"publication-toc-heading"_s);
    ASSERT_NE(heading, nullptr);
    // The heading keeps its markup as literal characters, and its label is set to plain-text
    // format.
    EXPECT_EQ(heading->text(), u"<b>Contents</b>"_s);
    EXPECT_EQ(heading->textFormat(), Qt::PlainText);

    const QList<PublicationTableOfContentsRow *> rows = view.findChildren<PublicationTableOfContentsRow *>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(texts(rows[0]->findChildren<PlainTextLabel *>()),
              (QStringList{u"First & <i>one</i>"_s, u"1"_s}));
    EXPECT_EQ(texts(rows[1]->findChildren<PlainTextLabel *>()), (QStringList{u"Second"_s, u"12"_s}));

    const auto *body = view.findChild<PlainTextLabel *>(u"publication-toc-body"_s);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->text(), u"The body text."_s);
    EXPECT_TRUE(body->isSelectable());
    EXPECT_TRUE(body->wordWrap());
}

// The page's Serif family reaches both labels. The body takes its size and colour from the style,
// while the heading is drawn at 24 pixels in bold.
TEST(PublicationTableOfContentsViewTest, TheTextStyleIsTheDefaultAndTheHeadingAHeadline)
{
    QWidget page;
    QFont family(u"Serif"_s);
    page.setFont(family);
    auto *view = new PublicationTableOfContentsView(table(), bodyStyle, {}, &page);
    const auto *body = view->findChild<PlainTextLabel *>(u"publication-toc-body"_s);
    const auto *heading = view->findChild<PlainTextLabel *>(u"publication-toc-heading"_s);
    ASSERT_NE(body, nullptr);
    ASSERT_NE(heading, nullptr);

    EXPECT_EQ(body->font().pixelSize(), 19);
    EXPECT_EQ(body->font().family(), page.font().family());
    EXPECT_EQ(body->palette().color(QPalette::WindowText), QColor(10, 20, 30));
    EXPECT_EQ(heading->font().pixelSize(), 24);
    EXPECT_EQ(heading->font().weight(), QFont::Bold);
    EXPECT_EQ(heading->font().family(), page.font().family());
}

// The builder receives the body text, and the widget it returns replaces the default body label. A
// builder that returns null leaves the default body label in place.
TEST(PublicationTableOfContentsViewTest, ABodyBuilderReplacesTheDefaultBody)
{
    QString given;
    PublicationTableOfContentsView built(table(), bodyStyle, [&](const QString &body) {
        given = body;
        auto widget = std::make_unique<QLabel>(u"custom"_s);
        widget->setObjectName(u"custom-body"_s);
        return std::unique_ptr<QWidget>(std::move(widget));
    });
    EXPECT_EQ(given, u"The body text."_s);
    EXPECT_NE(built.findChild<QLabel *>(u"custom-body"_s), nullptr);
    EXPECT_EQ(built.findChild<PlainTextLabel *>(u"publication-toc-body"_s), nullptr);

    PublicationTableOfContentsView declined(table(), bodyStyle, [](const QString &) { return nullptr; });
    EXPECT_NE(declined.findChild<PlainTextLabel *>(u"publication-toc-body"_s), nullptr);
}

// What a laid-out row reports: whether it draws the leader, and the geometry of its title and page
// labels.
struct RowLayout {
    bool leader;
    QRect title;
    QRect page;
};

// Shows one row in a window of the given direction and width. The row is resized before and after
// the window is shown, and its layout is activated, so the geometry read back belongs to the
// requested width.
RowLayout laidOut(Qt::LayoutDirection direction, int width)
{
    QWidget window;
    window.setLayoutDirection(direction);
    auto *row = new PublicationTableOfContentsRow({u"Title"_s, u"7"_s, 3}, &window);
    row->resize(width, 40);
    test::showActiveWindow(window, QSize(width, 40));
    row->resize(width, 40);
    test::flushEvents();
    row->layout()->activate();
    return {row->showsLeader(),
            row->findChild<PlainTextLabel *>(u"publication-toc-entry-title"_s)->geometry(),
            row->findChild<PlainTextLabel *>(u"publication-toc-entry-page"_s)->geometry()};
}

// 360 pixels is the narrowest row that draws the leader. Without a leader, a 300-pixel row gives
// the title 300 minus pageNumberWidth. At 600 pixels, at least one empty pixel column separates
// the title from the page number.
TEST(PublicationTableOfContentsRowTest, TheLeaderNeedsARowOfAtLeast360)
{
    EXPECT_TRUE(laidOut(Qt::LeftToRight, 360).leader);
    EXPECT_FALSE(laidOut(Qt::LeftToRight, 359).leader);
    // Without a leader the title has all the room but the page number's box.
    const RowLayout narrow = laidOut(Qt::LeftToRight, 300);
    EXPECT_EQ(narrow.title.width(), 300 - PublicationTableOfContentsRow::pageNumberWidth);
    const RowLayout wide = laidOut(Qt::LeftToRight, 600);
    EXPECT_LT(wide.title.right(), wide.page.left() - 1);
}

// In left-to-right rows the page box sits flush at the right edge and is exactly pageNumberWidth
// wide. In right-to-left rows it mirrors to x = 0, with the title reaching the right edge. The
// 360-pixel leader threshold holds in either direction.
TEST(PublicationTableOfContentsRowTest, RightToLeftPutsThePageNumberOnTheLeft)
{
    for (const int width : {300, 600}) {
        const RowLayout ltr = laidOut(Qt::LeftToRight, width);
        EXPECT_LT(ltr.title.left(), ltr.page.left()) << width;
        EXPECT_EQ(ltr.page.right(), width - 1) << width;
        EXPECT_EQ(ltr.page.width(), PublicationTableOfContentsRow::pageNumberWidth);

        const RowLayout rtl = laidOut(Qt::RightToLeft, width);
        EXPECT_LT(rtl.page.left(), rtl.title.left()) << width;
        EXPECT_EQ(rtl.page.left(), 0) << width;
        EXPECT_EQ(rtl.title.right(), width - 1) << width;
    }
    EXPECT_FALSE(laidOut(Qt::RightToLeft, 300).leader);
    EXPECT_TRUE(laidOut(Qt::RightToLeft, 600).leader);
}

// The dots are painted: assistive technology meets only the title and the page number.
TEST(PublicationTableOfContentsRowTest, TheLeaderIsNoWidget)
{
    PublicationTableOfContentsRow row({u"Title"_s, u"7"_s, 3});
    // Only two child widgets exist, the title label and the page label.
    EXPECT_EQ(row.findChildren<QWidget *>().size(), 2);
}

} // namespace
} // namespace lunveris
