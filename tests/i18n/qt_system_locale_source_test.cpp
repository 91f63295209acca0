/*
 * Checks that the Qt-backed system locale source reports QLocale::system().uiLanguages() unchanged
 * and emits changed once for each LocaleChange event sent to the application instance.
 */
#include "i18n/qt_system_locale_source.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace lunveris {
namespace {

TEST(QtSystemLocaleSourceTest, GivesTheSystemsInterfaceLanguagesAsTags)
{
    const QtSystemLocaleSource source;
    EXPECT_EQ(source.preferredLocales(), QLocale::system().uiLanguages());
}

TEST(QtSystemLocaleSourceTest, AnnouncesALocaleChangeOfTheApplication)
{
    QtSystemLocaleSource source;
    QSignalSpy changed(&source, &SystemLocaleSource::changed);

    // sendEvent delivers the event synchronously, so the signal count can be checked right after
    // it.
    QEvent localeChange(QEvent::LocaleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &localeChange);
    EXPECT_EQ(changed.count(), 1);

    // Other objects' locale changes (a widget's own setLocale) are not the system's.
    QObject other;
    QCoreApplication::sendEvent(&other, &localeChange);
    QEvent languageChange(QEvent::LanguageChange);
    // A LanguageChange sent to the application does not count as a locale change either.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &languageChange);
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
} // namespace lunveris
