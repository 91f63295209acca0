#pragma once

#include "publications/publication_model.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace lunveris {

class Publication;

/// One work of the catalog with its language publications in catalog order: an immutable record.
struct WorkModel {
    QString workId;
    QString canonicalTitle;
    /// The book ids under which older releases of the work were installed; distinct, in catalog order.
    QStringList legacyBookIds;
    QList<PublicationModel> publications;

    /// The publications whose status is available, in catalog order.
    QList<PublicationModel> availablePublications() const;

    /// The first publication of any status whose language code is exactly languageCode.
    std::optional<PublicationModel> publicationForLanguage(QStringView languageCode) const;

    /// Whether bookId is one the work's editions are installed under: the id of one of its publications,
    /// of any status, or one of its legacy book ids.
    bool namesBookId(QStringView bookId) const;

    /// The publications of installed that belong to the work (namesBookId), in their order.
    QList<Publication> installedPublicationsOf(const QList<Publication> &installed) const;

    friend bool operator==(const WorkModel &, const WorkModel &) = default;
};

} // namespace lunveris
