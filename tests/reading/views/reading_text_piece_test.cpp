/*
 * Tests ReadingTextPiece, a widget that lays out a plain string in a reading style and maps
 * between character offsets and positions on screen. Each test builds a piece with testStyle and
 * sizes it to heightForWidth at some width. The early tests check selection, cursor rectangles,
 * offsetAt and the mark widget. The later tests read layoutCount and keptParagraphLayoutCount to
 * check three things: the text is laid out only once at the width it is shown at, painting after a
 * move does not lay it out again, and only paragraphs near the view keep their lines.
 */
#include "reading/views/reading_text_piece.h"

#include "screens/reader_screen_test_window.h"
#include "ui/widget_test_window.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

LunverisReadingTextStyle testStyle()
{
    // One fixed style, black and in English, is used by every test, so the layouts compare between
    // runs.
    return LunverisReadingTypography::style(Qt::black, nullptr, u"en", 18, 1.6);
}

TEST(ReadingTextPieceTest, MarkupIsShownAsText)
{
    // The string contains tags and an entity; the piece keeps them as literal characters, so
    // offsets 0 to 11 select the 11 characters of "<b>bold</b>".
    ReadingTextPiece piece(u"<b>bold</b> &amp; more"_s, testStyle());
    piece.resize(400, piece.heightForWidth(400));
    EXPECT_EQ(piece.text(), u"<b>bold</b> &amp; more"_s);
    piece.setSelection(0, 11);
    EXPECT_EQ(piece.selectedText(), u"<b>bold</b>"_s);
}

TEST(ReadingTextPieceTest, MapsOffsetsToLinesAndBack)
{
    // Forty words wrap over several lines at width 200, and the newline then starts a second
    // paragraph below them.
    QString text;
    for (int index = 0; index < 40; ++index) {
        text += u"word%1 "_s.arg(index);
    }
    text += u"\nsecond paragraph"_s;
    ReadingTextPiece piece(text, testStyle());
    piece.resize(200, piece.heightForWidth(200));
    const QRectF first = piece.cursorRect(0);
    const qint64 second = text.indexOf(u"second");
    const QRectF later = piece.cursorRect(second);
    EXPECT_GT(later.top(), first.top());
    // A point just right of the middle of the cursor rectangle at "second" maps back to that same
    // offset.
    EXPECT_EQ(piece.offsetAt(later.center() + QPointF(1, 0)), second);
    // Offsets beyond the text are clamped.
    EXPECT_EQ(piece.cursorRect(text.size() + 100), piece.cursorRect(text.size()));
    // A negative offset clamps to the start, giving the same rectangle as offset 0.
    EXPECT_EQ(piece.cursorRect(-5), first);
}

// The mark widget takes the key as its object name and is placed at the top-left of the range's
// first character; setting the mark to none removes the widget.
TEST(ReadingTextPieceTest, TheMarkKeyStandsAtTheRangeStart)
{
    const QString text = u"Some words before the revealed heading and after it."_s;
    ReadingTextPiece piece(text, testStyle());
    piece.resize(180, piece.heightForWidth(180));
    piece.setMark(ReadingPieceMark::reveal, text.indexOf(u"revealed"), text.indexOf(u"revealed") + 8,
                  u"key"_s);
    ASSERT_NE(piece.markWidget(), nullptr);
    EXPECT_EQ(piece.markWidget()->objectName(), u"key"_s);
    EXPECT_EQ(piece.markWidget()->geometry().topLeft(),
              piece.cursorRect(text.indexOf(u"revealed")).topLeft().toPoint());
    piece.setMark(ReadingPieceMark::none, 0, 0);
    EXPECT_EQ(piece.markWidget(), nullptr);
}

// 2000 paragraphs make the piece far taller than the 400-high window. Ten moves, each followed by
// a repaint, must leave the layout count as it was after the first show, so painting at a new
// position reuses the existing layout.
TEST(ReadingTextPieceTest, ScrollingPaintsWithoutLayingOutAgain)
{
    QString text;
    for (int index = 0; index < 2000; ++index) {
        text += u"Paragraph %1 with some words to wrap around the column.\n"_s.arg(index);
    }
    QWidget window;
    auto *piece = new ReadingTextPiece(text, testStyle(), &window);
    window.resize(500, 400);
    piece->setGeometry(0, 0, 500, piece->heightForWidth(500));
    window.show();
    // Settling lets the first show and paint, with its layout, finish before the count is taken.
    test::settle(5);
    const int layouts = piece->layoutCount();
    for (int step = 0; step < 10; ++step) {
        piece->move(0, -step * 1000);
        piece->repaint();
    }
    EXPECT_EQ(piece->layoutCount(), layouts);
}

TEST(ReadingTextPieceTest, KeepsTheLinesOfTheParagraphsShownOnly)
{
    // Guards a long chapter against holding the glyphs of every paragraph it ever laid out: many times
    // the memory of its text.
    QString text;
    for (int index = 0; index < 2000; ++index) {
        text += u"Paragraph %1 with some words to wrap around the column.\n"_s.arg(index);
    }
    QWidget window;
    auto *piece = new ReadingTextPiece(text, testStyle(), &window);
    window.resize(500, 400);
    piece->setGeometry(0, 0, 500, piece->heightForWidth(500));
    window.show();
    test::settle(5);
    const QRectF end = piece->cursorRect(text.size());
    // Scrolled through to the end, screen by screen.
    for (int top = 0; top < piece->height(); top += 400) {
        piece->move(0, -top);
        piece->repaint();
    }
    // Fewer than 200 of the 2000 paragraphs keep their lines after the full scroll, so lines that
    // go off screen are dropped as the view moves on.
    EXPECT_LT(piece->keptParagraphLayoutCount(), 200);
    // Lines laid out again are the lines laid out first.
    EXPECT_EQ(piece->cursorRect(text.size()), end);
    const qint64 middle = text.indexOf(u"Paragraph 1000 ");
    // A paragraph in the middle, scrolled past long before, still maps from offset to point and
    // back, laid out again as it was the first time.
    EXPECT_EQ(piece->offsetAt(piece->cursorRect(middle).center() + QPointF(1, 0)), middle);
}

TEST(ReadingTextPieceTest, IsLaidOutOnceAtTheWidthItIsShownAt)
{
    QString text;
    for (int index = 0; index < 200; ++index) {
        text += u"Paragraph %1 with some words to wrap around the column.\n"_s.arg(index);
    }
    QWidget window;
    auto *piece = new ReadingTextPiece(text, testStyle(), &window);
    // The provisional widths a page asks about while it is put together lay nothing out.
    EXPECT_GT(piece->heightForWidth(40), piece->heightForWidth(400));
    piece->setGeometry(0, 0, 400, piece->heightForWidth(400));
    // Even after setGeometry, nothing has been laid out while the window is hidden.
    EXPECT_EQ(piece->layoutCount(), 0);
    window.resize(400, 300);
    window.show();
    test::settle(5);
    // Showing the piece at 400 wide lays the text out exactly once.
    EXPECT_EQ(piece->layoutCount(), 1);
    const int laidOut = piece->heightForWidth(400);
    // Asking for the height again at the laid-out width reuses that layout.
    EXPECT_EQ(piece->layoutCount(), 1);
    // The height is now the laid-out one: the text's last line ends at it.
    EXPECT_NEAR(piece->cursorRect(text.size()).bottom(), laidOut, piece->textStyle().lineSpacing());
}

} // namespace
} // namespace lunveris
