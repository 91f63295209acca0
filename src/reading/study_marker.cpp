/*
 * Reads a study marker from its JSON object, writes it back, and makes a copy anchored against a
 * publication. fromJson first reads every required member through the study_marker_json helpers,
 * then the optional history of origin, current and resolution, then the optional strings, and
 * builds the marker only once all of them pass. toJson writes the same member names, using null
 * for absent texts, then adds the anchor members and, for a complete history only, its three
 * objects. withCanonicalAnchorFor replaces only the inherited anchor fields and leaves every other
 * member as it was.
 */
#include "reading/study_marker.h"

#include "platform/json_value.h"
#include "reading/canonical_reading_anchor_resolver.h"
#include "reading/study_marker_json.h"

using namespace Qt::StringLiterals;

namespace lunveris {

namespace marker_json = study_marker_json;

namespace {

// A member counts as given only when it is present and not JSON null, so "origin": null reads the
// same as a missing "origin".
bool isGiven(const JsonValue *value)
{
    return value != nullptr && !value->isNull();
}

} // namespace

std::optional<StudyMarker> StudyMarker::fromJson(const JsonValue &value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const JsonObject &object = value.toObject();
    std::optional<QString> id = marker_json::string(object, u"id");
    std::optional<QString> bookId = marker_json::string(object, u"book_id");
    std::optional<QString> languageCode = marker_json::string(object, u"language_code");
    std::optional<QString> chapterId = marker_json::string(object, u"chapter_id");
    std::optional<QString> color = marker_json::string(object, u"color");
    // Unlike the evidence reader, the offset is clamped rather than refused, so -5 reads as 0 and
    // 3000000000 reads as 2^31; only a missing or non-integer member leaves the marker out.
    const std::optional<qint64> offset = marker_json::clampedOffset(object.value(u"character_offset"));
    // Importance is taken as stored, with no clamping, but a missing or non-integer value leaves
    // the marker out.
    const JsonValue *importance = object.value(u"importance");
    // The fraction is clamped too, so 1.4 reads as 1 and -0.2 as 0; a non-number leaves the marker
    // out.
    const std::optional<double> fraction = marker_json::clampedFraction(object.value(u"scroll_fraction"));
    const std::optional<UtcInstant> createdAt =
        marker_json::time(object, u"created_at", marker_json::markerTimeGrammar());
    const std::optional<UtcInstant> updatedAt =
        marker_json::time(object, u"updated_at", marker_json::markerTimeGrammar());
    // Each required member is checked here before anything is built, so one bad member leaves out
    // the whole marker rather than producing a partial one.
    if (!id || !bookId || !languageCode || !chapterId || !color || !offset || importance == nullptr ||
        !importance->isInteger() || !fraction || !createdAt || !updatedAt) {
        return std::nullopt;
    }

    const JsonValue *originValue = object.value(u"origin");
    const JsonValue *currentValue = object.value(u"current");
    const JsonValue *resolutionValue = object.value(u"resolution");
    std::optional<StudyMarkerOrigin> origin;
    std::optional<StudyMarkerLocationEvidence> current;
    std::optional<StudyMarkerResolution> resolution;
    // When none of the three history members is given, origin, current and resolution stay empty
    // and the marker reads as never re-anchored.
    if (isGiven(originValue) || isGiven(currentValue) || isGiven(resolutionValue)) {
        // A history is kept whole or the marker is left out: half of one would misstate where it came from.
        if (!isGiven(originValue) || !isGiven(currentValue) || !isGiven(resolutionValue)) {
            return std::nullopt;
        }
        // All three must also parse; a given but malformed origin, current or resolution leaves
        // out the marker instead of dropping only the history.
        origin = StudyMarkerOrigin::fromJson(*originValue);
        current = StudyMarkerLocationEvidence::fromJson(*currentValue);
        resolution = StudyMarkerResolution::fromJson(*resolutionValue);
        if (!origin || !current || !resolution) {
            return std::nullopt;
        }
    }

    // Title, note and excerpt may be absent or null, but any other kind, such as a number for
    // "title", leaves out the marker.
    if (!marker_json::isOptionalString(object, u"content_anchor") ||
        !marker_json::isOptionalString(object, u"title") || !marker_json::isOptionalString(object, u"note")) {
        return std::nullopt;
    }

    StudyMarker marker;
    // The anchor is read from the same flat object and assigned through the base part only; an
    // anchor that does not parse leaves the marker unanchored rather than rejecting it.
    static_cast<CanonicalAnchorFields &>(marker) =
        CanonicalAnchorFields::from(CanonicalReadingAnchor::fromJson(object));
    marker.id = std::move(*id);
    marker.bookId = std::move(*bookId);
    marker.languageCode = std::move(*languageCode);
    marker.chapterId = std::move(*chapterId);
    marker.color = std::move(*color);
    // Absent and null both yield an empty optional here, because the earlier isOptionalString
    // check has already refused every other kind.
    marker.contentAnchor = marker_json::optionalString(object, u"content_anchor");
    marker.title = marker_json::optionalString(object, u"title");
    marker.note = marker_json::optionalString(object, u"note");
    marker.characterOffset = *offset;
    marker.importance = importance->toInteger();
    marker.scrollFraction = *fraction;
    // Missing or non-array tags give an empty list, and non-string elements are skipped, so ["a",
    // 3, "b"] reads as "a" and "b".
    if (const JsonValue *tags = object.value(u"tags"); tags != nullptr && tags->isArray()) {
        for (const JsonValue &tag : tags->toArray()) {
            if (tag.isString()) {
                marker.tags.append(tag.toString());
            }
        }
    }
    marker.createdAt = *createdAt;
    marker.updatedAt = *updatedAt;
    // These stay empty unless the history block above has read all three.
    marker.origin = std::move(origin);
    marker.current = std::move(current);
    marker.resolution = std::move(resolution);
    return marker;
}

JsonObject StudyMarker::toJson() const
{
    JsonArray tagValues;
    tagValues.reserve(tags.size());
    for (const QString &tag : tags) {
        tagValues.append(tag);
    }
    // Absent texts are written as null, which isOptionalString accepts on reading, so an absent
    // title or note survives a round trip.
    JsonObject object{{u"id"_s, id},
                      {u"book_id"_s, bookId},
                      {u"language_code"_s, languageCode},
                      {u"chapter_id"_s, chapterId},
                      {u"content_anchor"_s, marker_json::textOrNull(contentAnchor)},
                      {u"character_offset"_s, characterOffset},
                      {u"scroll_fraction"_s, scrollFraction},
                      {u"color"_s, color},
                      {u"title"_s, marker_json::textOrNull(title)},
                      {u"note"_s, marker_json::textOrNull(note)},
                      {u"tags"_s, std::move(tagValues)},
                      {u"importance"_s, importance},
                      {u"created_at"_s, createdAt.toIso8601()},
                      {u"updated_at"_s, updatedAt.toIso8601()}};
    appendCanonicalAnchorMembersTo(object);
    // The history is written only when all three parts are set, matching the reader, which accepts
    // all three together or none.
    if (isReanchored()) {
        object.insert(u"origin"_s, origin->toJson());
        object.insert(u"current"_s, current->toJson());
        object.insert(u"resolution"_s, resolution->toJson());
    }
    return object;
}

StudyMarker StudyMarker::withCanonicalAnchorFor(const Publication &publication) const
{
    // The resolver is set up for the marker's own chapter and language in the given publication.
    const CanonicalReadingAnchorResolver resolver(chapterId, languageCode, publication);
    StudyMarker copy = *this;
    // Only the base part is overwritten with the resolved anchor; id, texts, times and history are
    // copied unchanged.
    static_cast<CanonicalAnchorFields &>(copy) =
        CanonicalAnchorFields::from(resolver.resolve(characterOffset));
    return copy;
}

} // namespace lunveris
