#pragma once

#include "account/reader_package_download_cancellation_token.h"

#include <QString>

#include <functional>

namespace lunveris {

/// Which package to stream into which file, as the download controller asks for it; the access token
/// is added by the account controller.
struct ReaderPackageDownloadRequest {
    /// Called with the bytes received so far and the announced size: once with 0 before the body, then
    /// after every chunk.
    using ProgressCallback = std::function<void(qint64 receivedBytes, qint64 totalBytes)>;

    ReaderPackageDownloadCancellationToken token;
    /// The destination file, created or truncated once the response has proved to be the package asked
    /// for; left as it is before that. A partly written file is the caller's to delete.
    QString file;
    /// The expected package SHA-256 (hexadecimal, either case).
    QString sha256;
    QString languageCode;
    ProgressCallback onProgress;
    /// The publication version.
    QString version;
    QString publicationId;
    QString workId;
};

} // namespace lunveris
