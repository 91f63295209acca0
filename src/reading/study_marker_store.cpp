#include "reading/study_marker_store.h"

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"
#include "reading/bookmark.h"

#include <QFileInfo>

#include <functional>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace lunveris {

namespace {

/// Applies a change to the stored list in place and gives the change's result.
using Change = std::function<StudyMarker(QList<StudyMarker> &markers)>;

QString verificationFailure()
{
    return QStringLiteral("Study Marker write verification failed.");
}

/// What a change refuses to overwrite: a marker file it could not read.
FormatError unreadableFile()
{
    return FormatError(QStringLiteral("The Study Marker file cannot be read and is kept."));
}

QByteArray encodeMarkers(const QList<StudyMarker> &markers)
{
    JsonArray values;
    values.reserve(markers.size());
    for (const StudyMarker &marker : markers) {
        values.append(marker.toJson());
    }
    return writeJson(JsonObject{{u"schema_version"_s, 1}, {u"study_markers"_s, std::move(values)}});
}

/// The markers of a marker document, or nothing when the document is not one of schema version 1.
std::optional<QList<StudyMarker>> markersOf(const JsonValue &document)
{
    if (!document.isObject()) {
        return std::nullopt;
    }
    const JsonObject &object = document.toObject();
    const JsonValue *version = object.value(u"schema_version");
    const JsonValue *list = object.value(u"study_markers");
    if (version == nullptr || !version->isInteger() || version->toInteger() != 1 || list == nullptr ||
        !list->isArray()) {
        return std::nullopt;
    }
    QList<StudyMarker> markers;
    for (const JsonValue &value : list->toArray()) {
        if (std::optional<StudyMarker> marker = StudyMarker::fromJson(value)) {
            markers.append(std::move(*marker));
        }
    }
    return markers;
}

/// The bookmarks of a legacy document, or nothing when it is not one of schema version 1.
std::optional<QList<Bookmark>> bookmarksOf(const JsonValue &document)
{
    if (!document.isObject()) {
        return std::nullopt;
    }
    const JsonObject &object = document.toObject();
    const JsonValue *version = object.value(u"schema_version");
    const JsonValue *list = object.value(u"bookmarks");
    if (version == nullptr || !version->isInteger() || version->toInteger() != 1 || list == nullptr ||
        !list->isArray()) {
        return std::nullopt;
    }
    QList<Bookmark> bookmarks;
    for (const JsonValue &value : list->toArray()) {
        if (std::optional<Bookmark> bookmark = Bookmark::fromJson(value)) {
            bookmarks.append(std::move(*bookmark));
        }
    }
    return bookmarks;
}

/// Everything a queued job needs; held by value, since a job runs to its end even when the store is gone.
struct Files {
    ReadingStateFile file;
    FileOperations *operations;

    bool exists(const QString &path) const { return operations->entryType(path) != FileEntryType::missing; }

    /// The list of the file for a load: an unreadable or foreign file reads as empty, but a failing
    /// file-system query or restore passes on.
    QList<StudyMarker> readLenient(const QString &path) const
    {
        restoreLeftOverBackup(path, *operations);
        if (!exists(path)) {
            return {};
        }
        std::optional<QByteArray> bytes;
        try {
            bytes = operations->readFile(path, ReadingStateFile::maximumFileBytes);
        } catch (const Error &) {
            return {};
        }
        const std::optional<JsonValue> document = decodeReadingStateDocument(*bytes);
        return document ? markersOf(*document).value_or(QList<StudyMarker>()) : QList<StudyMarker>();
    }

    /// The list of the file for a change: a file that is there but cannot be read as markers fails the
    /// change, so that it is never replaced by a list that lacks its markers.
    QList<StudyMarker> readStrict(const QString &path) const
    {
        restoreLeftOverBackup(path, *operations);
        if (!exists(path)) {
            return {};
        }
        const QByteArray bytes = operations->readFile(path, ReadingStateFile::maximumFileBytes);
        if (hasOtherSchemaVersion(bytes, 1)) {
            throw NewerReadingStateFormatError();
        }
        const std::optional<JsonValue> document = decodeReadingStateDocument(bytes);
        if (!document) {
            throw unreadableFile();
        }
        std::optional<QList<StudyMarker>> markers = markersOf(*document);
        if (!markers) {
            throw unreadableFile();
        }
        return std::move(*markers);
    }

    /// Writes markers unless they would not read back as themselves; the replacement itself checks the
    /// file in place and undoes its own renames when it differs.
    void write(const QString &path, const QList<StudyMarker> &markers) const
    {
        const QByteArray text = encodeMarkers(markers);
        const std::optional<JsonValue> document = decodeReadingStateDocument(text);
        const std::optional<QList<StudyMarker>> readBack = document ? markersOf(*document) : std::nullopt;
        if (!readBack || readBack->size() != markers.size() || encodeMarkers(*readBack) != text) {
            throw FormatError(verificationFailure());
        }
        file.replace(path, text);
    }

    /// Converts the legacy bookmarks when there is no marker file yet; a legacy file that cannot be read
    /// as bookmarks converts nothing and writes nothing, so that a later load tries again.
    void convertLegacy(const QString &path) const
    {
        restoreLeftOverBackup(path, *operations);
        if (exists(path)) {
            return;
        }
        std::optional<QByteArray> bytes;
        try {
            bytes =
                file.readPlain(ReadingStateFile::sibling(path, StudyMarkerStore::legacyFileName.toString()));
        } catch (const Error &) {
            return;
        }
        if (!bytes) {
            return;
        }
        const std::optional<JsonValue> document = decodeReadingStateDocument(*bytes);
        const std::optional<QList<Bookmark>> bookmarks = document ? bookmarksOf(*document) : std::nullopt;
        if (!bookmarks) {
            return;
        }
        QList<StudyMarker> markers;
        markers.reserve(bookmarks->size());
        for (const Bookmark &bookmark : *bookmarks) {
            markers.append(bookmark.toStudyMarker());
        }
        write(path, markers);
    }

    bool needsConversion(const QString &path) const
    {
        return !exists(path) && !exists(AtomicFileReplacement::backupPath(path)) &&
               exists(ReadingStateFile::sibling(path, StudyMarkerStore::legacyFileName.toString()));
    }
};

template <typename T> QCoro::Task<T> failNow(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return T();
}

/// Not a coroutine itself: GCC 12 mishandles a lambda that captures a coroutine's parameters.
QCoro::Task<void> enqueueConversion(const Files &files)
{
    return files.file.enqueue([files](const QString &path) { files.convertLegacy(path); });
}

QCoro::Task<QList<StudyMarker>> loadMarkers(Files files)
{
    QCoro::Task<QString> resolving = files.file.resolveFile();
    const QString path = co_await std::move(resolving);
    createDirectories(QFileInfo(path).path());
    if (files.needsConversion(path)) {
        // Inside the queue, so that a conversion never races a change that writes the file first.
        QCoro::Task<void> conversion = enqueueConversion(files);
        co_await std::move(conversion);
    }
    co_return files.readLenient(path);
}

QCoro::Task<QList<StudyMarker>> markersOfBook(QCoro::Task<QList<StudyMarker>> loading, QString bookId)
{
    QList<StudyMarker> markers = co_await std::move(loading);
    markers.removeIf([&](const StudyMarker &marker) { return marker.bookId != bookId; });
    co_return markers;
}

QCoro::Task<std::optional<StudyMarker>> markerWithId(QCoro::Task<QList<StudyMarker>> loading, QString id)
{
    const QList<StudyMarker> markers = co_await std::move(loading);
    for (const StudyMarker &marker : markers) {
        if (marker.id == id) {
            co_return marker;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<StudyMarker> resultOf(QCoro::Task<void> job, std::shared_ptr<std::optional<StudyMarker>> result)
{
    co_await std::move(job);
    co_return std::move(**result);
}

/// Enqueues one change: read the file (converting the legacy one first), apply, write, verify. Not a
/// coroutine itself: GCC 12 mishandles a lambda that captures a coroutine's parameters.
QCoro::Task<StudyMarker> queued(const Files &files, Change change)
{
    auto result = std::make_shared<std::optional<StudyMarker>>();
    QCoro::Task<void> job =
        files.file.enqueue([files, change = std::move(change), result](const QString &path) {
            createDirectories(QFileInfo(path).path());
            files.convertLegacy(path);
            QList<StudyMarker> markers = files.readStrict(path);
            StudyMarker outcome = change(markers);
            files.write(path, markers);
            *result = std::move(outcome);
        });
    return resultOf(std::move(job), std::move(result));
}

qsizetype indexOfId(const QList<StudyMarker> &markers, const QString &id)
{
    for (qsizetype index = 0; index < markers.size(); ++index) {
        if (markers.at(index).id == id) {
            return index;
        }
    }
    return -1;
}

ArgumentError invalidId()
{
    return ArgumentError(u"id"_s, u"Invalid Study Marker ID."_s);
}

ArgumentError unknownId()
{
    return ArgumentError(u"id"_s, u"Unknown Study Marker ID."_s);
}

/// Places marker at evidence: its language, chapter, excerpt, offset, fraction and anchor.
void placeAt(StudyMarker &marker, const StudyMarkerLocationEvidence &evidence)
{
    marker.languageCode = evidence.languageCode;
    marker.chapterId = evidence.chapterId;
    marker.contentAnchor = evidence.contentAnchor;
    marker.characterOffset = evidence.characterOffset;
    marker.scrollFraction = evidence.scrollFraction;
    static_cast<CanonicalAnchorFields &>(marker) = CanonicalAnchorFields::from(evidence.anchor);
}

} // namespace

AtomicReplacementOptions StudyMarkerStore::replacementOptions(FileOperations &operations)
{
    AtomicReplacementOptions options;
    options.rollBackFailedTemporaryWrite = false;
    options.restoreRule = ReplacementRestoreRule::movedFile;
    options.checkTarget = [operations = &operations](const QString &file, const QByteArray &written) {
        QByteArray readBack;
        try {
            readBack = operations->readFile(file, written.size());
        } catch (const FileTooLargeError &) {
            throw FormatError(verificationFailure());
        }
        if (readBack != written) {
            throw FormatError(verificationFailure());
        }
    };
    return options;
}

StudyMarkerStore::StudyMarkerStore(DirectoryResolver directoryResolver, FileOperations &operations)
    : _file(std::move(directoryResolver), fileName.toString(), replacementOptions(operations), operations)
    , _operations(&operations)
{
}

QCoro::Task<QList<StudyMarker>> StudyMarkerStore::load() const
{
    return loadMarkers(Files{_file, _operations});
}

QCoro::Task<QList<StudyMarker>> StudyMarkerStore::listForPublication(QString bookId) const
{
    return markersOfBook(load(), std::move(bookId));
}

QCoro::Task<std::optional<StudyMarker>> StudyMarkerStore::getById(QString id) const
{
    return markerWithId(load(), std::move(id));
}

QCoro::Task<StudyMarker> StudyMarkerStore::create(StudyMarker marker) const
{
    return queued(Files{_file, _operations}, [marker = std::move(marker)](QList<StudyMarker> &markers) {
        if (marker.id.isEmpty() || indexOfId(markers, marker.id) >= 0) {
            throw invalidId();
        }
        markers.append(marker);
        return marker;
    });
}

QCoro::Task<StudyMarker> StudyMarkerStore::update(StudyMarker marker) const
{
    if (marker.id.isEmpty()) {
        return failNow<StudyMarker>(std::make_exception_ptr(invalidId()));
    }
    return queued(Files{_file, _operations}, [marker = std::move(marker)](QList<StudyMarker> &markers) {
        const qsizetype index = indexOfId(markers, marker.id);
        if (index < 0) {
            throw unknownId();
        }
        // An edit changes what the participant edits and nothing else: the place, the anchor and the
        // history stay as stored, so an edit never re-stamps a marker against another edition.
        StudyMarker replacement = markers.at(index);
        replacement.color = marker.color;
        replacement.title = marker.title;
        replacement.note = marker.note;
        replacement.tags = marker.tags;
        replacement.importance = marker.importance;
        replacement.updatedAt = marker.updatedAt;
        markers[index] = replacement;
        return replacement;
    });
}

QCoro::Task<StudyMarker> StudyMarkerStore::remove(QString id) const
{
    return queued(Files{_file, _operations}, [id = std::move(id)](QList<StudyMarker> &markers) {
        const qsizetype index = id.isEmpty() ? -1 : indexOfId(markers, id);
        if (index < 0) {
            throw unknownId();
        }
        return markers.takeAt(index);
    });
}

QCoro::Task<StudyMarker> StudyMarkerStore::confirmMergeReanchoring(QString markerId,
                                                                   StudyMarkerLocationEvidence expectedSource,
                                                                   StudyMarkerLocationEvidence destination,
                                                                   UtcInstant confirmedAt) const
{
    return confirmReanchoring(u"merge"_s, std::move(markerId), std::move(expectedSource),
                              std::move(destination), confirmedAt);
}

QCoro::Task<StudyMarker> StudyMarkerStore::confirmSplitReanchoring(QString markerId,
                                                                   StudyMarkerLocationEvidence expectedSource,
                                                                   StudyMarkerLocationEvidence destination,
                                                                   UtcInstant confirmedAt) const
{
    return confirmReanchoring(u"split"_s, std::move(markerId), std::move(expectedSource),
                              std::move(destination), confirmedAt);
}

QCoro::Task<StudyMarker> StudyMarkerStore::confirmSemanticRewriteReanchoring(
    QString markerId, StudyMarkerLocationEvidence expectedSource, StudyMarkerLocationEvidence destination,
    UtcInstant confirmedAt) const
{
    return confirmReanchoring(u"semanticRewrite"_s, std::move(markerId), std::move(expectedSource),
                              std::move(destination), confirmedAt);
}

QCoro::Task<StudyMarker> StudyMarkerStore::confirmLanguageTransitionReanchoring(
    QString markerId, StudyMarkerLocationEvidence expectedSource, StudyMarkerLocationEvidence destination,
    UtcInstant confirmedAt) const
{
    return confirmReanchoring(u"languageTransition"_s, std::move(markerId), std::move(expectedSource),
                              std::move(destination), confirmedAt);
}

QCoro::Task<StudyMarker> StudyMarkerStore::confirmReanchoring(QString relation, QString markerId,
                                                              StudyMarkerLocationEvidence expectedSource,
                                                              StudyMarkerLocationEvidence destination,
                                                              UtcInstant confirmedAt) const
{
    // Instants are UTC by construction, so only the id is left to check of the confirmation itself.
    if (markerId.isEmpty()) {
        return failNow<StudyMarker>(
            std::make_exception_ptr(ArgumentError(u"markerId"_s, u"Invalid re-anchoring confirmation."_s)));
    }
    // A confirmed destination always starts at the beginning of a realisation of the same work.
    if (destination.anchor.relativeOffsetWithinRealization != 0 ||
        destination.anchor.workId != expectedSource.anchor.workId) {
        return failNow<StudyMarker>(
            std::make_exception_ptr(ArgumentError(u"destination"_s, u"Invalid re-anchoring destination."_s)));
    }
    return queued(Files{_file, _operations}, [relation = std::move(relation), markerId = std::move(markerId),
                                              expectedSource = std::move(expectedSource),
                                              destination = std::move(destination),
                                              confirmedAt](QList<StudyMarker> &markers) {
        const qsizetype index = indexOfId(markers, markerId);
        if (index < 0) {
            throw unknownId();
        }
        const StudyMarker &stored = markers.at(index);
        const std::optional<StudyMarkerLocationEvidence> source =
            stored.current ? stored.current : StudyMarkerLocationEvidence::fromMarker(stored);
        if (!source || !source->hasSameEvidence(expectedSource)) {
            throw StateError(u"Study Marker source changed before confirmation."_s);
        }
        const StudyMarkerOrigin origin =
            stored.origin ? *stored.origin : StudyMarkerOrigin{stored.id, stored.createdAt, *source};
        if (origin.markerId != stored.id || origin.markerCreatedAt != stored.createdAt) {
            throw FormatError(u"Invalid Study Marker origin."_s);
        }
        StudyMarker replacement = stored;
        placeAt(replacement, destination);
        replacement.updatedAt = confirmedAt;
        replacement.origin = origin;
        replacement.current = destination;
        replacement.resolution = StudyMarkerResolution{relation,
                                                       StudyMarkerResolution::participantConfirmed.toString(),
                                                       confirmedAt,
                                                       source->languageCode,
                                                       destination.languageCode,
                                                       source->anchor,
                                                       destination.anchor};
        markers[index] = replacement;
        return replacement;
    });
}

} // namespace lunveris
