#pragma once

#include <QString>

namespace lunveris {

// The names of the files every package carries besides its chapters and figures.
inline const QString publicationFileName = QStringLiteral("publication.json");
inline const QString metadataFileName = QStringLiteral("metadata.json");
inline const QString manifestFileName = QStringLiteral("package-manifest.v1.json");
inline const QString signatureFileName = QStringLiteral("package-signature.v1.json");

} // namespace lunveris
