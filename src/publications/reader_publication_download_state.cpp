#include "publications/reader_publication_download_state.h"

#include <algorithm>
#include <cmath>

namespace lunveris {

QString readerPublicationDownloadStageName(ReaderPublicationDownloadStage stage)
{
    switch (stage) {
    case ReaderPublicationDownloadStage::idle:
        return QStringLiteral("idle");
    case ReaderPublicationDownloadStage::preparing:
        return QStringLiteral("preparing");
    case ReaderPublicationDownloadStage::downloading:
        return QStringLiteral("downloading");
    case ReaderPublicationDownloadStage::validating:
        return QStringLiteral("validating");
    case ReaderPublicationDownloadStage::installing:
        return QStringLiteral("installing");
    case ReaderPublicationDownloadStage::completed:
        return QStringLiteral("completed");
    case ReaderPublicationDownloadStage::cancelled:
        return QStringLiteral("cancelled");
    case ReaderPublicationDownloadStage::failed:
        return QStringLiteral("failed");
    }
    return QString();
}

std::optional<int> ReaderPublicationDownloadState::progressPercent() const
{
    if (totalBytes <= 0) {
        return std::nullopt;
    }
    // In floating point, so that counts near the 64-bit limit cannot overflow; halves round away from 0.
    const double percent = static_cast<double>(receivedBytes) / static_cast<double>(totalBytes) * 100.0;
    return static_cast<int>(std::lround(std::clamp(percent, 0.0, 100.0)));
}

} // namespace lunveris
