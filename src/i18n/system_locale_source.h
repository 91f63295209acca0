#pragma once

#include <QObject>
#include <QStringList>

namespace lunveris {

/// The platform's preferred locales, as BCP 47 tags in the platform's order, behind an interface so
/// that tests choose them and announce a change.
class SystemLocaleSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    /// The preferred locales now; read afresh at each call.
    virtual QStringList preferredLocales() const = 0;

signals:
    /// The preferred locales may have changed.
    void changed();
};

} // namespace lunveris
