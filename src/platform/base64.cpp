/*
 * Wraps libsodium's Base64 codec for the three variants, initialising libsodium before each codec
 * call. The byte decoder sizes its buffer to fit the largest possible result, lets libsodium
 * reject anything not fully consumed, and trims to the length decoded; the text decoder rejects
 * non-ASCII characters and passes the rest on as Latin-1 bytes.
 */
#include "platform/base64.h"

#include "platform/errors.h"
#include "platform/sodium_runtime.h"

#include <sodium.h>

#include <algorithm>

namespace lunveris {

namespace {

int sodiumVariant(Base64Variant variant)
{
    switch (variant) {
    case Base64Variant::standard:
        return sodium_base64_VARIANT_ORIGINAL;
    case Base64Variant::urlSafe:
        return sodium_base64_VARIANT_URLSAFE;
    case Base64Variant::urlSafeUnpadded:
        return sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    }
    // Every enumerator returns above; only a value outside the enumeration gets here.
    Q_UNREACHABLE();
}

[[noreturn]] void throwInvalidBase64()
{
    throw FormatError(QStringLiteral("Invalid Base64 text."));
}

} // namespace

QByteArray decodeBase64(QByteArrayView text, Base64Variant variant)
{
    ensureSodiumInitialized();
    // Room for three bytes per full group of four characters plus three spare bytes for a final
    // partial group: "QQ" (two characters) gets three bytes and decodes to one.
    QByteArray bytes(text.size() / 4 * 3 + 3, Qt::Uninitialized);
    size_t length = 0;
    // No characters to ignore and no end pointer: libsodium then fails unless it consumed every
    // character, which is what makes trailing garbage an error.
    if (sodium_base642bin(reinterpret_cast<unsigned char *>(bytes.data()), static_cast<size_t>(bytes.size()),
                          text.data(), static_cast<size_t>(text.size()), nullptr, &length, nullptr,
                          sodiumVariant(variant)) != 0) {
        throwInvalidBase64();
    }
    // Shrinks to the bytes libsodium actually wrote.
    bytes.truncate(static_cast<qsizetype>(length));
    return bytes;
}

QByteArray decodeBase64(QStringView text, Base64Variant variant)
{
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0x7F; })) {
        throwInvalidBase64();
    }
    // After the ASCII check the Latin-1 conversion keeps every character as its own byte.
    return decodeBase64(QByteArrayView(text.toLatin1()), variant);
}

QString encodeBase64(QByteArrayView bytes, Base64Variant variant)
{
    ensureSodiumInitialized();
    const int sodiumCode = sodiumVariant(variant);
    // The encoded length includes the terminating NUL that libsodium writes.
    QByteArray text(
        static_cast<qsizetype>(sodium_base64_encoded_len(static_cast<size_t>(bytes.size()), sodiumCode)),
        Qt::Uninitialized);
    sodium_bin2base64(text.data(), static_cast<size_t>(text.size()),
                      reinterpret_cast<const unsigned char *>(bytes.data()),
                      static_cast<size_t>(bytes.size()), sodiumCode);
    // Leaves out the terminating NUL counted in the length.
    return QString::fromLatin1(text.constData(), text.size() - 1);
}

} // namespace lunveris
