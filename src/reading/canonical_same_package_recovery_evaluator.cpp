/*
 * Places an anchor stored with a reading position in the package and chapter open now. evaluate
 * first turns away a missing anchor, a position stored for another chapter or language, or a
 * negative offset. It then asks the resolver built at construction for the anchor's offset. The
 * same offset as the stored one gives exactMatch with the anchor; any other offset gives conflict
 * with the offset only.
 */
#include "reading/canonical_same_package_recovery_evaluator.h"

namespace lunveris {

const CanonicalSamePackageRecoveryResult &CanonicalSamePackageRecoveryResult::notApplicable()
{
    // A single default-constructed instance, so its status is notApplicable and its offset and
    // anchor are empty; every caller receives a reference to this one object.
    static const CanonicalSamePackageRecoveryResult result;
    return result;
}

CanonicalSamePackageRecoveryEvaluator::CanonicalSamePackageRecoveryEvaluator(const QString &chapterId,
                                                                             const QString &languageCode,
                                                                             const Publication &publication)
    : _chapterId(chapterId), _languageCode(languageCode), _resolver(chapterId, languageCode, publication)
{
}

CanonicalSamePackageRecoveryResult
CanonicalSamePackageRecoveryEvaluator::evaluate(const std::optional<CanonicalReadingAnchor> &anchor,
                                                const QString &chapterId, qint64 characterOffset,
                                                const QString &languageCode) const
{
    if (!anchor || chapterId != _chapterId || languageCode != _languageCode || characterOffset < 0) {
        return CanonicalSamePackageRecoveryResult::notApplicable();
    }
    // Nothing for another version, hash or work, a disabled resolver and an anchor that does not fit.
    const std::optional<qint64> offset = _resolver.absoluteOffsetFor(*anchor);
    if (!offset) {
        return CanonicalSamePackageRecoveryResult::notApplicable();
    }
    if (*offset == characterOffset) {
        return {CanonicalSamePackageRecoveryStatus::exactMatch, offset, anchor};
    }
    return {CanonicalSamePackageRecoveryStatus::conflict, offset, std::nullopt};
}

} // namespace lunveris
