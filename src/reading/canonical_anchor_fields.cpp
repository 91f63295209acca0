/*
 * Turns an optional reading anchor into flat optional fields and writes them as JSON members only
 * when they form a complete anchor. Because appendCanonicalAnchorMembersTo checks
 * hasCanonicalAnchor first, an incomplete set adds no members at all.
 */
#include "reading/canonical_anchor_fields.h"

#include "platform/json_value.h"

using namespace Qt::StringLiterals;

namespace lunveris {

namespace {

bool isPresentText(const std::optional<QString> &text)
{
    // An absent string and an empty string both count as missing.
    return text && !text->isEmpty();
}

} // namespace

CanonicalAnchorFields CanonicalAnchorFields::from(const std::optional<CanonicalReadingAnchor> &anchor)
{
    if (!anchor) {
        // With no anchor every field stays empty, so hasCanonicalAnchor is false for the result.
        return {};
    }
    return CanonicalAnchorFields{anchor->workId,
                                 anchor->passageId,
                                 anchor->sentenceId,
                                 anchor->realizationId,
                                 anchor->relativeOffsetWithinRealization,
                                 anchor->publicationVersion,
                                 anchor->publicationContentHash};
}

bool CanonicalAnchorFields::hasCanonicalAnchor() const
{
    // The sentence id is the only field not required. The offset must be present and at least
    // zero, so an offset of -1 fails.
    return isPresentText(workId) && isPresentText(passageId) && isPresentText(realizationId) &&
           isPresentText(publicationVersion) && isPresentText(publicationContentHash) &&
           relativeOffsetWithinRealization && *relativeOffsetWithinRealization >= 0;
}

void CanonicalAnchorFields::appendCanonicalAnchorMembersTo(JsonObject &object) const
{
    if (!hasCanonicalAnchor()) {
        return;
    }
    object.insert(u"work_id"_s, *workId);
    object.insert(u"passage_id"_s, *passageId);
    // A missing sentence id is written as JSON null, not left out, so this key is always present
    // alongside the other six.
    object.insert(u"sentence_id"_s, sentenceId ? JsonValue(*sentenceId) : JsonValue());
    object.insert(u"realization_id"_s, *realizationId);
    object.insert(u"relative_offset_within_realization"_s, *relativeOffsetWithinRealization);
    object.insert(u"publication_version"_s, *publicationVersion);
    object.insert(u"publication_content_hash"_s, *publicationContentHash);
}

} // namespace lunveris
