#pragma once

#include "platform/json_value.h"

#include <QString>

#include <utility>

namespace lunveris::test {

/// A copy of the object with the member set (appended when new), for tables of malformed documents.
inline JsonObject with(JsonObject object, const QString &key, JsonValue value)
{
    object.insert(key, std::move(value));
    return object;
}

/// A copy of the object without the member.
inline JsonObject without(JsonObject object, const QString &key)
{
    object.remove(key);
    return object;
}

} // namespace lunveris::test
