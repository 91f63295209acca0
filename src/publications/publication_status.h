#pragma once

#include <QStringView>

#include <optional>

namespace lunveris {

/// Where a catalog publication stands with its vendor; only available ones can be selected, downloaded
/// or migrated. Screens rely on the declaration order.
enum class PublicationStatus {
    available,   ///< "available"
    unavailable, ///< "unavailable"
    comingSoon,  ///< "coming_soon"
    withdrawn,   ///< "withdrawn"
};

/// The status a catalog's "publication_status" text names, or nothing for any other text.
std::optional<PublicationStatus> publicationStatusFromText(QStringView text);

/// The catalog text of a status.
QStringView publicationStatusText(PublicationStatus status);

} // namespace lunveris
