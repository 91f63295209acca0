/*
 * Reads and writes the place a marker stood before its first confirmed re-anchoring. The origin
 * object is flat: fromJson reads the marker id and creation time, then passes the same value to
 * the evidence reader for the location members. toJson writes its own two members first and then
 * appends the location's members into the same object.
 */
#include "reading/study_marker_origin.h"

#include "platform/json_value.h"
#include "reading/study_marker_json.h"

using namespace Qt::StringLiterals;

namespace lunveris {

namespace marker_json = study_marker_json;

std::optional<StudyMarkerOrigin> StudyMarkerOrigin::fromJson(const JsonValue &value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const JsonObject &object = value.toObject();
    std::optional<QString> markerId = marker_json::nonEmptyString(object, u"marker_id");
    const std::optional<UtcInstant> createdAt =
        marker_json::time(object, u"marker_created_at", marker_json::historyTimeGrammar());
    if (!markerId || !createdAt) {
        return std::nullopt;
    }
    // The whole origin value is passed here, so the location's members are read from the same
    // object as the marker id.
    std::optional<StudyMarkerLocationEvidence> location = StudyMarkerLocationEvidence::fromJson(value);
    if (!location) {
        return std::nullopt;
    }
    return StudyMarkerOrigin{std::move(*markerId), *createdAt, std::move(*location)};
}

JsonObject StudyMarkerOrigin::toJson() const
{
    JsonObject object{{u"marker_id"_s, markerId}, {u"marker_created_at"_s, markerCreatedAt.toIso8601()}};
    location.appendMembersTo(object);
    return object;
}

} // namespace lunveris
