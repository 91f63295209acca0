#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace lunveris {

class JsonObject;
class JsonValue;

/// The canonical JSON text of a value as UTF-8, the form whose digest and signature are reproducible:
/// members sorted by key in UTF-16 code-unit order, no white space, minimal escaping (the JSON writer's),
/// integers in plain decimal, and decimals as ECMAScript writes numbers (1.0 becomes "1", 1e3 "1000").
/// Throws FormatError when the value holds a non-finite decimal.
QByteArray encodeCanonicalJson(const JsonValue &value);

/// Parses a text that must be a canonical JSON object: invalidMessage when it is not JSON or not an
/// object, notCanonicalMessage when its canonical encoding differs from it in any byte (white space,
/// member order, a repeated key, an unneeded escape, "1.0" or "1e3" all do). Both are FormatErrors.
JsonObject parseCanonicalJsonObject(QByteArrayView utf8, const QString &invalidMessage,
                                    const QString &notCanonicalMessage);

} // namespace lunveris
