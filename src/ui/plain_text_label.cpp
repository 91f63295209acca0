/*
 * Keeps a QLabel in plain-text format from construction on, switches mouse and keyboard selection
 * together with focus, and re-applies a start-side alignment whenever the layout direction
 * changes.
 */
#include "ui/plain_text_label.h"

#include <QEvent>

namespace lunveris {

PlainTextLabel::PlainTextLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

// Delegates to the parent-only constructor so the plain format is set before the text arrives, and
// the text is never read as markup.
PlainTextLabel::PlainTextLabel(const QString &text, QWidget *parent) : PlainTextLabel(parent)
{
    setText(text);
}

bool PlainTextLabel::isSelectable() const
{
    return textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
}

void PlainTextLabel::setSelectable(bool selectable)
{
    // Plain text has no links, so selection is the only interaction there is.
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::NoTextInteraction);
    setFocusPolicy(selectable ? Qt::StrongFocus : Qt::NoFocus);
}

void PlainTextLabel::alignToLayoutStart(Qt::Alignment vertical)
{
    _startAlignedVertically = vertical;
    applyStartAlignment();
}

void PlainTextLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        applyStartAlignment();
    }
}

void PlainTextLabel::applyStartAlignment()
{
    if (_startAlignedVertically) {
        // AlignAbsolute makes left and right literal, so the start side is chosen here: right for
        // right-to-left, left otherwise.
        setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                     Qt::AlignAbsolute | *_startAlignedVertically);
    }
}

} // namespace lunveris
