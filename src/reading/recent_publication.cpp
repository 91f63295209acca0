/*
 * Converts one recently opened book between a JSON object and a RecentPublication, rejecting
 * entries whose id is empty or whose time cannot be parsed or written back.
 */
#include "reading/recent_publication.h"

#include "platform/errors.h"
#include "platform/json_value.h"

using namespace Qt::StringLiterals;

namespace lunveris {

std::optional<RecentPublication> RecentPublication::fromJson(const JsonValue &value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const JsonValue *bookId = value.toObject().value(u"book_id");
    const JsonValue *openedAt = value.toObject().value(u"last_opened_at_utc");
    if (bookId == nullptr || !bookId->isString() || bookId->toString().isEmpty() || openedAt == nullptr ||
        !openedAt->isString()) {
        return std::nullopt;
    }
    Iso8601Grammar grammar;
    // Offsets such as +02:00 are converted to UTC; text without a zone is taken as local time.
    grammar.zone = Iso8601Grammar::Zone::utcOffsetOrLocal;
    const std::optional<UtcInstant> instant = UtcInstant::tryParseIso8601(openedAt->toString(), grammar);
    if (!instant) {
        return std::nullopt;
    }
    // A local time late on 9999-12-31 may fall beyond what the file can hold.
    try {
        (void)instant->toIso8601();
    } catch (const StateError &) {
        return std::nullopt;
    }
    // Keeps the parsed instant, not the original text, so toJson writes it back in the writer's
    // own ISO-8601 form.
    return RecentPublication{bookId->toString(), *instant};
}

JsonObject RecentPublication::toJson() const
{
    return JsonObject{{u"book_id"_s, bookId}, {u"last_opened_at_utc"_s, lastOpenedAtUtc.toIso8601()}};
}

} // namespace lunveris
