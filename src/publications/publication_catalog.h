#pragma once

#include "platform/utc_instant.h"
#include "publications/work_model.h"

#include <QList>
#include <QStringView>

#include <memory>
#include <optional>

namespace lunveris {

/// The vendor's list of works and their language publications, in catalog order: an immutable value.
///
/// A catalog either comes from a validated document or is the null catalog, which stands for "no
/// catalog": the stand-in wherever neither the vendor's document, the cache nor the seed was valid.
/// The two must stay apart. Binding the installed library against a null catalog would find every
/// installed publication missing from it, quarantine the whole library and erase its reading state
/// because information is missing, not because the vendor withdrew anything; a validated catalog of
/// no works, by contrast, is the vendor's word.
class PublicationCatalog {
public:
    /// The null catalog (see empty()).
    PublicationCatalog() = default;
    /// A catalog validated from a document.
    PublicationCatalog(UtcInstant generatedAtUtc, QList<WorkModel> works);

    /// The null catalog: no works, generated at the Unix epoch.
    static PublicationCatalog empty() { return {}; }

    /// Whether this is the null catalog rather than one read from a document; the library must not
    /// bind installed publications against a null catalog.
    bool isNull() const { return _isNull; }

    /// Whether any publication carries a package file hash. A catalog without one, such as the seed
    /// the application ships, knows no package files: binding installed publications against it would
    /// quarantine every one and erase its reading state, though nothing says they were replaced.
    bool listsPackageFiles() const;

    UtcInstant generatedAtUtc() const { return _generatedAtUtc; }
    const QList<WorkModel> &works() const { return _works; }

    /// The work with that id.
    std::optional<WorkModel> workForId(QStringView workId) const;
    /// The first work, in catalog order, listing a publication of any status with that id.
    std::optional<WorkModel> workForPublicationId(QStringView publicationId) const;
    /// The first work whose legacy book ids contain bookId.
    std::optional<WorkModel> workForLegacyBookId(QStringView bookId) const;
    /// The work of an installed book id: the work listing it as a legacy book id, else the work holding a
    /// publication with that id.
    std::optional<WorkModel> workForBookId(QStringView bookId) const;

    /// Catalogs are equal when their times and works are; the lookup index follows from the works.
    friend bool operator==(const PublicationCatalog &left, const PublicationCatalog &right);

private:
    struct Index;

    /// The work at position, or nothing for a position of -1.
    std::optional<WorkModel> workAt(qsizetype position) const;

    UtcInstant _generatedAtUtc;
    QList<WorkModel> _works;
    /// Built once with the works and shared by every copy, so that a lookup by id costs the same
    /// whatever the size of the catalog; null for the null catalog.
    std::shared_ptr<const Index> _index;
    bool _isNull = true;
};

/// The catalog to bind installed publications against: catalog itself when it lists package files,
/// otherwise none (the installed folders are still validated in full, receipts and signatures included).
std::optional<PublicationCatalog> bindingCatalog(const PublicationCatalog &catalog);

} // namespace lunveris
