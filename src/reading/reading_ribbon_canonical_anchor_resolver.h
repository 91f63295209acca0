#pragma once

#include "reading/canonical_reading_anchor_resolver.h"
#include "reading/reading_ribbon.h"

namespace lunveris {

/// Stamps a ribbon about to be saved with the canonical anchor of its position in the open chapter.
class ReadingRibbonCanonicalAnchorResolver {
public:
    explicit ReadingRibbonCanonicalAnchorResolver(CanonicalReadingAnchorResolver resolver);

    const CanonicalReadingAnchorResolver &resolver() const { return _resolver; }

    /// The ribbon with the anchor of its character offset, or with all seven anchor fields empty when the
    /// offset does not resolve, so that a ribbon never keeps the anchor of an older position.
    ReadingRibbon enrich(const ReadingRibbon &ribbon) const;

private:
    CanonicalReadingAnchorResolver _resolver;
};

} // namespace lunveris
