/*
 * Thin wrappers that bind the json_members getters to the fixed messages of the publication
 * format. optionalText additionally turns an empty string into nothing.
 */
#include "publications/publication_json_fields.h"

#include "platform/json_members.h"

namespace lunveris::publication_json {

namespace {

using namespace Qt::StringLiterals;

// Each message is a prefix and a suffix placed around the member's name.
constexpr json::MemberMessage textMessage{"Expected a non-empty string for \""_L1, "\"."_L1};
constexpr json::MemberMessage integerMessage{"Expected an integer for \""_L1, "\"."_L1};
constexpr json::MemberMessage numberMessage{"Expected a number for \""_L1, "\"."_L1};
constexpr json::MemberMessage listMessage{"Expected a list for \""_L1, "\"."_L1};
constexpr json::MemberMessage optionalTextMessage{"Expected text for \""_L1, "\"."_L1};

} // namespace

const JsonObject &elementObject(const JsonValue &element)
{
    return json::requiredObject(element, u"Expected an object."_s);
}

QString requiredText(const JsonObject &object, QLatin1StringView key)
{
    return json::requiredText(object, key, textMessage);
}

qint64 requiredInteger(const JsonObject &object, QLatin1StringView key)
{
    return json::requiredInteger(object, key, integerMessage);
}

double requiredNumber(const JsonObject &object, QLatin1StringView key)
{
    return json::requiredNumber(object, key, numberMessage);
}

const JsonArray &requiredList(const JsonObject &object, QLatin1StringView key)
{
    return json::requiredArray(object, key, listMessage);
}

const JsonArray &optionalList(const JsonObject &object, QLatin1StringView key)
{
    return json::optionalArray(object, key, listMessage);
}

std::optional<QString> optionalText(const JsonObject &object, QLatin1StringView key)
{
    std::optional<QString> text = json::optionalString(object, key, optionalTextMessage);
    // Only a string of length zero is dropped. A string of spaces is returned unchanged.
    if (text && text->isEmpty()) {
        return std::nullopt;
    }
    return text;
}

} // namespace lunveris::publication_json
