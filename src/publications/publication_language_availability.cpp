/*
 * Grades a catalog publication against the installed library. readableLocalPublicationForCatalog
 * picks the installed copy that stands for the entry. publicationLanguageAvailability then runs
 * its checks in a fixed order, and the first that decides wins.
 */
#include "publications/publication_language_availability.h"

#include "publications/compare_publication_versions.h"
#include "publications/publication.h"
#include "publications/publication_model.h"

#include <algorithm>

namespace lunveris {

PublicationLanguageAvailability publicationLanguageAvailability(const PublicationModel &model,
                                                                const std::optional<Publication> &local)
{
    // With no installed copy, the entry can only be downloaded.
    if (!local) {
        return PublicationLanguageAvailability::available;
    }
    // Checked first, so a copy with an older recorded catalog version shows an update even when it
    // is another publication.
    if (local->catalogVersion() && comparePublicationVersions(model.version, *local->catalogVersion()) > 0) {
        return PublicationLanguageAvailability::updateAvailable;
    }
    // Another publication, a legacy copy say, that reads in this language: it is what the user has.
    if (local->bookId() != model.publicationId) {
        return PublicationLanguageAvailability::installed;
    }
    // A copy without a recorded schema version matches no catalog package.
    if (local->packageSchemaVersion() != std::optional<qint64>(model.manifestVersion)) {
        return PublicationLanguageAvailability::updateAvailable;
    }
    // A catalog entry without a file hash gives nothing further to compare, so the matching copy
    // counts as installed.
    if (!model.fileHash) {
        return PublicationLanguageAvailability::installed;
    }
    if (!local->catalogFileHash()) {
        return PublicationLanguageAvailability::updateAvailable;
    }
    // Compared without regard to case, so "ABC…" and "abc…" count as the same digest.
    return local->catalogFileHash()->compare(*model.fileHash, Qt::CaseInsensitive) == 0
               ? PublicationLanguageAvailability::installed
               : PublicationLanguageAvailability::updateAvailable;
}

std::optional<Publication> readableLocalPublicationForCatalog(const PublicationModel &model,
                                                              const QList<Publication> &installed)
{
    // One readability test is shared by both searches.
    const auto readable = [&model](const Publication &publication) {
        return publication.hasReadableContentForLanguage(model.languageCode);
    };
    auto found = std::find_if(installed.cbegin(), installed.cend(), [&](const Publication &publication) {
        return publication.bookId() == model.publicationId && readable(publication);
    });
    // The fallback accepts a readable copy under any id, for example a copy installed under
    // another book id.
    if (found == installed.cend()) {
        found = std::find_if(installed.cbegin(), installed.cend(), readable);
    }
    if (found == installed.cend()) {
        return std::nullopt;
    }
    return *found;
}

} // namespace lunveris
