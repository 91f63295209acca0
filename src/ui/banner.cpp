/*
 * Builds a notice band on a horizontal layout: an icon label that stays hidden until it gets a
 * non-null icon, a wrapping message that takes the spare width, and flat buttons appended after
 * it. The message sets both the visible text and the accessible description, and a live-region
 * banner announces it.
 */
#include "ui/banner.h"

#include "ui/announce.h"
#include "ui/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

namespace lunveris {

namespace {

constexpr int horizontalPadding = 16;
constexpr int verticalPadding = 8;
constexpr int gap = 12;
constexpr int iconExtent = 20;

} // namespace

Banner::Banner(QWidget *parent) : QWidget(parent)
{
    // The background is filled with the background role's colour, so setBackgroundRole changes the
    // band's colour.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    // Maximum vertically: the band never grows taller than its hint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    _layout = new QHBoxLayout(this);
    _layout->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    _layout->setSpacing(gap);

    _icon = new QLabel(this);
    _icon->setObjectName(QStringLiteral("lunveris-banner-icon"));
    _icon->setFixedSize(iconExtent, iconExtent);
    _icon->hide();
    _layout->addWidget(_icon, 0, Qt::AlignVCenter);

    _message = new PlainTextLabel(this);
    _message->setWordWrap(true);
    _message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Stretch 1 gives the message the spare width, which keeps the buttons at the end.
    _layout->addWidget(_message, 1, Qt::AlignVCenter);
}

Banner::Banner(const QString &text, QWidget *parent) : Banner(parent)
{
    setText(text);
}

QString Banner::text() const
{
    return _message->text();
}

void Banner::setText(const QString &text)
{
    // An unchanged text returns early, so it is never announced twice.
    if (text == _message->text()) {
        return;
    }
    _message->setText(text);
    setAccessibleDescription(text);
    // A hidden banner stays quiet here and announces when it is next shown.
    if (_liveRegion && isVisible()) {
        announce(this, text);
    }
}

void Banner::setIcon(const QIcon &icon)
{
    _icon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(iconExtent, iconExtent));
    _icon->setVisible(!icon.isNull());
}

QPushButton *Banner::addActionButton(const QString &key, const QString &text)
{
    // Shown as given: an ampersand in the label is text, not a mnemonic marker.
    auto *button = new QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
    button->setObjectName(key);
    button->setFlat(true);
    // With autoDefault off, the button never becomes a dialog's default button on focus.
    button->setAutoDefault(false);
    _layout->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

void Banner::setLiveRegion(bool liveRegion)
{
    _liveRegion = liveRegion;
}

void Banner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events, which come from the window system, do not announce again; a
    // programmatic show does.
    if (_liveRegion && !event->spontaneous()) {
        announce(this, _message->text());
    }
}

} // namespace lunveris
