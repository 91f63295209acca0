/*
 * Reads, writes and compares one complete location of a study marker. Unlike the marker reader,
 * fromJson refuses out-of-range values instead of clamping them and requires a valid anchor. The
 * origin reader passes it the origin's whole flat object, and appendMembersTo writes the same
 * members both for toJson and for the origin's object, so both forms use identical names.
 * fromMarker builds evidence from a marker through the marker's own JSON form.
 */
#include "reading/study_marker_location_evidence.h"

#include "platform/json_value.h"
#include "reading/study_marker.h"
#include "reading/study_marker_json.h"

using namespace Qt::StringLiterals;

namespace lunveris {

namespace marker_json = study_marker_json;

std::optional<StudyMarkerLocationEvidence> StudyMarkerLocationEvidence::fromJson(const JsonValue &value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const JsonObject &object = value.toObject();
    std::optional<QString> language = marker_json::nonEmptyString(object, u"language_code");
    std::optional<QString> chapter = marker_json::nonEmptyString(object, u"chapter_id");
    const JsonValue *offset = object.value(u"character_offset");
    const JsonValue *fraction = object.value(u"scroll_fraction");
    // The offset must be a non-negative integer; there is no upper clamp, and an integer beyond
    // int64 is not an integer here, so it is refused.
    if (!language || !chapter || !marker_json::isOptionalString(object, u"content_anchor") ||
        offset == nullptr || !offset->isInteger() || offset->toInteger() < 0 || fraction == nullptr ||
        !fraction->isNumber()) {
        return std::nullopt;
    }
    // Evidence describes a location exactly: a fraction outside 0..1 is refused, not clamped.
    const double scroll = fraction->toDouble();
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well; for example 1.2 is refused although a marker would read it as 1.
    if (!(scroll >= 0.0 && scroll <= 1.0)) {
        return std::nullopt;
    }
    // Here a missing or malformed anchor rejects the evidence, whereas a marker without one is
    // only left unanchored.
    std::optional<CanonicalReadingAnchor> anchor = CanonicalReadingAnchor::fromJson(object);
    if (!anchor) {
        return std::nullopt;
    }
    // A null or absent excerpt becomes an empty optional; its kind was already checked above.
    return StudyMarkerLocationEvidence{std::move(*language),
                                       std::move(*chapter),
                                       marker_json::optionalString(object, u"content_anchor"),
                                       offset->toInteger(),
                                       scroll,
                                       std::move(*anchor)};
}

void StudyMarkerLocationEvidence::appendMembersTo(JsonObject &object) const
{
    object.insert(u"language_code"_s, languageCode);
    object.insert(u"chapter_id"_s, chapterId);
    object.insert(u"content_anchor"_s, marker_json::textOrNull(contentAnchor));
    object.insert(u"character_offset"_s, characterOffset);
    object.insert(u"scroll_fraction"_s, scrollFraction);
    // The anchor members follow the location members in the same flat object, not in a nested one.
    anchor.appendMembersTo(object);
}

JsonObject StudyMarkerLocationEvidence::toJson() const
{
    JsonObject object;
    appendMembersTo(object);
    return object;
}

std::optional<StudyMarkerLocationEvidence> StudyMarkerLocationEvidence::fromMarker(const StudyMarker &marker)
{
    // Read back from the marker's own JSON form, so that evidence and file agree on what the anchor is.
    std::optional<CanonicalReadingAnchor> anchor = CanonicalReadingAnchor::fromJson(marker.toJson());
    if (!anchor) {
        return std::nullopt;
    }
    return StudyMarkerLocationEvidence{marker.languageCode,    marker.chapterId,      marker.contentAnchor,
                                       marker.characterOffset, marker.scrollFraction, std::move(*anchor)};
}

bool StudyMarkerLocationEvidence::hasSameEvidence(const StudyMarkerLocationEvidence &other) const
{
    // Each anchor member is compared on its own; optional members count as equal when both are
    // absent, and the fraction is compared with exact floating-point equality.
    const CanonicalReadingAnchor &a = anchor;
    const CanonicalReadingAnchor &b = other.anchor;
    return languageCode == other.languageCode && chapterId == other.chapterId &&
           contentAnchor == other.contentAnchor && characterOffset == other.characterOffset &&
           scrollFraction == other.scrollFraction && a.workId == b.workId && a.passageId == b.passageId &&
           a.sentenceId == b.sentenceId && a.realizationId == b.realizationId &&
           a.relativeOffsetWithinRealization == b.relativeOffsetWithinRealization &&
           a.publicationVersion == b.publicationVersion &&
           a.publicationContentHash == b.publicationContentHash;
}

} // namespace lunveris
