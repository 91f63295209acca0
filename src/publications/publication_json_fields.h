#pragma once

#include "platform/json_value.h"

#include <QLatin1StringView>
#include <QString>

#include <optional>

// The member getters of json_members.h with the fixed messages of the publication.json format, shared
// by the model's readers. A missing member fails like a member of the wrong type.

namespace lunveris::publication_json {

/// An array element that must be an object; otherwise "Expected an object.".
const JsonObject &elementObject(const JsonValue &element);

/// A string that is not empty after trimming, taken untrimmed.
QString requiredText(const JsonObject &object, QLatin1StringView key);

/// A JSON integer.
qint64 requiredInteger(const JsonObject &object, QLatin1StringView key);

/// Any JSON number, widened to a double.
double requiredNumber(const JsonObject &object, QLatin1StringView key);

/// A JSON array.
const JsonArray &requiredList(const JsonObject &object, QLatin1StringView key);

/// A JSON array, or an empty one when the member is missing or null.
const JsonArray &optionalList(const JsonObject &object, QLatin1StringView key);

/// Nothing for a missing member, null or the empty string; any other string unchanged.
std::optional<QString> optionalText(const JsonObject &object, QLatin1StringView key);

} // namespace lunveris::publication_json
