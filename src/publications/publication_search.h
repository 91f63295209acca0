#pragma once

#include "publications/publication_search_result.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace lunveris {

class Publication;

/// Searches one language of a publication for a text, case-insensitively, in chapter titles and chapter
/// texts. The results come in chapter order and, within a chapter, the title match first, then the text
/// matches in text order; a query that is blank once trimmed finds nothing. The index of the publication
/// language is built on a worker at its first search (PublicationSearchCache) and every query also runs on
/// a worker. Event loop thread only; fails only when the index could not be built.
QCoro::Task<QList<PublicationSearchResult>> searchPublicationAsync(Publication publication,
                                                                   QString languageCode, QString query);

} // namespace lunveris
