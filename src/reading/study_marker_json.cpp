/*
 * Shared readers that turn one JSON member into an optional value, where an empty result tells the
 * caller to refuse the record. Both time grammars are function-local statics, built on first use
 * and then shared. time parses a string and also checks that it can be written out again;
 * clampedOffset and clampedFraction clamp values instead of refusing them.
 */
#include "reading/study_marker_json.h"

#include "platform/errors.h"
#include "platform/json_value.h"

#include <algorithm>

namespace lunveris::study_marker_json {

const Iso8601Grammar &markerTimeGrammar()
{
    // Marker times also accept a bare local time.
    static const Iso8601Grammar grammar{Iso8601Grammar::Zone::utcOffsetOrLocal};
    return grammar;
}

const Iso8601Grammar &historyTimeGrammar()
{
    // History times must carry "Z" or an offset.
    static const Iso8601Grammar grammar{Iso8601Grammar::Zone::utcOrOffset};
    return grammar;
}

std::optional<QString> string(const JsonObject &object, QStringView key)
{
    const JsonValue *value = object.value(key);
    if (value == nullptr || !value->isString()) {
        return std::nullopt;
    }
    return value->toString();
}

std::optional<QString> nonEmptyString(const JsonObject &object, QStringView key)
{
    std::optional<QString> text = string(object, key);
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    return text;
}

// A missing key also counts as allowed here.
bool isOptionalString(const JsonObject &object, QStringView key)
{
    const JsonValue *value = object.value(key);
    return value == nullptr || value->isNull() || value->isString();
}

// Only a string yields a value, so null, and any other kind that was not checked first, yields
// nothing.
std::optional<QString> optionalString(const JsonObject &object, QStringView key)
{
    return string(object, key);
}

std::optional<UtcInstant> time(const JsonObject &object, QStringView key, const Iso8601Grammar &grammar)
{
    const std::optional<QString> text = string(object, key);
    if (!text) {
        return std::nullopt;
    }
    const std::optional<UtcInstant> instant = UtcInstant::tryParseIso8601(*text, grammar);
    if (!instant) {
        return std::nullopt;
    }
    // An offset can carry a time beyond the years the file form can hold; such a time could never be
    // written back.
    try {
        // The formatted text is thrown away; the call only tests that the instant can be written
        // back, which it signals by throwing StateError.
        instant->toIso8601();
    } catch (const StateError &) {
        return std::nullopt;
    }
    return instant;
}

std::optional<qint64> clampedOffset(const JsonValue *value)
{
    constexpr qint64 maximum = qint64(1) << 31;
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->isInteger()) {
        // For example -7 gives 0, 5 gives 5 and 2^40 gives 2^31.
        return std::clamp<qint64>(value->toInteger(), 0, maximum);
    }
    if (value->isOutOfRangeInteger()) {
        // The integer is too large for int64, so only its sign decides: a token such as
        // -99999999999999999999 gives 0 and any positive one gives 2^31.
        return value->integerToken().startsWith('-') ? 0 : maximum;
    }
    // Non-integer numbers and other kinds give nothing.
    return std::nullopt;
}

std::optional<double> clampedFraction(const JsonValue *value)
{
    if (value == nullptr || !value->isNumber()) {
        return std::nullopt;
    }
    // For example 1.7 becomes 1 and -0.3 becomes 0.
    return std::clamp(value->toDouble(), 0.0, 1.0);
}

JsonValue textOrNull(const std::optional<QString> &text)
{
    return text ? JsonValue(*text) : JsonValue();
}

} // namespace lunveris::study_marker_json
