#pragma once

#include "publications/publication_chapter.h"
#include "publications/publication_content_identity.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

namespace lunveris {

class JsonObject;

/// Texts keyed by language code in insertion order, each code once: titles, cover asset paths.
class LanguageTextMap {
public:
    LanguageTextMap() = default;
    /// Entries in order; a code given again replaces the earlier text in its place.
    LanguageTextMap(std::initializer_list<std::pair<QString, QString>> entries);

    /// Sets the text of a code, in place when the code is present, else at the end.
    void insert(QString languageCode, QString text);
    /// The text of a code, or nothing.
    std::optional<QString> value(QStringView languageCode) const;
    /// (language code, text) in insertion order.
    const QList<std::pair<QString, QString>> &entries() const { return _entries; }
    bool isEmpty() const { return _entries.isEmpty(); }
    qsizetype size() const { return _entries.size(); }

    friend bool operator==(const LanguageTextMap &, const LanguageTextMap &) = default;

private:
    QList<std::pair<QString, QString>> _entries;
};

/// A language a publication offers.
struct PublicationLanguage {
    QString languageCode;

    /// Reads an "available_languages" element; its "title" must be non-empty text but is not kept.
    static PublicationLanguage fromJson(const JsonObject &object);
};

/// What the package metadata and the installation receipt add to a loaded publication.
struct PublicationPackageMetadata {
    std::optional<QString> coverPath = {};
    LanguageTextMap coverAssetPaths = {};
    /// Replaces the document's titles only when not empty.
    LanguageTextMap titles = {};
    /// Replaces the current value only when given; likewise the next two.
    std::optional<QString> catalogVersion = {};
    std::optional<QString> catalogFileHash = {};
    std::optional<int> packageSchemaVersion = {};
};

/// One installed publication as read from its publication.json, an immutable value.
class Publication {
public:
    /// Reads one element of "publications" strictly, with figure paths resolved against packageFolder.
    /// The result has no cover, catalog data, schema version or content identity. Throws FormatError.
    static Publication fromJson(const JsonObject &object, const QString &packageFolder);

    /// The publication id; also the name of the package folder in the library.
    const QString &bookId() const { return _bookId; }
    const QString &defaultTitle() const { return _defaultTitle; }
    /// In document order.
    const QList<PublicationLanguage> &availableLanguages() const { return _availableLanguages; }
    /// In document order; order() is the sort key wherever chapters are ordered.
    const QList<PublicationChapter> &chapters() const { return _chapters; }
    /// In document order, or the package metadata's titles when it has any.
    const LanguageTextMap &localizedTitles() const { return _localizedTitles; }
    /// The cover image file of the installed package, when it has one.
    const std::optional<QString> &coverPath() const { return _coverPath; }
    /// Language code -> application asset path of a cover.
    const LanguageTextMap &coverAssetPaths() const { return _coverAssetPaths; }
    /// The catalog version recorded at installation.
    const std::optional<QString> &catalogVersion() const { return _catalogVersion; }
    /// The catalog file hash recorded at installation.
    const std::optional<QString> &catalogFileHash() const { return _catalogFileHash; }
    const std::optional<int> &packageSchemaVersion() const { return _packageSchemaVersion; }
    const std::optional<PublicationContentIdentity> &contentIdentity() const { return _contentIdentity; }

    /// A copy with the content identity replaced.
    Publication withContentIdentity(std::optional<PublicationContentIdentity> identity) const;
    /// A copy completed from the package: cover path and cover assets replaced (also by nothing), titles
    /// replaced when given any, catalog version, file hash and schema version replaced when given.
    Publication withPackageMetadata(const PublicationPackageMetadata &metadata) const;

    /// The first chapter with that id.
    std::optional<PublicationChapter> chapterForId(QStringView chapterId) const;
    /// The title in that language, else in "en", else the first title, else the default title.
    QString titleForLanguage(QStringView languageCode) const;
    /// Whether the language is offered and some chapter's first content in it has non-blank text.
    bool hasReadableContentForLanguage(QStringView languageCode) const;
    /// The number of level-1 headings over every chapter's first content in the language; nothing,
    /// not 0, when there are none.
    std::optional<qint64> semanticChapterCountForLanguage(QStringView languageCode) const;
    /// The cover asset path of a language; nothing for no language.
    std::optional<QString> coverAssetPathForLanguage(const std::optional<QString> &languageCode) const;

private:
    Publication() = default;

    QString _bookId;
    QString _defaultTitle;
    QList<PublicationLanguage> _availableLanguages;
    QList<PublicationChapter> _chapters;
    LanguageTextMap _localizedTitles;
    std::optional<QString> _coverPath;
    LanguageTextMap _coverAssetPaths;
    std::optional<QString> _catalogVersion;
    std::optional<QString> _catalogFileHash;
    std::optional<int> _packageSchemaVersion;
    std::optional<PublicationContentIdentity> _contentIdentity;
};

} // namespace lunveris
