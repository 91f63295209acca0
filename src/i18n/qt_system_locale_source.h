#pragma once

#include "i18n/system_locale_source.h"

namespace lunveris {

/// The system's user-interface languages as Qt reports them (QLocale::system().uiLanguages()), changed
/// whenever the application receives a locale change event from the platform.
///
/// Only the tags are taken from Qt; matching them to interface languages is the reader's own, since
/// QLocale would turn some codes into others.
class QtSystemLocaleSource final : public SystemLocaleSource {
    Q_OBJECT

public:
    /// Watches the application object, which must exist.
    explicit QtSystemLocaleSource(QObject *parent = nullptr);

    QStringList preferredLocales() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace lunveris
