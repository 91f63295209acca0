#include "publications/publication_package_fields.h"

#include "platform/errors.h"
#include "platform/json_reader.h"
#include "platform/whole_pattern.h"

namespace lunveris::publication_package {

JsonObject parseObject(QByteArrayView utf8, const QString &failureMessage)
{
    // The JSON reader decodes strictly: invalid UTF-8 and a byte-order mark are syntax errors there.
    JsonValue value;
    try {
        value = parseJson(utf8);
    } catch (const FormatError &) {
        throw FormatError(failureMessage);
    }
    if (!value.isObject()) {
        throw FormatError(failureMessage);
    }
    return value.toObject();
}

bool hasExactKeys(const JsonObject &object, std::initializer_list<QLatin1StringView> keys)
{
    if (object.size() != qsizetype(keys.size())) {
        return false;
    }
    for (const QLatin1StringView key : keys) {
        if (!object.contains(key)) {
            return false;
        }
    }
    return true;
}

const QString *stringMember(const JsonObject &object, QLatin1StringView key)
{
    const JsonValue *value = object.value(key);
    return value != nullptr && value->isString() ? &value->toString() : nullptr;
}

bool isIntegerMember(const JsonObject &object, QLatin1StringView key, qint64 expected)
{
    const JsonValue *value = object.value(key);
    return value != nullptr && value->isInteger() && value->toInteger() == expected;
}

bool isIdentity(const QString &text)
{
    static const WholePattern pattern(QStringLiteral("[a-z0-9][a-z0-9.-]*"));
    return pattern.matches(text);
}

} // namespace lunveris::publication_package
