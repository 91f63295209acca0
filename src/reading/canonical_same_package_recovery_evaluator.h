#pragma once

#include "reading/canonical_reading_anchor.h"
#include "reading/canonical_reading_anchor_resolver.h"

#include <QString>

#include <optional>

namespace lunveris {

class Publication;

/// Whether a stored anchor belongs to the open package and chapter, and where.
enum class CanonicalSamePackageRecoveryStatus {
    exactMatch,    ///< the anchor lies at the stored offset
    notApplicable, ///< the anchor does not belong to this package and chapter (or there is none)
    conflict,      ///< the anchor lies in this package, but elsewhere than the stored offset
};

/// What the same-package evaluation found; immutable.
struct CanonicalSamePackageRecoveryResult {
    CanonicalSamePackageRecoveryStatus status = CanonicalSamePackageRecoveryStatus::notApplicable;
    /// The offset the anchor resolves to, for exactMatch and conflict.
    std::optional<qint64> absoluteOffset;
    /// The anchor, for exactMatch only.
    std::optional<CanonicalReadingAnchor> anchor;

    /// The one result without offset or anchor.
    static const CanonicalSamePackageRecoveryResult &notApplicable();
};

/// Places an anchor stored with a reading position in the package and chapter that is open now.
class CanonicalSamePackageRecoveryEvaluator {
public:
    CanonicalSamePackageRecoveryEvaluator(const QString &chapterId, const QString &languageCode,
                                          const Publication &publication);

    const QString &chapterId() const { return _chapterId; }
    const QString &languageCode() const { return _languageCode; }
    const CanonicalReadingAnchorResolver &resolver() const { return _resolver; }

    /// The status of an anchor stored with (chapterId, characterOffset, languageCode). Never fails.
    CanonicalSamePackageRecoveryResult evaluate(const std::optional<CanonicalReadingAnchor> &anchor,
                                                const QString &chapterId, qint64 characterOffset,
                                                const QString &languageCode) const;

private:
    QString _chapterId;
    QString _languageCode;
    CanonicalReadingAnchorResolver _resolver;
};

} // namespace lunveris
