#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace lunveris {

/// The Base64 alphabets and padding rules the formats use.
enum class Base64Variant {
    standard,        ///< "+" and "/", "=" padding required
    urlSafe,         ///< "-" and "_", "=" padding required
    urlSafeUnpadded, ///< "-" and "_", no "=" at all (as in JWT parts)
};

/// Decodes the whole text strictly: only the variant's alphabet, its exact padding, no white space, no
/// trailing characters and no stray bits in the last character; a FormatError "Invalid Base64 text."
/// otherwise. The empty text decodes to no bytes.
QByteArray decodeBase64(QByteArrayView text, Base64Variant variant);

/// decodeBase64 for text read as a string; characters outside ASCII are invalid.
QByteArray decodeBase64(QStringView text, Base64Variant variant);

/// The canonical Base64 text of bytes in the variant.
QString encodeBase64(QByteArrayView bytes, Base64Variant variant);

} // namespace lunveris
