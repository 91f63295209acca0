#pragma once

#include "platform/file_operations.h"
#include "publications/publication.h"

#include <QByteArrayView>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

namespace lunveris {

/// Reads a package's publication.json strictly into publications; a service without state.
///
/// Nothing is repaired: the first violation fails the load with a FormatError whose message is fixed.
/// File-system failures pass through as IoError, JSON syntax errors as JsonParseError.
class PublicationLoader {
public:
    /// Reads publication.json and the figure files through fileOperations, which must outlive the loader.
    explicit PublicationLoader(FileOperations &fileOperations = systemFileOperations());

    /// The largest publication.json and figure file read; far beyond any real package, it only keeps
    /// a hostile file from exhausting memory.
    static constexpr qint64 maximumFileBytes = qint64(512) * 1024 * 1024;

    /// The lowercase SHA-256 of a package's figure files by their path in the package ("figures/...").
    using FigureDigests = QHash<QString, QString>;

    /// The publications (at least one) of a publication.json; its folder is the package folder that
    /// figure paths are resolved against and checked in.
    QCoro::Task<QList<Publication>> load(QString file) const;

    /// What load does once the file is read: parse, read every publication, attach the content identity
    /// of an identity-enabled document and check every figure file below packageFolder, read from the
    /// real file system.
    static QList<Publication> loadDocument(QByteArrayView bytes, const QString &packageFolder);

    /// load, for a folder whose figure files were just written from validated entries: their digests are
    /// taken from knownFigures, not read again, and a figure that knownFigures lacks is missing.
    QCoro::Task<QList<Publication>> load(QString file, FigureDigests knownFigures) const;

    /// loadDocument with the figure digests of knownFigures; nothing below packageFolder is read.
    static QList<Publication> loadDocument(QByteArrayView bytes, const QString &packageFolder,
                                           const FigureDigests &knownFigures);

private:
    FileOperations *_fileOperations;
};

} // namespace lunveris
