#pragma once

#include "platform/json_value.h"

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <optional>

// Strict readers of a JSON object's members, shared by every format reader so that each rule is
// written once. Lookups answer nothing for a member that is missing or of another kind and leave the
// message to the caller, for rules that judge several members at once; getters throw FormatError with
// the message they are given.
//
// "An integer" is a number token without fraction or exponent within 64 bits: 2.0 is none, and a
// longer token is none either (no format here accepts a value that large). "Non-empty text" is a
// string that is not empty once trimmed (isNonEmptyText); the text itself is taken untrimmed.

namespace lunveris::json {

/// A message that names the member: prefix, the member's name, suffix. It is built only when the
/// getter fails, so a valid document builds no message.
struct MemberMessage {
    QLatin1StringView prefix;
    QLatin1StringView suffix;
};

/// What a getter fails with: a fixed message, or a MemberMessage.
class Failure {
public:
    /// A fixed message; it must outlive the call (a temporary does).
    Failure(const QString &message) noexcept : _fixed(&message) {}
    constexpr Failure(MemberMessage form) noexcept : _form(form) {}

    /// The message for a member named key.
    QString message(QLatin1StringView key) const;

private:
    const QString *_fixed = nullptr;
    MemberMessage _form;
};

/// Throws FormatError with the failure's message for the member named key.
[[noreturn]] void fail(Failure failure, QLatin1StringView key = {});

/// The JSON object in utf8; FormatError with the failure's message when the bytes are not strict
/// UTF-8, not JSON or not an object.
JsonObject parseObject(QByteArrayView utf8, Failure failure);

// Member sets.

/// Whether the object's member names are exactly these, in any order.
bool hasExactMembers(const JsonObject &object, std::initializer_list<QLatin1StringView> names);
/// Fails unless the object's member names are exactly these, in any order.
void requireExactMembers(const JsonObject &object, std::initializer_list<QLatin1StringView> names,
                         Failure failure);

// Lookups: nothing (nullptr) when the member is missing or of another kind.

const QString *findString(const JsonObject &object, QLatin1StringView key);
/// A string that is non-empty text.
const QString *findNonEmptyText(const JsonObject &object, QLatin1StringView key);
std::optional<qint64> findInteger(const JsonObject &object, QLatin1StringView key);
std::optional<bool> findBool(const JsonObject &object, QLatin1StringView key);
const JsonArray *findArray(const JsonObject &object, QLatin1StringView key);
const JsonObject *findObject(const JsonObject &object, QLatin1StringView key);

/// Whether the member is missing or null.
bool isAbsent(const JsonObject &object, QLatin1StringView key);
/// Whether the member is the string expected.
bool isString(const JsonObject &object, QLatin1StringView key, QStringView expected);
/// Whether the member is the integer expected.
bool isInteger(const JsonObject &object, QLatin1StringView key, qint64 expected);
/// Whether the member is the boolean true.
bool isTrue(const JsonObject &object, QLatin1StringView key);

// Required getters: the value, or the failure.

/// Any string.
const QString &requiredString(const JsonObject &object, QLatin1StringView key, Failure failure);
/// A string that is non-empty text.
const QString &requiredText(const JsonObject &object, QLatin1StringView key, Failure failure);
qint64 requiredInteger(const JsonObject &object, QLatin1StringView key, Failure failure);
/// Any number, widened to a double.
double requiredNumber(const JsonObject &object, QLatin1StringView key, Failure failure);
const JsonArray &requiredArray(const JsonObject &object, QLatin1StringView key, Failure failure);
const JsonObject &requiredObject(const JsonObject &object, QLatin1StringView key, Failure failure);
/// A value, such as an array element, that must be an object.
const JsonObject &requiredObject(const JsonValue &value, Failure failure);

// Optional getters: nothing (or an empty list) when the member is missing or null, the failure when
// it is there with another kind.

/// Any string.
std::optional<QString> optionalString(const JsonObject &object, QLatin1StringView key, Failure failure);
/// A string that is non-empty text.
std::optional<QString> optionalText(const JsonObject &object, QLatin1StringView key, Failure failure);
std::optional<qint64> optionalInteger(const JsonObject &object, QLatin1StringView key, Failure failure);
const JsonArray &optionalArray(const JsonObject &object, QLatin1StringView key, Failure failure);

} // namespace lunveris::json
