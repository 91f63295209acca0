#pragma once

#include <QString>
#include <Qt>

namespace lunveris {

/// The resources of one interface language; for now its text direction.
class ReaderResources {
public:
    explicit ReaderResources(QString languageCode) : _languageCode(std::move(languageCode)) {}

    const QString &languageCode() const { return _languageCode; }

    /// Right to left for the languages ReaderInterfaceLanguages::isRtl names, else left to right.
    Qt::LayoutDirection textDirection() const;

private:
    QString _languageCode;
};

} // namespace lunveris
