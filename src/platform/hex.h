#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace lunveris {

/// Two lowercase hexadecimal digits per byte, the form digests are written and compared in.
QString encodeLowerHex(QByteArrayView bytes);

/// The bytes of an even-length text of lowercase hexadecimal digits; upper-case digits, odd lengths and
/// any other character throw FormatError "Invalid hexadecimal text.".
QByteArray decodeLowerHex(QStringView text);

/// Whether text is a SHA-256 digest in that form: exactly 64 lowercase hexadecimal digits.
bool isLowerHexSha256(QStringView text);

} // namespace lunveris
