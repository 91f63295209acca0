#pragma once

#include "platform/application_directory.h"
#include "platform/atomic_file_replacement.h"
#include "platform/errors.h"
#include "platform/shared_task.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lunveris {

class JsonValue;

/// A change was refused because the file holds a format this reader does not write; the file is kept.
class NewerReadingStateFormatError : public FormatError {
public:
    NewerReadingStateFormatError();
};

/// One state file of the reading state in the application directory: where it lies, its write queue and
/// how it is replaced.
///
/// Every change runs in the one queue that PathLockRegistry keeps for the file, so any number of stores
/// over one file (the application's, the cleaner's, a reader page's) never write it at the same time; and
/// a change reads the file afresh inside its job and applies itself to what it finds, so it never puts back
/// what another store removed. Changes of one object enter the queue in the order they were made.
class ReadingStateFile {
public:
    /// Far beyond any real state file; only keeps a hostile file from exhausting memory.
    static constexpr qint64 maximumFileBytes = qint64(64) * 1024 * 1024;

    ReadingStateFile(DirectoryResolver directoryResolver, QString fileName, AtomicReplacementOptions options,
                     FileOperations &operations);

    const QString &fileName() const;

    /// The file's path; resolves the directory anew, creating it. Failures pass to the caller.
    QCoro::Task<QString> resolveFile() const;

    /// Runs change in the file's queue with the file's path, after every change this object queued
    /// before; the task ends with change's outcome.
    QCoro::Task<void> enqueue(std::function<void(const QString &file)> change) const;

    /// Completes once every change queued so far for the file has run, whatever their outcomes.
    QCoro::Task<void> waitForPendingWrites() const;

    /// The bytes of a file written by the atomic procedure, its left-over backup restored first, or nothing
    /// when it is missing. Failures pass on, so that a change never overwrites a file it could not read
    /// as if it were empty.
    std::optional<QByteArray> readReplaced(const QString &file) const;
    /// The bytes of a file that is only ever read (no backup is restored), or nothing when it is missing.
    std::optional<QByteArray> readPlain(const QString &file) const;
    /// Replaces the file with text by the atomic procedure.
    void replace(const QString &file, const QByteArray &text) const;

    /// Another file beside this one in the same folder.
    static QString sibling(const QString &file, const QString &name);

    /// The state shared with queued changes, which may outlive this object.
    struct Shared;

private:
    std::shared_ptr<Shared> _shared;
};

/// A state document decoded from bytes, or nothing when they are no JSON text.
std::optional<JsonValue> decodeReadingStateDocument(const QByteArray &bytes);

/// Whether a file's text is an object with a top-level "schema_version" member that is anything but the
/// integer version (any one of them, when the member is repeated): a file of another format, or of one
/// that cannot be told for sure, which is never overwritten. The member is read without the rest of the
/// text, so a newer document that this reader refuses for what else it holds (deeper nesting, larger
/// numbers) is kept too.
bool hasOtherSchemaVersion(QByteArrayView text, qint64 version);

} // namespace lunveris
