#pragma once

#include "reading/reading_ribbon.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

namespace lunveris {

/// The whole content of the reading ribbon file, an immutable value: per book the latest ribbon, whatever
/// its language, and the latest ribbon in each language, and the book saved last.
///
/// Books and languages keep the order of the file; new ones are appended, a replaced entry keeps its place.
class ReadingRibbonSnapshot {
public:
    /// A book's ribbons per language, in order; each ribbon's selectedLanguage is its language.
    using LanguageRibbons = QList<ReadingRibbon>;

    /// No last book, no ribbons.
    static const ReadingRibbonSnapshot &empty();

    const std::optional<QString> &lastOpenedBookId() const { return _lastOpenedBookId; }
    /// The latest ribbon of each book, in book order; each ribbon's key is its book id.
    const QList<ReadingRibbon> &ribbons() const { return _ribbons; }
    /// (book id, its language ribbons), in book order.
    const QList<std::pair<QString, LanguageRibbons>> &languageRibbons() const { return _languageRibbons; }

    /// The latest ribbon of a book.
    std::optional<ReadingRibbon> ribbonFor(QStringView bookId) const;
    /// The ribbon of a book in a language, from the language ribbons only.
    std::optional<ReadingRibbon> languageRibbonFor(QStringView bookId, QStringView languageCode) const;
    /// The latest ribbon of the last book, or nothing without a last book.
    std::optional<ReadingRibbon> lastOpenedRibbon() const;

    /// The document of "reading_ribbons.json" with this content.
    QByteArray toFileText() const;
    /// Reads a ribbon document whose latest ribbons stand under ribbonsMember; the empty snapshot for
    /// anything but an object with "schema_version" 1 and that member an object. Invalid entries are
    /// left out one by one.
    static ReadingRibbonSnapshot fromDocument(const JsonValue &document, QStringView ribbonsMember);

    /// A copy in which ribbon is the latest of its book, the ribbon of its language and its book the last.
    ReadingRibbonSnapshot withSaved(const ReadingRibbon &ribbon) const;
    /// A copy without the ribbons of the books in ids; the last book is cleared when it is one of them.
    ReadingRibbonSnapshot withoutBookIds(const QSet<QString> &ids) const;

    friend bool operator==(const ReadingRibbonSnapshot &, const ReadingRibbonSnapshot &) = default;

private:
    std::optional<QString> _lastOpenedBookId;
    QList<ReadingRibbon> _ribbons;
    QList<std::pair<QString, LanguageRibbons>> _languageRibbons;
};

} // namespace lunveris
