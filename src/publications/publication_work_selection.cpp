/*
 * Remembers, per work id, which of a work's available publications the user chose, and picks the
 * publication to show. It shows the remembered one while it is still available, else the first in
 * the preferred language, else the first available. select() signals changed only when the stored
 * choice actually changes.
 */
#include "publications/publication_work_selection.h"

#include "platform/errors.h"
#include "publications/work_model.h"

#include <algorithm>

namespace lunveris {

PublicationWorkSelection::PublicationWorkSelection(QObject *parent) : QObject(parent)
{
}

void PublicationWorkSelection::select(const WorkModel &work, const QString &publicationId)
{
    const QList<PublicationModel> available = work.availablePublications();
    const bool offered =
        std::any_of(available.cbegin(), available.cend(), [&](const PublicationModel &publication) {
            return publication.publicationId == publicationId;
        });
    // Ids not offered among the work's available publications are ignored, so the map only ever
    // receives ids that were available when chosen.
    if (!offered) {
        return;
    }
    const auto current = _selections.constFind(work.workId);
    if (current != _selections.cend() && *current == publicationId) {
        return;
    }
    _selections.insert(work.workId, publicationId);
    emit changed();
}

PublicationModel
PublicationWorkSelection::selectedFor(const WorkModel &work,
                                      const std::optional<QString> &preferredLanguageCode) const
{
    const QList<PublicationModel> available = work.availablePublications();
    if (available.isEmpty()) {
        throw StateError(QStringLiteral("A work without available publications has no edition to select."));
    }
    const auto selected = _selections.constFind(work.workId);
    if (selected != _selections.cend()) {
        const auto found =
            std::find_if(available.cbegin(), available.cend(), [&](const PublicationModel &publication) {
                return publication.publicationId == *selected;
            });
        // A remembered choice that is no longer available stays in the map but is skipped, so it
        // applies again if it becomes available.
        if (found != available.cend()) {
            return *found;
        }
    }
    if (preferredLanguageCode) {
        const auto found =
            std::find_if(available.cbegin(), available.cend(), [&](const PublicationModel &publication) {
                return publication.languageCode == *preferredLanguageCode;
            });
        if (found != available.cend()) {
            return *found;
        }
    }
    return available.first();
}

} // namespace lunveris
