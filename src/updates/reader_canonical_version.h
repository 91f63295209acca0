#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace lunveris {

class JsonValue;

/// The four-part version of a reader build (major, minor, patch, build number), as in "1.1.24.27".
///
/// The accepted texts have no leading zeros, so two versions are equal exactly when their texts are;
/// the text is what the revoked-version list and the release binding compare.
class ReaderCanonicalVersion {
public:
    /// Reads a JSON value that must be a text of four decimal groups separated by points, each "0" or
    /// without leading zero and at most 2,147,483,647; a FormatError "Invalid Reader policy version."
    /// for anything else, a value that is not a text included.
    static ReaderCanonicalVersion parse(const JsonValue &value);

    const std::array<std::int32_t, 4> &parts() const { return _parts; }
    /// The text as it was parsed.
    const QString &text() const { return _text; }

    /// Negative, zero or positive as this version is lower than, equal to or higher than other,
    /// comparing the parts as integers from the first.
    int compareTo(const ReaderCanonicalVersion &other) const;

    friend bool operator==(const ReaderCanonicalVersion &left, const ReaderCanonicalVersion &right)
    {
        return left._parts == right._parts;
    }

private:
    ReaderCanonicalVersion(std::array<std::int32_t, 4> parts, QString text)
        : _parts(parts), _text(std::move(text))
    {
    }

    std::array<std::int32_t, 4> _parts;
    QString _text;
};

} // namespace lunveris
