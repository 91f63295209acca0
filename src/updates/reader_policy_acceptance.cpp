/*
 * Orders a candidate policy against the stored one by sequence first and by envelope digest only
 * on a tie, so a repeat of the stored envelope is a replay and anything else at that sequence is a
 * rollback.
 */
#include "updates/reader_policy_acceptance.h"

#include "updates/reader_runtime_policy.h"

namespace lunveris {

ReaderPolicyAcceptance classifyReaderPolicySequence(QStringView storedEnvelopeSha256, qint64 storedSequence,
                                                    const ReaderRuntimePolicy &candidatePolicy)
{
    if (candidatePolicy.policySequence() < storedSequence) {
        return ReaderPolicyAcceptance::rollback;
    }
    // Only a strictly higher sequence reaches here; stored 7 and candidate 8 give accepted.
    if (candidatePolicy.policySequence() != storedSequence) {
        return ReaderPolicyAcceptance::accepted;
    }
    return candidatePolicy.envelopeSha256() == storedEnvelopeSha256 ? ReaderPolicyAcceptance::replay
                                                                    : ReaderPolicyAcceptance::rollback;
}

} // namespace lunveris
