#pragma once

#include <QByteArray>
#include <QStringView>

namespace lunveris {

class JsonValue;

/// The compact JSON text of a value as UTF-8: members in their order, no white space, minimal
/// escaping. Throws FormatError when the value holds a non-finite decimal.
QByteArray writeJson(const JsonValue &value);

/// Appends the compact JSON text of a value (see writeJson).
void appendJson(QByteArray &out, const JsonValue &value);

/// Appends a JSON string literal. Only the quotation mark, the backslash, characters below U+0020
/// (\b \t \n \f \r, otherwise a lowercase \u00xx) and lone surrogates (a lowercase \uxxxx) are escaped;
/// everything else, "/", U+007F and U+2028 included, is written as raw UTF-8.
void appendJsonString(QByteArray &out, QStringView text);

/// Appends an integer in plain decimal.
void appendJsonInteger(QByteArray &out, qint64 value);

/// Appends a decimal in the shortest form that reads back to the same double and reads back as a
/// decimal: 18.0 is "18.0", 1e21 is "1e+21", 1e-7 is "1e-7". Throws FormatError for a non-finite one.
void appendJsonDecimal(QByteArray &out, double value);

} // namespace lunveris
