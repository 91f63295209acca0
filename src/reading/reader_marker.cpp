/*
 * Converts the reader's marker value to and from a stored study marker, and into the reading
 * ribbon that carries a place to the chapter reader. fromStudyMarker copies the anchor fields and
 * normalizes the colour. toStudyMarker copies only the plain fields. toReadingRibbon carries the
 * place together with the anchor fields.
 */
#include "reading/reader_marker.h"

#include "reading/reading_ribbon.h"
#include "reading/study_marker.h"

namespace lunveris {

const QStringList &ReaderMarker::colors()
{
    // Built once on first use; the first entry doubles as the fallback colour.
    static const QStringList names{QStringLiteral("yellow"), QStringLiteral("green"), QStringLiteral("blue"),
                                   QStringLiteral("red"), QStringLiteral("purple")};
    return names;
}

QString ReaderMarker::normalizedColor(QStringView color)
{
    // The match is exact and case-sensitive. Example: "orange" or "Yellow" becomes "yellow".
    return colors().contains(color) ? color.toString() : colors().first();
}

ReaderMarker ReaderMarker::fromStudyMarker(const StudyMarker &marker)
{
    ReaderMarker reader;
    // Assigns through the base class, copying only the CanonicalAnchorFields part of marker.
    static_cast<CanonicalAnchorFields &>(reader) = marker;
    reader.id = marker.id;
    reader.bookId = marker.bookId;
    reader.languageCode = marker.languageCode;
    reader.chapterId = marker.chapterId;
    // This normalization is what keeps color within colors() for markers read from storage.
    reader.color = normalizedColor(marker.color);
    reader.contentAnchor = marker.contentAnchor;
    reader.title = marker.title;
    reader.note = marker.note;
    reader.characterOffset = marker.characterOffset;
    reader.scrollFraction = marker.scrollFraction;
    reader.createdAt = marker.createdAt;
    reader.updatedAt = marker.updatedAt;
    return reader;
}

StudyMarker ReaderMarker::toStudyMarker() const
{
    // No anchor fields are copied, so the StudyMarker's remaining members keep their default
    // values.
    StudyMarker marker;
    marker.id = id;
    marker.bookId = bookId;
    marker.languageCode = languageCode;
    marker.chapterId = chapterId;
    marker.color = color;
    marker.contentAnchor = contentAnchor;
    marker.title = title;
    marker.note = note;
    marker.characterOffset = characterOffset;
    marker.scrollFraction = scrollFraction;
    marker.createdAt = createdAt;
    marker.updatedAt = updatedAt;
    return marker;
}

ReadingRibbon ReaderMarker::toReadingRibbon() const
{
    ReadingRibbon ribbon;
    // The anchor fields pass through the base-class slice; the ribbon's key is the marker's book
    // id.
    static_cast<CanonicalAnchorFields &>(ribbon) = *this;
    ribbon.key = bookId;
    ribbon.selectedLanguage = languageCode;
    ribbon.chapterId = chapterId;
    ribbon.contentAnchor = contentAnchor;
    ribbon.characterOffset = characterOffset;
    ribbon.scrollFraction = scrollFraction;
    return ribbon;
}

} // namespace lunveris
