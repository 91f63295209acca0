#pragma once

#include "platform/utc_instant.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace lunveris {

class JsonObject;
class JsonValue;

/// Small readers shared by the study marker records and the legacy bookmark.
namespace study_marker_json {

/// The marker's own times and the bookmark's: "Z", an offset or the local time the text names.
const Iso8601Grammar &markerTimeGrammar();
/// Times of the re-anchoring history: "Z" or an offset, never a bare local time.
const Iso8601Grammar &historyTimeGrammar();

/// The member's string, or nothing when it is absent or of another kind.
std::optional<QString> string(const JsonObject &object, QStringView key);
/// The member's string when it is one and not empty.
std::optional<QString> nonEmptyString(const JsonObject &object, QStringView key);
/// Whether the member is absent, null or a string.
bool isOptionalString(const JsonObject &object, QStringView key);
/// The member's string, or nothing when it is absent or null (call after isOptionalString).
std::optional<QString> optionalString(const JsonObject &object, QStringView key);
/// The member's time when it is a string that parses in grammar.
std::optional<UtcInstant> time(const JsonObject &object, QStringView key, const Iso8601Grammar &grammar);
/// A JSON integer clamped into 0..2^31; one beyond int64 counts by its sign.
std::optional<qint64> clampedOffset(const JsonValue *value);
/// A JSON number clamped into 0..1.
std::optional<double> clampedFraction(const JsonValue *value);
/// A string or null.
JsonValue textOrNull(const std::optional<QString> &text);

} // namespace study_marker_json

} // namespace lunveris
