#pragma once

#include "platform/utc_instant.h"

#include <QString>

#include <optional>

namespace lunveris {

class JsonObject;
class JsonValue;

/// A book the user opened and when, last; an immutable value.
struct RecentPublication {
    /// The state book id; non-empty.
    QString bookId;
    UtcInstant lastOpenedAtUtc;

    /// Reads one element of "recent_publications"; nothing unless "book_id" is non-empty text and
    /// "last_opened_at_utc" an ISO-8601 date and time (local time without a zone designator).
    static std::optional<RecentPublication> fromJson(const JsonValue &value);
    /// "book_id" then "last_opened_at_utc".
    JsonObject toJson() const;

    friend bool operator==(const RecentPublication &, const RecentPublication &) = default;
};

} // namespace lunveris
