/*
 * Converts between offsets in one chapter's shown text and canonical reading anchors, using the
 * open publication's content identity. The constructor narrows the passage and sentence
 * realisations to the chapter, indexes canonical ids by realisation and passages by sentence, and
 * decides whether the identity qualifies. resolve turns a shown offset into an anchor, and
 * absoluteOffsetFor turns an anchor from this very package back into one. Both demand a unique
 * match at each step and return nothing otherwise.
 */
#include "reading/canonical_reading_anchor_resolver.h"

#include "publications/publication.h"

#include <QSet>

namespace lunveris {

namespace {

bool isNonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// A realisation without a chapter never matches.
QList<ContentIdentityRealization> chapterRealizations(const QList<ContentIdentityRealization> &realizations,
                                                      const QString &chapterId)
{
    QList<ContentIdentityRealization> result;
    for (const ContentIdentityRealization &realization : realizations) {
        if (realization.chapterId == chapterId) {
            result.append(realization);
        }
    }
    return result;
}

// Returns pointers into realizations, so that list must outlive the result; both callers pass a
// member of the resolver.
QList<const ContentIdentityRealization *> matching(const QList<ContentIdentityRealization> &realizations,
                                                   qint64 rawOffset)
{
    QList<const ContentIdentityRealization *> result;
    for (const ContentIdentityRealization &realization : realizations) {
        if (realizationContains(realization, rawOffset)) {
            result.append(&realization);
        }
    }
    return result;
}

} // namespace

// A realisation listed in several correspondences of the level collects all their canonical ids,
// deduplicated, so a caller can tell by the count whether it maps to exactly one id.
QHash<QString, QStringList> canonicalIdsByRealization(const ContentIdentityLanguageRealization &realization,
                                                      QStringView level)
{
    QHash<QString, QStringList> result;
    for (const ContentIdentityCorrespondence &correspondence : realization.correspondences) {
        if (correspondence.level != level) {
            continue;
        }
        for (const QString &realizationId : correspondence.realizationIds) {
            result[realizationId].append(correspondence.canonicalIds);
        }
    }
    for (QStringList &ids : result) {
        ids.removeDuplicates();
    }
    return result;
}

// The range is half-open and needs both bounds: with start 10 and end 20, offset 10 is inside and
// 20 is not.
bool realizationContains(const ContentIdentityRealization &realization, qint64 rawOffset)
{
    return realization.startOffset && realization.endOffset && *realization.startOffset <= rawOffset &&
           rawOffset < *realization.endOffset;
}

CanonicalReadingAnchorResolver::CanonicalReadingAnchorResolver(const QString &chapterId,
                                                               const QString &languageCode,
                                                               const Publication &publication)
    : _publicationVersion(publication.catalogVersion())
    , _publicationContentHash(publication.catalogFileHash())
{
    const std::optional<PublicationContentIdentity> &identity = publication.contentIdentity();
    if (const auto chapter = publication.chapterForId(chapterId)) {
        _content = chapter->contentForLanguage(languageCode);
    }
    if (!identity) {
        return;
    }
    _workId = identity->work().workId;
    // Enabled only for contract version 2, realisation in the requested language, and a present,
    // non-empty catalog version and hash; resolve and absoluteOffsetFor rely on this when they
    // dereference _workId, _publicationVersion and _publicationContentHash.
    _enabled = identity->contractVersion() == 2 && identity->realization().languageCode == languageCode &&
               isNonEmpty(_publicationVersion) && isNonEmpty(_publicationContentHash);
    _passageRealizations = chapterRealizations(identity->realization().passageRealizations, chapterId);
    _sentenceRealizations = chapterRealizations(identity->realization().sentenceRealizations, chapterId);
    _passageIdsByRealization = canonicalIdsByRealization(identity->realization(), u"passage");
    _sentenceIdsByRealization = canonicalIdsByRealization(identity->realization(), u"sentence");
    // QHash::insert replaces, so for a duplicated sentence id the last entry's passage wins.
    for (const ContentIdentitySentence &sentence : identity->work().sentences) {
        _passageBySentence.insert(sentence.sentenceId, sentence.passageId);
    }
}

std::optional<QString> CanonicalReadingAnchorResolver::sentenceIdAt(qint64 rawOffset,
                                                                    const QString &passageId) const
{
    // Exactly one sentence realisation must contain the offset, and exactly one of its sentences
    // must belong to the given passage; any ambiguity leaves the sentence out.
    const auto matches = matching(_sentenceRealizations, rawOffset);
    if (matches.size() != 1) {
        return std::nullopt;
    }
    QStringList candidates;
    for (const QString &sentenceId : _sentenceIdsByRealization.value(matches.front()->realizationId)) {
        if (_passageBySentence.value(sentenceId) == passageId && !candidates.contains(sentenceId)) {
            candidates.append(sentenceId);
        }
    }
    if (candidates.size() != 1) {
        return std::nullopt;
    }
    return candidates.front();
}

std::optional<CanonicalReadingAnchor> CanonicalReadingAnchorResolver::resolve(qint64 offset) const
{
    if (!_enabled || offset < 0 || !_content) {
        return std::nullopt;
    }
    // Realisation ranges count raw text, so the shown offset is converted first; an offset without
    // a raw counterpart yields nothing.
    const std::optional<qint64> raw = _content->rawOffsetFor(offset);
    if (!raw) {
        return std::nullopt;
    }
    const auto matches = matching(_passageRealizations, *raw);
    if (matches.size() != 1) {
        return std::nullopt;
    }
    const ContentIdentityRealization &realization = *matches.front();
    const QStringList passageIds = _passageIdsByRealization.value(realization.realizationId);
    if (passageIds.size() != 1) {
        return std::nullopt;
    }
    const QString &passageId = passageIds.front();
    // The relative offset is measured in raw units from the realisation's start: start 120 and raw
    // 135 give 15. A sentence that cannot be told is left empty and does not fail the anchor.
    return CanonicalReadingAnchor{*_workId,
                                  passageId,
                                  sentenceIdAt(*raw, passageId),
                                  realization.realizationId,
                                  *raw - *realization.startOffset,
                                  *_publicationVersion,
                                  *_publicationContentHash};
}

std::optional<qint64>
CanonicalReadingAnchorResolver::absoluteOffsetFor(const CanonicalReadingAnchor &anchor) const
{
    // Only anchors of this work with this exact catalog version and hash are converted.
    if (!_enabled || !_content || anchor.workId != *_workId ||
        anchor.publicationVersion != *_publicationVersion ||
        anchor.publicationContentHash != *_publicationContentHash) {
        return std::nullopt;
    }
    // The realisation id must occur once among this chapter's passage realisations, so an anchor
    // from another chapter finds none.
    const ContentIdentityRealization *found = nullptr;
    for (const ContentIdentityRealization &realization : _passageRealizations) {
        if (realization.realizationId == anchor.realizationId) {
            if (found != nullptr) {
                return std::nullopt;
            }
            found = &realization;
        }
    }
    if (found == nullptr || !found->startOffset || !found->endOffset) {
        return std::nullopt;
    }
    const QStringList passageIds = _passageIdsByRealization.value(found->realizationId);
    if (passageIds.size() != 1 || passageIds.front() != anchor.passageId) {
        return std::nullopt;
    }
    const qint64 start = *found->startOffset;
    // With start 100 and end 160, relative offsets 0 to 59 are accepted and 60 is rejected.
    if (anchor.relativeOffsetWithinRealization < 0 ||
        anchor.relativeOffsetWithinRealization >= *found->endOffset - start) {
        return std::nullopt;
    }
    const qint64 raw = start + anchor.relativeOffsetWithinRealization;
    // A recorded sentence must still be the one sentenceIdAt finds at that place; an anchor
    // without a sentence skips this check.
    if (anchor.sentenceId && sentenceIdAt(raw, anchor.passageId) != anchor.sentenceId) {
        return std::nullopt;
    }
    // A place inside the hidden cover block has no position in the text the reader shows.
    return _content->contentOffsetForRaw(raw);
}

} // namespace lunveris
