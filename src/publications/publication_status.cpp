/*
 * Maps each publication status to its catalog text and back through one table of four entries.
 */
#include "publications/publication_status.h"

#include <array>
#include <cstddef>
#include <utility>

namespace lunveris {

namespace {

// In declaration order, so that a status indexes its own text.
constexpr std::array<std::pair<PublicationStatus, QStringView>, 4> statusTexts{{
    {PublicationStatus::available, u"available"},
    {PublicationStatus::unavailable, u"unavailable"},
    {PublicationStatus::comingSoon, u"coming_soon"},
    {PublicationStatus::withdrawn, u"withdrawn"},
}};

} // namespace

std::optional<PublicationStatus> publicationStatusFromText(QStringView text)
{
    for (const auto &[status, statusText] : statusTexts) {
        // The comparison is exact and case-sensitive, so "Available" or " available" yields
        // nothing.
        if (text == statusText) {
            return status;
        }
    }
    return std::nullopt;
}

QStringView publicationStatusText(PublicationStatus status)
{
    // The enum's value is the index, which holds only while the table keeps declaration order;
    // at() throws for a value outside 0 to 3.
    return statusTexts.at(static_cast<std::size_t>(status)).second;
}

} // namespace lunveris
