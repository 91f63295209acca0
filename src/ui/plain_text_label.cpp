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

} // namespace lunveris
