/*
 * Builds the reading shell's top bar and rearranges it by its own width. Four buttons, an elided
 * title and the language control, stacked with the title in an identity widget, are created once
 * and parented to the bar. arrange swaps only the layout, choosing one of three arrangements, and
 * resizeEvent calls it with every new width. setLabels replaces the action texts later, and
 * refreshIcons recolours the icons and mirrors the back arrow after palette or direction changes.
 */
#include "reading/views/lunveris_reading_context_bar.h"

#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "design/views/lunveris_icons.h"
#include "ui/icon_text_button.h"
#include "ui/plain_text_label.h"

#include <QAccessible>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace lunveris {

namespace {

/// A title label that elides its plain text to one line at any width.
class ElidedTitle final : public PlainTextLabel {
public:
    using PlainTextLabel::PlainTextLabel;

    // Keeps the whole text for the tooltip and the accessible name, while the visible text is the
    // elided form.
    void setFullText(const QString &text)
    {
        _full = text;
        setToolTip(text);
        setAccessibleName(text);
        refresh();
    }
    // A minimum width of 0 lets the layout squeeze the title as far as it must; elision absorbs
    // the loss.
    QSize minimumSizeHint() const override { return {0, PlainTextLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override
    {
        // Asks for the width of the whole text, so the title gets full width when there is room.
        return {fontMetrics().horizontalAdvance(_full), PlainTextLabel::sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        PlainTextLabel::resizeEvent(event);
        refresh();
    }

private:
    // Elides to the current width, clamped to at least 0; it reruns on every resize and every new
    // text.
    void refresh() { setText(fontMetrics().elidedText(_full, Qt::ElideRight, std::max(0, width()))); }
    QString _full;
};

// Unlike the chevron buttons, this button stays enabled even with an empty run, and a click then
// does nothing. run is captured by copy.
IconTextButton *action(const QString &key, const QString &label, const std::function<void()> &run)
{
    auto *button = new IconTextButton;
    button->setObjectName(key);
    button->setLabel(label);
    QObject::connect(button, &QAbstractButton::clicked, button, [run] {
        if (run) {
            run();
        }
    });
    return button;
}

} // namespace

LunverisReadingContextBar::LunverisReadingContextBar(Fields fields, QWidget *languageControl, QWidget *parent)
    : QWidget(parent)
    , _fields(std::move(fields))
    , _library(action(QStringLiteral("reading-library-action"), _fields.libraryLabel, _fields.onLibrary))
    , _tableOfContents(action(QStringLiteral("reading-toc-action"), _fields.tableOfContentsLabel,
                              _fields.onToggleTableOfContents))
    , _search(action(QStringLiteral("reading-search-action"), _fields.searchLabel, _fields.onSearch))
    , _more(action(QStringLiteral("reading-more-action"), _fields.moreLabel, _fields.onMore))
    , _title(new ElidedTitle)
    , _languageControl(languageControl)
    , _identity(new QWidget)
{
    setObjectName(QStringLiteral("lunveris-reading-context-bar"));
    setAutoFillBackground(false);
    _title->setObjectName(QStringLiteral("reading-publication-title"));
    _title->alignToLayoutStart(Qt::AlignVCenter);
    _title->setProperty("lunverisTextStyle",
                        LunverisReaderDesign::textRoleName(LunverisTextRole::mediumTitle).toString());
    // The cast holds because _title was created as an ElidedTitle in the initializer list.
    static_cast<ElidedTitle *>(_title)->setFullText(_fields.title);
    auto *identity = new QVBoxLayout(_identity);
    identity->setContentsMargins(0, 0, 0, 0);
    identity->setSpacing(4);
    identity->addWidget(_title);
    // AlignLeading keeps the language control at its own width on the start side instead of
    // stretching it.
    identity->addWidget(_languageControl, 0, Qt::AlignLeading);
    _identity->setAccessibleName(_fields.title);
    // The widgets are parented to the bar itself, not to any layout. Deleting a layout in arrange
    // therefore leaves them alive.
    for (QWidget *child : {static_cast<QWidget *>(_library), static_cast<QWidget *>(_tableOfContents),
                           static_cast<QWidget *>(_search), static_cast<QWidget *>(_more), _identity}) {
        child->setParent(this);
    }
    refreshIcons();
    // _arranged is still false, so this first call builds a layout even though _arrangement
    // already defaults to oneRow.
    arrange(Arrangement::oneRow);
}

void LunverisReadingContextBar::setLabels(const QString &library, const QString &tableOfContents,
                                          const QString &search, const QString &more)
{
    _fields.libraryLabel = library;
    _fields.tableOfContentsLabel = tableOfContents;
    _fields.searchLabel = search;
    _fields.moreLabel = more;
    _library->setLabel(library);
    _tableOfContents->setLabel(tableOfContents);
    _search->setLabel(search);
    _more->setLabel(more);
    // New labels change the buttons' sizes, so the parent layout is told to ask for the size hint
    // again.
    updateGeometry();
}

QSize LunverisReadingContextBar::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QWidget::sizeHint();
}

void LunverisReadingContextBar::arrange(Arrangement arrangement)
{
    // A second call with the same arrangement keeps the existing layout.
    if (_arranged && arrangement == _arrangement) {
        return;
    }
    _arranged = true;
    _arrangement = arrangement;
    // A widget holds only one layout, so the old one is deleted before a new one is installed; its
    // widgets remain.
    delete layout();
    // The table-of-contents and search buttons are visible only in the widest arrangement.
    _tableOfContents->setVisible(arrangement == Arrangement::oneRowWithActions);
    _search->setVisible(arrangement == Arrangement::oneRowWithActions);
    if (arrangement == Arrangement::twoRows) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 8, 12, 8);
        column->setSpacing(8);
        column->addWidget(_identity);
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        // Equal stretch gives library and more half the row each.
        row->addWidget(_library, 1);
        row->addWidget(_more, 1);
        column->addLayout(row);
        return;
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(0);
    row->addWidget(_library);
    row->addSpacing(16);
    // The identity block takes whatever width the actions leave between them.
    row->addWidget(_identity, 1);
    if (arrangement == Arrangement::oneRowWithActions) {
        row->addSpacing(16);
        row->addWidget(_tableOfContents);
        row->addSpacing(8);
        row->addWidget(_search);
    }
    row->addSpacing(8);
    row->addWidget(_more);
}

void LunverisReadingContextBar::resizeEvent(QResizeEvent *event)
{
    const int width = event->size().width();
    // Below twoRowWidth the bar uses two rows; from twoRowWidth up to just under fullWidth it uses
    // one row; at fullWidth and above it adds the extra actions. The layout is swapped before the
    // base handler runs.
    arrange(width < twoRowWidth ? Arrangement::twoRows
            : width < fullWidth ? Arrangement::oneRow
                                : Arrangement::oneRowWithActions);
    QWidget::resizeEvent(event);
}

void LunverisReadingContextBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const LunverisSemanticColors &colors = lunverisColors(this);
    painter.fillRect(rect(), colors.surface);
    QColor line = colors.outline;
    line.setAlphaF(0.4);
    // A 1-pixel line in the outline colour at 40% opacity along the bottom edge.
    painter.fillRect(QRect(0, height() - 1, width(), 1), line);
}

void LunverisReadingContextBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LayoutDirectionChange) {
        refreshIcons();
    }
}

void LunverisReadingContextBar::refreshIcons()
{
    const QColor colour = lunverisColors(this).textPrimary;
    // The back arrow points to the start side.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const QIcon back = lunverisIcon(LunverisIconGlyph::arrowBack, colour);
    // In right-to-left the arrow is rendered to a 24×24 pixmap at the widget's device pixel ratio
    // and flipped horizontally; in left-to-right the icon is used as is.
    _library->setIcon(
        rightToLeft
            ? QIcon(back.pixmap(QSize(24, 24), devicePixelRatioF()).transformed(QTransform::fromScale(-1, 1)))
            : back);
    _tableOfContents->setIcon(lunverisIcon(LunverisIconGlyph::book, colour));
    _search->setIcon(lunverisIcon(LunverisIconGlyph::search, colour));
    _more->setIcon(lunverisIcon(LunverisIconGlyph::moreHorizontal, colour));
}

} // namespace lunveris
