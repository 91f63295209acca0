/*
 * Finds the raw value texts of a named member in a top-level JSON object by moving one cursor over
 * the object's outline. find reads the opening brace, then loops over key, colon, value and comma,
 * skipping each value by matching quotes and brackets without decoding it. Only keys are fully
 * parsed, through parseJson, so an escaped key still compares equal to its plain spelling. Each
 * public function builds a fresh scanner over the text: findTopLevelJsonMember keeps the last
 * match and findTopLevelJsonMembers keeps them all.
 */
#include "platform/json_top_level_member.h"

#include "platform/errors.h"
#include "platform/json_reader.h"
#include "platform/json_value.h"

namespace lunveris {

namespace {

/// Walks an object's members by their outline alone.
class TopLevelMemberScanner {
public:
    explicit TopLevelMemberScanner(QByteArrayView text) : _at(text.data()), _end(text.data() + text.size()) {}

    /// Nothing when the text does not begin with an object; otherwise every value found for key.
    std::optional<QList<QByteArrayView>> find(QStringView key)
    {
        skipWhiteSpace();
        if (!take('{')) {
            return std::nullopt;
        }
        skipWhiteSpace();
        QList<QByteArrayView> found;
        // An empty object ends the scan with an empty list rather than nothing.
        if (_at != _end && *_at == '}') {
            return found;
        }
        for (;;) {
            const char *const keyStart = _at;
            // Any break in the outline ends the scan but keeps the members already found; a key
            // must begin with a quotation mark.
            if (_at == _end || *_at != '"' || !skipString()) {
                return found;
            }
            // The key's text still has its quotes and escapes, which isKey needs in order to hand
            // it to parseJson.
            const QByteArrayView rawKey(keyStart, _at - keyStart);
            skipWhiteSpace();
            if (!take(':')) {
                return found;
            }
            skipWhiteSpace();
            const char *const valueStart = _at;
            if (!skipValue()) {
                return found;
            }
            // Each match is appended, so a repeated key gives one entry per occurrence in document
            // order.
            if (isKey(rawKey, key)) {
                found.append(QByteArrayView(valueStart, _at - valueStart));
            }
            skipWhiteSpace();
            // A missing comma ends the scan whether the next byte is the closing brace or broken
            // text; in both cases what was found stands.
            if (!take(',')) {
                return found;
            }
            skipWhiteSpace();
        }
    }

private:
    static bool isKey(QByteArrayView rawKey, QStringView key)
    {
        try {
            const JsonValue decoded = parseJson(rawKey);
            return decoded.isString() && decoded.toString() == key;
        } catch (const FormatError &) {
            return false;
        }
    }

    static bool isWhiteSpace(char byte)
    {
        return byte == ' ' || byte == '\n' || byte == '\r' || byte == '\t';
    }

    void skipWhiteSpace()
    {
        while (_at != _end && isWhiteSpace(*_at)) {
            ++_at;
        }
    }

    bool take(char byte)
    {
        if (_at == _end || *_at != byte) {
            return false;
        }
        ++_at;
        return true;
    }

    // Expects the opening quotation mark; moves past the closing one.
    bool skipString()
    {
        for (++_at; _at != _end; ++_at) {
            if (*_at == '\\') {
                if (++_at == _end) {
                    return false;
                }
            } else if (*_at == '"') {
                ++_at;
                return true;
            }
        }
        return false;
    }

    bool skipValue()
    {
        if (_at == _end) {
            return false;
        }
        if (*_at == '"') {
            return skipString();
        }
        if (*_at == '{' || *_at == '[') {
            return skipContainer();
        }
        const char *const start = _at;
        // A literal or number runs until white space, a comma or a closing bracket; its bytes are
        // not checked, so a run such as tru counts as a value.
        while (_at != _end && !isWhiteSpace(*_at) && *_at != ',' && *_at != '}' && *_at != ']') {
            ++_at;
        }
        // An empty run, as at a stray comma or closing bracket, is not a value.
        return _at != start;
    }

    // A counter instead of recursion, so that no nesting is too deep to skip.
    bool skipContainer()
    {
        // The first byte is the container's own bracket, so depth becomes 1; openings of either
        // kind raise the counter and closings lower it, so for [[1],2] the container ends at the
        // last ].
        qint64 depth = 0;
        while (_at != _end) {
            const char byte = *_at;
            if (byte == '"') {
                if (!skipString()) {
                    return false;
                }
                // skipString has already moved past the closing quote, so the loop must not
                // advance again.
                continue;
            }
            ++_at;
            if (byte == '{' || byte == '[') {
                ++depth;
            } else if ((byte == '}' || byte == ']') && --depth == 0) {
                return true;
            }
        }
        // The text ended while brackets were still open.
        return false;
    }

    const char *_at;
    const char *const _end;
};

} // namespace

std::optional<QByteArrayView> findTopLevelJsonMember(QByteArrayView utf8, QStringView key)
{
    // Nothing and an empty list both mean the member is absent.
    const std::optional<QList<QByteArrayView>> found = TopLevelMemberScanner(utf8).find(key);
    if (!found || found->isEmpty()) {
        return std::nullopt;
    }
    return found->last();
}

QList<QByteArrayView> findTopLevelJsonMembers(QByteArrayView utf8, QStringView key)
{
    return TopLevelMemberScanner(utf8).find(key).value_or(QList<QByteArrayView>());
}

} // namespace lunveris
