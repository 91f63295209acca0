/*
 * Reads one legacy bookmark object into an immutable Bookmark and converts it to a StudyMarker.
 * fromJson accepts the object only when all required fields read and the three optional ones are
 * absent or usable. Otherwise it rejects the whole bookmark rather than filling in defaults. Field
 * parsing and clamping are delegated to the study-marker JSON helpers, so bookmarks and markers
 * follow the same rules.
 */
#include "reading/bookmark.h"

#include "platform/json_value.h"
#include "reading/study_marker.h"
#include "reading/study_marker_json.h"

namespace lunveris {

namespace marker_json = study_marker_json;

std::optional<Bookmark> Bookmark::fromJson(const JsonValue &value)
{
    // Anything other than a JSON object, such as an array or null, yields nothing.
    if (!value.isObject()) {
        return std::nullopt;
    }
    const JsonObject &object = value.toObject();
    std::optional<QString> id = marker_json::string(object, u"id");
    std::optional<QString> bookId = marker_json::string(object, u"book_id");
    std::optional<QString> languageCode = marker_json::string(object, u"language_code");
    std::optional<QString> chapterId = marker_json::string(object, u"chapter_id");
    // The offset and fraction go through the same clamping helpers as a study marker's.
    const std::optional<qint64> offset = marker_json::clampedOffset(object.value(u"character_offset"));
    const std::optional<double> fraction = marker_json::clampedFraction(object.value(u"scroll_fraction"));
    // Both timestamps must match the marker time grammar.
    const std::optional<UtcInstant> createdAt =
        marker_json::time(object, u"created_at", marker_json::markerTimeGrammar());
    const std::optional<UtcInstant> updatedAt =
        marker_json::time(object, u"updated_at", marker_json::markerTimeGrammar());
    // All-or-nothing: one missing required field, or one of the three optional fields in a form
    // isOptionalString refuses, discards the whole bookmark.
    if (!id || !bookId || !languageCode || !chapterId || !offset || !fraction || !createdAt || !updatedAt ||
        !marker_json::isOptionalString(object, u"content_anchor") ||
        !marker_json::isOptionalString(object, u"title") || !marker_json::isOptionalString(object, u"note")) {
        return std::nullopt;
    }
    // The aggregate initialiser follows the member order of Bookmark, so the three optional
    // strings come before the offset.
    return Bookmark{std::move(*id),
                    std::move(*bookId),
                    std::move(*languageCode),
                    std::move(*chapterId),
                    marker_json::optionalString(object, u"content_anchor"),
                    marker_json::optionalString(object, u"title"),
                    marker_json::optionalString(object, u"note"),
                    *offset,
                    *fraction,
                    *createdAt,
                    *updatedAt};
}

// Copies every bookmark field; any field not set here stays as a default-constructed StudyMarker
// has it.
StudyMarker Bookmark::toStudyMarker() const
{
    StudyMarker marker;
    marker.id = id;
    marker.bookId = bookId;
    marker.languageCode = languageCode;
    marker.chapterId = chapterId;
    // Every converted bookmark gets the same colour.
    marker.color = QStringLiteral("yellow");
    marker.contentAnchor = contentAnchor;
    marker.title = title;
    marker.note = note;
    marker.characterOffset = characterOffset;
    marker.scrollFraction = scrollFraction;
    marker.createdAt = createdAt;
    marker.updatedAt = updatedAt;
    return marker;
}

} // namespace lunveris
