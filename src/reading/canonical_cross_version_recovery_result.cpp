/*
 * Builds the five kinds of recovery result through static factories; each one sets only the fields
 * its state uses and leaves the others empty.
 */
#include "reading/canonical_cross_version_recovery_result.h"

#include "platform/errors.h"

namespace lunveris {

using RecoveryState = CanonicalCrossVersionRecoveryState;
using Relation = CanonicalCrossVersionRecoveryRelation;

CanonicalCrossVersionRecoveryResult
CanonicalCrossVersionRecoveryResult::resolved(CanonicalCrossVersionRecoveryCandidate candidate,
                                              Relation relation)
{
    CanonicalCrossVersionRecoveryResult result(RecoveryState::resolved);
    result._relation = relation;
    // Only a resolved result records an authority, and it is always the automatic policy.
    result._authority = CanonicalCrossVersionResolutionAuthority::automaticPolicy;
    result._candidate = std::move(candidate);
    return result;
}

CanonicalCrossVersionRecoveryResult
CanonicalCrossVersionRecoveryResult::choiceRequired(QList<CanonicalCrossVersionRecoveryCandidate> candidates,
                                                    Relation relation)
{
    // An empty choice throws StateError instead of being built, so callers must check for
    // candidates first, as the evaluator does.
    if (candidates.isEmpty()) {
        throw StateError(QStringLiteral("A recovery choice needs at least one candidate."));
    }
    CanonicalCrossVersionRecoveryResult result(RecoveryState::choiceRequired);
    result._relation = relation;
    result._candidates = std::move(candidates);
    return result;
}

CanonicalCrossVersionRecoveryResult
CanonicalCrossVersionRecoveryResult::unavailable(std::optional<Relation> relation)
{
    CanonicalCrossVersionRecoveryResult result(RecoveryState::unavailable);
    // The relation is optional, so an unavailable result can still name the move that was
    // attempted.
    result._relation = relation;
    return result;
}

CanonicalCrossVersionRecoveryResult CanonicalCrossVersionRecoveryResult::deleted()
{
    // Deleted and not-applicable results carry no relation, authority or candidate.
    return CanonicalCrossVersionRecoveryResult(RecoveryState::deleted);
}

CanonicalCrossVersionRecoveryResult CanonicalCrossVersionRecoveryResult::notApplicable()
{
    return CanonicalCrossVersionRecoveryResult(RecoveryState::notApplicable);
}

} // namespace lunveris
