#include "updates/canonical_json.h"

#include "platform/errors.h"
#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace lunveris {

namespace {

// No field the reader reads holds a decimal, but the release manifest hashes its whole canonical
// form, so decimals need one fixed spelling. This is ECMAScript's Number::toString, the form RFC 8785
// uses: the shortest digits that read back to the same double, in plain notation for exponents from
// -6 to 20 and in exponent notation ("1e+21", "1.5e-7") beyond. An integral decimal loses its fraction,
// so a document that writes 1.0 is not canonical.
void appendEcmaScriptNumber(QByteArray &out, double value)
{
    if (!std::isfinite(value)) {
        appendJsonDecimal(out, value); // refuses it with the writer's message
        return;
    }
    if (value == 0) {
        out.append('0'); // -0 too
        return;
    }
    if (value < 0) {
        out.append('-');
        value = -value;
    }
    // The shortest round trip in scientific form: "d[.ddd]e±x".
    char buffer[40];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    char *const end = written.ptr;
    const char *const exponentMark = std::find(buffer, end, 'e');
    QByteArray digits;
    for (const char *at = buffer; at != exponentMark; ++at) {
        if (*at != '.') {
            digits.append(*at);
        }
    }
    // to_chars writes no terminator, so the exponent is read within the written range; from_chars
    // takes a "-" but no "+".
    const char *exponentStart = exponentMark + 1;
    if (exponentStart != end && *exponentStart == '+') {
        ++exponentStart;
    }
    int exponent = 0;
    std::from_chars(exponentStart, end, exponent);
    const int k = int(digits.size());
    const int n = exponent + 1; // the value is 0.digits times ten to the n
    if (k <= n && n <= 21) {
        out.append(digits);
        out.append(QByteArray(n - k, '0'));
    } else if (0 < n && n <= 21) {
        out.append(digits.left(n));
        out.append('.');
        out.append(digits.mid(n));
    } else if (-6 < n && n <= 0) {
        out.append("0.");
        out.append(QByteArray(-n, '0'));
        out.append(digits);
    } else {
        out.append(digits.front());
        if (k > 1) {
            out.append('.');
            out.append(digits.mid(1));
        }
        out.append('e');
        out.append(n - 1 >= 0 ? '+' : '-');
        out.append(QByteArray::number(std::abs(n - 1)));
    }
}

void appendCanonical(QByteArray &out, const JsonValue &value)
{
    switch (value.type()) {
    case JsonValue::Type::Decimal:
        appendEcmaScriptNumber(out, value.toDouble());
        return;
    case JsonValue::Type::Array: {
        out.append('[');
        bool first = true;
        for (const JsonValue &item : value.toArray()) {
            if (!first) {
                out.append(',');
            }
            first = false;
            appendCanonical(out, item);
        }
        out.append(']');
        return;
    }
    case JsonValue::Type::Object: {
        const JsonObject &object = value.toObject();
        std::vector<const JsonMember *> members;
        members.reserve(size_t(object.size()));
        for (const JsonMember &member : object) {
            members.push_back(&member);
        }
        // QString's ordering compares UTF-16 code units: no locale, no case folding.
        std::sort(members.begin(), members.end(),
                  [](const JsonMember *left, const JsonMember *right) { return left->key < right->key; });
        out.append('{');
        bool first = true;
        for (const JsonMember *member : members) {
            if (!first) {
                out.append(',');
            }
            first = false;
            appendJsonString(out, member->key);
            out.append(':');
            appendCanonical(out, member->value);
        }
        out.append('}');
        return;
    }
    default:
        // Null, booleans, integers (an out-of-range one keeps its plain decimal token) and strings
        // are written by the JSON writer, whose escaping is already the minimal one.
        appendJson(out, value);
        return;
    }
}

} // namespace

QByteArray encodeCanonicalJson(const JsonValue &value)
{
    QByteArray out;
    appendCanonical(out, value);
    return out;
}

JsonObject parseCanonicalJsonObject(QByteArrayView utf8, const QString &invalidMessage,
                                    const QString &notCanonicalMessage)
{
    JsonValue value;
    try {
        value = parseJson(utf8);
    } catch (const FormatError &) {
        throw FormatError(invalidMessage);
    }
    if (!value.isObject()) {
        throw FormatError(invalidMessage);
    }
    if (QByteArrayView(encodeCanonicalJson(value)) != utf8) {
        throw FormatError(notCanonicalMessage);
    }
    return value.toObject();
}

} // namespace lunveris
