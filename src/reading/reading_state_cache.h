#pragma once

#include "platform/shared_task.h"
#include "reading/reading_state_file.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace lunveris {

/// The loaded content of one reading-state file and the changes made to it through one store.
///
/// The first load reads the file and is shared by every later load. A change runs in the file's queue,
/// reads the file afresh, applies itself and writes the result, so it keeps what other stores wrote; it
/// is refused when the file has a newer format. A store either shows a change at once (replacing the
/// cache before the write, even when the write then fails) or only after a successful write. A finished
/// change puts what it wrote in the cache unless a later change has been made meanwhile.
///
/// A change shown at once whose write fails stays the store's own: every later write applies the
/// unwritten changes again, in order, to the file as it reads it, before its own, until one succeeds. So a
/// transient failure never loses what the store shows. A change shown only after its write is reported to
/// its caller and forgotten, as the store never showed it.
template <typename T> class ReadingStateCache {
public:
    /// Reads the content from the file at path; for a change it throws when the file cannot be read or has
    /// a newer format, for a load its failures read as empty.
    using Reader = std::function<T(const ReadingStateFile &file, const QString &path, bool forChange)>;
    using Encoder = std::function<QByteArray(const T &)>;
    /// The changed content, or nothing when there is nothing to write.
    using Change = std::function<std::optional<T>(const T &)>;

    enum class Visibility { beforeWrite, afterWrite };

    ReadingStateCache(ReadingStateFile file, Reader reader, Encoder encoder)
        : _state(std::make_shared<State>(State{std::move(file), std::move(reader), std::move(encoder)}))
    {
    }

    const ReadingStateFile &file() const { return _state->file; }

    QCoro::Task<T> load() { return loaded(_state).toTask(); }

    QCoro::Task<void> change(Change apply, Visibility visibility)
    {
        const std::shared_ptr<State> state = _state;
        const quint64 number = ++state->changes;
        if (visibility == Visibility::beforeWrite) {
            state->cache.emplace(appliedLater(loaded(state), apply));
        }
        return state->file.enqueue(QueuedChange{state, number, std::move(apply), visibility});
    }

    QCoro::Task<void> waitForPendingWrites() const { return _state->file.waitForPendingWrites(); }

private:
    struct State {
        ReadingStateFile file;
        Reader reader;
        Encoder encoder;
        std::optional<SharedTask<T>> cache = std::nullopt;
        quint64 changes = 0;
        /// Changes shown at once whose write failed, oldest first.
        QList<Change> unwritten = {};
    };

    struct QueuedChange {
        std::shared_ptr<State> state;
        quint64 number;
        Change apply;
        Visibility visibility;

        void operator()(const QString &path) const
        {
            // Changes finish in order, so one shown only after its write may always take the cache; one
            // shown at once only while no later change has replaced the cache with its own.
            const bool takesCache = visibility == Visibility::afterWrite || state->changes == number;
            try {
                write(path, takesCache);
            } catch (...) {
                if (visibility == Visibility::beforeWrite) {
                    state->unwritten.append(apply);
                }
                throw;
            }
        }

        void write(const QString &path, bool takesCache) const
        {
            const T current = state->reader(state->file, path, true);
            std::optional<T> next;
            for (const Change &earlier : std::as_const(state->unwritten)) {
                if (std::optional<T> changed = earlier(next ? *next : current)) {
                    next = std::move(changed);
                }
            }
            if (std::optional<T> changed = apply(next ? *next : current)) {
                next = std::move(changed);
            }
            if (!next) {
                // Nothing changes the file, so it already holds every earlier change.
                state->unwritten.clear();
                if (takesCache) {
                    state->cache.emplace(ready(current));
                }
                return;
            }
            const QByteArray text = state->encoder(*next);
            if (visibility == Visibility::beforeWrite && takesCache) {
                state->cache.emplace(ready(*next));
            }
            state->file.replace(path, text);
            state->unwritten.clear();
            if (visibility == Visibility::afterWrite) {
                state->cache.emplace(ready(*next));
            }
        }
    };

    static SharedTask<T> loaded(const std::shared_ptr<State> &state)
    {
        if (!state->cache) {
            state->cache.emplace(readForLoad(state->file, state->reader));
        }
        return *state->cache;
    }

    static QCoro::Task<T> readForLoad(ReadingStateFile file, Reader reader)
    {
        try {
            QCoro::Task<QString> resolving = file.resolveFile();
            const QString path = co_await std::move(resolving);
            co_return reader(file, path, false);
        } catch (...) {
            co_return T();
        }
    }

    static QCoro::Task<T> readyNow(T value) { co_return value; }
    static SharedTask<T> ready(T value) { return SharedTask<T>(readyNow(std::move(value))); }

    static QCoro::Task<T> appliedLater(SharedTask<T> previous, Change apply)
    {
        const T value = co_await previous;
        std::optional<T> next = apply(value);
        co_return next ? std::move(*next) : value;
    }

    std::shared_ptr<State> _state;
};

} // namespace lunveris
