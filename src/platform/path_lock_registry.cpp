#include "platform/path_lock_registry.h"

#include "platform/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace lunveris {

struct PathLockRegistry::Entries {
    QHash<QString, std::weak_ptr<detail::SerialQueueState>> queues;
};

PathLockRegistry::PathLockRegistry() : _entries(std::make_shared<Entries>())
{
}

PathLockRegistry::~PathLockRegistry() = default;

PathLockRegistry &PathLockRegistry::instance()
{
    // Never destroyed: queues may still be released during static destruction.
    static auto *const registry = new PathLockRegistry;
    return *registry;
}

QString PathLockRegistry::keyFor(const QString &path)
{
    if (path.isEmpty()) {
        throw StateError(QStringLiteral("A file lock needs a path."));
    }
    // absoluteFilePath neither resolves links nor touches the file system beyond the working directory.
    const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    // Their file systems usually ignore case; sharing one queue between two names that differ only in
    // case costs at most some waiting, two queues over one file could corrupt it.
    return key.toCaseFolded();
#else
    return key;
#endif
}

SerialQueue PathLockRegistry::queueFor(const QString &path)
{
    const QString key = keyFor(path);
    auto &slot = _entries->queues[key];
    if (auto existing = slot.lock()) {
        return SerialQueue(std::move(existing));
    }
    std::weak_ptr<Entries> entries = _entries;
    std::shared_ptr<detail::SerialQueueState> state(
        new detail::SerialQueueState, [entries, key](detail::SerialQueueState *released) {
            delete released;
            if (const auto alive = entries.lock()) {
                const auto found = alive->queues.constFind(key);
                if (found != alive->queues.cend() && found->expired()) {
                    alive->queues.erase(found);
                }
            }
        });
    slot = state;
    return SerialQueue(std::move(state));
}

std::size_t PathLockRegistry::entryCount() const
{
    return static_cast<std::size_t>(_entries->queues.size());
}

} // namespace lunveris
