/*
 * Ties a retranslate callback to the nearest ReaderLocalizations above a widget, rechecking on
 * show and re-parent, and reconnects only when that context object differs from the last one
 * found.
 */
#include "ui/retranslator.h"

#include "i18n/reader_localizations.h"

#include <QEvent>
#include <QWidget>

namespace lunveris {

Retranslator::Retranslator(QWidget *widget, std::function<void()> retranslate)
    : QObject(widget), _widget(widget), _retranslate(std::move(retranslate))
{
    widget->installEventFilter(this);
    attach();
}

bool Retranslator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _widget && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) {
        attach();
    }
    return QObject::eventFilter(watched, event);
}

void Retranslator::attach()
{
    ReaderLocalizations *found = ReaderLocalizations::find(_widget);
    // Same context as before: the connection stands and the texts are current, so no extra
    // retranslation runs.
    if (found == _localizations) {
        return;
    }
    // The old connection is dropped first, so a context left behind no longer triggers the
    // callback.
    disconnect(_connection);
    _localizations = found;
    if (found == nullptr) {
        return;
    }
    _connection = connect(found, &ReaderLocalizations::changed, this, [this] { _retranslate(); });
    _retranslate();
}

} // namespace lunveris
