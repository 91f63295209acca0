/*
 * Stores one access-gate decision and answers which protected operations it permits; only the
 * state decides, while the policy, release and diagnostic code are just carried for callers.
 */
#include "updates/reader_access_decision.h"

#include <utility>

namespace lunveris {

ReaderAccessDecision::ReaderAccessDecision(ReaderAccessState state, std::optional<ReaderRuntimePolicy> policy,
                                           std::optional<ReaderReleaseManifest> release,
                                           std::optional<QString> diagnosticCode)
    : _state(state)
    , _policy(std::move(policy))
    , _release(std::move(release))
    , _diagnosticCode(std::move(diagnosticCode))
{
}

bool ReaderAccessDecision::allows(ReaderProtectedOperation operation) const
{
    // Every enumerator is listed and there is no default, so compilers that warn on unhandled
    // switch cases flag a new state here; the denying states fall through to false.
    switch (_state) {
    case ReaderAccessState::current:
    case ReaderAccessState::optionalUpdate:
        return true;
    case ReaderAccessState::offlineGrace:
        return operation == ReaderProtectedOperation::openPublication ||
               operation == ReaderProtectedOperation::decryptPublication;
    case ReaderAccessState::checking:
    case ReaderAccessState::mandatoryUpdate:
    case ReaderAccessState::revoked:
    case ReaderAccessState::verificationRequired:
    case ReaderAccessState::policyExpired:
    case ReaderAccessState::clockRollback:
        break;
    }
    return false;
}

} // namespace lunveris
