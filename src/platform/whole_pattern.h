#pragma once

#include <QRegularExpression>
#include <QString>

namespace lunveris {

/// A regular expression compiled once that must match the whole subject, with the ECMAScript meaning of
/// the patterns the formats use: "$" never matches before a final newline and \d, \w, \s stay ASCII.
///
/// Built on PCRE without Unicode properties. It still differs from ECMAScript where "." meets U+2028 or
/// U+2029 and where the subject holds lone surrogates (never a match); such subjects are matched by hand.
class WholePattern {
public:
    /// Compiles pattern; an invalid pattern, or one asking for Unicode properties, is a StateError since
    /// patterns are fixed by the code.
    explicit WholePattern(const QString &pattern,
                          QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption);

    /// Whether the whole of subject matches.
    bool matches(const QString &subject) const;

    /// The pattern as given, without the anchoring.
    const QString &pattern() const { return _pattern; }

private:
    QString _pattern;
    QRegularExpression _expression;
};

} // namespace lunveris
