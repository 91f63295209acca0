#pragma once

#include "platform/utc_instant.h"
#include "reading/canonical_anchor_fields.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace lunveris {

struct ReadingRibbon;
struct StudyMarker;

/// The plain form of a study marker that the chapter reader and the study marker list work with: its
/// place, colour, texts and times with the seven anchor fields, but no importance, tags or
/// re-anchoring history. An immutable value.
struct ReaderMarker : CanonicalAnchorFields {
    QString id;
    QString bookId;
    QString languageCode;
    QString chapterId;
    /// Always one of colors().
    QString color;
    std::optional<QString> contentAnchor;
    std::optional<QString> title;
    std::optional<QString> note;
    qint64 characterOffset = 0;
    double scrollFraction = 0;
    UtcInstant createdAt;
    UtcInstant updatedAt;

    /// The colours offered, in order: "yellow", "green", "blue", "red", "purple".
    static const QStringList &colors();
    /// color when it is one of colors(), else "yellow".
    static QString normalizedColor(QStringView color);

    static ReaderMarker fromStudyMarker(const StudyMarker &marker);
    /// The marker with importance 0, no tags, no anchor and no history; callers that need the anchor
    /// apply withCanonicalAnchorFor.
    StudyMarker toStudyMarker() const;
    /// The ribbon in which the marker's place is handed to the chapter reader: key the book, the
    /// marker's language, chapter, excerpt, offset, fraction and anchor fields.
    ReadingRibbon toReadingRibbon() const;

    friend bool operator==(const ReaderMarker &, const ReaderMarker &) = default;
};

} // namespace lunveris
