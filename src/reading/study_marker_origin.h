#pragma once

#include "platform/utc_instant.h"
#include "reading/study_marker_location_evidence.h"

#include <QString>

#include <optional>

namespace lunveris {

class JsonObject;
class JsonValue;

/// Where a study marker stood before its first confirmed re-anchoring; set once, never changed.
struct StudyMarkerOrigin {
    /// The marker's own id; non-empty.
    QString markerId;
    /// The marker's own creation time.
    UtcInstant markerCreatedAt;
    StudyMarkerLocationEvidence location;

    /// Reads an origin object: "marker_id", "marker_created_at" (with "Z" or an offset) and the members of
    /// an evidence object in the same object; nothing otherwise.
    static std::optional<StudyMarkerOrigin> fromJson(const JsonValue &value);
    JsonObject toJson() const;
};

} // namespace lunveris
