#include "reading/bookmark.h"

#include "platform/json_value.h"
#include "reading/study_marker.h"
#include "reading/study_marker_json.h"

namespace lunveris {

namespace json = study_marker_json;

std::optional<Bookmark> Bookmark::fromJson(const JsonValue &value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const JsonObject &object = value.toObject();
    std::optional<QString> id = json::string(object, u"id");
    std::optional<QString> bookId = json::string(object, u"book_id");
    std::optional<QString> languageCode = json::string(object, u"language_code");
    std::optional<QString> chapterId = json::string(object, u"chapter_id");
    const std::optional<qint64> offset = json::clampedOffset(object.value(u"character_offset"));
    const std::optional<double> fraction = json::clampedFraction(object.value(u"scroll_fraction"));
    const std::optional<UtcInstant> createdAt = json::time(object, u"created_at", json::markerTimeGrammar());
    const std::optional<UtcInstant> updatedAt = json::time(object, u"updated_at", json::markerTimeGrammar());
    if (!id || !bookId || !languageCode || !chapterId || !offset || !fraction || !createdAt || !updatedAt ||
        !json::isOptionalString(object, u"content_anchor") || !json::isOptionalString(object, u"title") ||
        !json::isOptionalString(object, u"note")) {
        return std::nullopt;
    }
    return Bookmark{std::move(*id),
                    std::move(*bookId),
                    std::move(*languageCode),
                    std::move(*chapterId),
                    json::optionalString(object, u"content_anchor"),
                    json::optionalString(object, u"title"),
                    json::optionalString(object, u"note"),
                    *offset,
                    *fraction,
                    *createdAt,
                    *updatedAt};
}

StudyMarker Bookmark::toStudyMarker() const
{
    StudyMarker marker;
    marker.id = id;
    marker.bookId = bookId;
    marker.languageCode = languageCode;
    marker.chapterId = chapterId;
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
