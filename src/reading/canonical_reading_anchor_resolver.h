#pragma once

#include "publications/publication_chapter_content.h"
#include "publications/publication_content_identity.h"
#include "reading/canonical_reading_anchor.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lunveris {

class Publication;

/// Converts between reading positions of one chapter in one language and canonical anchors, for one
/// publication; immutable after construction.
///
/// Positions count in the chapter text without its legacy cover block, realisation ranges in the raw
/// text; every conversion crosses between the two through the chapter content. Anchoring needs a contract-2
/// identity in the reading language and a package with a catalog version and file hash; without them
/// nothing resolves in either direction.
class CanonicalReadingAnchorResolver {
public:
    CanonicalReadingAnchorResolver(const QString &chapterId, const QString &languageCode,
                                   const Publication &publication);

    /// Whether anchoring is possible: a contract-2 identity realised in the language, and the catalog
    /// version and file hash present and not empty.
    bool enabled() const { return _enabled; }
    const std::optional<QString> &workId() const { return _workId; }
    const std::optional<QString> &publicationVersion() const { return _publicationVersion; }
    const std::optional<QString> &publicationContentHash() const { return _publicationContentHash; }
    /// The passage realisations of the chapter, in document order.
    const QList<ContentIdentityRealization> &passageRealizations() const { return _passageRealizations; }
    /// The sentence realisations of the chapter, in document order.
    const QList<ContentIdentityRealization> &sentenceRealizations() const { return _sentenceRealizations; }
    /// Realisation id -> its distinct canonical passage ids, from the passage-level correspondences.
    const QHash<QString, QStringList> &passageIdsByRealization() const { return _passageIdsByRealization; }
    /// Realisation id -> its distinct canonical sentence ids, from the sentence-level correspondences.
    const QHash<QString, QStringList> &sentenceIdsByRealization() const { return _sentenceIdsByRealization; }
    /// Sentence id -> the passage it belongs to; a later sentence with the same id wins.
    const QHash<QString, QString> &passageBySentence() const { return _passageBySentence; }

    /// The anchor of a position in the chapter text, or nothing when the position lies in no realisation,
    /// in several, or in a realisation of several passages.
    std::optional<CanonicalReadingAnchor> resolve(qint64 offset) const;

    /// The position of an anchor taken in this very package and chapter, or nothing.
    std::optional<qint64> absoluteOffsetFor(const CanonicalReadingAnchor &anchor) const;

private:
    std::optional<QString> sentenceIdAt(qint64 rawOffset, const QString &passageId) const;

    bool _enabled = false;
    std::optional<QString> _workId;
    std::optional<QString> _publicationVersion;
    std::optional<QString> _publicationContentHash;
    QList<ContentIdentityRealization> _passageRealizations;
    QList<ContentIdentityRealization> _sentenceRealizations;
    QHash<QString, QStringList> _passageIdsByRealization;
    QHash<QString, QStringList> _sentenceIdsByRealization;
    QHash<QString, QString> _passageBySentence;
    /// The chapter's content in the language, through which offsets convert.
    std::optional<PublicationChapterContent> _content;
};

/// Canonical ids per realisation id from the correspondences of one level, each list distinct in order
/// of first occurrence.
QHash<QString, QStringList> canonicalIdsByRealization(const ContentIdentityLanguageRealization &realization,
                                                      QStringView level);

/// Whether a realisation carries a contract-2 range that contains rawOffset (half-open).
bool realizationContains(const ContentIdentityRealization &realization, qint64 rawOffset);

} // namespace lunveris
