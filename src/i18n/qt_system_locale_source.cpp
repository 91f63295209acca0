/*
 * Reports the system's UI language tags from QLocale. It filters events on the application object
 * and emits changed when that object receives a locale change.
 */
#include "i18n/qt_system_locale_source.h"

#include "platform/errors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>

namespace lunveris {

QtSystemLocaleSource::QtSystemLocaleSource(QObject *parent) : SystemLocaleSource(parent)
{
    QCoreApplication *application = QCoreApplication::instance();
    // The filter can only be installed on an existing application, so construction fails without
    // one.
    if (application == nullptr) {
        throw StateError(QStringLiteral("The system locales need an application object."));
    }
    application->installEventFilter(this);
}

QStringList QtSystemLocaleSource::preferredLocales() const
{
    return QLocale::system().uiLanguages();
}

bool QtSystemLocaleSource::eventFilter(QObject *watched, QEvent *event)
{
    // Events for other objects, and all other event types, are ignored.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::LocaleChange) {
        emit changed();
    }
    // Returning false lets the locale change go on to its normal handlers.
    return false;
}

} // namespace lunveris
