#pragma once

#include "platform/application_directory.h"
#include "platform/atomic_file_replacement.h"
#include "platform/file_operations.h"
#include "platform/utc_instant.h"
#include "reading/reading_state_file.h"
#include "reading/study_marker.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace lunveris {

/// Keeps the study markers of all books in "study_markers.json" in the application directory, without a
/// cache: every read goes to the file, and every change is one job in the file's write queue that
/// reads the file, applies itself, checks that the new list reads back as itself, replaces the file and
/// reads it back exactly, undoing its own renames when it does not.
///
/// When the file does not exist yet, the markers of the legacy "bookmarks.json" (never changed) are
/// converted once, inside the queue. A file of another format or version, or one that cannot be read,
/// reads as empty and is never overwritten by a change. Reads run beside the queue and may see the file
/// before or after a running change. Besides create, update and remove, the store records the four
/// re-anchorings a participant confirms on a recovery page, each checking inside the queue that the
/// marker still stands where the participant saw it. Event-loop thread only.
class StudyMarkerStore {
public:
    static constexpr QStringView fileName = u"study_markers.json";
    static constexpr QStringView legacyFileName = u"bookmarks.json";

    /// The replacement of the study marker file: the temporary file is written before the protected
    /// renames, the file in place must hold exactly the written text (else "Study Marker write
    /// verification failed."), and a failure undoes exactly this attempt's moves.
    static AtomicReplacementOptions replacementOptions(FileOperations &operations);

    explicit StudyMarkerStore(DirectoryResolver directoryResolver,
                              FileOperations &operations = systemFileOperations());

    /// Every marker, in file order; converts the legacy file first when there is no marker file. Fails
    /// only when the directory cannot be resolved, a file-system query fails or the converted markers
    /// cannot be written.
    QCoro::Task<QList<StudyMarker>> load() const;
    /// The markers of one state book id, in file order.
    QCoro::Task<QList<StudyMarker>> listForPublication(QString bookId) const;
    /// The first marker with id, or nothing.
    QCoro::Task<std::optional<StudyMarker>> getById(QString id) const;

    /// Appends marker; ArgumentError "Invalid Study Marker ID." for an empty or stored id.
    QCoro::Task<StudyMarker> create(StudyMarker marker) const;
    /// Replaces the colour, title, note, tags, importance and update time of the stored marker of marker's
    /// id; its place, anchor, creation time and history stay as stored, so an edit never re-stamps a
    /// marker against another edition. "Invalid Study Marker ID." at once for an empty id, "Unknown Study
    /// Marker ID." for an id that is not stored.
    QCoro::Task<StudyMarker> update(StudyMarker marker) const;
    /// Takes out the first marker with id; "Unknown Study Marker ID." when there is none.
    QCoro::Task<StudyMarker> remove(QString id) const;

    /// Moves a marker to destination after a participant confirmed it, provided it still stands at
    /// expectedSource; records where it started and how the move was decided.
    QCoro::Task<StudyMarker> confirmMergeReanchoring(QString markerId,
                                                     StudyMarkerLocationEvidence expectedSource,
                                                     StudyMarkerLocationEvidence destination,
                                                     UtcInstant confirmedAt) const;
    QCoro::Task<StudyMarker> confirmSplitReanchoring(QString markerId,
                                                     StudyMarkerLocationEvidence expectedSource,
                                                     StudyMarkerLocationEvidence destination,
                                                     UtcInstant confirmedAt) const;
    QCoro::Task<StudyMarker> confirmSemanticRewriteReanchoring(QString markerId,
                                                               StudyMarkerLocationEvidence expectedSource,
                                                               StudyMarkerLocationEvidence destination,
                                                               UtcInstant confirmedAt) const;
    QCoro::Task<StudyMarker> confirmLanguageTransitionReanchoring(QString markerId,
                                                                  StudyMarkerLocationEvidence expectedSource,
                                                                  StudyMarkerLocationEvidence destination,
                                                                  UtcInstant confirmedAt) const;

    /// Completes once every change queued so far for the file has run, whatever their outcomes.
    QCoro::Task<void> waitForPendingWrites() const { return _file.waitForPendingWrites(); }

private:
    QCoro::Task<StudyMarker> confirmReanchoring(QString relation, QString markerId,
                                                StudyMarkerLocationEvidence expectedSource,
                                                StudyMarkerLocationEvidence destination,
                                                UtcInstant confirmedAt) const;

    ReadingStateFile _file;
    FileOperations *_operations;
};

} // namespace lunveris
