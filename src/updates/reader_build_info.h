#pragma once

#include <QString>
#include <QStringView>

namespace lunveris {

/// The build identity compiled into the reader: the version the update checks and the runtime
/// policy compare with.
class ReaderBuildInfo {
public:
    ReaderBuildInfo() = delete;

    static constexpr QStringView version = u"1.1.24";
    static constexpr QStringView buildNumber = u"27";

    /// The version, a point and the build number: "1.1.24.27".
    static QString canonicalVersion();

    /// Throws the StateError "Invalid Reader build identity." unless the compiled identity is well
    /// formed (see validate). The entry point calls it before anything else.
    static void validateProduction();

    /// Throws the StateError "Invalid Reader build identity." unless version is three dot-separated
    /// runs of ASCII digits and buildNumber a positive ASCII decimal without a leading zero.
    static void validate(const QString &version, const QString &buildNumber);
};

} // namespace lunveris
