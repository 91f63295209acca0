#pragma once

#include <QString>

namespace lunveris {

class PublicationCatalog;

/// The key under which the reading state of a publication is kept (ribbons, recent entries, table-of-
/// contents visibility, study markers): the first legacy book id of the catalog work that lists bookId
/// among its legacy book ids, else of the work that lists a publication with that id; bookId itself when
/// there is no such work or it has no legacy book id. Every language edition of a work with a legacy
/// book id so shares one key, and a migrated legacy book keeps its state.
QString readingStateBookId(const QString &bookId, const PublicationCatalog &catalog);

} // namespace lunveris
