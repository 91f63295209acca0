/*
 * Removes the reading state of quarantined publications from the ribbon, recent and
 * table-of-contents visibility stores, then drops their cached search indexes.
 * removeInvalidPublicationState widens the publication ids through the catalog into book and work
 * ids and hands them to removeState. removeState starts all three removals, waits for every one of
 * them and then rethrows the first failure. settled wraps each removal so that its exception is
 * recorded instead of thrown, which lets the other removals still be awaited.
 */
#include "reading/publication_security_state_cleaner.h"

#include "platform/async.h"
#include "publications/publication_search_cache.h"
#include "reading/publication_toc_visibility_store.h"
#include "reading/reading_ribbon_store.h"
#include "reading/recent_publications_store.h"

#include <QSet>

#include <exception>

namespace lunveris {

namespace {

/// Awaits a removal, keeping its failure in firstFailure unless an earlier one is there.
QCoro::Task<void> settled(QCoro::Task<void> removal, std::shared_ptr<std::exception_ptr> firstFailure)
{
    // Catching every exception here means one failed removal never cuts short the awaits on the
    // others; only the first failure recorded in the shared cell survives.
    try {
        co_await std::move(removal);
    } catch (...) {
        if (!*firstFailure) {
            *firstFailure = std::current_exception();
        }
    }
}

// The stores are taken as shared pointers by value, so the coroutine frame keeps them alive until
// every removal has finished.
QCoro::Task<void> removeState(std::shared_ptr<ReadingRibbonStore> ribbons,
                              std::shared_ptr<RecentPublicationsStore> recents,
                              std::shared_ptr<PublicationTocVisibilityStore> visibility,
                              QSet<QString> bookIds, QSet<QString> visibilityIds)
{
    // One cell shared by the three settled tasks; whichever of them fails first in time fills it.
    auto firstFailure = std::make_shared<std::exception_ptr>();
    // All three tasks are created before any is awaited, so with QCoro's eagerly started tasks the
    // removals run side by side.
    QCoro::Task<void> ribbonRemoval = settled(ribbons->removeBookIds(bookIds), firstFailure);
    QCoro::Task<void> recentRemoval = settled(recents->removeBookIds(bookIds), firstFailure);
    QCoro::Task<void> visibilityRemoval = settled(visibility->removeWorkIds(visibilityIds), firstFailure);
    co_await std::move(ribbonRemoval);
    co_await std::move(recentRemoval);
    co_await std::move(visibilityRemoval);
    if (*firstFailure) {
        std::rethrow_exception(*firstFailure);
    }
    // Reached only when no removal failed; bookIds here also holds the work ids and legacy ids
    // gathered from the catalog.
    PublicationSearchCache::removeBookIds(bookIds);
}

} // namespace

// This constructor gives the cleaner its own visibility store over the resolver's directory and
// the given file operations.
PublicationSecurityStateCleaner::PublicationSecurityStateCleaner(
    std::shared_ptr<ReadingRibbonStore> ribbonStore, std::shared_ptr<RecentPublicationsStore> recentStore,
    DirectoryResolver directoryResolver, FileOperations &operations)
    : _ribbonStore(std::move(ribbonStore))
    , _recentStore(std::move(recentStore))
    , _visibilityStore(
          std::make_shared<PublicationTocVisibilityStore>(std::move(directoryResolver), operations))
{
}

PublicationSecurityStateCleaner::PublicationSecurityStateCleaner(
    std::shared_ptr<ReadingRibbonStore> ribbonStore, std::shared_ptr<RecentPublicationsStore> recentStore,
    std::shared_ptr<PublicationTocVisibilityStore> visibilityStore)
    : _ribbonStore(std::move(ribbonStore))
    , _recentStore(std::move(recentStore))
    , _visibilityStore(std::move(visibilityStore))
{
}

PublicationSecurityStateCleaner::~PublicationSecurityStateCleaner() = default;

QCoro::Task<void>
PublicationSecurityStateCleaner::removeInvalidPublicationState(QList<PublicationSecurityEvent> events,
                                                               PublicationCatalog catalog)
{
    // A set, so events that repeat a publication id count once.
    QSet<QString> publicationIds;
    for (const PublicationSecurityEvent &event : events) {
        publicationIds.insert(event.publicationId);
    }
    // Without ids, the method returns a finished task and none of the stores is touched.
    if (publicationIds.isEmpty()) {
        return completedTask();
    }
    // Book ids start as the publication ids themselves, since state may be stored directly under
    // them.
    QSet<QString> bookIds = publicationIds;
    QSet<QString> workIds;
    for (const WorkModel &work : catalog.works()) {
        for (const PublicationModel &publication : work.availablePublications()) {
            // Example: publication "p1" listed under work "w1" with legacy ids "b1" and "b2" gives
            // bookIds {p1, w1, b1, b2} and workIds {w1}.
            if (publicationIds.contains(publication.publicationId)) {
                workIds.insert(work.workId);
                bookIds.insert(work.workId);
                for (const QString &legacyBookId : work.legacyBookIds) {
                    bookIds.insert(legacyBookId);
                }
                // After the first matching publication, the work's ids are already added, so its
                // remaining publications are not checked.
                break;
            }
        }
    }
    // The visibility removal gets the union of the work ids and the book ids.
    return removeState(_ribbonStore, _recentStore, _visibilityStore, bookIds, workIds + bookIds);
}

} // namespace lunveris
