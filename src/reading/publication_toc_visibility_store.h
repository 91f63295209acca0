#pragma once

#include "platform/application_directory.h"
#include "platform/atomic_file_replacement.h"
#include "platform/file_operations.h"
#include "reading/publication_toc_visibility_snapshot.h"
#include "reading/reading_state_cache.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringView>

#include <memory>

namespace lunveris {

/// Whether the table of contents is shown, per state book id, in "publication_toc_visibility.json" in the
/// application directory (hidden unless stored otherwise).
///
/// Loading never fails; invalid entries are left out. Unlike the ribbons, a change shows only once it is
/// written, so a failed write leaves the previous snapshot. Writes go through the file's one queue and
/// apply themselves to the file as they find it: a reader page's store never puts back what the cleaner's
/// removed. A file of a newer format reads as empty and is never overwritten.
class PublicationTocVisibilityStore {
public:
    static constexpr QStringView fileName = u"publication_toc_visibility.json";

    /// The temporary file is written inside the protected region (a failed write removes it); common
    /// restore rule, no read-back.
    static AtomicReplacementOptions replacementOptions();

    explicit PublicationTocVisibilityStore(DirectoryResolver directoryResolver,
                                           FileOperations &operations = systemFileOperations());
    ~PublicationTocVisibilityStore();
    PublicationTocVisibilityStore(const PublicationTocVisibilityStore &) = delete;
    PublicationTocVisibilityStore &operator=(const PublicationTocVisibilityStore &) = delete;

    /// The snapshot; the first call reads the file, later ones share that or the latest written change.
    QCoro::Task<PublicationTocVisibilitySnapshot> load();
    /// The stored flag of a state book id, false when none is stored.
    QCoro::Task<bool> isVisible(QString stateBookId);

    /// Stores the flag; writes nothing when the file already holds exactly that value for the id (an id
    /// without entry differs from both values).
    QCoro::Task<void> save(QString stateBookId, bool visible);

    /// Removes the entries of ids and rewrites the file, even when none matched; an empty set completes at
    /// once and writes nothing.
    QCoro::Task<void> removeWorkIds(QSet<QString> ids);

    /// Completes once the writes queued for the file so far have run, whatever their outcomes.
    QCoro::Task<void> waitForPendingWrites() const;

private:
    std::unique_ptr<ReadingStateCache<PublicationTocVisibilitySnapshot>> _cache;
};

} // namespace lunveris
