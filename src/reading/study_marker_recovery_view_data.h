#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace lunveris {

/// What a recovery page shows of a study marker's stored place beside one possible destination; with
/// the candidate part empty it describes the marker alone. Built by the study marker list, only shown
/// by the pages.
struct MergeStudyMarkerRecoveryViewData {
    std::optional<QString> title;
    std::optional<QString> note;
    QString originalLanguageCode;
    QString originalChapterId;
    /// The marker's saved excerpt of the text at its place.
    std::optional<QString> originalExcerpt;
    /// Display name of the marker's language; language transitions only.
    std::optional<QString> originalLanguageLabel;
    /// Empty in the marker's own entry.
    QString candidateLanguageCode;
    /// Empty in the marker's own entry.
    QString candidateChapterTitle;
    /// The nearest heading at or before the destination passage.
    std::optional<QString> candidateSection;
    /// The destination passage's text, trimmed; empty in the marker's own entry.
    QString candidateExcerpt;
    /// Display name of the destination language; language transitions only.
    std::optional<QString> candidateLanguageLabel;
    /// The order numbers of the two chapters, for the "Chapter {number}" lines; the chapter id (or the
    /// destination chapter's title) stands in for a number that is not known.
    std::optional<qint64> originalChapterNumber;
    std::optional<qint64> candidateChapterNumber;

    friend bool operator==(const MergeStudyMarkerRecoveryViewData &,
                           const MergeStudyMarkerRecoveryViewData &) = default;
};

/// A marker and the several current passages of which the user picks one.
struct SplitStudyMarkerRecoveryViewData {
    /// The marker alone, its candidate part empty.
    MergeStudyMarkerRecoveryViewData original;
    /// One entry per destination, in display order.
    QList<MergeStudyMarkerRecoveryViewData> candidates;

    friend bool operator==(const SplitStudyMarkerRecoveryViewData &,
                           const SplitStudyMarkerRecoveryViewData &) = default;
};

/// A rewritten passage and the passages that replace it in the newer version.
struct SemanticRewriteStudyMarkerRecoveryViewData {
    MergeStudyMarkerRecoveryViewData original;
    QList<MergeStudyMarkerRecoveryViewData> candidates;

    friend bool operator==(const SemanticRewriteStudyMarkerRecoveryViewData &,
                           const SemanticRewriteStudyMarkerRecoveryViewData &) = default;
};

/// A marker of one language and the corresponding passages of the reading language.
struct LanguageTransitionStudyMarkerRecoveryViewData {
    MergeStudyMarkerRecoveryViewData original;
    QList<MergeStudyMarkerRecoveryViewData> candidates;
    /// Display name of the marker's language.
    QString sourceLanguageLabel;
    /// Display name of the reading language.
    QString targetLanguageLabel;

    friend bool operator==(const LanguageTransitionStudyMarkerRecoveryViewData &,
                           const LanguageTransitionStudyMarkerRecoveryViewData &) = default;
};

/// Why a read-only recovery page offers no move.
enum class StudyMarkerReadOnlyRecoveryState {
    deleted,     ///< the passage has no counterpart in the current publication
    unavailable, ///< the passage cannot be placed in it
};

/// What the read-only recovery pages show of a marker.
struct DeletedStudyMarkerRecoveryViewData {
    std::optional<QString> title;
    std::optional<QString> note;
    QString languageCode;
    QString chapterId;
    /// The saved excerpt of the text at the marker's place.
    std::optional<QString> excerpt;
    StudyMarkerReadOnlyRecoveryState state = StudyMarkerReadOnlyRecoveryState::deleted;
    /// The chapter's order number for the "Chapter {number}" line; the id stands in when unknown.
    std::optional<qint64> chapterNumber;

    DeletedStudyMarkerRecoveryViewData copyWith(StudyMarkerReadOnlyRecoveryState newState) const
    {
        DeletedStudyMarkerRecoveryViewData copy = *this;
        copy.state = newState;
        return copy;
    }

    friend bool operator==(const DeletedStudyMarkerRecoveryViewData &,
                           const DeletedStudyMarkerRecoveryViewData &) = default;
};

} // namespace lunveris
