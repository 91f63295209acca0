#pragma once

#include <QString>

namespace lunveris {

/// What the account API announced for a streamed package and what actually arrived. The API does not
/// compare the two; the download controller does.
struct ReaderPackageDownloadResult {
    /// "x-lunveris-work-id", "x-lunveris-publication-id", "x-lunveris-language-code" and
    /// "x-lunveris-publication-version", trimmed.
    QString workId;
    QString publicationId;
    QString languageCode;
    QString packageVersion;
    /// Always 2.
    int packageSchema = 2;
    /// "x-lunveris-package-sha256", trimmed and lower-cased.
    QString responseSha256;
    /// "x-lunveris-package-size".
    qint64 expectedSize = 0;
    /// Lowercase hexadecimal SHA-256 of the bytes received.
    QString actualSha256;
    /// The bytes received and written.
    qint64 actualSize = 0;

    friend bool operator==(const ReaderPackageDownloadResult &,
                           const ReaderPackageDownloadResult &) = default;
};

} // namespace lunveris
