#include "publications/reader_publication_download_state.h"

#include <cstdint>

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
    if (receivedBytes <= 0) {
        return 0;
    }
    if (receivedBytes >= totalBytes) {
        return 100;
    }
    // received x 100 / total in integers, which a product could overflow near the 64-bit limit: the share
    // is added up a hundred times, carrying whole totals into the quotient, so that the running remainder
    // stays below the total and the sum of two never passes 2^64. Exact, where a floating-point share
    // rounds 29 of 200 (14.5) down.
    const auto received = static_cast<std::uint64_t>(receivedBytes);
    const auto total = static_cast<std::uint64_t>(totalBytes);
    int quotient = 0;
    std::uint64_t remainder = 0;
    for (int step = 0; step < 100; ++step) {
        remainder += received;
        if (remainder >= total) {
            remainder -= total;
            ++quotient;
        }
    }
    // Halves away from zero: the remainder is at least half the total.
    if (remainder >= total - remainder) {
        ++quotient;
    }
    return quotient;
}

} // namespace lunveris
