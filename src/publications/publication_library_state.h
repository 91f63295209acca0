#pragma once

#include "publications/publication.h"
#include "publications/publication_catalog.h"
#include "publications/publication_migration_journal.h"

#include <QList>

#include <optional>

namespace lunveris {

/// One finished load of the library, as the library loader hands it to the home: an immutable value.
struct PublicationLibraryState {
    /// The installed publications that passed, in the library's order.
    QList<Publication> publications;
    /// The catalog the library was loaded against.
    PublicationCatalog catalog;
    /// The legacy migration's journal, or nothing when there is none.
    std::optional<PublicationMigrationJournal> migrationJournal;
    /// How many publications this load quarantined and had their reading state removed.
    int securityEventCount = 0;
};

} // namespace lunveris
