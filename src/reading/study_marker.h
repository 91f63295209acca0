#pragma once

#include "platform/utc_instant.h"
#include "reading/canonical_anchor_fields.h"
#include "reading/study_marker_location_evidence.h"
#include "reading/study_marker_origin.h"
#include "reading/study_marker_resolution.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lunveris {

class JsonObject;
class JsonValue;
class Publication;

/// A bookmark with study data: a position in a chapter of one book in one language, colour, title,
/// note, tags, importance, the excerpt at the position and, where the publication allows it, the
/// canonical anchor (the seven inherited fields). A marker moved by a confirmed re-anchoring also
/// keeps where it started (origin), where it is now (current) and how the last move was decided
/// (resolution); the three are written and read together. An immutable value.
struct StudyMarker : CanonicalAnchorFields {
    /// Unique among the markers of the file.
    QString id;
    /// The state book id.
    QString bookId;
    QString languageCode;
    QString chapterId;
    /// A colour name; the interface offers "yellow", "green", "blue", "red" and "purple".
    QString color;
    /// The excerpt of the chapter text at the position.
    std::optional<QString> contentAnchor;
    std::optional<QString> title;
    std::optional<QString> note;
    /// In the chapter text, UTF-16 code units.
    qint64 characterOffset = 0;
    qint64 importance = 0;
    /// The chapter page's scroll position, 0 to 1.
    double scrollFraction = 0;
    QStringList tags;
    UtcInstant createdAt;
    UtcInstant updatedAt;
    std::optional<StudyMarkerOrigin> origin;
    std::optional<StudyMarkerLocationEvidence> current;
    std::optional<StudyMarkerResolution> resolution;

    /// The offset a marker read from a file is clamped to at most (2^31).
    static constexpr qint64 maximumCharacterOffset = qint64(1) << 31;

    /// Whether origin, current and resolution are all set.
    bool isReanchored() const { return origin && current && resolution; }

    /// Reads a marker object; nothing, and the marker is left out, on the first rule that fails. A
    /// history that does not read completely leaves the whole marker out; anchor members that form no
    /// anchor only leave it unanchored.
    static std::optional<StudyMarker> fromJson(const JsonValue &value);
    /// The marker object; the anchor members only with an anchor, the history only when complete.
    JsonObject toJson() const;

    /// A copy anchored at its offset in publication (all seven fields empty when it does not
    /// resolve there); everything else, the history included, is kept.
    StudyMarker withCanonicalAnchorFor(const Publication &publication) const;
};

} // namespace lunveris
