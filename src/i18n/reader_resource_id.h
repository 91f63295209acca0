#pragma once

#include <QString>
#include <QStringView>

namespace lunveris {

/// Resource identifiers that are made from a value rather than written out.
class ReaderResourceId {
public:
    ReaderResourceId() = delete;

    /// The identifier of a language's display name, "reader.interface_language." followed by the code.
    static QString interfaceLanguageName(QStringView code);
};

} // namespace lunveris
