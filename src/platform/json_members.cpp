/*
 * Strict accessors for members of an already parsed JsonObject. Lookups return a pointer or an
 * optional and never throw. Required and optional getters build on those lookups and, on a
 * mismatch, call fail(), which throws FormatError with the text from Failure::message. Returned
 * pointers and references refer to values held inside the object, so they must not outlive it.
 */
#include "platform/json_members.h"

#include "platform/errors.h"
#include "platform/json_reader.h"
#include "platform/text.h"

namespace lunveris::json {

namespace {

// A null counts as absent only for isAbsent and the optional getters. Lookups and required getters
// see a null member as the wrong kind.
bool isPresent(const JsonValue *value)
{
    return value != nullptr && !value->isNull();
}

} // namespace

// A fixed message ignores key. Otherwise, a prefix "Missing ", key "name" and suffix "." give
// "Missing name.", and a call without a key gives just prefix plus suffix.
QString Failure::message(QLatin1StringView key) const
{
    if (_fixed != nullptr) {
        return *_fixed;
    }
    return _form.prefix + key + _form.suffix;
}

void fail(Failure failure, QLatin1StringView key)
{
    throw FormatError(failure.message(key));
}

JsonObject parseObject(QByteArrayView utf8, Failure failure)
{
    // The JSON reader decodes strictly: invalid UTF-8 and a byte-order mark are syntax errors there.
    JsonValue value;
    // The reader's own parse message is dropped in favour of the caller's Failure.
    try {
        value = parseJson(utf8);
    } catch (const FormatError &) {
        fail(failure);
    }
    // Valid JSON that is not an object, such as an array or a number, fails the same way.
    if (!value.isObject()) {
        fail(failure);
    }
    return value.toObject();
}

bool hasExactMembers(const JsonObject &object, std::initializer_list<QLatin1StringView> names)
{
    // When the counts are equal and every listed name is found, no other member can be present,
    // provided the listed names are distinct.
    if (object.size() != qsizetype(names.size())) {
        return false;
    }
    for (const QLatin1StringView name : names) {
        if (!object.contains(name)) {
            return false;
        }
    }
    return true;
}

void requireExactMembers(const JsonObject &object, std::initializer_list<QLatin1StringView> names,
                         Failure failure)
{
    if (!hasExactMembers(object, names)) {
        fail(failure);
    }
}

const QString *findString(const JsonObject &object, QLatin1StringView key)
{
    const JsonValue *value = object.value(key);
    // The result points into the member's value rather than to a copy.
    return value != nullptr && value->isString() ? &value->toString() : nullptr;
}

const QString *findNonEmptyText(const JsonObject &object, QLatin1StringView key)
{
    const QString *text = findString(object, key);
    return text != nullptr && isNonEmptyText(*text) ? text : nullptr;
}

std::optional<qint64> findInteger(const JsonObject &object, QLatin1StringView key)
{
    const JsonValue *value = object.value(key);
    // A number with a fraction or exponent, such as 2.0, is no integer here, so it gives nothing.
    return value != nullptr && value->isInteger() ? std::optional<qint64>(value->toInteger()) : std::nullopt;
}

std::optional<bool> findBool(const JsonObject &object, QLatin1StringView key)
{
    const JsonValue *value = object.value(key);
    return value != nullptr && value->isBool() ? std::optional<bool>(value->toBool()) : std::nullopt;
}

const JsonArray *findArray(const JsonObject &object, QLatin1StringView key)
{
    const JsonValue *value = object.value(key);
    return value != nullptr && value->isArray() ? &value->toArray() : nullptr;
}

const JsonObject *findObject(const JsonObject &object, QLatin1StringView key)
{
    const JsonValue *value = object.value(key);
    return value != nullptr && value->isObject() ? &value->toObject() : nullptr;
}

bool isAbsent(const JsonObject &object, QLatin1StringView key)
{
    return !isPresent(object.value(key));
}

bool isString(const JsonObject &object, QLatin1StringView key, QStringView expected)
{
    const QString *text = findString(object, key);
    return text != nullptr && *text == expected;
}

bool isInteger(const JsonObject &object, QLatin1StringView key, qint64 expected)
{
    // A missing member or one of another kind gives nullopt, which never equals expected.
    return findInteger(object, key) == expected;
}

bool isTrue(const JsonObject &object, QLatin1StringView key)
{
    // Nullopt compares unequal to true, so a missing or non-boolean member reads as false.
    return findBool(object, key) == true;
}

const QString &requiredString(const JsonObject &object, QLatin1StringView key, Failure failure)
{
    const QString *text = findString(object, key);
    if (text == nullptr) {
        // fail never returns, so the null pointer is never dereferenced.
        fail(failure, key);
    }
    return *text;
}

const QString &requiredText(const JsonObject &object, QLatin1StringView key, Failure failure)
{
    const QString *text = findNonEmptyText(object, key);
    if (text == nullptr) {
        fail(failure, key);
    }
    return *text;
}

qint64 requiredInteger(const JsonObject &object, QLatin1StringView key, Failure failure)
{
    const std::optional<qint64> value = findInteger(object, key);
    if (!value) {
        fail(failure, key);
    }
    return *value;
}

double requiredNumber(const JsonObject &object, QLatin1StringView key, Failure failure)
{
    const JsonValue *value = object.value(key);
    // An integer token passes too and is widened to a double.
    if (value == nullptr || !value->isNumber()) {
        fail(failure, key);
    }
    return value->toDouble();
}

const JsonArray &requiredArray(const JsonObject &object, QLatin1StringView key, Failure failure)
{
    const JsonArray *array = findArray(object, key);
    if (array == nullptr) {
        fail(failure, key);
    }
    return *array;
}

const JsonObject &requiredObject(const JsonObject &object, QLatin1StringView key, Failure failure)
{
    const JsonObject *member = findObject(object, key);
    if (member == nullptr) {
        fail(failure, key);
    }
    return *member;
}

const JsonObject &requiredObject(const JsonValue &value, Failure failure)
{
    // There is no key here, so a MemberMessage failure yields only its prefix and suffix.
    if (!value.isObject()) {
        fail(failure);
    }
    return value.toObject();
}

std::optional<QString> optionalString(const JsonObject &object, QLatin1StringView key, Failure failure)
{
    const JsonValue *value = object.value(key);
    if (!isPresent(value)) {
        return std::nullopt;
    }
    if (!value->isString()) {
        fail(failure, key);
    }
    return value->toString();
}

std::optional<QString> optionalText(const JsonObject &object, QLatin1StringView key, Failure failure)
{
    const JsonValue *value = object.value(key);
    if (!isPresent(value)) {
        return std::nullopt;
    }
    // A whitespace-only string fails here rather than reading as absent.
    if (!value->isString() || !isNonEmptyText(value->toString())) {
        fail(failure, key);
    }
    return value->toString();
}

std::optional<qint64> optionalInteger(const JsonObject &object, QLatin1StringView key, Failure failure)
{
    const JsonValue *value = object.value(key);
    if (!isPresent(value)) {
        return std::nullopt;
    }
    if (!value->isInteger()) {
        fail(failure, key);
    }
    return value->toInteger();
}

const JsonArray &optionalArray(const JsonObject &object, QLatin1StringView key, Failure failure)
{
    // A single static empty array stands in for every missing member, so callers can iterate the
    // result directly. It lives until the program ends.
    static const JsonArray none;
    const JsonValue *value = object.value(key);
    if (!isPresent(value)) {
        return none;
    }
    if (!value->isArray()) {
        fail(failure, key);
    }
    return value->toArray();
}

} // namespace lunveris::json
