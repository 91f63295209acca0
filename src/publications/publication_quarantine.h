#pragma once

#include "platform/application_directory.h"
#include "platform/atomic_file_replacement.h"
#include "platform/file_operations.h"
#include "platform/json_value.h"
#include "publications/publication_security_event.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

namespace lunveris {

class Clock;

/// Removes an installed item that failed its checks (a publication folder, or a link among the
/// library's entries) and records the removal as an incident with written evidence.
///
/// The library root is "Library" in the application directory, the quarantine root its entry
/// ".quarantine". A removal moves the item to incident id + ".pending" in the quarantine root and
/// deletes it there; the evidence, incident id + ".evidence.json", is written before the move, after it
/// and after the deletion ("prepared", "quarantined", "removed"), so that the next library load finishes
/// an interrupted removal. The evidence stays; its "state_cleanup_status" turns "completed" once the
/// reading state of the item has been removed, and until then every load reports the incident again.
/// Nothing of the removed content is kept: links, pipes and devices inside a removed folder are deleted
/// as entries, never followed or opened, and an item that cannot be deleted yet stays "quarantined" in
/// the quarantine root until a later load deletes it.
///
/// Evidence that cannot be read or breaks its format is never repaired and never trusted: it is
/// reported once as an incident of unknown state (the item its file name gives), and at its
/// acknowledgement set aside unread under its name plus ".unreadable". Only a library or quarantine
/// folder that cannot be used, or a quarantine whose entries contradict each other, fails with a
/// PublicationStorageError naming the folder. Event-loop thread only.
class PublicationQuarantine {
public:
    static constexpr QStringView quarantineFolderName = u".quarantine";

    /// The evidence's replacement: the text and a line feed, the common rule, no checks.
    static AtomicReplacementOptions evidenceReplacementOptions();

    /// clock gives the detection time; fileOperations must outlive the quarantine's work.
    explicit PublicationQuarantine(std::shared_ptr<const Clock> clock,
                                   DirectoryResolver applicationDirectoryResolver,
                                   FileOperations &fileOperations = systemFileOperations());

    /// Removes a folder that is a direct child of the library root; the new incident's event.
    QCoro::Task<PublicationSecurityEvent> removeInvalidManagedPublication(QString folder, QString reason);
    /// Removes a link that is a direct child of the library root (never its destination), with the
    /// reason "unsafe_link".
    QCoro::Task<PublicationSecurityEvent> removeInvalidManagedLink(QString link);
    /// Finishes interrupted removals; the events of every incident whose state cleanup is pending.
    QCoro::Task<QList<PublicationSecurityEvent>> resumeInterruptedCleanup();
    /// Records the state cleanup of each event as completed, in order; the first failure ends it.
    QCoro::Task<void> acknowledgeStateCleanup(QList<PublicationSecurityEvent> events);

private:
    struct Roots {
        QString library;
        QString quarantine;
    };

    QCoro::Task<Roots> _roots();
    QList<FileEntry> _listQuarantine(const Roots &roots);
    PublicationSecurityEvent _removeItem(const Roots &roots, const QString &item, const QString &reason,
                                         bool isLink);
    void _finishInterruptedMoves(const Roots &roots);
    void _finishInterruptedDeletions(const Roots &roots);
    QList<PublicationSecurityEvent> _pendingEvents(const Roots &roots);
    void _restoreLeftOverEvidence(const Roots &roots);
    void _moveToPending(const QString &item, FileEntryType type, const QString &pendingPath);
    bool _deletePending(const Roots &roots, const QString &pendingPath, FileEntryType type);
    void _setAsideUnreadable(const QString &evidencePath);
    JsonObject _readEvidence(const QString &file);
    std::optional<JsonObject> _tryReadEvidence(const QString &file);
    void _writeEvidenceValue(const QString &file, const JsonObject &evidence);
    void _rewriteEvidenceMember(const QString &file, const QString &key, const QString &value);

    std::shared_ptr<const Clock> _clock;
    DirectoryResolver _applicationDirectoryResolver;
    FileOperations *_fileOperations;
};

} // namespace lunveris
