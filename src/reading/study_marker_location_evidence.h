#pragma once

#include "reading/canonical_reading_anchor.h"

#include <QString>

#include <optional>

namespace lunveris {

class JsonObject;
class JsonValue;
struct StudyMarker;

/// One location of a study marker, described completely: language, chapter, excerpt, offset, scroll
/// fraction and the canonical anchor. An immutable value.
struct StudyMarkerLocationEvidence {
    /// Non-empty.
    QString languageCode;
    /// Non-empty.
    QString chapterId;
    std::optional<QString> contentAnchor;
    /// >= 0, in UTF-16 code units.
    qint64 characterOffset = 0;
    /// In 0..1.
    double scrollFraction = 0;
    CanonicalReadingAnchor anchor;

    /// Reads an evidence object (also the flat part of an origin object); nothing unless every member
    /// holds, without clamping.
    static std::optional<StudyMarkerLocationEvidence> fromJson(const JsonValue &value);

    /// The evidence object: its own members, then the seven anchor members.
    JsonObject toJson() const;
    /// Appends the members of toJson to object.
    void appendMembersTo(JsonObject &object) const;

    /// The marker's own location with the anchor its JSON form yields; nothing without one.
    static std::optional<StudyMarkerLocationEvidence> fromMarker(const StudyMarker &marker);

    /// Equal location and equal anchor member by member; the fraction exactly, two absent excerpts or
    /// sentence ids alike.
    bool hasSameEvidence(const StudyMarkerLocationEvidence &other) const;
};

} // namespace lunveris
