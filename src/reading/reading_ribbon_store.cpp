#include "reading/reading_ribbon_store.h"

#include "platform/json_value.h"
#include "platform/shared_task.h"
#include "reading/reading_state_file.h"

namespace lunveris {

using Apply = std::function<ReadingRibbonSnapshot(const ReadingRibbonSnapshot &)>;

struct ReadingRibbonStore::State {
    ReadingStateFile file;
    std::optional<SharedTask<ReadingRibbonSnapshot>> cache;
    /// Counts the changes made, so that a finished write replaces the cache only when no later change
    /// has done so already.
    quint64 changes = 0;
};

namespace {

using StatePtr = std::shared_ptr<ReadingRibbonStore::State>;

ReadingRibbonSnapshot snapshotOfLegacy(const ReadingStateFile &file, const QString &path)
{
    const auto legacy =
        file.readPlain(ReadingStateFile::sibling(path, ReadingRibbonStore::legacyFileName.toString()));
    if (!legacy) {
        return {};
    }
    const auto document = decodeReadingStateDocument(*legacy);
    return document ? ReadingRibbonSnapshot::fromDocument(*document, u"publications")
                    : ReadingRibbonSnapshot();
}

/// The ribbons as the files hold them; throws when a file cannot be read and, for a change, when the file
/// has a newer format.
ReadingRibbonSnapshot readSnapshot(const ReadingStateFile &file, const QString &path, bool forChange)
{
    const auto bytes = file.readReplaced(path);
    if (!bytes) {
        return snapshotOfLegacy(file, path);
    }
    const auto document = decodeReadingStateDocument(*bytes);
    if (!document) {
        return {};
    }
    if (forChange && hasOtherSchemaVersion(*document, 1)) {
        throw NewerReadingStateFormatError();
    }
    return ReadingRibbonSnapshot::fromDocument(*document, u"reading_ribbons");
}

QCoro::Task<ReadingRibbonSnapshot> readForLoad(ReadingStateFile file)
{
    try {
        const QString path = co_await file.resolveFile();
        co_return readSnapshot(file, path, false);
    } catch (...) {
        co_return ReadingRibbonSnapshot();
    }
}

QCoro::Task<ReadingRibbonSnapshot> readyNow(ReadingRibbonSnapshot snapshot)
{
    co_return snapshot;
}

QCoro::Task<ReadingRibbonSnapshot> appliedLater(SharedTask<ReadingRibbonSnapshot> previous, Apply apply)
{
    const ReadingRibbonSnapshot snapshot = co_await previous;
    co_return apply(snapshot);
}

QCoro::Task<std::optional<ReadingRibbon>> ribbonOf(SharedTask<ReadingRibbonSnapshot> loaded, QString bookId,
                                                   std::optional<QString> languageCode)
{
    const ReadingRibbonSnapshot snapshot = co_await loaded;
    std::optional<ReadingRibbon> latest = snapshot.ribbonFor(bookId);
    if (!languageCode) {
        co_return latest;
    }
    if (auto inLanguage = snapshot.languageRibbonFor(bookId, *languageCode)) {
        co_return inLanguage;
    }
    if (latest && latest->selectedLanguage == *languageCode) {
        co_return latest;
    }
    co_return std::nullopt;
}

QCoro::Task<void> completed()
{
    co_return;
}

SharedTask<ReadingRibbonSnapshot> loaded(const StatePtr &state)
{
    if (!state->cache) {
        state->cache.emplace(readForLoad(state->file));
    }
    return *state->cache;
}

} // namespace

AtomicReplacementOptions ReadingRibbonStore::replacementOptions()
{
    AtomicReplacementOptions options;
    options.rollBackFailedTemporaryWrite = false;
    return options;
}

ReadingRibbonStore::ReadingRibbonStore(DirectoryResolver directoryResolver, FileOperations &operations)
    : _state(std::make_shared<State>(State{ReadingStateFile(std::move(directoryResolver), fileName.toString(),
                                                            replacementOptions(), operations),
                                           std::nullopt, 0}))
{
}

ReadingRibbonStore::~ReadingRibbonStore() = default;

QCoro::Task<ReadingRibbonSnapshot> ReadingRibbonStore::load()
{
    return loaded(_state).toTask();
}

QCoro::Task<std::optional<ReadingRibbon>> ReadingRibbonStore::loadRibbon(QString bookId,
                                                                         std::optional<QString> languageCode)
{
    return ribbonOf(loaded(_state), std::move(bookId), std::move(languageCode));
}

QCoro::Task<void> ReadingRibbonStore::save(ReadingRibbon ribbon)
{
    return change([ribbon = std::move(ribbon)](const ReadingRibbonSnapshot &snapshot) {
        return snapshot.withSaved(ribbon);
    });
}

QCoro::Task<void> ReadingRibbonStore::removeBookIds(QSet<QString> ids)
{
    if (ids.isEmpty()) {
        return completed();
    }
    return change([ids = std::move(ids)](const ReadingRibbonSnapshot &snapshot) {
        return snapshot.withoutBookIds(ids);
    });
}

QCoro::Task<void> ReadingRibbonStore::waitForPendingWrites() const
{
    return _state->file.waitForPendingWrites();
}

QCoro::Task<void> ReadingRibbonStore::change(Apply apply)
{
    const StatePtr state = _state;
    // Later loads see the change at once, before it is written (and even when the write fails).
    state->cache.emplace(appliedLater(loaded(state), apply));
    const quint64 number = ++state->changes;
    return state->file.enqueue([state, number, apply = std::move(apply)](const QString &path) {
        const ReadingRibbonSnapshot next = apply(readSnapshot(state->file, path, true));
        if (state->changes == number) {
            state->cache.emplace(readyNow(next));
        }
        state->file.replace(path, next.toFileText());
    });
}

} // namespace lunveris
