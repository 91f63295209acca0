/*
 * Matches text against one compiled pattern that is built on the first call and shared by every
 * later call.
 */
#include "publications/publication_package_fields.h"

#include "platform/whole_pattern.h"

namespace lunveris::publication_package {

bool isIdentity(const QString &text)
{
    static const WholePattern pattern(QStringLiteral("[a-z0-9][a-z0-9.-]*"));
    return pattern.matches(text);
}

} // namespace lunveris::publication_package
