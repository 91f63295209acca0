#include "account/reader_jwt_expiry.h"

#include "platform/base64.h"
#include "platform/errors.h"
#include "platform/json_reader.h"
#include "platform/json_value.h"

#include <cmath>

namespace lunveris {

namespace {

/// The widest instant a date can name on the platforms that issue the tokens: 100,000,000 days from
/// the epoch, well inside what UtcInstant holds.
constexpr double maximumMilliseconds = 8.64e15;

} // namespace

std::optional<UtcInstant> readerJwtExpiry(QStringView accessToken)
{
    const qsizetype firstDot = accessToken.indexOf(u'.');
    const qsizetype secondDot = firstDot < 0 ? -1 : accessToken.indexOf(u'.', firstDot + 1);
    if (secondDot < 0 || accessToken.indexOf(u'.', secondDot + 1) >= 0) {
        return std::nullopt;
    }
    QString payload = accessToken.sliced(firstDot + 1, secondDot - firstDot - 1).toString();
    // The encoding drops the padding; the strict decoder wants it back.
    while (payload.size() % 4 != 0) {
        payload += u'=';
    }
    double exp = 0;
    try {
        // The JSON reader takes strict UTF-8 only.
        const JsonValue claims = parseJson(decodeBase64(payload, Base64Variant::urlSafe));
        const JsonValue *value = claims.isObject() ? claims.toObject().value(u"exp") : nullptr;
        if (value == nullptr || !value->isNumber()) {
            return std::nullopt;
        }
        exp = value->toDouble();
    } catch (const FormatError &) {
        return std::nullopt;
    }
    if (!std::isfinite(exp) || exp <= 0) {
        return std::nullopt;
    }
    const double milliseconds = std::round(exp * 1000);
    if (!(milliseconds <= maximumMilliseconds)) {
        return std::nullopt;
    }
    return UtcInstant::fromMicroseconds(static_cast<std::int64_t>(milliseconds) * 1000);
}

} // namespace lunveris
