#pragma once

#include "publications/publication_chapter_content.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace lunveris {

class JsonObject;

/// One chapter of a publication with its language versions.
class PublicationChapter {
public:
    /// Reads one chapter object strictly; duplicate chapter ids or orders are not this reader's concern.
    /// Throws FormatError.
    static PublicationChapter fromJson(const JsonObject &object, const QString &packageFolder);

    const QString &chapterId() const { return _chapterId; }
    /// The sort key of chapters wherever they are ordered.
    qint64 order() const { return _order; }
    /// The language versions in document order.
    const QList<PublicationChapterContent> &contents() const { return _contents; }

    /// The first content in languageCode, else nothing.
    std::optional<PublicationChapterContent> contentForLanguage(QStringView languageCode) const;

private:
    PublicationChapter() = default;

    QString _chapterId;
    qint64 _order = 0;
    QList<PublicationChapterContent> _contents;
};

} // namespace lunveris
