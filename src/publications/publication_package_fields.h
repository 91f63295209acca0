#pragma once

#include "platform/json_value.h"

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>

#include <initializer_list>

// Readers shared by the package validator, the signature verifier and the trust registry: the
// documents of a package and of the registry are JSON objects in strict UTF-8, and the signed ones
// carry exactly their listed members.

namespace lunveris::publication_package {

/// The JSON object in utf8; FormatError with failureMessage when the bytes are not strict UTF-8, not
/// JSON or not an object.
JsonObject parseObject(QByteArrayView utf8, const QString &failureMessage);

/// Whether the object's member names are exactly these, in any order.
bool hasExactKeys(const JsonObject &object, std::initializer_list<QLatin1StringView> keys);

/// The string value of a member, or nullptr when it is missing or not a string.
const QString *stringMember(const JsonObject &object, QLatin1StringView key);

/// Whether the member is the integer (a number token without fraction or exponent) expected.
bool isIntegerMember(const JsonObject &object, QLatin1StringView key, qint64 expected);

/// Whether text is an id of the form "^[a-z0-9][a-z0-9.-]*$" (work, publication and key ids).
bool isIdentity(const QString &text);

} // namespace lunveris::publication_package
