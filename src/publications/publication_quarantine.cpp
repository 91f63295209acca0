#include "publications/publication_quarantine.h"
#include "publications/publication_package_file_names.h"

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/hex.h"
#include "platform/json_members.h"
#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"
#include "platform/sha256_hasher.h"
#include "publications/publication_package_fields.h"
#include "publications/publication_storage_error.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace lunveris {

namespace {

using namespace Qt::StringLiterals;

const QString libraryFolderName = u"Library"_s;
const QString evidenceSuffix = u".evidence.json"_s;
const QString pendingSuffix = u".pending"_s;
const QString prepared = u"prepared"_s;
const QString quarantined = u"quarantined"_s;
const QString removed = u"removed"_s;
const QString pending = u"pending"_s;
const QString completed = u"completed"_s;
const QString unsafeLink = u"unsafe_link"_s;
const QString unreadableSuffix = u".unreadable"_s;
constexpr qint64 maximumEvidenceBytes = 1024 * 1024;
constexpr qint64 maximumManifestBytes = 64 * 1024 * 1024;

// Containment follows the file system's letter case (ignored only on Windows): on Linux "library/" beside
// "Library/" is another folder, whose entries the quarantine must never move or rewrite.
void assertContained(const QString &root, const QString &item)
{
    if (!isPathInsideRoot(root, item)) {
        throw IoError(u"Reader cleanup target escapes its managed root."_s);
    }
}

QString directManagedChildName(const QString &libraryRoot, const QString &item)
{
    const std::optional<QString> below = pathBelowRoot(libraryRoot, item);
    if (!below) {
        throw IoError(u"Publication is outside Reader-managed storage."_s);
    }
    // Items are recorded under their lower-cased name, which is what the identity pattern allows.
    const QString name = below->toLower();
    if (name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.') ||
        !publication_package::isIdentity(name)) {
        throw IoError(u"Publication is not a managed library item."_s);
    }
    return name;
}

JsonObject evidenceObject(const QString &name, const QString &reason, const JsonValue &manifestDigest,
                          UtcInstant detectedAt, const QString &disposition)
{
    return JsonObject{
        {u"schema_version"_s, 1},
        {u"publication_id"_s, name},
        {u"detection_reason"_s, reason},
        {u"original_managed_path"_s, libraryFolderName + u'/' + name},
        {u"manifest_sha256"_s, manifestDigest},
        {u"detected_at_utc"_s, detectedAt.toIso8601()},
        {u"trust_status"_s, u"invalid_or_untrusted"_s},
        {u"final_disposition"_s, disposition},
        {u"state_cleanup_status"_s, pending},
    };
}

const QString &stringOf(const JsonObject &evidence, QLatin1StringView key)
{
    return evidence.value(key)->toString();
}

QString withoutSuffix(const QString &path, const QString &suffix)
{
    return path.chopped(suffix.size());
}

// The item an evidence file's own name gives: incident ids are microseconds, "-" and the item name.
QString unreadableIncidentItem(const QString &evidenceName)
{
    const QString incidentId = withoutSuffix(evidenceName, evidenceSuffix);
    const qsizetype dash = incidentId.indexOf(u'-');
    const QString item = dash > 0 ? incidentId.mid(dash + 1) : QString();
    return publication_package::isIdentity(item) ? item : QString();
}

} // namespace

AtomicReplacementOptions PublicationQuarantine::evidenceReplacementOptions()
{
    AtomicReplacementOptions options;
    options.appendLineFeed = true;
    return options;
}

PublicationQuarantine::PublicationQuarantine(std::shared_ptr<const Clock> clock,
                                             DirectoryResolver applicationDirectoryResolver,
                                             FileOperations &fileOperations)
    : _clock(std::move(clock))
    , _applicationDirectoryResolver(std::move(applicationDirectoryResolver))
    , _fileOperations(&fileOperations)
{
}

QCoro::Task<PublicationQuarantine::Roots> PublicationQuarantine::_roots()
{
    QCoro::Task<QString> resolving = _applicationDirectoryResolver();
    const QString applicationDirectory = co_await std::move(resolving);
    FileOperations &operations = *_fileOperations;
    Roots roots;
    roots.library =
        QDir::cleanPath(QFileInfo(joinPath(applicationDirectory, libraryFolderName)).absoluteFilePath());
    const auto usableFolder = [&](const QString &folder, PublicationStorageError::Folder kind,
                                  const QString &message) {
        try {
            ensureDirectory(operations, folder);
            if (operations.entryType(folder) == FileEntryType::directory) {
                return;
            }
        } catch (const IoError &) {
        }
        throw PublicationStorageError(kind, folder, message);
    };
    usableFolder(roots.library, PublicationStorageError::Folder::library,
                 u"Reader library root is unsafe."_s);
    roots.quarantine = joinPath(roots.library, quarantineFolderName.toString());
    assertContained(roots.library, roots.quarantine);
    usableFolder(roots.quarantine, PublicationStorageError::Folder::quarantine,
                 u"Reader quarantine root is unsafe."_s);
    co_return roots;
}

QList<FileEntry> PublicationQuarantine::_listQuarantine(const Roots &roots)
{
    try {
        // A name that is not valid text is none of the quarantine's: it is passed over.
        return listChildren(roots.quarantine, UndecodableNames::skip);
    } catch (const IoError &) {
        throw PublicationStorageError(PublicationStorageError::Folder::quarantine, roots.quarantine,
                                      u"Reader quarantine root is unsafe."_s);
    }
}

QCoro::Task<PublicationSecurityEvent> PublicationQuarantine::removeInvalidManagedPublication(QString folder,
                                                                                             QString reason)
{
    QCoro::Task<Roots> resolving = _roots();
    const Roots roots = co_await std::move(resolving);
    co_return _removeItem(roots, folder, reason, false);
}

QCoro::Task<PublicationSecurityEvent> PublicationQuarantine::removeInvalidManagedLink(QString link)
{
    QCoro::Task<Roots> resolving = _roots();
    const Roots roots = co_await std::move(resolving);
    co_return _removeItem(roots, link, unsafeLink, true);
}

PublicationSecurityEvent PublicationQuarantine::_removeItem(const Roots &roots, const QString &item,
                                                            const QString &reason, bool isLink)
{
    FileOperations &operations = *_fileOperations;
    const QString name = directManagedChildName(roots.library, item);
    if (isLink && operations.entryType(item) != FileEntryType::link) {
        throw IoError(u"Managed publication entry is not a link."_s);
    }
    const UtcInstant detectedAt = _clock->now();
    const QString incidentId = QString::number(detectedAt.microseconds()) + u'-' + name;
    const QString pendingPath = joinPath(roots.quarantine, incidentId + pendingSuffix);
    const QString evidencePath = joinPath(roots.quarantine, incidentId + evidenceSuffix);
    if (operations.entryType(pendingPath) != FileEntryType::missing ||
        operations.entryType(evidencePath) != FileEntryType::missing) {
        throw StateError(u"Publication quarantine identity already exists."_s);
    }
    JsonValue manifestDigest;
    if (!isLink) {
        try {
            const QString manifest = joinPath(item, manifestFileName);
            if (operations.entryType(manifest) == FileEntryType::file) {
                manifestDigest = encodeLowerHex(sha256(operations.readFile(manifest, maximumManifestBytes)));
            }
        } catch (const IoError &) {
            // A manifest the reader cannot read (too large, no permission, in a folder it may not look
            // into) is no reason to keep the folder in the library: the evidence records no digest, as for
            // a folder without a manifest.
        }
    }

    _writeEvidenceValue(evidencePath, evidenceObject(name, reason, manifestDigest, detectedAt, prepared));
    _moveToPending(item, isLink ? FileEntryType::link : FileEntryType::directory, pendingPath);
    _writeEvidenceValue(evidencePath, evidenceObject(name, reason, manifestDigest, detectedAt, quarantined));
    // Out of the library now; an item that cannot be deleted yet stays "quarantined", and every later
    // load tries the deletion again.
    if (_deletePending(roots, pendingPath, isLink ? FileEntryType::link : FileEntryType::directory)) {
        _writeEvidenceValue(evidencePath, evidenceObject(name, reason, manifestDigest, detectedAt, removed));
    }
    return PublicationSecurityEvent{name, evidencePath};
}

QCoro::Task<QList<PublicationSecurityEvent>> PublicationQuarantine::resumeInterruptedCleanup()
{
    QCoro::Task<Roots> resolving = _roots();
    const Roots roots = co_await std::move(resolving);
    _restoreLeftOverEvidence(roots);
    _finishInterruptedMoves(roots);
    _finishInterruptedDeletions(roots);
    co_return _pendingEvents(roots);
}

// A rewrite interrupted between its two renames leaves the evidence only under its backup name; moved
// back, the incident is neither forgotten nor left with an orphaned pending entry.
void PublicationQuarantine::_restoreLeftOverEvidence(const Roots &roots)
{
    const QString backupSuffix = AtomicFileReplacement::backupPath(evidenceSuffix);
    for (const FileEntry &entry : _listQuarantine(roots)) {
        if (entry.type == FileEntryType::file && entry.name.endsWith(backupSuffix)) {
            restoreLeftOverBackup(withoutSuffix(entry.path, u".previous"_s), *_fileOperations);
        }
    }
}

void PublicationQuarantine::_finishInterruptedMoves(const Roots &roots)
{
    FileOperations &operations = *_fileOperations;
    for (const FileEntry &entry : _listQuarantine(roots)) {
        if (entry.type != FileEntryType::file || !entry.name.endsWith(evidenceSuffix)) {
            continue;
        }
        // Unreadable evidence names no item that could be trusted; it is reported in the last pass.
        const std::optional<JsonObject> evidence = _tryReadEvidence(entry.path);
        if (!evidence || stringOf(*evidence, "final_disposition"_L1) != prepared) {
            continue;
        }
        const QString item = joinPath(roots.library, stringOf(*evidence, "publication_id"_L1));
        const QString pendingPath = withoutSuffix(entry.path, evidenceSuffix) + pendingSuffix;
        const FileEntryType itemType = operations.entryType(item);
        if (itemType != FileEntryType::missing &&
            operations.entryType(pendingPath) != FileEntryType::missing) {
            throw PublicationStorageError(PublicationStorageError::Folder::quarantine, roots.quarantine,
                                          u"Conflicting publication quarantine recovery state."_s);
        }
        if (itemType == FileEntryType::directory || itemType == FileEntryType::link) {
            _moveToPending(item, itemType, pendingPath);
        } else if (itemType != FileEntryType::missing) {
            throw PublicationStorageError(PublicationStorageError::Folder::quarantine, roots.quarantine,
                                          u"Invalid publication quarantine recovery source."_s);
        }
        const bool moved = operations.entryType(pendingPath) != FileEntryType::missing;
        _rewriteEvidenceMember(entry.path, u"final_disposition"_s, moved ? quarantined : removed);
    }
}

void PublicationQuarantine::_finishInterruptedDeletions(const Roots &roots)
{
    for (const FileEntry &entry : _listQuarantine(roots)) {
        const bool isPending = entry.name.endsWith(pendingSuffix);
        if (entry.type == FileEntryType::link && !isPending) {
            throw PublicationStorageError(PublicationStorageError::Folder::quarantine, roots.quarantine,
                                          u"Unsafe publication quarantine link."_s);
        }
        if (!isPending || (entry.type != FileEntryType::directory && entry.type != FileEntryType::link)) {
            continue;
        }
        assertContained(roots.quarantine, entry.path);
        if (!_deletePending(roots, entry.path, entry.type)) {
            continue;
        }
        // A pending entry whose evidence is missing or unreadable was moved here to be deleted all the
        // same; its evidence, if any, is kept as it is.
        const QString evidencePath = withoutSuffix(entry.path, pendingSuffix) + evidenceSuffix;
        if (_tryReadEvidence(evidencePath)) {
            _rewriteEvidenceMember(evidencePath, u"final_disposition"_s, removed);
        }
    }
}

QList<PublicationSecurityEvent> PublicationQuarantine::_pendingEvents(const Roots &roots)
{
    QList<PublicationSecurityEvent> events;
    for (const FileEntry &entry : _listQuarantine(roots)) {
        if (entry.type != FileEntryType::file || !entry.name.endsWith(evidenceSuffix)) {
            continue;
        }
        const std::optional<JsonObject> evidence = _tryReadEvidence(entry.path);
        if (!evidence) {
            // An incident of unknown state: reported, so that the reading state of the item its name
            // gives is cleaned, and set aside unread once that is done.
            events.append(PublicationSecurityEvent{unreadableIncidentItem(entry.name), entry.path});
            continue;
        }
        if (stringOf(*evidence, "state_cleanup_status"_L1) != completed) {
            events.append(PublicationSecurityEvent{stringOf(*evidence, "publication_id"_L1), entry.path});
        }
    }
    return events;
}

QCoro::Task<void> PublicationQuarantine::acknowledgeStateCleanup(QList<PublicationSecurityEvent> events)
{
    QCoro::Task<Roots> resolving = _roots();
    const Roots roots = co_await std::move(resolving);
    for (const PublicationSecurityEvent &event : events) {
        // Events come from this library, but only evidence of its own quarantine is ever rewritten.
        assertContained(roots.quarantine, event.evidencePath);
        if (_tryReadEvidence(event.evidencePath)) {
            _rewriteEvidenceMember(event.evidencePath, u"state_cleanup_status"_s, completed);
        } else {
            _setAsideUnreadable(event.evidencePath);
        }
    }
}

// Evidence that cannot be read is never repaired: it keeps its bytes under a name no load reads, so
// that its incident is reported once and the file stays for whoever looks into it.
void PublicationQuarantine::_setAsideUnreadable(const QString &evidencePath)
{
    FileOperations &operations = *_fileOperations;
    if (operations.entryType(evidencePath) != FileEntryType::file) {
        return;
    }
    QString target = evidencePath + unreadableSuffix;
    for (int attempt = 1; operations.entryType(target) != FileEntryType::missing; ++attempt) {
        target = evidencePath + unreadableSuffix + u'.' + QString::number(attempt);
    }
    renameDurably(operations, evidencePath, target);
}

void PublicationQuarantine::_moveToPending(const QString &item, FileEntryType type,
                                           const QString &pendingPath)
{
    // Flushed before the evidence says "quarantined" and before the deletion: undone by a power loss, the
    // move would leave the folder in the library, partly deleted.
    try {
        renameDurably(*_fileOperations, item, pendingPath);
    } catch (const FileSystemError &error) {
        // Moving a folder to another parent needs write permission on the folder itself, so one its owner
        // locked (mode 000) would stay in the library and fail every load. The reader made it and deletes
        // it next; it only takes back the access that this needs.
        if (type != FileEntryType::directory ||
            (error.systemError() != EACCES && error.systemError() != EPERM)) {
            throw;
        }
        grantOwnerAccess(item);
        renameDurably(*_fileOperations, item, pendingPath);
    }
}

// Devices, pipes and sockets are unlinked first, never opened; the confined deletion does the rest.
// Whether the entry is gone: one that cannot be deleted now stays for the next load.
bool PublicationQuarantine::_deletePending(const Roots &roots, const QString &pendingPath, FileEntryType type)
{
    try {
        if (type == FileEntryType::link) {
            _fileOperations->removeFile(pendingPath);
        } else {
            removeSpecialEntriesInsideRoot(roots.quarantine, pendingPath);
            _fileOperations->removeTree(roots.quarantine, pendingPath);
        }
        return true;
    } catch (const IoError &) {
        return false;
    }
}

std::optional<JsonObject> PublicationQuarantine::_tryReadEvidence(const QString &file)
{
    try {
        return _readEvidence(file);
    } catch (const Error &) {
        return std::nullopt;
    }
}

JsonObject PublicationQuarantine::_readEvidence(const QString &file)
{
    const JsonValue document = parseJson(_fileOperations->readFile(file, maximumEvidenceBytes));
    const auto invalid = [] { return FormatError(u"Invalid publication quarantine evidence."_s); };
    if (!document.isObject()) {
        throw invalid();
    }
    const JsonObject &evidence = document.toObject();
    using json::findString;
    const auto isOneOf = [&](QLatin1StringView key, std::initializer_list<QString> values) {
        const QString *text = findString(evidence, key);
        return text != nullptr && std::find(values.begin(), values.end(), *text) != values.end();
    };
    const QString *publicationId = findString(evidence, "publication_id"_L1);
    const QString *managedPath = findString(evidence, "original_managed_path"_L1);
    const bool valid =
        json::hasExactMembers(evidence,
                              {"schema_version"_L1, "publication_id"_L1, "detection_reason"_L1,
                               "original_managed_path"_L1, "manifest_sha256"_L1, "detected_at_utc"_L1,
                               "trust_status"_L1, "final_disposition"_L1, "state_cleanup_status"_L1}) &&
        json::isInteger(evidence, "schema_version"_L1, 1) && publicationId != nullptr &&
        publication_package::isIdentity(*publicationId) &&
        findString(evidence, "detection_reason"_L1) != nullptr &&
        findString(evidence, "detected_at_utc"_L1) != nullptr && managedPath != nullptr &&
        *managedPath == libraryFolderName + u'/' + *publicationId &&
        isOneOf("trust_status"_L1, {u"invalid_or_untrusted"_s}) &&
        isOneOf("final_disposition"_L1, {prepared, quarantined, removed}) &&
        isOneOf("state_cleanup_status"_L1, {pending, completed});
    if (!valid) {
        throw invalid();
    }
    // The time matters only for an incident still to be reported: a completed one is never reported
    // again, and evidence is never set aside for a time that nothing reads.
    Iso8601Grammar grammar;
    grammar.zone = Iso8601Grammar::Zone::utcOrOffset;
    if (stringOf(evidence, "state_cleanup_status"_L1) != completed &&
        !UtcInstant::tryParseIso8601(stringOf(evidence, "detected_at_utc"_L1), grammar)) {
        throw FormatError(u"Invalid publication quarantine timestamp."_s);
    }
    return evidence;
}

void PublicationQuarantine::_writeEvidenceValue(const QString &file, const JsonObject &evidence)
{
    AtomicFileReplacement(evidenceReplacementOptions(), *_fileOperations).replace(file, writeJson(evidence));
}

void PublicationQuarantine::_rewriteEvidenceMember(const QString &file, const QString &key,
                                                   const QString &value)
{
    JsonObject evidence = _readEvidence(file);
    evidence.insert(key, value);
    _writeEvidenceValue(file, evidence);
}

} // namespace lunveris
