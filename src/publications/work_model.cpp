#include "publications/work_model.h"

#include <algorithm>

namespace lunveris {

QList<PublicationModel> WorkModel::availablePublications() const
{
    QList<PublicationModel> available;
    std::copy_if(publications.cbegin(), publications.cend(), std::back_inserter(available),
                 [](const PublicationModel &publication) {
                     return publication.status == PublicationStatus::available;
                 });
    return available;
}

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

} // namespace lunveris
