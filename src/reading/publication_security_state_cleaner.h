#pragma once

#include "platform/application_directory.h"
#include "platform/file_operations.h"
#include "publications/publication_catalog.h"
#include "publications/publication_security_event.h"

#include <QCoroTask>
#include <QList>

#include <memory>

namespace lunveris {

class PublicationTocVisibilityStore;
class ReadingRibbonStore;
class RecentPublicationsStore;

/// Removes the reading state that points into quarantined publications: their reading ribbons, recent
/// entries, table-of-contents visibility and cached search indexes (study markers stay).
///
/// The state goes under the publication id and, when the catalog lists the publication as an available
/// edition of a work, under the work id and every legacy book id of that work, which covers the state
/// book id of each of the work's language editions. Ids match exactly.
class PublicationSecurityStateCleaner {
public:
    /// The ribbon and recent stores are the application's; the cleaner keeps a visibility store of its
    /// own over the visibility file in the directory the resolver gives.
    PublicationSecurityStateCleaner(std::shared_ptr<ReadingRibbonStore> ribbonStore,
                                    std::shared_ptr<RecentPublicationsStore> recentStore,
                                    DirectoryResolver directoryResolver,
                                    FileOperations &operations = systemFileOperations());
    /// The same with the visibility store the readers write through, so that the file has one writer.
    PublicationSecurityStateCleaner(std::shared_ptr<ReadingRibbonStore> ribbonStore,
                                    std::shared_ptr<RecentPublicationsStore> recentStore,
                                    std::shared_ptr<PublicationTocVisibilityStore> visibilityStore);
    ~PublicationSecurityStateCleaner();

    /// Removes the state of every event's publication; completes when every removal is written, so the
    /// events may be acknowledged then. The three store removals run at once; when one fails, the
    /// operation fails with the first failure once all have finished, and the search indexes stay. No
    /// events: nothing is read or written.
    QCoro::Task<void> removeInvalidPublicationState(QList<PublicationSecurityEvent> events,
                                                    PublicationCatalog catalog);

private:
    std::shared_ptr<ReadingRibbonStore> _ribbonStore;
    std::shared_ptr<RecentPublicationsStore> _recentStore;
    std::shared_ptr<PublicationTocVisibilityStore> _visibilityStore;
};

} // namespace lunveris
