#pragma once

#include "platform/serial_queue.h"

#include <QString>

#include <cstddef>
#include <memory>

namespace lunveris {

/// Hands out one SerialQueue per file, so that two objects over the same file never write it at the
/// same time.
///
/// Files are told apart by their cleaned absolute path, without resolving links (ignoring case where
/// the platform's file names usually do). An entry lasts while someone holds its queue or one of its
/// jobs waits or runs, and is dropped after that. Event-loop thread only.
class PathLockRegistry {
public:
    PathLockRegistry();
    ~PathLockRegistry();
    PathLockRegistry(const PathLockRegistry &) = delete;
    PathLockRegistry &operator=(const PathLockRegistry &) = delete;

    /// The registry of the whole process.
    static PathLockRegistry &instance();

    /// The queue of the file at path (absolute or relative to the working directory); a StateError
    /// for an empty path.
    SerialQueue queueFor(const QString &path);

    /// How many files currently have a queue.
    std::size_t entryCount() const;

    /// The text that identifies path's file in the registry.
    static QString keyFor(const QString &path);

private:
    struct Entries;
    // Shared with the queues' deleters, which may run after this registry is gone.
    std::shared_ptr<Entries> _entries;
};

} // namespace lunveris
