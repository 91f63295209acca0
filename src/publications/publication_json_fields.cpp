#include "publications/publication_json_fields.h"

#include "platform/errors.h"
#include "platform/text.h"

namespace lunveris::publication_json {

namespace {

[[noreturn]] void fail(QLatin1StringView form, QLatin1StringView key)
{
    throw FormatError(QString(form).arg(key));
}

} // namespace

const JsonObject &elementObject(const JsonValue &element)
{
    if (!element.isObject()) {
        throw FormatError(QStringLiteral("Expected an object."));
    }
    return element.toObject();
}

QString requiredText(const JsonObject &object, QLatin1StringView key)
{
    const JsonValue *value = object.value(key);
    if (value == nullptr || !value->isString() || !isNonEmptyText(value->toString())) {
        fail(QLatin1StringView("Expected a non-empty string for \"%1\"."), key);
    }
    return value->toString();
}

qint64 requiredInteger(const JsonObject &object, QLatin1StringView key)
{
    const JsonValue *value = object.value(key);
    if (value == nullptr || !value->isInteger()) {
        fail(QLatin1StringView("Expected an integer for \"%1\"."), key);
    }
    return value->toInteger();
}

double requiredNumber(const JsonObject &object, QLatin1StringView key)
{
    const JsonValue *value = object.value(key);
    if (value == nullptr || !value->isNumber()) {
        fail(QLatin1StringView("Expected a number for \"%1\"."), key);
    }
    return value->toDouble();
}

const JsonArray &requiredList(const JsonObject &object, QLatin1StringView key)
{
    const JsonValue *value = object.value(key);
    if (value == nullptr || !value->isArray()) {
        fail(QLatin1StringView("Expected a list for \"%1\"."), key);
    }
    return value->toArray();
}

const JsonArray &optionalList(const JsonObject &object, QLatin1StringView key)
{
    static const JsonArray none;
    const JsonValue *value = object.value(key);
    if (value == nullptr || value->isNull()) {
        return none;
    }
    if (!value->isArray()) {
        fail(QLatin1StringView("Expected a list for \"%1\"."), key);
    }
    return value->toArray();
}

std::optional<QString> optionalText(const JsonObject &object, QLatin1StringView key)
{
    const JsonValue *value = object.value(key);
    if (value == nullptr || value->isNull()) {
        return std::nullopt;
    }
    if (!value->isString()) {
        fail(QLatin1StringView("Expected text for \"%1\"."), key);
    }
    if (value->toString().isEmpty()) {
        return std::nullopt;
    }
    return value->toString();
}

} // namespace lunveris::publication_json
