#include "platform/whole_pattern.h"

#include "platform/errors.h"

namespace lunveris {

WholePattern::WholePattern(const QString &pattern, QRegularExpression::PatternOptions options)
    : _pattern(pattern), _expression(QRegularExpression::anchoredPattern(pattern), options)
{
    // Unicode properties would let \d match other scripts' digits, which ECMAScript's \d never does.
    if (options.testFlag(QRegularExpression::UseUnicodePropertiesOption) || !_expression.isValid()) {
        throw StateError(QStringLiteral("Invalid pattern."));
    }
    _expression.optimize();
}

bool WholePattern::matches(const QString &subject) const
{
    return _expression.match(subject).hasMatch();
}

} // namespace lunveris
