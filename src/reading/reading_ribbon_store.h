#pragma once

#include "platform/application_directory.h"
#include "platform/atomic_file_replacement.h"
#include "platform/file_operations.h"
#include "reading/reading_ribbon_snapshot.h"
#include "reading/reading_state_cache.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

namespace lunveris {

/// The reading ribbons of every book in "reading_ribbons.json" in the application directory; an older
/// "reading_progress.json" is read, never written, while the new file does not exist.
///
/// Loading never fails: a missing, unreadable, malformed or wrongly versioned file reads as empty and
/// invalid entries are left out one by one. The first load is kept and every save or removal replaces it
/// at once, before its write. Writes go through the file's one queue and apply themselves to the file as
/// they find it, so several stores over the file never undo each other's changes. A file of a newer
/// format reads as empty but is never overwritten: the change fails and the file stays.
class ReadingRibbonStore {
public:
    static constexpr QStringView fileName = u"reading_ribbons.json";
    static constexpr QStringView legacyFileName = u"reading_progress.json";

    /// How the file is replaced: the temporary file is written before the protected region, with the
    /// common restore rule and no read-back.
    static AtomicReplacementOptions replacementOptions();

    explicit ReadingRibbonStore(DirectoryResolver directoryResolver,
                                FileOperations &operations = systemFileOperations());
    ~ReadingRibbonStore();
    ReadingRibbonStore(const ReadingRibbonStore &) = delete;
    ReadingRibbonStore &operator=(const ReadingRibbonStore &) = delete;

    /// The ribbons; the first call reads the file, later ones share that result or the latest change's.
    QCoro::Task<ReadingRibbonSnapshot> load();

    /// Without a language, the book's latest ribbon. With one, its ribbon in that language, else its
    /// latest ribbon when that is in the language, else nothing.
    QCoro::Task<std::optional<ReadingRibbon>> loadRibbon(QString bookId,
                                                         std::optional<QString> languageCode = std::nullopt);

    /// Makes ribbon the latest of its book (ribbon.key), its language's ribbon and the book the last one
    /// opened; completes when written and fails with the write's error.
    QCoro::Task<void> save(ReadingRibbon ribbon);

    /// Removes every ribbon of the books in ids and rewrites the file, even when none matched; an empty
    /// set completes at once and writes nothing.
    QCoro::Task<void> removeBookIds(QSet<QString> ids);

    /// Completes once the writes queued for the file so far have run, whatever their outcomes.
    QCoro::Task<void> waitForPendingWrites() const;

private:
    std::unique_ptr<ReadingStateCache<ReadingRibbonSnapshot>> _cache;
};

} // namespace lunveris
