#pragma once

#include "platform/utc_instant.h"
#include "reading/canonical_reading_anchor.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace lunveris {

class JsonObject;
class JsonValue;

/// How the latest re-anchoring of a study marker was decided: the kind of move, confirmed by the
/// participant, with the anchors before and after.
struct StudyMarkerResolution {
    static constexpr QStringView participantConfirmed = u"participantConfirmed";

    /// "merge", "split", "semanticRewrite" or "languageTransition".
    QString relation;
    /// Always "participantConfirmed".
    QString authority;
    UtcInstant confirmedAt;
    QString sourceLanguageCode;
    QString targetLanguageCode;
    CanonicalReadingAnchor sourceIdentity;
    CanonicalReadingAnchor targetIdentity;

    /// Whether relation is one of the four moves a participant confirms.
    static bool isRelation(QStringView relation);

    /// Reads a resolution object; nothing unless every member holds ("confirmed_at" with "Z" or an
    /// offset, both identities nested anchor objects).
    static std::optional<StudyMarkerResolution> fromJson(const JsonValue &value);
    JsonObject toJson() const;
};

} // namespace lunveris
