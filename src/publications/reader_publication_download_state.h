#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace lunveris {

/// Where a publication's download stands, in the order a download passes through.
enum class ReaderPublicationDownloadStage {
    idle,
    preparing,
    downloading,
    validating,
    installing,
    completed,
    cancelled,
    failed,
};

/// What kind of failure ended a download; the screens show each kind differently.
enum class ReaderPublicationDownloadFailure {
    none,
    authentication, ///< the account's session is not valid (401)
    entitlement,    ///< the account may not download the publication (403)
    network,
    validation,
    installation,
};

/// The stage's declaration name, as failure codes and debug lines spell it ("downloading").
QString readerPublicationDownloadStageName(ReaderPublicationDownloadStage stage);

/// The latest state of one publication's download: an immutable value.
struct ReaderPublicationDownloadState {
    ReaderPublicationDownloadStage stage = ReaderPublicationDownloadStage::idle;
    /// none unless failed.
    ReaderPublicationDownloadFailure failure = ReaderPublicationDownloadFailure::none;
    qint64 receivedBytes = 0;
    /// 0 until a size has been announced.
    qint64 totalBytes = 0;
    /// The failure code, set only by a failure.
    std::optional<QString> code;
    /// The stage the download was in when it failed.
    std::optional<ReaderPublicationDownloadStage> failedStage;

    /// The state of a publication with no download: idle, no failure, 0 of 0 bytes.
    static ReaderPublicationDownloadState idleState() { return {}; }

    /// receivedBytes of totalBytes in whole percent, rounded and clamped to 0..100; nothing while no
    /// size is known.
    std::optional<int> progressPercent() const;

    friend bool operator==(const ReaderPublicationDownloadState &,
                           const ReaderPublicationDownloadState &) = default;
};

} // namespace lunveris
