#include "publications/publication_catalog.h"

#include <algorithm>
#include <utility>

namespace lunveris {

namespace {

template <typename Predicate>
std::optional<WorkModel> firstWork(const QList<WorkModel> &works, Predicate predicate)
{
    const auto found = std::find_if(works.cbegin(), works.cend(), predicate);
    if (found == works.cend()) {
        return std::nullopt;
    }
    return *found;
}

} // namespace

PublicationCatalog::PublicationCatalog(UtcInstant generatedAtUtc, QList<WorkModel> works)
    : _generatedAtUtc(generatedAtUtc), _works(std::move(works)), _isNull(false)
{
}

std::optional<WorkModel> PublicationCatalog::workForId(QStringView workId) const
{
    return firstWork(_works, [workId](const WorkModel &work) { return work.workId == workId; });
}

std::optional<WorkModel> PublicationCatalog::workForPublicationId(QStringView publicationId) const
{
    return firstWork(_works, [publicationId](const WorkModel &work) {
        return std::any_of(work.publications.cbegin(), work.publications.cend(),
                           [publicationId](const PublicationModel &publication) {
                               return publication.publicationId == publicationId;
                           });
    });
}

std::optional<WorkModel> PublicationCatalog::workForLegacyBookId(QStringView bookId) const
{
    return firstWork(_works, [bookId](const WorkModel &work) {
        return std::any_of(work.legacyBookIds.cbegin(), work.legacyBookIds.cend(),
                           [bookId](const QString &legacyBookId) { return legacyBookId == bookId; });
    });
}

std::optional<WorkModel> PublicationCatalog::workForBookId(QStringView bookId) const
{
    if (std::optional<WorkModel> work = workForLegacyBookId(bookId)) {
        return work;
    }
    return workForPublicationId(bookId);
}

bool PublicationCatalog::listsPackageFiles() const
{
    return std::any_of(_works.cbegin(), _works.cend(), [](const WorkModel &work) {
        return std::any_of(
            work.publications.cbegin(), work.publications.cend(),
            [](const PublicationModel &publication) { return publication.fileHash.has_value(); });
    });
}

std::optional<PublicationCatalog> bindingCatalog(const PublicationCatalog &catalog)
{
    if (!catalog.listsPackageFiles()) {
        return std::nullopt;
    }
    return catalog;
}

} // namespace lunveris
