/*
 * Maps a book id to its catalog work's first legacy book id, or returns it unchanged when there is
 * none.
 */
#include "reading/reading_state_book_id.h"

#include "publications/publication_catalog.h"

namespace lunveris {

QString readingStateBookId(const QString &bookId, const PublicationCatalog &catalog)
{
    const std::optional<WorkModel> work = catalog.workForBookId(bookId);
    if (!work || work->legacyBookIds.isEmpty()) {
        return bookId;
    }
    return work->legacyBookIds.front();
}

} // namespace lunveris
