#pragma once

#include "platform/application_directory.h"
#include "platform/atomic_file_replacement.h"
#include "platform/clock.h"
#include "platform/file_operations.h"
#include "reading/reading_state_cache.h"
#include "reading/recent_publication.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QStringView>

#include <memory>

namespace lunveris {

/// The books the user opened, newest first, in "recent_publications.json" in the application directory.
///
/// Loading never fails (a missing, unreadable, malformed or wrongly versioned file reads as empty, invalid
/// entries are left out one by one). The first load is kept and every change replaces it at once, before
/// its write. Writes go through the file's one queue and apply themselves to the file as they find it; a
/// file of a newer format reads as empty and is never overwritten.
class RecentPublicationsStore {
public:
    static constexpr QStringView fileName = u"recent_publications.json";

    /// The temporary file is written before the protected region; common restore rule, no read-back.
    static AtomicReplacementOptions replacementOptions();

    /// The list of a file's text, newest first; per book the later entry wins (the earlier element on equal
    /// times) in the place of the book's first entry, before sorting. Empty for anything unreadable.
    static QList<RecentPublication> fromFileText(const QByteArray &text);
    static QByteArray toFileText(const QList<RecentPublication> &publications);

    explicit RecentPublicationsStore(DirectoryResolver directoryResolver,
                                     std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>(),
                                     FileOperations &operations = systemFileOperations());
    ~RecentPublicationsStore();
    RecentPublicationsStore(const RecentPublicationsStore &) = delete;
    RecentPublicationsStore &operator=(const RecentPublicationsStore &) = delete;

    /// The list, newest first; the first call reads the file, later ones share that or the latest change.
    QCoro::Task<QList<RecentPublication>> load();

    /// Records that the book was opened now: its entry gets the current time (in its place, or appended)
    /// and the list is sorted newest first. Completes when written.
    QCoro::Task<void> recordOpened(QString bookId);

    /// Removes the entries of the books in ids and rewrites the file, even when none matched; an empty set
    /// completes at once and writes nothing.
    QCoro::Task<void> removeBookIds(QSet<QString> ids);

    /// Completes once the writes queued for the file so far have run, whatever their outcomes.
    QCoro::Task<void> waitForPendingWrites() const;

private:
    std::unique_ptr<ReadingStateCache<QList<RecentPublication>>> _cache;
    std::shared_ptr<const Clock> _clock;
};

} // namespace lunveris
