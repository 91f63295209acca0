/*
 * Decides where an anchor taken in another package or language lands in the open publication.
 * evaluate first rejects input whose identity, work, target language, catalog version or hash does
 * not fit. It then builds a CrossVersionRecoveryContext, which indexes the identity's active
 * passages and sentences and answers lookups for aliases, tombstones and candidates. A change of
 * language goes to languageTransitionResult, which only ever offers a choice. Within one language
 * the anchor's own identifier, then an alias chain, then a tombstone are tried in that order. The
 * context holds references to the input and identity, so it lives only within one call of
 * evaluate.
 */
#include "reading/canonical_cross_version_recovery_evaluator.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace lunveris {

using Result = CanonicalCrossVersionRecoveryResult;
using Relation = CanonicalCrossVersionRecoveryRelation;
using Candidate = CanonicalCrossVersionRecoveryCandidate;

namespace {

const QString passageLevel = u"passage"_s;
const QString sentenceLevel = u"sentence"_s;

// True only for a present, non-empty string; evaluate checks the catalog version and hash with it,
// so candidateFor can later dereference them.
bool hasText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

} // namespace

/// The identity of the open publication, indexed for one evaluation.
class CrossVersionRecoveryContext {
public:
    CrossVersionRecoveryContext(const CanonicalCrossVersionRecoveryInput &input,
                                const PublicationContentIdentity &identity)
        : _input(input), _identity(identity)
    {
        for (const ContentIdentityPassage &passage : identity.work().passages) {
            _activePassages.insert(passage.passageId);
        }
        for (const ContentIdentitySentence &sentence : identity.work().sentences) {
            _activeSentences.insert(sentence.sentenceId);
        }
    }

    bool isActive(const QString &level, const QString &id) const
    {
        return (level == passageLevel ? _activePassages : _activeSentences).contains(id);
    }

    /// The passage of the one sentence with that id.
    std::optional<QString> passageForSentence(const QString &sentenceId) const
    {
        // Walks all sentences instead of using a map so that a duplicated sentence id is caught: a
        // second match returns nothing, just as no match does.
        std::optional<QString> found;
        for (const ContentIdentitySentence &sentence : _identity.work().sentences) {
            if (sentence.sentenceId == sentenceId) {
                if (found) {
                    return std::nullopt;
                }
                found = sentence.passageId;
            }
        }
        return found;
    }

    bool sourceIsCoherent(const CanonicalReadingAnchor &anchor) const
    {
        // A sentence whose passage cannot be determined gives nullopt, which never equals the
        // anchor's passage, so such an anchor counts as incoherent.
        if (anchor.sentenceId && passageForSentence(*anchor.sentenceId) != anchor.passageId) {
            return false;
        }
        return isActive(passageLevel, anchor.passageId);
    }

    std::optional<QString> aliasTarget(const QString &level, const QString &id) const
    {
        // Indexes only the aliases of this level; if any aliasId appears twice at the level, every
        // lookup at that level fails, because the mapping is ambiguous.
        QHash<QString, QString> targets;
        for (const ContentIdentityAlias &alias : _identity.aliases()) {
            if (alias.identityType != level) {
                continue;
            }
            if (targets.contains(alias.aliasId)) {
                return std::nullopt;
            }
            targets.insert(alias.aliasId, alias.canonicalId);
        }
        if (!targets.contains(id)) {
            return std::nullopt;
        }
        // Follows the chain to its end, ignoring whether intermediate ids are active: a→b and b→c
        // with c active yields c, while a loop such as a→b, b→a is caught by visited and yields
        // nothing.
        QSet<QString> visited;
        QString current = id;
        while (targets.contains(current)) {
            if (visited.contains(current)) {
                return std::nullopt;
            }
            visited.insert(current);
            current = targets.value(current);
        }
        return isActive(level, current) ? std::optional(current) : std::nullopt;
    }

    const ContentIdentityTombstone *tombstone(const QString &level, const QString &id) const
    {
        // Two tombstones for the same level and id give nullptr, the same answer as having none.
        const ContentIdentityTombstone *found = nullptr;
        for (const ContentIdentityTombstone &tombstone : _identity.tombstones()) {
            if (tombstone.identityType == level && tombstone.retiredId == id) {
                if (found != nullptr) {
                    return nullptr;
                }
                found = &tombstone;
            }
        }
        return found;
    }

    std::optional<Candidate> candidateFor(const QString &level, const QString &id) const
    {
        if (!isActive(level, id)) {
            return std::nullopt;
        }
        QStringList realizationIds;
        // Collects every realisation that a correspondence of this level maps the id to; after
        // deduplication exactly one must remain, so an id realised twice or not at all has no
        // candidate.
        for (const ContentIdentityCorrespondence &correspondence : _identity.realization().correspondences) {
            if (correspondence.level == level && correspondence.canonicalIds.contains(id)) {
                realizationIds.append(correspondence.realizationIds);
            }
        }
        realizationIds.removeDuplicates();
        if (realizationIds.size() != 1) {
            return std::nullopt;
        }
        const auto &realizations = level == sentenceLevel ? _identity.realization().sentenceRealizations
                                                          : _identity.realization().passageRealizations;
        const ContentIdentityRealization *found = nullptr;
        for (const ContentIdentityRealization &realization : realizations) {
            if (realization.realizationId == realizationIds.front()) {
                if (found != nullptr) {
                    return std::nullopt;
                }
                found = &realization;
            }
        }
        // Requires a chapter and a non-empty range that starts at 0 or later; for example, start
        // 10 with end 10 is rejected.
        if (found == nullptr || !found->chapterId || !found->startOffset || !found->endOffset ||
            *found->startOffset < 0 || *found->startOffset >= *found->endOffset) {
            return std::nullopt;
        }
        // A sentence destination takes the passage of its single sentence entry, and that passage
        // must be active too.
        const std::optional<QString> passageId =
            level == passageLevel ? std::optional(id) : passageForSentence(id);
        if (!passageId || !isActive(passageLevel, *passageId)) {
            return std::nullopt;
        }
        const std::optional<qint64> start = shownOffsetOf(*found);
        if (!start) {
            return std::nullopt;
        }
        Candidate candidate;
        candidate._passageId = *passageId;
        if (level == sentenceLevel) {
            candidate._sentenceId = id;
        }
        candidate._realizationId = found->realizationId;
        candidate._languageCode = _input.targetLanguageCode;
        candidate._chapterId = *found->chapterId;
        candidate._startOffset = *start;
        candidate._publicationVersion = *_input.publication.catalogVersion();
        candidate._publicationContentHash = *_input.publication.catalogFileHash();
        return candidate;
    }

    // Keeps the order of ids and drops those without a candidate, so the list may be shorter than
    // ids or empty.
    QList<Candidate> candidatesFor(const QString &level, const QStringList &ids) const
    {
        QList<Candidate> result;
        for (const QString &id : ids) {
            if (auto candidate = candidateFor(level, id)) {
                result.append(std::move(*candidate));
            }
        }
        return result;
    }

private:
    /// Where a realisation begins in the text the reader shows. Ranges count the raw text; one that opens
    /// inside the hidden cover block begins where the shown text does, one wholly inside it has no place.
    std::optional<qint64> shownOffsetOf(const ContentIdentityRealization &realization) const
    {
        // The offsets are raw: with a cover block of 40 code units, a range 30–100 is clamped to
        // raw 40 before contentOffsetForRaw converts it, while a range 10–40 gives nothing.
        const auto chapter = _input.publication.chapterForId(*realization.chapterId);
        const auto content = chapter ? chapter->contentForLanguage(_input.targetLanguageCode) : std::nullopt;
        if (!content || *realization.endOffset <= content->coverBlockLength()) {
            return std::nullopt;
        }
        return content->contentOffsetForRaw(std::max(*realization.startOffset, content->coverBlockLength()));
    }

    // References, not copies: the context must not outlive the input and identity it was built
    // from.
    const CanonicalCrossVersionRecoveryInput &_input;
    const PublicationContentIdentity &_identity;
    QSet<QString> _activePassages;
    QSet<QString> _activeSentences;
};

namespace {

// Reports an empty list as unavailable with the same relation, because the choiceRequired factory
// throws StateError when given no candidates.
Result choiceOrUnavailable(QList<Candidate> candidates, Relation relation)
{
    if (candidates.isEmpty()) {
        return Result::unavailable(relation);
    }
    return Result::choiceRequired(std::move(candidates), relation);
}

Result resolvedOrUnavailable(std::optional<Candidate> candidate, Relation relation)
{
    if (!candidate) {
        return Result::unavailable(relation);
    }
    return Result::resolved(std::move(*candidate), relation);
}

// An exact_successor resolves only with exactly one successor, which must also yield a candidate.
// Split, merge and rewrite ask the user even when only one candidate remains. An unknown kind is
// unavailable and carries no relation.
Result tombstoneResult(const CrossVersionRecoveryContext &context, const QString &level,
                       const ContentIdentityTombstone &tombstone)
{
    const QString &kind = tombstone.relationKind;
    if (kind == u"exact_successor") {
        if (tombstone.successors.size() != 1) {
            return Result::unavailable(Relation::exactSuccessor);
        }
        return resolvedOrUnavailable(context.candidateFor(level, tombstone.successors.front()),
                                     Relation::exactSuccessor);
    }
    if (kind == u"split_into") {
        return choiceOrUnavailable(context.candidatesFor(level, tombstone.successors), Relation::split);
    }
    if (kind == u"merged_into") {
        return choiceOrUnavailable(context.candidatesFor(level, tombstone.successors), Relation::merge);
    }
    if (kind == u"semantic_rewrite") {
        return choiceOrUnavailable(context.candidatesFor(level, tombstone.successors),
                                   Relation::semanticRewrite);
    }
    if (kind == u"deleted") {
        return Result::deleted();
    }
    return Result::unavailable();
}

// Seeks ids by the same evidence as evaluate, in the same order, but every outcome is a choice or
// unavailable, and the relation is always languageTransition. An active id with an incoherent
// anchor falls through to the alias step. A deleted tombstone, an unknown kind, or an
// exact_successor without exactly one successor leaves ids empty, which gives unavailable rather
// than deleted.
Result languageTransitionResult(const CrossVersionRecoveryContext &context,
                                const CanonicalReadingAnchor &anchor, const QString &level, const QString &id)
{
    QStringList ids;
    if (context.isActive(level, id) && context.sourceIsCoherent(anchor)) {
        ids = {id};
    } else if (const auto target = context.aliasTarget(level, id)) {
        ids = {*target};
    } else if (const ContentIdentityTombstone *tombstone = context.tombstone(level, id)) {
        const QString &kind = tombstone->relationKind;
        if ((kind == u"exact_successor" && tombstone->successors.size() == 1) || kind == u"split_into" ||
            kind == u"merged_into" || kind == u"semantic_rewrite") {
            ids = tombstone->successors;
        }
    } else {
        return Result::unavailable(Relation::languageTransition);
    }
    // Never resolved automatically, not even for an unchanged identifier.
    return choiceOrUnavailable(context.candidatesFor(level, ids), Relation::languageTransition);
}

} // namespace

Result CanonicalCrossVersionRecoveryEvaluator::evaluate(const CanonicalCrossVersionRecoveryInput &input) const
{
    const CanonicalReadingAnchor &anchor = input.anchor;
    const Publication &publication = input.publication;
    const std::optional<PublicationContentIdentity> &identity = publication.contentIdentity();
    // Without both languages, an identity of contract version 2 for the anchor's work realised in
    // the target language, and a non-empty catalog version and hash, there is nothing to map and
    // no relation is reported.
    if (input.sourceLanguageCode.isEmpty() || input.targetLanguageCode.isEmpty() || !identity ||
        identity->contractVersion() != 2 || identity->work().workId != anchor.workId ||
        identity->realization().workId != anchor.workId ||
        identity->realization().languageCode != input.targetLanguageCode ||
        !hasText(publication.catalogVersion()) || !hasText(publication.catalogFileHash())) {
        return Result::unavailable();
    }
    const CrossVersionRecoveryContext context(input, *identity);
    // An anchor with a sentence is recovered at sentence level, otherwise at its passage.
    const QString level = anchor.sentenceId ? sentenceLevel : passageLevel;
    const QString id = anchor.sentenceId ? *anchor.sentenceId : anchor.passageId;

    // The language is compared before the version, so an anchor from this very package but in
    // another language still takes the transition path.
    if (input.sourceLanguageCode != input.targetLanguageCode) {
        return languageTransitionResult(context, anchor, level, id);
    }
    // A differing version is recovered below even when the hash matches.
    if (anchor.publicationVersion == *publication.catalogVersion()) {
        // The same version number with other contents is not followed.
        return anchor.publicationContentHash == *publication.catalogFileHash() ? Result::notApplicable()
                                                                               : Result::unavailable();
    }
    // The first step whose evidence applies decides: if its candidate fails, the result is
    // unavailable and the later steps are not tried.
    if (context.isActive(level, id) && context.sourceIsCoherent(anchor)) {
        return resolvedOrUnavailable(context.candidateFor(level, id), Relation::sameIdentity);
    }
    if (const auto target = context.aliasTarget(level, id)) {
        return resolvedOrUnavailable(context.candidateFor(level, *target), Relation::alias);
    }
    if (const ContentIdentityTombstone *tombstone = context.tombstone(level, id)) {
        return tombstoneResult(context, level, *tombstone);
    }
    // An identifier that is neither active and coherent, nor aliased, nor tombstoned leaves no
    // evidence, so no relation is reported.
    return Result::unavailable();
}

} // namespace lunveris
