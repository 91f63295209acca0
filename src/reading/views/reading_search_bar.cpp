/*
 * A search bar made of a line edit and a trailing row with previous and next buttons, a counter
 * label and a cancel button, painted on the raised surface with an outline along its top edge. The
 * bar only turns input into signals: textChanged, stepRequested with +1 or -1, and
 * cancelRequested. The counter's text is pushed in from outside through setCounter. resizeEvent
 * switches the one box layout between side by side and stacked as the bar's width crosses
 * sideBySideWidth. The field is restyled on each palette change and each show, so it follows the
 * page it stands on.
 */
#include "reading/views/reading_search_bar.h"

#include "design/lunveris_metrics.h"
#include "design/views/lunveris_design_context.h"
#include "i18n/reader_localizations.h"
#include "reading/publication_chapter_reader_commands.h"
#include "reading/views/reading_overlay_parts.h"
#include "ui/plain_text_label.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

namespace lunveris {

using namespace Qt::StringLiterals;

namespace {

// The inset on all four sides of the bar.
constexpr int searchBarPadding = 12;
constexpr int searchBarWideGap = 12;
// The gap between the field and the row when the field stands above the row.
constexpr int searchBarNarrowGap = LunverisMetrics::spaceSmall;
// The gap between the buttons and the counter within the row.
constexpr int searchBarButtonGap = 4;

} // namespace

ReadingSearchBar::ReadingSearchBar(const QWidget *context, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"reading-search-panel"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _field = new QLineEdit(this);
    _field->setObjectName(u"reading-search-field"_s);
    const QString label = readerText(context, u"reader.search_publication");
    _field->setPlaceholderText(label);
    _field->setAccessibleName(label);
    _field->setClearButtonEnabled(true);
    styleLunverisControl(_field);

    _previous = readingOverlayButton(u"reading-search-previous"_s, readerText(context, u"reader.previous"),
                                     u"text"_s, this);
    _next =
        readingOverlayButton(u"reading-search-next"_s, readerText(context, u"reader.next"), u"text"_s, this);
    // The counter starts empty in context's muted text colour and does not wrap, so "active /
    // count" stays on a single line.
    _counter = readingOverlayLabel({}, LunverisTextRole::largeLabel, lunverisColors(context).textMuted, this);
    _counter->setObjectName(u"reading-search-counter"_s);
    _counter->setWordWrap(false);
    _cancel = readingOverlayButton(u"reading-search-cancel"_s, readerText(context, u"reader.cancel"),
                                   u"text"_s, this);
    for (QPushButton *button : {_previous, _next, _cancel}) {
        // The row shrinks with a narrow bar rather than pushing it wider than the page.
        button->setMinimumWidth(0);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    _row = new QHBoxLayout;
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(searchBarButtonGap);
    // The leading stretch pushes the buttons and the counter to the end of the row, including when
    // the row spans the full width below the field.
    _row->addStretch(1);
    _row->addWidget(_previous);
    _row->addWidget(_next);
    _row->addWidget(_counter);
    _row->addWidget(_cancel);

    _layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    _layout->setContentsMargins(searchBarPadding, searchBarPadding, searchBarPadding, searchBarPadding);
    _layout->setSpacing(searchBarWideGap);
    // Stretch factor 1 gives the field all the width the row leaves free when the two stand side
    // by side.
    _layout->addWidget(_field, 1);
    _layout->addLayout(_row);
    setCounter(PublicationChapterReaderCommands::searchCounter(-1, 0));
    // This matches the initial value of _sideBySide, which is true; the first resize stacks the
    // bar if it is narrower than sideBySideWidth.
    arrange(true);

    connect(_field, &QLineEdit::textChanged, this, &ReadingSearchBar::textChanged);
    // Enter in the field steps forward, as the next button does.
    connect(_field, &QLineEdit::returnPressed, this, [this] { emit stepRequested(+1); });
    connect(_previous, &QPushButton::clicked, this, [this] { emit stepRequested(-1); });
    connect(_next, &QPushButton::clicked, this, [this] { emit stepRequested(+1); });
    connect(_cancel, &QPushButton::clicked, this, &ReadingSearchBar::cancelRequested);
}

void ReadingSearchBar::changeEvent(QEvent *event)
{
    // The base handler runs first, and the field is then restyled from the palette the bar now
    // has.
    QWidget::changeEvent(event);
    // The page's reading appearance (light, dark or the system's) changed around the bar.
    if (event->type() == QEvent::PaletteChange) {
        styleLunverisControl(_field);
    }
}

void ReadingSearchBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The field was styled before the bar stood on its page, whose appearance it takes now.
    styleLunverisControl(_field);
}

void ReadingSearchBar::setCounter(const QString &text)
{
    _counter->setText(text);
}

void ReadingSearchBar::arrange(bool sideBySide)
{
    _sideBySide = sideBySide;
    _layout->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    _layout->setSpacing(sideBySide ? searchBarWideGap : searchBarNarrowGap);
}

void ReadingSearchBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The bar stays side by side at a width of exactly sideBySideWidth and stacks one pixel below
    // it. Arranging happens only when the state flips, so ordinary resizes leave the direction and
    // spacing alone.
    const bool sideBySide = event->size().width() >= sideBySideWidth;
    if (sideBySide != _sideBySide) {
        arrange(sideBySide);
    }
}

void ReadingSearchBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const LunverisSemanticColors &colours = lunverisColors(this);
    // The whole rectangle is filled first, and the outline colour then draws a single line along
    // the top edge.
    painter.fillRect(rect(), colours.raisedSurface);
    painter.setPen(colours.outline);
    painter.drawLine(rect().topLeft(), rect().topRight());
}

} // namespace lunveris
