#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace lunveris {

class CrossVersionRecoveryContext;

/// What became of an anchor from another package; compared by identity only, never stored.
enum class CanonicalCrossVersionRecoveryState {
    resolved,       ///< one destination that may be taken without asking
    choiceRequired, ///< destinations among which the user must choose
    deleted,        ///< the passage or sentence was deleted
    unavailable,    ///< no destination exists, or the evidence does not allow one
    notApplicable,  ///< the anchor belongs to this very package
};

/// How the destination relates to the anchor's passage or sentence.
enum class CanonicalCrossVersionRecoveryRelation {
    sameIdentity,
    alias,
    exactSuccessor,
    split,
    merge,
    semanticRewrite,
    languageTransition,
};

/// Who decided a resolved move: the automatic policy, which follows exact moves only.
enum class CanonicalCrossVersionResolutionAuthority {
    automaticPolicy,
};

/// A destination in the open publication: the beginning of one realisation. Built by the evaluator only.
class CanonicalCrossVersionRecoveryCandidate {
public:
    const QString &passageId() const { return _passageId; }
    /// Set for a sentence-level destination.
    const std::optional<QString> &sentenceId() const { return _sentenceId; }
    const QString &realizationId() const { return _realizationId; }
    /// The language to read in.
    const QString &languageCode() const { return _languageCode; }
    const QString &chapterId() const { return _chapterId; }
    /// Where the realisation begins in the text the reader shows (without the legacy cover block).
    qint64 startOffset() const { return _startOffset; }
    const QString &publicationVersion() const { return _publicationVersion; }
    const QString &publicationContentHash() const { return _publicationContentHash; }

private:
    friend class CrossVersionRecoveryContext;
    CanonicalCrossVersionRecoveryCandidate() = default;

    QString _passageId;
    std::optional<QString> _sentenceId;
    QString _realizationId;
    QString _languageCode;
    QString _chapterId;
    qint64 _startOffset = 0;
    QString _publicationVersion;
    QString _publicationContentHash;
};

/// The outcome of a cross-version evaluation; immutable.
class CanonicalCrossVersionRecoveryResult {
public:
    static CanonicalCrossVersionRecoveryResult resolved(CanonicalCrossVersionRecoveryCandidate candidate,
                                                        CanonicalCrossVersionRecoveryRelation relation);
    /// candidates must not be empty; kept in the given order.
    static CanonicalCrossVersionRecoveryResult
    choiceRequired(QList<CanonicalCrossVersionRecoveryCandidate> candidates,
                   CanonicalCrossVersionRecoveryRelation relation);
    static CanonicalCrossVersionRecoveryResult
    unavailable(std::optional<CanonicalCrossVersionRecoveryRelation> relation = std::nullopt);
    static CanonicalCrossVersionRecoveryResult deleted();
    static CanonicalCrossVersionRecoveryResult notApplicable();

    CanonicalCrossVersionRecoveryState state() const { return _state; }
    const std::optional<CanonicalCrossVersionRecoveryRelation> &relation() const { return _relation; }
    /// automaticPolicy for a resolved result, nothing otherwise.
    const std::optional<CanonicalCrossVersionResolutionAuthority> &authority() const { return _authority; }
    /// The destination of a resolved result.
    const std::optional<CanonicalCrossVersionRecoveryCandidate> &candidate() const { return _candidate; }
    /// The destinations to choose from; empty unless a choice is required.
    const QList<CanonicalCrossVersionRecoveryCandidate> &candidates() const { return _candidates; }

private:
    explicit CanonicalCrossVersionRecoveryResult(CanonicalCrossVersionRecoveryState state) : _state(state) {}

    CanonicalCrossVersionRecoveryState _state;
    std::optional<CanonicalCrossVersionRecoveryRelation> _relation;
    std::optional<CanonicalCrossVersionResolutionAuthority> _authority;
    std::optional<CanonicalCrossVersionRecoveryCandidate> _candidate;
    QList<CanonicalCrossVersionRecoveryCandidate> _candidates;
};

} // namespace lunveris
