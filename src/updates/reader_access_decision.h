#pragma once

#include "updates/reader_release_manifest.h"
#include "updates/reader_runtime_policy.h"

#include <QString>

#include <optional>

namespace lunveris {

/// Where the reader stands with its runtime policy. States compare by identity only.
enum class ReaderAccessState {
    checking,             ///< no decision yet
    current,              ///< the installed version is the latest
    optionalUpdate,       ///< a newer version exists; everything still runs
    mandatoryUpdate,      ///< the installed version must be replaced
    revoked,              ///< the installed version is revoked
    offlineGrace,         ///< the policy expired less than seven days ago: reading only
    verificationRequired, ///< no trusted policy
    policyExpired,        ///< the policy expired seven days ago or more
    clockRollback,        ///< the clock runs more than 600 s behind the latest time observed
};

/// Whether the pages are shown in this state (under a band for an optional update or the offline grace)
/// rather than the blocking screen.
constexpr bool isUsable(ReaderAccessState state)
{
    return state == ReaderAccessState::current || state == ReaderAccessState::optionalUpdate ||
           state == ReaderAccessState::offlineGrace;
}

/// The operations the access gate guards.
enum class ReaderProtectedOperation {
    authenticate,       ///< signing in, restoring, validating and retrying the account session
    refreshLibrary,     ///< refreshing the account's work library and synchronising the library
    download,           ///< every publication download
    importPublication,  ///< validating and installing a downloaded package
    restorePublication, ///< committing staged packages and staging migrated ones
    openPublication,    ///< loading the library, opening a publication, the offline session restore
    decryptPublication, ///< required by no operation of the reader
};

/// One decision of the access gate: its state, the policy it was made from, the release offered for
/// an update and a diagnostic code that is never shown. Immutable.
class ReaderAccessDecision {
public:
    explicit ReaderAccessDecision(ReaderAccessState state,
                                  std::optional<ReaderRuntimePolicy> policy = std::nullopt,
                                  std::optional<ReaderReleaseManifest> release = std::nullopt,
                                  std::optional<QString> diagnosticCode = std::nullopt);

    ReaderAccessState state() const { return _state; }
    const std::optional<ReaderRuntimePolicy> &policy() const { return _policy; }
    const std::optional<ReaderReleaseManifest> &release() const { return _release; }
    const std::optional<QString> &diagnosticCode() const { return _diagnosticCode; }

    /// current and optionalUpdate allow every operation, offlineGrace only opening and decrypting
    /// publications, every other state none.
    bool allows(ReaderProtectedOperation operation) const;

private:
    ReaderAccessState _state;
    std::optional<ReaderRuntimePolicy> _policy;
    std::optional<ReaderReleaseManifest> _release;
    std::optional<QString> _diagnosticCode;
};

} // namespace lunveris
