#pragma once

#include "publications/publication_catalog.h"

#include <QByteArrayView>

namespace lunveris {

/// Turns a catalog document (catalog schema 1) into a PublicationCatalog, or rejects it.
///
/// The only reader of catalog JSON, for the vendor's document, the cache and the seed alike. It reads
/// in a fixed order and throws a FormatError with a fixed English message at the first violation;
/// nothing is repaired and no partial catalog is returned. What a rejection means is the caller's
/// decision. Stateless.
class PublicationCatalogValidator {
public:
    /// The catalog of a UTF-8 JSON text; a FormatError (the JSON reader's own for malformed text).
    PublicationCatalog validate(QByteArrayView utf8) const;
};

} // namespace lunveris
