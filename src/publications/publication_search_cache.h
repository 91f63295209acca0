#pragma once

#include "platform/shared_task.h"

#include <QSet>
#include <QString>

#include <memory>

namespace lunveris {

class Publication;
class PublicationSearchIndex;

/// The process-wide cache of search indexes, one per publication language, built on a worker at the first
/// search of a run. Used on the event loop's thread only.
///
/// An index belongs to one package: an entry records the catalog file hash and version of the publication
/// it was built from, and a publication with the same book id but another identity (an update installed
/// during the run) replaces it with a fresh build, so no search is served the offsets of an older text. A
/// build that failed stays cached as that failure until its entry is replaced or removed.
class PublicationSearchCache {
public:
    PublicationSearchCache() = delete;

    /// The index of a publication language, shared with every other search of it: the cached build, or a
    /// build started now on a worker.
    static SharedTask<std::shared_ptr<const PublicationSearchIndex>> indexFor(const Publication &publication,
                                                                              const QString &languageCode);

    /// Drops the indexes of the publications whose book id is one of ids, in every language.
    static void removeBookIds(const QSet<QString> &ids);
};

} // namespace lunveris
