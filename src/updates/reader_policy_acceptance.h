#pragma once

#include <QStringView>

namespace lunveris {

class ReaderRuntimePolicy;

/// What a newly verified policy is next to the stored one.
enum class ReaderPolicyAcceptance {
    accepted, ///< its sequence is higher
    replay,   ///< the same sequence and the very same envelope
    rollback, ///< a lower sequence, or the same sequence with another envelope
};

/// Classifies candidatePolicy against the stored policy's envelope digest (lowercase hexadecimal,
/// compared as text) and sequence.
ReaderPolicyAcceptance classifyReaderPolicySequence(QStringView storedEnvelopeSha256, qint64 storedSequence,
                                                    const ReaderRuntimePolicy &candidatePolicy);

} // namespace lunveris
