#pragma once

#include <QList>

#include <optional>

namespace lunveris {

class Publication;
struct PublicationModel;

/// What a catalog publication is to the user against the installed library. Screens rely on the
/// declaration order.
enum class PublicationLanguageAvailability {
    installed,       ///< the installed copy is the catalog's, or another copy readable in its language
    available,       ///< nothing installed: it can be downloaded
    updateAvailable, ///< the installed copy is older, or no longer the catalog's package
};

/// The availability of model given the installed publication that stands for it, if any (see
/// readableLocalPublicationForCatalog).
PublicationLanguageAvailability publicationLanguageAvailability(const PublicationModel &model,
                                                                const std::optional<Publication> &local);

/// The installed publication that can be read for model: the first of installed with model's id that
/// has readable content in model's language, else the first of any id that has, else nothing.
/// Callers pass the installed publications of model's work.
std::optional<Publication> readableLocalPublicationForCatalog(const PublicationModel &model,
                                                              const QList<Publication> &installed);

} // namespace lunveris
