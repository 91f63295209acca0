/*
 * Joins the compiled version and build number into one canonical text, and checks both against
 * fixed patterns, throwing on a malformed identity.
 */
#include "updates/reader_build_info.h"

#include "platform/errors.h"
#include "platform/whole_pattern.h"

namespace lunveris {

QString ReaderBuildInfo::canonicalVersion()
{
    // With version 1.1.24 and build number 27 this gives 1.1.24.27.
    return version.toString() + u'.' + buildNumber.toString();
}

void ReaderBuildInfo::validateProduction()
{
    validate(version.toString(), buildNumber.toString());
}

void ReaderBuildInfo::validate(const QString &version, const QString &buildNumber)
{
    static const WholePattern versionPattern(QStringLiteral("\\d+\\.\\d+\\.\\d+"));
    static const WholePattern buildNumberPattern(QStringLiteral("[1-9]\\d*"));
    if (!versionPattern.matches(version) || !buildNumberPattern.matches(buildNumber)) {
        throw StateError(QStringLiteral("Invalid Reader build identity."));
    }
}

} // namespace lunveris
