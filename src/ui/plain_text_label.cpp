#include "ui/plain_text_label.h"

namespace lunveris {

PlainTextLabel::PlainTextLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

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

} // namespace lunveris
