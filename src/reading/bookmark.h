#pragma once

#include "platform/utc_instant.h"

#include <QString>

#include <optional>

namespace lunveris {

class JsonValue;
struct StudyMarker;

/// A bookmark of the legacy file "bookmarks.json", from which study markers are converted once; only
/// ever read. An immutable value.
struct Bookmark {
    QString id;
    QString bookId;
    QString languageCode;
    QString chapterId;
    std::optional<QString> contentAnchor;
    std::optional<QString> title;
    std::optional<QString> note;
    qint64 characterOffset = 0;
    double scrollFraction = 0;
    UtcInstant createdAt;
    UtcInstant updatedAt;

    /// Reads a bookmark object; nothing when it is not one. Offset and fraction are clamped as a
    /// marker's are.
    static std::optional<Bookmark> fromJson(const JsonValue &value);

    /// The marker it becomes: yellow, importance 0, no tags, no anchor and no history.
    StudyMarker toStudyMarker() const;
};

} // namespace lunveris
