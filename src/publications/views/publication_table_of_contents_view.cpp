/*
 * Builds a vertical page from a table of contents: the heading, one PublicationTableOfContentsRow
 * per entry, then the body, followed by a stretch. The font and optional colour of the text style
 * are set on the view itself so that every child inherits them, and only the heading overrides the
 * font. The body comes from the caller's builder when it yields a widget, otherwise from a
 * selectable plain-text label, so a body is always added.
 */
#include "publications/views/publication_table_of_contents_view.h"

#include "design/lunveris_metrics.h"
#include "publications/views/publication_table_of_contents_row.h"
#include "ui/plain_text_label.h"

#include <QPalette>
#include <QVBoxLayout>

#include <utility>

namespace lunveris {

namespace {

// Fixed pixel gap between the heading and the first entry row.
constexpr int gapAfterHeading = 16;
// The larger gap separates the last entry, or the heading when there are no entries, from the
// body.
constexpr int gapBeforeBody = LunverisMetrics::spaceExtraLarge;

} // namespace

PublicationTableOfContentsView::PublicationTableOfContentsView(PublicationTableOfContents tableOfContents,
                                                               const LunverisTextStyle &textStyle,
                                                               const BodyBuilder &bodyBuilder,
                                                               QWidget *parent)
    : QWidget(parent), _tableOfContents(std::move(tableOfContents)), _textStyle(textStyle)
{
    // Only what the style sets is set here; everything else the children inherit from around the view.
    setFont(_textStyle.font());
    // Colours only the two text roles, on a palette where nothing else is set, so every other role
    // still comes from the parent; without a colour the view's palette is left alone.
    if (_textStyle.color) {
        QPalette palette;
        palette.setColor(QPalette::WindowText, *_textStyle.color);
        palette.setColor(QPalette::Text, *_textStyle.color);
        setPalette(palette);
    }

    // No margins and no spacing, so the only vertical gaps are the two explicit ones added below.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Text from the package: plain text throughout.
    auto *heading = new PlainTextLabel(_tableOfContents.heading());
    heading->setObjectName(QStringLiteral("publication-toc-heading"));
    heading->setWordWrap(true);
    heading->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // Sizes and weights are the same in both variants of the theme; the colour is the view's.
    heading->setFont(LunverisReaderDesign::theme().font(LunverisTextRole::mediumHeadline, QFont()));
    layout->addWidget(heading);
    layout->addSpacing(gapAfterHeading);

    // Rows follow the order of entries(); an empty list adds no rows, and both gaps are still
    // added.
    for (const PublicationTableOfContentsEntry &entry : _tableOfContents.entries()) {
        auto *row = new PublicationTableOfContentsRow(entry);
        row->setObjectName(QStringLiteral("publication-toc-entry"));
        layout->addWidget(row);
    }
    layout->addSpacing(gapBeforeBody);

    // An empty builder and a builder that returns null both lead to the default label.
    std::unique_ptr<QWidget> body = bodyBuilder ? bodyBuilder(_tableOfContents.body()) : nullptr;
    if (!body) {
        auto label = std::make_unique<PlainTextLabel>(_tableOfContents.body());
        label->setObjectName(QStringLiteral("publication-toc-body"));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        label->setSelectable(true);
        body = std::move(label);
    }
    // addWidget reparents the released widget to this view, which then owns and deletes it.
    layout->addWidget(body.release());
    // The stretch keeps the content at the top when the view is taller than it needs.
    layout->addStretch(1);
}

} // namespace lunveris
