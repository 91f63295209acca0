/*
 * Queries over one work's catalog record. They filter its publications by status, find one by
 * language, and decide whether an installed book id belongs to the work. installedPublicationsOf
 * builds on namesBookId, so both use the same membership rule.
 */
#include "publications/work_model.h"

#include "publications/publication.h"

#include <algorithm>

namespace lunveris {

// Keeps catalog order; returns an empty list when no publication is available.
QList<PublicationModel> WorkModel::availablePublications() const
{
    QList<PublicationModel> available;
    std::copy_if(publications.cbegin(), publications.cend(), std::back_inserter(available),
                 [](const PublicationModel &publication) {
                     return publication.status == PublicationStatus::available;
                 });
    return available;
}

// Linear search with an exact, case-sensitive comparison; with several publications in one
// language, the earliest wins.
std::optional<PublicationModel> WorkModel::publicationForLanguage(QStringView languageCode) const
{
    const auto found = std::find_if(publications.cbegin(), publications.cend(),
                                    [languageCode](const PublicationModel &publication) {
                                        return publication.languageCode == languageCode;
                                    });
    if (found == publications.cend()) {
        return std::nullopt;
    }
    return *found;
}

// The legacy ids are checked first, then the publication ids, regardless of each publication's
// status.
bool WorkModel::namesBookId(QStringView bookId) const
{
    return legacyBookIds.contains(bookId) || std::any_of(publications.cbegin(), publications.cend(),
                                                         [bookId](const PublicationModel &publication) {
                                                             return publication.publicationId == bookId;
                                                         });
}

// Keeps the order of installed, and keeps duplicates if installed has them.
QList<Publication> WorkModel::installedPublicationsOf(const QList<Publication> &installed) const
{
    QList<Publication> ofWork;
    std::copy_if(installed.cbegin(), installed.cend(), std::back_inserter(ofWork),
                 [this](const Publication &publication) { return namesBookId(publication.bookId()); });
    return ofWork;
}

} // namespace lunveris
