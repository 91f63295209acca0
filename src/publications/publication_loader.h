#pragma once

#include "publications/publication.h"

#include <QByteArrayView>
#include <QCoroTask>
#include <QList>
#include <QString>

namespace lunveris {

/// Reads a package's publication.json strictly into publications; a service without state.
///
/// Nothing is repaired: the first violation fails the load with a FormatError whose message is fixed.
/// File-system failures pass through as IoError, JSON syntax errors as JsonParseError.
class PublicationLoader {
public:
    /// The largest publication.json and figure file read; far beyond any real package, it only keeps
    /// a hostile file from exhausting memory.
    static constexpr qint64 maximumFileBytes = qint64(512) * 1024 * 1024;

    /// The publications (at least one) of a publication.json; its folder is the package folder that
    /// figure paths are resolved against and checked in.
    QCoro::Task<QList<Publication>> load(QString file) const;

    /// What load does once the file is read: parse, read every publication, attach the content identity
    /// of an identity-enabled document and check every figure file below packageFolder.
    static QList<Publication> loadDocument(QByteArrayView bytes, const QString &packageFolder);
};

} // namespace lunveris
