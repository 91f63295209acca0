#pragma once

#include "publications/publication.h"
#include "publications/publication_chapter.h"
#include "publications/work_model.h"
#include "reading/canonical_cross_version_recovery_result.h"
#include "reading/canonical_reading_anchor.h"
#include "reading/reader_marker.h"
#include "reading/reading_ribbon.h"
#include "reading/study_marker_location_evidence.h"
#include "reading/study_marker_recovery_view_data.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace lunveris {

class Clock;
class PublicationLibrary;
class StudyMarkerStore;
struct StudyMarker;

/// Where the chapter reader opens a study marker: publication, chapter, language and the ribbon it
/// restores.
struct MarkerOpenTarget {
    Publication publication;
    PublicationChapter chapter;
    QString languageCode;
    ReadingRibbon ribbon;
};

/// A cross-version evaluation of a marker's anchor against a publication that was validated again
/// just before.
struct ValidatedCrossVersionRecovery {
    CanonicalReadingAnchor anchor;
    Publication publication;
    CanonicalCrossVersionRecoveryResult result;
};

/// What a recovery page shows of one destination passage.
struct CandidatePresentation {
    std::optional<QString> chapterTitle;
    /// The nearest heading at or before the passage.
    std::optional<QString> sectionHeading;
    /// The passage's text, trimmed; never empty.
    QString excerpt;
    /// The length of the chapter text the reader shows.
    qint64 textLength = 0;
};

/// A passage retired into one current passage, which the user may accept.
struct MergeRecoveryAssessment {
    QString markerId;
    /// The book id of the validated publication.
    QString publicationId;
    /// Where the marker stood when the page was built; the store moves it only from there.
    StudyMarkerLocationEvidence sourceEvidence;
    CanonicalCrossVersionRecoveryCandidate candidate;
    MergeStudyMarkerRecoveryViewData viewData;
};

/// A passage split into several current passages, in display order (chapter order, then offset).
struct SplitRecoveryAssessment {
    QString markerId;
    QString publicationId;
    StudyMarkerLocationEvidence sourceEvidence;
    QList<CanonicalCrossVersionRecoveryCandidate> candidates;
    SplitStudyMarkerRecoveryViewData viewData;
};

/// A passage rewritten into the current passages, in the evaluator's order.
struct SemanticRewriteRecoveryAssessment {
    QString markerId;
    QString publicationId;
    StudyMarkerLocationEvidence sourceEvidence;
    QList<CanonicalCrossVersionRecoveryCandidate> candidates;
    SemanticRewriteStudyMarkerRecoveryViewData viewData;
};

/// The passages of the reading language that correspond to a marker of another language.
struct LanguageTransitionRecoveryAssessment {
    QString markerId;
    QString publicationId;
    StudyMarkerLocationEvidence sourceEvidence;
    QString targetLanguageCode;
    QList<CanonicalCrossVersionRecoveryCandidate> candidates;
    LanguageTransitionStudyMarkerRecoveryViewData viewData;
};

/// A passage that was deleted or cannot be placed: shown, never moved.
struct ReadOnlyRecoveryAssessment {
    DeletedStudyMarkerRecoveryViewData viewData;
};

/// The assessment that offers a move, in the order in which they are tried.
using StudyMarkerChoiceAssessment =
    std::variant<LanguageTransitionRecoveryAssessment, SemanticRewriteRecoveryAssessment,
                 SplitRecoveryAssessment, MergeRecoveryAssessment>;

/// The logic of the study marker list of one book: which markers it lists, how an edit is built, where a
/// marker opens, and, when its passage changed in another version or language of the work, which
/// recovery page it gets and how a move the user confirms there is checked again and written.
///
/// Nothing is moved without a confirmation: a marker opens directly only at its stored place (when that
/// is still valid in an installed edition) or where its anchor moves automatically; every other move is
/// offered after the target publication was validated again and found to be the catalog's available
/// edition with the recorded version and file hash, and confirmed only after it was validated and
/// evaluated once more. Versions and hashes are compared as the library normalises them.
///
/// A copy shares its inputs; running tasks keep them alive, so the page may go while they run.
/// Event-loop thread only; the library must outlive the running tasks.
class BookmarkListModel {
public:
    struct Inputs {
        Publication publication;
        /// The state book id under which the book's markers are stored.
        QString stateBookId;
        QList<Publication> workPublications;
        /// Nothing when the reader was opened without work context.
        std::optional<WorkModel> workModel;
        PublicationLibrary *library = nullptr;
        std::shared_ptr<StudyMarkerStore> bookmarkStore;
        /// The system's clock when none is given.
        std::shared_ptr<const Clock> clock;
    };

    /// The display name of a language (without its code).
    using LanguageLabel = std::function<QString(const QString &languageCode)>;

    explicit BookmarkListModel(Inputs inputs);

    const Inputs &inputs() const { return *_inputs; }

    /// The book's markers in the store's order, once the writes queued so far have run (so that a marker
    /// just added in the reader is listed).
    QCoro::Task<QList<ReaderMarker>> loadMarkers() const;

    /// The first work publication offering the marker's language with content in its chapter, else the
    /// list's publication.
    const Publication &publicationForMarker(const ReaderMarker &marker) const;

    /// The marker as the edit dialog saves it: same place, anchor and creation time; the texts as typed,
    /// each nothing when empty (not trimmed); the colour; importance and tags of stored; updated now.
    StudyMarker editedMarker(const ReaderMarker &marker, const QString &title, const QString &note,
                             const QString &color, const std::optional<StudyMarker> &stored) const;

    /// The marker's anchor, or nothing when its seven fields form none.
    static std::optional<CanonicalReadingAnchor> anchorOf(const ReaderMarker &marker);

    /// Where the marker opens without asking, or nothing (see the class comment).
    std::optional<MarkerOpenTarget> openTargetFor(const ReaderMarker &marker) const;
    std::optional<MarkerOpenTarget> legacyOpenTarget(const ReaderMarker &marker,
                                                     const ReadingRibbon &ribbon) const;
    std::optional<Publication> currentPublicationFor(const QString &languageCode) const;
    /// The current publication of the language, else the list's publication when it offers exactly one
    /// other language (a language transition); with the language to read in.
    std::optional<std::pair<Publication, QString>> recoveryPublicationFor(const QString &languageCode) const;
    /// Whether the anchor was taken in another package than the publication's recorded one; false
    /// when the publication has no recorded version or hash.
    static bool hasDifferentPackageEvidence(const CanonicalReadingAnchor &anchor,
                                            const Publication &publication);
    /// Whether the publication is the work model's available edition of its language, with the
    /// recorded version and file hash.
    bool isAuthorizedPublication(const Publication &publication, const QString &workId) const;

    /// The publication validated again through the library and loaded without a catalog; nothing
    /// without a library, on any failure or unless exactly one authorised publication has the id.
    QCoro::Task<std::optional<Publication>> reloadValidatedPublication(QString publicationId,
                                                                       QString workId) const;
    QCoro::Task<std::optional<ValidatedCrossVersionRecovery>>
    validatedCrossVersionRecoveryFor(ReaderMarker marker) const;

    static std::optional<CandidatePresentation>
    candidatePresentation(const Publication &publication,
                          const CanonicalCrossVersionRecoveryCandidate &candidate);

    /// For a deleted or unavailable passage: the marker at its origin when it was moved before.
    QCoro::Task<std::optional<ReadOnlyRecoveryAssessment>>
    readOnlyRecoveryAssessmentFor(ReaderMarker marker, ValidatedCrossVersionRecovery recovery) const;
    std::optional<LanguageTransitionRecoveryAssessment>
    languageTransitionAssessmentFor(const ReaderMarker &marker, const ValidatedCrossVersionRecovery &recovery,
                                    const LanguageLabel &languageLabel) const;
    std::optional<SemanticRewriteRecoveryAssessment>
    semanticRewriteAssessmentFor(const ReaderMarker &marker,
                                 const ValidatedCrossVersionRecovery &recovery) const;
    std::optional<SplitRecoveryAssessment>
    splitAssessmentFor(const ReaderMarker &marker, const ValidatedCrossVersionRecovery &recovery) const;
    std::optional<MergeRecoveryAssessment>
    mergeAssessmentFor(const ReaderMarker &marker, const ValidatedCrossVersionRecovery &recovery) const;
    /// The first of the four that exists, in their order.
    std::optional<StudyMarkerChoiceAssessment>
    choiceAssessmentFor(const ReaderMarker &marker, const ValidatedCrossVersionRecovery &recovery,
                        const LanguageLabel &languageLabel) const;

    /// Each completes with true only when the store has written the move; false when an index, the
    /// re-validation, the re-evaluation, the presentation or the store's write fails.
    QCoro::Task<bool> confirmMergeRecovery(MergeRecoveryAssessment assessment) const;
    QCoro::Task<bool> confirmSplitRecovery(SplitRecoveryAssessment assessment, int index) const;
    QCoro::Task<bool> confirmSemanticRewriteRecovery(SemanticRewriteRecoveryAssessment assessment,
                                                     int index) const;
    QCoro::Task<bool> confirmLanguageTransitionRecovery(LanguageTransitionRecoveryAssessment assessment,
                                                        int index) const;

    /// Where a marker opens after a confirmed move: read again from the store; nothing when it is gone
    /// or has no open target.
    QCoro::Task<std::optional<MarkerOpenTarget>> openTargetAfterMove(QString markerId) const;

    static bool sameCandidate(const CanonicalCrossVersionRecoveryCandidate &a,
                              const CanonicalCrossVersionRecoveryCandidate &b);
    static bool sameCandidateSet(const QList<CanonicalCrossVersionRecoveryCandidate> &fresh,
                                 const QList<CanonicalCrossVersionRecoveryCandidate> &kept);

private:
    std::shared_ptr<const Inputs> _inputs;
};

} // namespace lunveris
