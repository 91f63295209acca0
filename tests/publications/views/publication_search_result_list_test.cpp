// The search result rows on real widgets, offscreen.

#include "publications/views/publication_search_result_list.h"

#include "platform/json_value.h"
#include "publications/publication.h"
#include "ui/plain_text_label.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

// One parameter row: the gtest name suffix, the title text, the page's layout direction and the
// row width in pixels.
struct TitleCase {
    const char *name;
    QString title;
    Qt::LayoutDirection direction;
    int width;
};

class PublicationSearchResultRowTitleTest : public testing::TestWithParam<TitleCase> {};

// A search result whose chapter has the given title, built from a one-chapter English publication.
// The other arguments to the result are the same fixed values in every row, so only the title
// varies between cases.
PublicationSearchResult resultTitled(const QString &title)
{
    const JsonObject language{{u"language_code"_s, u"en"_s},
                              {u"title"_s, title},
                              {u"content"_s, u"The lamp burned low."_s},
                              {u"blocks"_s, JsonArray{}},
                              {u"figures"_s, JsonArray{}}};
    const JsonObject json{
        {u"book_id"_s, u"row-title-book"_s},
        {u"default_title"_s, u"Book"_s},
        {u"localized_titles"_s, JsonObject{{u"en"_s, u"Book"_s}}},
        {u"available_languages"_s,
         JsonArray{JsonObject{{u"language_code"_s, u"en"_s}, {u"title"_s, u"English"_s}}}},
        {u"chapters"_s,
         JsonArray{JsonObject{
             {u"chapter_id"_s, u"ch-1"_s}, {u"order"_s, 1}, {u"languages"_s, JsonArray{language}}}}},
    };
    const Publication publication = Publication::fromJson(json, QDir::tempPath());
    const PublicationChapter &chapter = publication.chapters().first();
    return PublicationSearchResult(chapter, *chapter.contentForLanguage(u"en"_s), false, 4,
                                   u"the lamp burned low."_s, 4, 4);
}

// Paints the widget into an image of the given size over a white background, so the row and the
// label can be compared pixel for pixel.
QImage rendered(QWidget &widget, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

// The row paints its title itself; it must stand, wrap and run exactly as the word-wrapped plain-text
// label that showed it before.
TEST_P(PublicationSearchResultRowTitleTest, PaintsItsTitleAsAPlainTextLabelWould)
{
    const TitleCase &row = GetParam();
    QWidget page;
    page.setLayoutDirection(row.direction);
    QPalette palette = page.palette();
    // WindowText and ButtonText get the same colour, so the comparison holds whichever palette
    // role the row paints its title with.
    palette.setColor(QPalette::WindowText, QColor(20, 30, 40));
    palette.setColor(QPalette::ButtonText, QColor(20, 30, 40));
    page.setPalette(palette);
    QFont titleFont = page.font();
    titleFont.setPixelSize(19);

    auto *resultRow = new PublicationSearchResultRow(resultTitled(row.title), titleFont, &page);
    // Each widget is given the height that its own heightForWidth returns for the width it is laid
    // out at.
    resultRow->setGeometry(0, 0, row.width, resultRow->heightForWidth(row.width));
    auto *label = new PlainTextLabel(row.title, &page);
    label->setWordWrap(true);
    label->alignToLayoutStart(Qt::AlignVCenter);
    label->setFont(titleFont);
    // The title area is 32 pixels narrower than the row. The crop below starts at (16, 8), which
    // leaves 16 pixels of margin on each side and 8 pixels on top.
    const int inner = row.width - 32;
    const QSize labelSize(inner, label->heightForWidth(inner));
    label->setGeometry(QRect(QPoint(0, 0), labelSize));

    const QImage title = rendered(*resultRow, resultRow->size()).copy(QRect(QPoint(16, 8), labelSize));
    EXPECT_EQ(title, rendered(*label, labelSize));
    // The row must be at least tall enough for an 8-pixel top margin, the title, a 2-pixel gap,
    // one line in the page font and an 8-pixel bottom margin, with one pixel of tolerance.
    EXPECT_GE(resultRow->height(), 8 + labelSize.height() + 2 + QFontMetrics(page.font()).height() + 8 - 1);
}

// The cases cover a single line, wrapping at word boundaries in 220 pixels, markup-like text that
// must appear literally, and Latin and Arabic titles on pages of each direction.
INSTANTIATE_TEST_SUITE_P(
    Titles, PublicationSearchResultRowTitleTest,
    testing::Values(TitleCase{"OneLine", u"Chapter 1"_s, Qt::LeftToRight, 600},
                    TitleCase{"WrapsAtWords", u"A chapter title long enough to wrap over several lines"_s,
                              Qt::LeftToRight, 220},
                    TitleCase{"MarkupStaysText", u"<b>Lamp</b> & more"_s, Qt::LeftToRight, 600},
                    TitleCase{"LatinOnARightToLeftPage", u"Chapter 1"_s, Qt::RightToLeft, 600},
                    TitleCase{"ArabicOnARightToLeftPage", u"الفصل الأول من الكتاب الطويل جدا"_s,
                              Qt::RightToLeft, 200},
                    TitleCase{"ArabicOnALeftToRightPage", u"الفصل الأول"_s, Qt::LeftToRight, 400}),
    [](const testing::TestParamInfo<TitleCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace lunveris
