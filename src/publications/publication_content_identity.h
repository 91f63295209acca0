#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The content identity of an identity-enabled package: the canonical structure that every language
// edition and version of a work shares, and its realisation in the package's one language. Identifiers
// are compared as exact strings everywhere; two spellings of one UUID are two identifiers. The records
// keep the texts as the document wrote them; the validation restricts their values.

namespace lunveris {

class JsonObject;
class JsonValue;

/// A chapter of the work; its id is a "chapter_id" of publication.json.
struct ContentIdentityChapter {
    QString identityType;
    QString chapterId;
};

/// A section of the work, possibly nested in another section of the same chapter.
struct ContentIdentitySection {
    QString identityType;
    QString sectionId;
    QString chapterId;
    std::optional<QString> parentSectionId;
};

/// A canonical passage: the unit that reading positions and study markers are anchored to.
struct ContentIdentityPassage {
    QString identityType;
    QString passageId;
    QString chapterId;
    std::optional<QString> sectionId;
    /// "direct", "prose", "list_item" or "caption".
    QString kind;
};

/// A canonical sentence of a passage.
struct ContentIdentitySentence {
    QString identityType;
    QString sentenceId;
    QString passageId;
};

/// The canonical structure of the work.
struct ContentIdentityWork {
    QString identityType;
    QString workId;
    QList<ContentIdentityChapter> chapters;
    QList<ContentIdentitySection> sections;
    QList<ContentIdentityPassage> passages;
    QList<ContentIdentitySentence> sentences;
};

/// A passage or sentence as realised in the package's language; contract 2 adds its place.
struct ContentIdentityRealization {
    QString realizationId;
    std::optional<QString> chapterId;
    /// Half-open range [startOffset, endOffset) in UTF-16 code units of the raw "content" of the
    /// chapter, before its legacy cover block is removed (PublicationChapterContent converts).
    std::optional<qint64> startOffset;
    std::optional<qint64> endOffset;
};

/// Which canonical passages or sentences a set of realisations stands for.
struct ContentIdentityCorrespondence {
    /// "passage" or "sentence".
    QString level;
    QString mappingType;
    QStringList canonicalIds;
    QStringList realizationIds;
    /// Present (possibly empty) only on an approved translation-only addition.
    std::optional<QString> additionScope;
    std::optional<QString> approvalReference;
};

/// The package language's realisations and their correspondences.
struct ContentIdentityLanguageRealization {
    QString workId;
    QString languageCode;
    /// Contract 2 only: the unit of the ranges, "utf16_code_unit".
    std::optional<QString> offsetUnit;
    QList<ContentIdentityRealization> passageRealizations;
    QList<ContentIdentityRealization> sentenceRealizations;
    QList<ContentIdentityCorrespondence> correspondences;
};

/// A retired identifier that still stands for another one of the same type.
struct ContentIdentityAlias {
    /// "section", "passage" or "sentence".
    QString identityType;
    QString aliasId;
    QString canonicalId;
};

/// What became of a retired identifier.
struct ContentIdentityTombstone {
    QString retiredId;
    /// "section", "passage" or "sentence".
    QString identityType;
    QStringList successors;
    /// "exact_successor", "split_into", "merged_into", "semantic_rewrite" or "deleted".
    QString relationKind;
};

/// One raw chapter text of a publication.json: the "content" as written, legacy cover block included.
struct RawChapterText {
    QString chapterId;
    QString text;
};

/// Chapter id -> raw chapter text in one language, in chapter order; the texts identity ranges refer to.
class RawChapterTexts {
public:
    /// Appends a chapter; false, changing nothing, when the id is already present.
    bool insert(QString chapterId, QString text);
    /// The text of a chapter, or nullptr when there is none.
    const QString *text(const QString &chapterId) const;
    const QList<RawChapterText> &entries() const { return _entries; }
    qsizetype size() const { return _entries.size(); }

private:
    QList<RawChapterText> _entries;
    QHash<QString, qsizetype> _index;
};

/// The validated content identity of one package language (contract version 1 or 2).
///
/// After fromJson() the invariants hold that anchoring and recovery rely on without checking again:
/// identifiers are unique per type; sections and passages sit in identity chapters, nested sections
/// stay in their chapter without cycles; every realisation belongs to exactly one correspondence of its
/// level and every canonical id to at most one; in contract 2 ranges are non-empty, inside their raw
/// chapter text, on surrogate-pair boundaries, non-overlapping per chapter and level, and every sentence
/// realisation lies in exactly one passage realisation.
class PublicationContentIdentity {
public:
    /// Reads the "content_identity" value strictly, then validates it against the package language and
    /// the raw chapter texts. Throws FormatError with the first violation's message.
    static PublicationContentIdentity fromJson(const JsonValue &value, const RawChapterTexts &rawChapterTexts,
                                               const QString &languageCode);

    /// 1 or 2; reading anchors need 2, the first with ranges.
    int contractVersion() const { return _contractVersion; }
    const ContentIdentityWork &work() const { return _work; }
    const ContentIdentityLanguageRealization &realization() const { return _realization; }
    const QList<ContentIdentityAlias> &aliases() const { return _aliases; }
    const QList<ContentIdentityTombstone> &tombstones() const { return _tombstones; }

private:
    PublicationContentIdentity() = default;

    int _contractVersion = 0;
    ContentIdentityWork _work;
    ContentIdentityLanguageRealization _realization;
    QList<ContentIdentityAlias> _aliases;
    QList<ContentIdentityTombstone> _tombstones;
};

/// The raw chapter texts of a publication.json's one publication in languageCode. Every chapter needs a
/// unique non-empty "chapter_id" and exactly one content object in that language with a string
/// "content"; otherwise FormatError "Invalid publication chapter content.".
RawChapterTexts publicationChapterContentsForLanguage(const JsonObject &document, QStringView languageCode);

/// Nothing when the document has no "content_identity" member; otherwise the identity read from it (a
/// null value is not an object and fails). Throws FormatError.
std::optional<PublicationContentIdentity>
parseOptionalPublicationContentIdentity(const JsonObject &document, const RawChapterTexts &rawChapterTexts,
                                        const QString &languageCode);

/// Whether text is a UUID in one of the accepted spellings: an optional "urn:uuid:" prefix, then
/// optional braces around the rest, then 32 hexadecimal digits of either case with hyphens anywhere.
bool isContentIdentityUuid(QStringView text);

} // namespace lunveris
