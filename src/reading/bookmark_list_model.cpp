/*
 * Serves the bookmark list of one reading state. It loads the stored markers, resolves where each
 * one opens, and, when the installed package differs from a marker's canonical anchor, builds a
 * recovery assessment and performs its confirmation. Every coroutine helper takes a copy of the
 * model, and all copies share one immutable Inputs through a shared pointer, so a suspended task
 * keeps its inputs alive. The flow is validatedCrossVersionRecoveryFor, then choiceAssessmentFor
 * or readOnlyRecoveryAssessmentFor, then a confirm call. Each confirm call reloads and
 * re-evaluates before the store writes, and openTargetAfterMove reads the result back. Candidates
 * are compared field by field, so a page whose candidates changed since it was shown never writes.
 */
#include "reading/bookmark_list_model.h"

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "publications/publication_library.h"
#include "publications/publication_model.h"
#include "reading/canonical_cross_version_recovery_evaluator.h"
#include "reading/canonical_same_package_recovery_evaluator.h"
#include "reading/study_marker.h"
#include "reading/study_marker_store.h"

#include <algorithm>

namespace lunveris {

namespace {

using Candidate = CanonicalCrossVersionRecoveryCandidate;
using Relation = CanonicalCrossVersionRecoveryRelation;
using State = CanonicalCrossVersionRecoveryState;

// One evaluator shared by the recovery lookup, the confirmation re-check and openTargetFor, so all
// three judge an anchor the same way.
const CanonicalCrossVersionRecoveryEvaluator crossVersionEvaluator;

// Exact comparison of language codes against the publication's available languages.
bool offersLanguage(const Publication &publication, const QString &languageCode)
{
    return std::any_of(
        publication.availableLanguages().begin(), publication.availableLanguages().end(),
        [&](const PublicationLanguage &language) { return language.languageCode == languageCode; });
}

// Returns nothing when the publication lacks the chapter or the chapter has no content in that
// language.
std::optional<PublicationChapterContent>
chapterContentIn(const Publication &publication, const QString &chapterId, const QString &languageCode)
{
    const std::optional<PublicationChapter> chapter = publication.chapterForId(chapterId);
    return chapter ? chapter->contentForLanguage(languageCode) : std::nullopt;
}

// The chapter's order serves as its number; an unknown chapter gives nothing.
std::optional<qint64> chapterNumberIn(const Publication &publication, const QString &chapterId)
{
    const std::optional<PublicationChapter> chapter = publication.chapterForId(chapterId);
    return chapter ? std::optional(chapter->order()) : std::nullopt;
}

// A zero or negative length gives 0 instead of dividing by zero; offset 300 in a text of 1200
// gives 0.25.
double fractionOf(qint64 offset, qint64 length)
{
    return length > 0 ? static_cast<double>(offset) / static_cast<double>(length) : 0.0;
}

/// The anchor at the start of a destination, in the work of the marker's anchor.
CanonicalReadingAnchor anchorAtStartOf(const Candidate &candidate, const QString &workId)
{
    // Character offset 0 places the anchor at the start of the candidate's realization. The work
    // id comes from the marker's anchor, because the candidate carries none.
    return CanonicalReadingAnchor{workId,
                                  candidate.passageId(),
                                  candidate.sentenceId(),
                                  candidate.realizationId(),
                                  0,
                                  candidate.publicationVersion(),
                                  candidate.publicationContentHash()};
}

/// The marker's place as the list shows it, with the anchor of the validated recovery.
StudyMarkerLocationEvidence sourceEvidenceOf(const ReaderMarker &marker, const CanonicalReadingAnchor &anchor)
{
    // Records the marker's place before the move, which writeConfirmedMove passes to the store as
    // the source.
    return StudyMarkerLocationEvidence{marker.languageCode,    marker.chapterId,      marker.contentAnchor,
                                       marker.characterOffset, marker.scrollFraction, anchor};
}

/// The marker's own entry on a page: its place, the candidate part empty.
MergeStudyMarkerRecoveryViewData markerViewData(const BookmarkListModel &model, const ReaderMarker &marker)
{
    // The candidate fields stay default-constructed; candidateViewData fills them per candidate.
    MergeStudyMarkerRecoveryViewData data;
    data.title = marker.title;
    data.note = marker.note;
    data.originalLanguageCode = marker.languageCode;
    data.originalChapterId = marker.chapterId;
    data.originalExcerpt = marker.contentAnchor;
    // The chapter number is looked up in the publication that holds the marker's chapter, which
    // may be the model's own publication.
    data.originalChapterNumber = chapterNumberIn(model.publicationForMarker(marker), marker.chapterId);
    return data;
}

MergeStudyMarkerRecoveryViewData candidateViewData(const MergeStudyMarkerRecoveryViewData &markerEntry,
                                                   const Publication &publication, const Candidate &candidate,
                                                   const CandidatePresentation &presentation)
{
    // Starts from a copy of the marker entry, so each candidate entry also carries the marker's
    // title, note and original place.
    MergeStudyMarkerRecoveryViewData data = markerEntry;
    data.candidateLanguageCode = candidate.languageCode();
    // A chapter without a title shows as an empty string.
    data.candidateChapterTitle = presentation.chapterTitle.value_or(QString());
    data.candidateSection = presentation.sectionHeading;
    data.candidateExcerpt = presentation.excerpt;
    data.candidateChapterNumber = chapterNumberIn(publication, candidate.chapterId());
    return data;
}

/// The view data of every candidate in order; nothing when one has no presentation.
std::optional<QList<MergeStudyMarkerRecoveryViewData>>
candidatesViewData(const MergeStudyMarkerRecoveryViewData &markerEntry, const Publication &publication,
                   const QList<Candidate> &candidates)
{
    // All or nothing: one candidate without a presentation drops the whole page, so the page never
    // shows part of the choices.
    QList<MergeStudyMarkerRecoveryViewData> entries;
    for (const Candidate &candidate : candidates) {
        const std::optional<CandidatePresentation> presentation =
            BookmarkListModel::candidatePresentation(publication, candidate);
        if (!presentation) {
            return std::nullopt;
        }
        entries.append(candidateViewData(markerEntry, publication, candidate, *presentation));
    }
    return entries;
}

// The non-empty check lets the assessment builders take candidates().front() without further
// checks.
bool isChoiceOf(const ValidatedCrossVersionRecovery &recovery, Relation relation)
{
    const CanonicalCrossVersionRecoveryResult &result = recovery.result;
    return result.state() == State::choiceRequired && result.relation() == relation &&
           !result.candidates().isEmpty();
}

// The model is taken by value so that its shared inputs outlive the suspensions.
QCoro::Task<QList<ReaderMarker>> loadMarkersOf(BookmarkListModel model)
{
    const std::shared_ptr<StudyMarkerStore> store = model.inputs().bookmarkStore;
    // Waiting first lets the list include markers whose writes were still queued.
    co_await store->waitForPendingWrites();
    // Markers are listed under the state book id, which can differ from the id of the package
    // being shown.
    const QList<StudyMarker> stored = co_await store->listForPublication(model.inputs().stateBookId);
    QList<ReaderMarker> markers;
    markers.reserve(stored.size());
    for (const StudyMarker &marker : stored) {
        markers.append(ReaderMarker::fromStudyMarker(marker));
    }
    co_return markers;
}

QCoro::Task<std::optional<Publication>> reloadValidated(BookmarkListModel model, QString publicationId,
                                                        QString workId)
{
    PublicationLibrary *library = model.inputs().library;
    // Without a library there is nothing to validate against, so no publication is returned.
    if (library == nullptr) {
        co_return std::nullopt;
    }
    try {
        // Validation comes before the load, so a package that fails it is never returned.
        if (!co_await library->validateInstalledPublication(publicationId)) {
            co_return std::nullopt;
        }
        const QList<Publication> loaded = co_await library->load();
        std::optional<Publication> found;
        // Exactly one loaded publication may have the id and pass isAuthorizedPublication; a
        // second match makes the result ambiguous and yields nothing.
        for (const Publication &publication : loaded) {
            if (publication.bookId() != publicationId ||
                !model.isAuthorizedPublication(publication, workId)) {
                continue;
            }
            if (found) {
                co_return std::nullopt;
            }
            found = publication;
        }
        co_return found;
    } catch (const Error &) {
        // A refusal of the access gate, a package that no longer validates (quarantined, which the next
        // library load reports) or a file error: there is nothing to recover into.
        co_return std::nullopt;
    }
}

// Returns nothing unless the marker has a canonical anchor, a recovery target exists, the target's
// catalog evidence differs from the anchor, the target is authorized for the anchor's work, and a
// validated reload succeeds.
QCoro::Task<std::optional<ValidatedCrossVersionRecovery>> validatedRecovery(BookmarkListModel model,
                                                                            ReaderMarker marker)
{
    const std::optional<CanonicalReadingAnchor> anchor = BookmarkListModel::anchorOf(marker);
    // The target language can differ from the marker's when the only candidate is the model's
    // single-language publication.
    const auto target = model.recoveryPublicationFor(marker.languageCode);
    if (!anchor || !target) {
        co_return std::nullopt;
    }
    const auto &[publication, targetLanguage] = *target;
    if (!BookmarkListModel::hasDifferentPackageEvidence(*anchor, publication) ||
        !model.isAuthorizedPublication(publication, anchor->workId)) {
        co_return std::nullopt;
    }
    // The evaluation uses the freshly validated copy, not the in-memory publication from the
    // inputs.
    const std::optional<Publication> validated =
        co_await model.reloadValidatedPublication(publication.bookId(), anchor->workId);
    if (!validated) {
        co_return std::nullopt;
    }
    CanonicalCrossVersionRecoveryResult result = crossVersionEvaluator.evaluate(
        CanonicalCrossVersionRecoveryInput{*anchor, marker.languageCode, *validated, targetLanguage});
    co_return ValidatedCrossVersionRecovery{*anchor, *validated, std::move(result)};
}

// Applies only to the deleted and unavailable states; every other state yields nothing, so the
// caller can try the choice assessments instead.
QCoro::Task<std::optional<ReadOnlyRecoveryAssessment>>
readOnlyAssessment(BookmarkListModel model, ReaderMarker marker, ValidatedCrossVersionRecovery recovery)
{
    const State state = recovery.result.state();
    if (state != State::deleted && state != State::unavailable) {
        co_return std::nullopt;
    }
    std::optional<StudyMarker> stored;
    try {
        // A store error counts as "no stored marker", and the display then falls back to the
        // marker's own place.
        stored = co_await model.inputs().bookmarkStore->getById(marker.id);
    } catch (const Error &) {
        stored.reset();
    }
    DeletedStudyMarkerRecoveryViewData data;
    data.title = marker.title;
    data.note = marker.note;
    // When the stored marker records an origin, its location takes the place of the marker's
    // current one.
    if (stored && stored->origin) {
        const StudyMarkerLocationEvidence &origin = stored->origin->location;
        data.languageCode = origin.languageCode;
        data.chapterId = origin.chapterId;
        data.excerpt = origin.contentAnchor;
    } else {
        data.languageCode = marker.languageCode;
        data.chapterId = marker.chapterId;
        data.excerpt = marker.contentAnchor;
    }
    // The chapter number is looked up for data.chapterId, but in the publication chosen from the
    // marker's current chapter, so an origin chapter missing there gives no number.
    data.chapterNumber = chapterNumberIn(model.publicationForMarker(marker), data.chapterId);
    data.state = state == State::deleted ? StudyMarkerReadOnlyRecoveryState::deleted
                                         : StudyMarkerReadOnlyRecoveryState::unavailable;
    co_return ReadOnlyRecoveryAssessment{std::move(data)};
}

/// The checks a confirmation repeats before it writes, and the write. chosen is the candidate the user
/// picked, kept the candidates the page offered (the one for a merge).
QCoro::Task<bool> writeConfirmedMove(BookmarkListModel model, Relation relation, QString markerId,
                                     QString publicationId, StudyMarkerLocationEvidence source,
                                     QString targetLanguage, Candidate chosen, QList<Candidate> kept)
{
    // Validates the package again because it may have changed since the page was built.
    const std::optional<Publication> publication =
        co_await model.reloadValidatedPublication(publicationId, source.anchor.workId);
    if (!publication) {
        co_return false;
    }
    const CanonicalCrossVersionRecoveryResult fresh = crossVersionEvaluator.evaluate(
        CanonicalCrossVersionRecoveryInput{source.anchor, source.languageCode, *publication, targetLanguage});
    // A different state or relation now means the page no longer describes the package, so nothing
    // is written.
    if (fresh.state() != State::choiceRequired || fresh.relation() != relation) {
        co_return false;
    }
    // A merge must still offer exactly one candidate, and it must be the chosen one.
    if (relation == Relation::merge) {
        if (fresh.candidates().size() != 1 ||
            !BookmarkListModel::sameCandidate(fresh.candidates().front(), chosen)) {
            co_return false;
        }
    } else {
        // For split, rewrite and transition, the fresh candidates must match the offered ones as a
        // set, and the chosen one must be among them.
        const bool offeredAgain = std::any_of(
            fresh.candidates().begin(), fresh.candidates().end(),
            [&](const Candidate &candidate) { return BookmarkListModel::sameCandidate(candidate, chosen); });
        if (!BookmarkListModel::sameCandidateSet(fresh.candidates(), kept) || !offeredAgain) {
            co_return false;
        }
    }
    // The presentation is needed for the length of the shown text that the fraction is computed
    // over.
    const std::optional<CandidatePresentation> presentation =
        BookmarkListModel::candidatePresentation(*publication, chosen);
    if (!presentation) {
        co_return false;
    }
    // The destination has no content anchor, starts at the candidate's offset, and has its
    // fraction over the shown text; start 300 in 1200 characters gives 0.25.
    const StudyMarkerLocationEvidence destination{chosen.languageCode(),
                                                  chosen.chapterId(),
                                                  std::nullopt,
                                                  chosen.startOffset(),
                                                  fractionOf(chosen.startOffset(), presentation->textLength),
                                                  anchorAtStartOf(chosen, source.anchor.workId)};
    const StudyMarkerStore &store = *model.inputs().bookmarkStore;
    // Every write gets the confirmation time from the injected clock, so a test clock fixes it.
    const UtcInstant confirmedAt = model.inputs().clock->now();
    try {
        switch (relation) {
        case Relation::merge:
            co_await store.confirmMergeReanchoring(markerId, source, destination, confirmedAt);
            break;
        case Relation::split:
            co_await store.confirmSplitReanchoring(markerId, source, destination, confirmedAt);
            break;
        case Relation::semanticRewrite:
            co_await store.confirmSemanticRewriteReanchoring(markerId, source, destination, confirmedAt);
            break;
        case Relation::languageTransition:
            co_await store.confirmLanguageTransitionReanchoring(markerId, source, destination, confirmedAt);
            break;
        // Any other relation writes nothing and reports failure.
        default:
            co_return false;
        }
    } catch (const Error &) {
        // The marker moved or went meanwhile, or the write did not verify: the store kept it as it was.
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> confirmChosen(BookmarkListModel model, Relation relation, QString markerId,
                                QString publicationId, StudyMarkerLocationEvidence source,
                                QString targetLanguage, QList<Candidate> candidates, int index)
{
    // An out-of-range index fails before any reload or evaluation.
    if (index < 0 || index >= candidates.size()) {
        co_return false;
    }
    const Candidate chosen = candidates.at(index);
    // The full offered list goes along as kept, so writeConfirmedMove can compare it with the
    // fresh evaluation.
    co_return co_await writeConfirmedMove(std::move(model), relation, std::move(markerId),
                                          std::move(publicationId), std::move(source),
                                          std::move(targetLanguage), chosen, std::move(candidates));
}

// Waits for queued writes, then reads the marker back, so the target reflects the store after a
// move. A store error or a missing marker yields nothing.
QCoro::Task<std::optional<MarkerOpenTarget>> openTargetAfter(BookmarkListModel model, QString markerId)
{
    std::optional<StudyMarker> stored;
    try {
        co_await model.inputs().bookmarkStore->waitForPendingWrites();
        stored = co_await model.inputs().bookmarkStore->getById(markerId);
    } catch (const Error &) {
        co_return std::nullopt;
    }
    if (!stored) {
        co_return std::nullopt;
    }
    co_return model.openTargetFor(ReaderMarker::fromStudyMarker(*stored));
}

} // namespace

// A missing clock is replaced by the system clock, so _inputs->clock is never null. The inputs are
// frozen as const and shared by every copy of the model.
BookmarkListModel::BookmarkListModel(Inputs inputs)
{
    if (!inputs.clock) {
        inputs.clock = std::make_shared<SystemClock>();
    }
    _inputs = std::make_shared<const Inputs>(std::move(inputs));
}

// Hands a copy of the model to the coroutine, which therefore outlives this call.
QCoro::Task<QList<ReaderMarker>> BookmarkListModel::loadMarkers() const
{
    return loadMarkersOf(*this);
}

// Picks the first work publication that offers the marker's language and has content for its
// chapter. When none does, it falls back to the model's own publication, even if that lacks the
// chapter.
const Publication &BookmarkListModel::publicationForMarker(const ReaderMarker &marker) const
{
    for (const Publication &publication : _inputs->workPublications) {
        if (offersLanguage(publication, marker.languageCode) &&
            chapterContentIn(publication, marker.chapterId, marker.languageCode)) {
            return publication;
        }
    }
    return _inputs->publication;
}

// An empty title or note is stored as absent. updatedAt is set to the clock's current time.
// importance and tags are copied from the stored marker when there is one, and otherwise stay as
// toStudyMarker produced them.
StudyMarker BookmarkListModel::editedMarker(const ReaderMarker &marker, const QString &title,
                                            const QString &note, const QString &color,
                                            const std::optional<StudyMarker> &stored) const
{
    ReaderMarker edited = marker;
    edited.title = title.isEmpty() ? std::nullopt : std::optional(title);
    edited.note = note.isEmpty() ? std::nullopt : std::optional(note);
    edited.color = color;
    edited.updatedAt = _inputs->clock->now();
    StudyMarker result = edited.toStudyMarker();
    if (stored) {
        result.importance = stored->importance;
        result.tags = stored->tags;
    }
    // The store keeps the stored place and anchor on update; the anchor is given for completeness.
    return result.withCanonicalAnchorFor(publicationForMarker(marker));
}

std::optional<CanonicalReadingAnchor> BookmarkListModel::anchorOf(const ReaderMarker &marker)
{
    // The anchor is read back from the ribbon's JSON, so it is exactly what the ribbon would
    // persist; nothing comes back when that JSON has no readable anchor.
    return CanonicalReadingAnchor::fromJson(marker.toReadingRibbon().toJson());
}

std::optional<MarkerOpenTarget> BookmarkListModel::legacyOpenTarget(const ReaderMarker &marker,
                                                                    const ReadingRibbon &ribbon) const
{
    // Opens the marker's recorded chapter and language as they are, without any recovery; nothing
    // comes back when that chapter or its content is missing.
    const Publication &publication = publicationForMarker(marker);
    const std::optional<PublicationChapter> chapter = publication.chapterForId(marker.chapterId);
    if (!chapter || !chapter->contentForLanguage(marker.languageCode)) {
        return std::nullopt;
    }
    return MarkerOpenTarget{publication, *chapter, marker.languageCode, ribbon};
}

std::optional<MarkerOpenTarget> BookmarkListModel::openTargetFor(const ReaderMarker &marker) const
{
    const ReadingRibbon ribbon = marker.toReadingRibbon();
    const std::optional<CanonicalReadingAnchor> anchor = anchorOf(marker);
    // Checks run in order: the same-package evaluator, then the package evidence, then
    // cross-version resolution. The legacy target can be nothing, and it is returned as it is in
    // the first two cases.
    std::optional<MarkerOpenTarget> legacy = legacyOpenTarget(marker, ribbon);
    const std::optional<Publication> current = currentPublicationFor(marker.languageCode);
    if (legacy && current) {
        const CanonicalSamePackageRecoveryEvaluator samePackage(marker.chapterId, marker.languageCode,
                                                                legacy->publication);
        const CanonicalSamePackageRecoveryResult result =
            samePackage.evaluate(anchor, marker.chapterId, marker.characterOffset, marker.languageCode);
        // Any status other than notApplicable means the package still matches the anchor, so the
        // marker opens where it was recorded.
        if (result.status != CanonicalSamePackageRecoveryStatus::notApplicable) {
            return legacy;
        }
    }
    // Without an anchor, without a current publication, or with catalog evidence that matches the
    // anchor, no cross-version move applies.
    if (!anchor || !current || !hasDifferentPackageEvidence(*anchor, *current)) {
        return legacy;
    }
    const CanonicalCrossVersionRecoveryResult result = crossVersionEvaluator.evaluate(
        CanonicalCrossVersionRecoveryInput{*anchor, marker.languageCode, *current, marker.languageCode});
    // Only a single candidate resolved by the automatic policy opens; a result that needs a choice
    // or fails opens nothing, not the legacy place.
    if (result.state() != State::resolved ||
        result.authority() != CanonicalCrossVersionResolutionAuthority::automaticPolicy ||
        !result.candidate()) {
        return std::nullopt;
    }
    const Candidate &candidate = *result.candidate();
    const std::optional<PublicationChapter> chapter = current->chapterForId(candidate.chapterId());
    const std::optional<PublicationChapterContent> content =
        chapter ? chapter->contentForLanguage(candidate.languageCode()) : std::nullopt;
    if (!content) {
        return std::nullopt;
    }
    // The moved ribbon is keyed by the state book id, starts at the candidate, and has its
    // fraction over the content; offset 50 in 200 characters gives 0.25.
    ReadingRibbon moved;
    moved.key = _inputs->stateBookId;
    moved.selectedLanguage = candidate.languageCode();
    moved.chapterId = candidate.chapterId();
    moved.characterOffset = candidate.startOffset();
    moved.scrollFraction = fractionOf(candidate.startOffset(), content->content().size());
    moved = moved.withCanonicalAnchor(anchorAtStartOf(candidate, anchor->workId));
    return MarkerOpenTarget{*current, *chapter, candidate.languageCode(), std::move(moved)};
}

// Work publications are searched first, in input order, then the model's own publication.
std::optional<Publication> BookmarkListModel::currentPublicationFor(const QString &languageCode) const
{
    for (const Publication &publication : _inputs->workPublications) {
        if (offersLanguage(publication, languageCode)) {
            return publication;
        }
    }
    if (offersLanguage(_inputs->publication, languageCode)) {
        return _inputs->publication;
    }
    return std::nullopt;
}

// When no publication offers the marker's language, but the own publication offers exactly one
// other language, that language becomes the target. For example, a marker in "de" in a publication
// offering only "en" gives the pair of that publication and "en".
std::optional<std::pair<Publication, QString>>
BookmarkListModel::recoveryPublicationFor(const QString &languageCode) const
{
    if (std::optional<Publication> current = currentPublicationFor(languageCode)) {
        return std::pair(std::move(*current), languageCode);
    }
    const QList<PublicationLanguage> &languages = _inputs->publication.availableLanguages();
    if (languages.size() == 1 && languages.front().languageCode != languageCode) {
        return std::pair(_inputs->publication, languages.front().languageCode);
    }
    return std::nullopt;
}

// Returns false when the catalog lacks a version or a hash, or either one normalizes to empty, so
// missing evidence never counts as a difference. Otherwise a difference in the normalized version
// or the normalized hash is enough.
bool BookmarkListModel::hasDifferentPackageEvidence(const CanonicalReadingAnchor &anchor,
                                                    const Publication &publication)
{
    const std::optional<QString> &version = publication.catalogVersion();
    const std::optional<QString> &hash = publication.catalogFileHash();
    if (!version || !hash) {
        return false;
    }
    const QString recordedVersion = PublicationModel::normalizeVersion(*version);
    const QString recordedHash = PublicationModel::normalizeFileHash(*hash);
    if (recordedVersion.isEmpty() || recordedHash.isEmpty()) {
        return false;
    }
    return PublicationModel::normalizeVersion(anchor.publicationVersion) != recordedVersion ||
           PublicationModel::normalizeFileHash(anchor.publicationContentHash) != recordedHash;
}

// Authorized means: the model has a work with this id, the publication has exactly one language
// and both catalog values, and an available catalog entry matches its id, work, language,
// normalized version and normalized hash.
bool BookmarkListModel::isAuthorizedPublication(const Publication &publication, const QString &workId) const
{
    const std::optional<WorkModel> &work = _inputs->workModel;
    const QList<PublicationLanguage> &languages = publication.availableLanguages();
    if (!work || work->workId != workId || languages.size() != 1 || !publication.catalogVersion() ||
        !publication.catalogFileHash()) {
        return false;
    }
    const QString version = PublicationModel::normalizeVersion(*publication.catalogVersion());
    const QString hash = PublicationModel::normalizeFileHash(*publication.catalogFileHash());
    const QList<PublicationModel> available = work->availablePublications();
    return std::any_of(available.begin(), available.end(), [&](const PublicationModel &entry) {
        return entry.publicationId == publication.bookId() && entry.workId == workId &&
               entry.languageCode == languages.front().languageCode && entry.normalizedVersion() == version &&
               entry.normalizedFileHash() == hash;
    });
}

QCoro::Task<std::optional<Publication>> BookmarkListModel::reloadValidatedPublication(QString publicationId,
                                                                                      QString workId) const
{
    return reloadValidated(*this, std::move(publicationId), std::move(workId));
}

QCoro::Task<std::optional<ValidatedCrossVersionRecovery>>
BookmarkListModel::validatedCrossVersionRecoveryFor(ReaderMarker marker) const
{
    return validatedRecovery(*this, std::move(marker));
}

// Builds what a page shows for a candidate from the publication's content identity. The
// candidate's realization id must occur exactly once across passage and sentence realizations, in
// the candidate's chapter, with both offsets. The mapped range must start exactly at the
// candidate's offset and fit inside the shown text.
std::optional<CandidatePresentation> BookmarkListModel::candidatePresentation(const Publication &publication,
                                                                              const Candidate &candidate)
{
    const std::optional<PublicationChapterContent> content =
        chapterContentIn(publication, candidate.chapterId(), candidate.languageCode());
    const std::optional<PublicationContentIdentity> &identity = publication.contentIdentity();
    if (!content || !identity) {
        return std::nullopt;
    }
    const ContentIdentityRealization *found = nullptr;
    for (const auto *list :
         {&identity->realization().passageRealizations, &identity->realization().sentenceRealizations}) {
        for (const ContentIdentityRealization &realization : *list) {
            if (realization.realizationId != candidate.realizationId()) {
                continue;
            }
            // A second realization with the same id makes the candidate ambiguous.
            if (found != nullptr) {
                return std::nullopt;
            }
            found = &realization;
        }
    }
    if (found == nullptr || found->chapterId != candidate.chapterId() || !found->startOffset ||
        !found->endOffset) {
        return std::nullopt;
    }
    // Identity ranges count in the raw text; the candidate and the text shown count without the legacy
    // cover block, where a range may begin (the shown text then begins the passage).
    const std::optional<qint64> start =
        content->contentOffsetForRaw(std::max(*found->startOffset, content->coverBlockLength()));
    const std::optional<qint64> end = content->contentOffsetForRaw(*found->endOffset);
    const QString &text = content->content();
    // A mapped start that differs from the candidate's offset, an empty or reversed range, or an
    // end past the text all reject the candidate.
    if (!start || !end || *start != candidate.startOffset() || *start < 0 || *start >= *end ||
        *end > text.size()) {
        return std::nullopt;
    }
    const QString excerpt = trimText(QStringView(text).mid(*start, *end - *start)).toString();
    // A range that holds only whitespace gives no excerpt and rejects the candidate.
    if (excerpt.isEmpty()) {
        return std::nullopt;
    }
    std::optional<QString> section;
    // Ends with the last heading at or before the excerpt's start; with none, the section stays
    // absent.
    for (const PublicationTextBlock &block : content->blocks()) {
        // Blocks are in text order.
        if (block.headingLevel && block.contentOffset <= *start) {
            section = trimText(block.text).toString();
        }
    }
    // An empty chapter title is reported as absent.
    const std::optional<QString> title =
        content->title().isEmpty() ? std::nullopt : std::optional(content->title());
    // The shown text's length becomes the textLength used for the destination fraction.
    return CandidatePresentation{title, section, excerpt, text.size()};
}

QCoro::Task<std::optional<ReadOnlyRecoveryAssessment>>
BookmarkListModel::readOnlyRecoveryAssessmentFor(ReaderMarker marker,
                                                 ValidatedCrossVersionRecovery recovery) const
{
    // Forwards copies of the model, marker and recovery to the coroutine.
    return readOnlyAssessment(*this, std::move(marker), std::move(recovery));
}

std::optional<LanguageTransitionRecoveryAssessment>
BookmarkListModel::languageTransitionAssessmentFor(const ReaderMarker &marker,
                                                   const ValidatedCrossVersionRecovery &recovery,
                                                   const LanguageLabel &languageLabel) const
{
    // A transition needs every candidate in one language that differs from the marker's; otherwise
    // nothing is returned.
    if (!isChoiceOf(recovery, Relation::languageTransition)) {
        return std::nullopt;
    }
    const QList<Candidate> &candidates = recovery.result.candidates();
    const QString target = candidates.front().languageCode();
    if (target == marker.languageCode ||
        !std::all_of(candidates.begin(), candidates.end(),
                     [&](const Candidate &candidate) { return candidate.languageCode() == target; })) {
        return std::nullopt;
    }
    // Each label is computed once and applied to the marker entry and to every candidate entry.
    const QString sourceLabel = languageLabel(marker.languageCode);
    const QString targetLabel = languageLabel(target);
    MergeStudyMarkerRecoveryViewData markerEntry = markerViewData(*this, marker);
    markerEntry.originalLanguageLabel = sourceLabel;
    std::optional<QList<MergeStudyMarkerRecoveryViewData>> entries =
        candidatesViewData(markerEntry, recovery.publication, candidates);
    if (!entries) {
        return std::nullopt;
    }
    for (MergeStudyMarkerRecoveryViewData &entry : *entries) {
        entry.candidateLanguageLabel = targetLabel;
    }
    // The target language is stored in the assessment, and its confirmation re-evaluates against
    // that language instead of the source's.
    return LanguageTransitionRecoveryAssessment{
        marker.id,
        recovery.publication.bookId(),
        sourceEvidenceOf(marker, recovery.anchor),
        target,
        candidates,
        LanguageTransitionStudyMarkerRecoveryViewData{markerEntry, *entries, sourceLabel, targetLabel}};
}

std::optional<SemanticRewriteRecoveryAssessment>
BookmarkListModel::semanticRewriteAssessmentFor(const ReaderMarker &marker,
                                                const ValidatedCrossVersionRecovery &recovery) const
{
    if (!isChoiceOf(recovery, Relation::semanticRewrite)) {
        return std::nullopt;
    }
    // Candidates keep the evaluator's order.
    const QList<Candidate> &candidates = recovery.result.candidates();
    const MergeStudyMarkerRecoveryViewData markerEntry = markerViewData(*this, marker);
    std::optional<QList<MergeStudyMarkerRecoveryViewData>> entries =
        candidatesViewData(markerEntry, recovery.publication, candidates);
    if (!entries) {
        return std::nullopt;
    }
    return SemanticRewriteRecoveryAssessment{
        marker.id, recovery.publication.bookId(), sourceEvidenceOf(marker, recovery.anchor), candidates,
        SemanticRewriteStudyMarkerRecoveryViewData{markerEntry, *entries}};
}

std::optional<SplitRecoveryAssessment>
BookmarkListModel::splitAssessmentFor(const ReaderMarker &marker,
                                      const ValidatedCrossVersionRecovery &recovery) const
{
    // A split needs at least two candidates.
    if (!isChoiceOf(recovery, Relation::split) || recovery.result.candidates().size() < 2) {
        return std::nullopt;
    }
    const QList<PublicationChapter> &chapters = recovery.publication.chapters();
    // A chapter that is not found gets the position chapters.size(), so its candidates sort last.
    const auto chapterPosition = [&chapters](const Candidate &candidate) {
        const auto found =
            std::find_if(chapters.begin(), chapters.end(), [&](const PublicationChapter &chapter) {
                return chapter.chapterId() == candidate.chapterId();
            });
        return std::distance(chapters.begin(), found);
    };
    QList<Candidate> ordered = recovery.result.candidates();
    // Candidates sort by chapter position, then by start offset; chapters at positions 3 and 1 put
    // the position-1 candidate first. The stable sort keeps the evaluator's order on ties.
    std::stable_sort(ordered.begin(), ordered.end(), [&](const Candidate &a, const Candidate &b) {
        const auto positionA = chapterPosition(a);
        const auto positionB = chapterPosition(b);
        return positionA != positionB ? positionA < positionB : a.startOffset() < b.startOffset();
    });
    const MergeStudyMarkerRecoveryViewData markerEntry = markerViewData(*this, marker);
    std::optional<QList<MergeStudyMarkerRecoveryViewData>> entries =
        candidatesViewData(markerEntry, recovery.publication, ordered);
    if (!entries) {
        return std::nullopt;
    }
    return SplitRecoveryAssessment{marker.id, recovery.publication.bookId(),
                                   sourceEvidenceOf(marker, recovery.anchor), ordered,
                                   SplitStudyMarkerRecoveryViewData{markerEntry, *entries}};
}

std::optional<MergeRecoveryAssessment>
BookmarkListModel::mergeAssessmentFor(const ReaderMarker &marker,
                                      const ValidatedCrossVersionRecovery &recovery) const
{
    // A merge needs exactly one candidate.
    if (!isChoiceOf(recovery, Relation::merge) || recovery.result.candidates().size() != 1) {
        return std::nullopt;
    }
    const Candidate &candidate = recovery.result.candidates().front();
    const std::optional<CandidatePresentation> presentation =
        candidatePresentation(recovery.publication, candidate);
    if (!presentation) {
        return std::nullopt;
    }
    return MergeRecoveryAssessment{
        marker.id, recovery.publication.bookId(), sourceEvidenceOf(marker, recovery.anchor), candidate,
        candidateViewData(markerViewData(*this, marker), recovery.publication, candidate, *presentation)};
}

std::optional<StudyMarkerChoiceAssessment>
BookmarkListModel::choiceAssessmentFor(const ReaderMarker &marker,
                                       const ValidatedCrossVersionRecovery &recovery,
                                       const LanguageLabel &languageLabel) const
{
    // Each builder requires a different relation, so at most one can match; the order only fixes
    // which one is tried first.
    if (auto assessment = languageTransitionAssessmentFor(marker, recovery, languageLabel)) {
        return StudyMarkerChoiceAssessment(std::move(*assessment));
    }
    if (auto assessment = semanticRewriteAssessmentFor(marker, recovery)) {
        return StudyMarkerChoiceAssessment(std::move(*assessment));
    }
    if (auto assessment = splitAssessmentFor(marker, recovery)) {
        return StudyMarkerChoiceAssessment(std::move(*assessment));
    }
    if (auto assessment = mergeAssessmentFor(marker, recovery)) {
        return StudyMarkerChoiceAssessment(std::move(*assessment));
    }
    return std::nullopt;
}

QCoro::Task<bool> BookmarkListModel::confirmMergeRecovery(MergeRecoveryAssessment assessment) const
{
    // The language is copied before sourceEvidence is moved, because the order of argument
    // evaluation is unspecified. A merge targets the source language, and its only candidate is
    // also the kept list.
    const QString language = assessment.sourceEvidence.languageCode;
    return writeConfirmedMove(*this, Relation::merge, std::move(assessment.markerId),
                              std::move(assessment.publicationId), std::move(assessment.sourceEvidence),
                              language, assessment.candidate, {assessment.candidate});
}

QCoro::Task<bool> BookmarkListModel::confirmSplitRecovery(SplitRecoveryAssessment assessment, int index) const
{
    // The language is copied before the move for the same reason; a split stays in the source
    // language.
    const QString language = assessment.sourceEvidence.languageCode;
    return confirmChosen(*this, Relation::split, std::move(assessment.markerId),
                         std::move(assessment.publicationId), std::move(assessment.sourceEvidence), language,
                         std::move(assessment.candidates), index);
}

QCoro::Task<bool>
BookmarkListModel::confirmSemanticRewriteRecovery(SemanticRewriteRecoveryAssessment assessment,
                                                  int index) const
{
    // Like a split: the target is the source language, and the copy comes before the move.
    const QString language = assessment.sourceEvidence.languageCode;
    return confirmChosen(*this, Relation::semanticRewrite, std::move(assessment.markerId),
                         std::move(assessment.publicationId), std::move(assessment.sourceEvidence), language,
                         std::move(assessment.candidates), index);
}

QCoro::Task<bool>
BookmarkListModel::confirmLanguageTransitionRecovery(LanguageTransitionRecoveryAssessment assessment,
                                                     int index) const
{
    // Unlike the other confirmations, the target is the assessment's target language, not the
    // source's.
    return confirmChosen(*this, Relation::languageTransition, std::move(assessment.markerId),
                         std::move(assessment.publicationId), std::move(assessment.sourceEvidence),
                         std::move(assessment.targetLanguageCode), std::move(assessment.candidates), index);
}

QCoro::Task<std::optional<MarkerOpenTarget>> BookmarkListModel::openTargetAfterMove(QString markerId) const
{
    // Forwards a copy of the model to the coroutine.
    return openTargetAfter(*this, std::move(markerId));
}

bool BookmarkListModel::sameCandidate(const Candidate &a, const Candidate &b)
{
    // Two candidates are the same only when all eight fields are equal, including package version
    // and content hash, so a candidate from another package version never matches.
    return a.passageId() == b.passageId() && a.sentenceId() == b.sentenceId() &&
           a.realizationId() == b.realizationId() && a.languageCode() == b.languageCode() &&
           a.chapterId() == b.chapterId() && a.startOffset() == b.startOffset() &&
           a.publicationVersion() == b.publicationVersion() &&
           a.publicationContentHash() == b.publicationContentHash();
}

bool BookmarkListModel::sameCandidateSet(const QList<Candidate> &fresh, const QList<Candidate> &kept)
{
    // Equal sizes, and every fresh candidate matching one kept candidate; order does not matter.
    if (fresh.size() != kept.size()) {
        return false;
    }
    return std::all_of(fresh.begin(), fresh.end(), [&](const Candidate &candidate) {
        return std::any_of(kept.begin(), kept.end(),
                           [&](const Candidate &other) { return sameCandidate(candidate, other); });
    });
}

} // namespace lunveris
