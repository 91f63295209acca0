/*
 * Answers catalog lookups by id through an index built once when a catalog is validated. The index
 * maps each work id, publication id and legacy book id to the position of the first work naming
 * it, and each lookup turns that position back into a copy of the work. Equality ignores the
 * index, which follows from the works.
 */
#include "publications/publication_catalog.h"

#include <QHashFunctions>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace lunveris {

namespace {

/// Hashes and compares ids as views, so that a lookup by a QStringView makes no copy of the id.
struct CatalogIdHash {
    using is_transparent = void;
    // Stored QString keys convert to a view and are hashed by this same function, so a stored id
    // and a looked-up view of the same text hash alike.
    size_t operator()(QStringView id) const noexcept { return qHash(id); }
};

struct CatalogIdEqual {
    using is_transparent = void;
    bool operator()(QStringView left, QStringView right) const noexcept { return left == right; }
};

/// The position in the catalog of the first work that an id names.
using CatalogIdPositions = std::unordered_map<QString, qsizetype, CatalogIdHash, CatalogIdEqual>;

qsizetype catalogPosition(const CatalogIdPositions &positions, QStringView id)
{
    const auto found = positions.find(id);
    // -1 marks an unknown id; workAt turns it into nothing.
    return found == positions.end() ? -1 : found->second;
}

} // namespace

/// Where each id first occurs, in catalog order: emplace keeps the first position of an id that several
/// works name, as a scan from the front would find it.
struct PublicationCatalog::Index {
    CatalogIdPositions workIds;
    CatalogIdPositions publicationIds;
    CatalogIdPositions legacyBookIds;

    explicit Index(const QList<WorkModel> &works)
    {
        for (qsizetype position = 0; position < works.size(); ++position) {
            const WorkModel &work = works.at(position);
            workIds.emplace(work.workId, position);
            for (const PublicationModel &publication : work.publications) {
                publicationIds.emplace(publication.publicationId, position);
            }
            for (const QString &legacyBookId : work.legacyBookIds) {
                legacyBookIds.emplace(legacyBookId, position);
            }
        }
    }
};

PublicationCatalog::PublicationCatalog(UtcInstant generatedAtUtc, QList<WorkModel> works)
    : _generatedAtUtc(generatedAtUtc)
    , _works(std::move(works))
    , _index(std::make_shared<const Index>(_works))
    , _isNull(false)
{
}

bool operator==(const PublicationCatalog &left, const PublicationCatalog &right)
{
    // _isNull is compared, so a validated catalog with no works differs from the null catalog.
    return left._isNull == right._isNull && left._generatedAtUtc == right._generatedAtUtc &&
           left._works == right._works;
}

std::optional<WorkModel> PublicationCatalog::workAt(qsizetype position) const
{
    if (position < 0) {
        return std::nullopt;
    }
    // Positions come only from the index over these same works, so a non-negative one is in range.
    return _works.at(position);
}

std::optional<WorkModel> PublicationCatalog::workForId(QStringView workId) const
{
    // The null catalog has no index, so every lookup on it answers nothing.
    return _index ? workAt(catalogPosition(_index->workIds, workId)) : std::nullopt;
}

std::optional<WorkModel> PublicationCatalog::workForPublicationId(QStringView publicationId) const
{
    return _index ? workAt(catalogPosition(_index->publicationIds, publicationId)) : std::nullopt;
}

std::optional<WorkModel> PublicationCatalog::workForLegacyBookId(QStringView bookId) const
{
    return _index ? workAt(catalogPosition(_index->legacyBookIds, bookId)) : std::nullopt;
}

std::optional<WorkModel> PublicationCatalog::workForBookId(QStringView bookId) const
{
    // A book id that is a legacy id of one work and a publication id of another resolves to the
    // legacy work.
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
