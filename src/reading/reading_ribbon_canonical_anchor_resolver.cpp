/*
 * Gives a ribbon the anchor its wrapped resolver finds for the ribbon's character offset,
 * replacing any anchor the ribbon already had.
 */
#include "reading/reading_ribbon_canonical_anchor_resolver.h"

namespace lunveris {

ReadingRibbonCanonicalAnchorResolver::ReadingRibbonCanonicalAnchorResolver(
    CanonicalReadingAnchorResolver resolver)
    : _resolver(std::move(resolver))
{
}

ReadingRibbon ReadingRibbonCanonicalAnchorResolver::enrich(const ReadingRibbon &ribbon) const
{
    return ribbon.withCanonicalAnchor(_resolver.resolve(ribbon.characterOffset));
}

} // namespace lunveris
