#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace lunveris {

/// One line of a printed table of contents, placed in the chapter text.
struct PublicationTableOfContentsEntry {
    QString title;
    /// The ASCII digits as printed; they mean nothing on screen.
    QString pageNumber;
    /// Where the entry's section starts: UTF-16 code units into the whole chapter text.
    qint64 contentOffset = 0;

    friend bool operator==(const PublicationTableOfContentsEntry &,
                           const PublicationTableOfContentsEntry &) = default;
};

/// The printed table of contents that opens some chapter texts, its page numbers replaced by offsets.
class PublicationTableOfContents {
public:
    PublicationTableOfContents(QString heading, QList<PublicationTableOfContentsEntry> entries, QString body);

    /// The first line of the chapter text.
    const QString &heading() const { return _heading; }
    /// In text order; offsets increase strictly, from the body start up to the text length.
    const QList<PublicationTableOfContentsEntry> &entries() const { return _entries; }
    /// The chapter text from the end of the table of contents to its end.
    const QString &body() const { return _body; }

    friend bool operator==(const PublicationTableOfContents &, const PublicationTableOfContents &) = default;

private:
    QString _heading;
    QList<PublicationTableOfContentsEntry> _entries;
    QString _body;
};

/// Reads the table of contents at the start of a chapter text (PublicationChapterContent::content()): a
/// heading line, then lines of a title, a tab and a page number, each block followed by two line breaks
/// ("\n" or "\r\n"), then a non-empty body. Each entry is placed at the first later line of the text that
/// is exactly its title; the others are interpolated from the page numbers. Nothing when the text does not
/// have that shape. Pure and never throws on text.
std::optional<PublicationTableOfContents> parsePublicationTableOfContents(const QString &text);

} // namespace lunveris
