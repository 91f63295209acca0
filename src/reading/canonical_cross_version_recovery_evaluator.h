#pragma once

#include "publications/publication.h"
#include "reading/canonical_cross_version_recovery_result.h"
#include "reading/canonical_reading_anchor.h"

#include <QString>

namespace lunveris {

/// What to evaluate: an anchor stored in some package and language, and the publication and language to
/// read in now.
struct CanonicalCrossVersionRecoveryInput {
    CanonicalReadingAnchor anchor;
    /// The language of the marker or ribbon that holds the anchor.
    QString sourceLanguageCode;
    /// The current, validated publication.
    Publication publication;
    QString targetLanguageCode;
};

/// Maps an anchor from another version, or another language of the same work, onto the open publication
/// through the canonical identifiers all versions and languages share, the aliases of retired ones and
/// the tombstones that say what became of them. Only exact moves within one language resolve without
/// asking; a move into another language always needs the user's choice. Stateless, relies on the
/// invariants of a validated identity and never fails on data.
class CanonicalCrossVersionRecoveryEvaluator {
public:
    CanonicalCrossVersionRecoveryResult evaluate(const CanonicalCrossVersionRecoveryInput &input) const;
};

} // namespace lunveris
