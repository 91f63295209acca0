#include "reading/reading_ribbon_store.h"

#include "platform/async.h"
#include "platform/errors.h"
#include "platform/json_value.h"

#include <memory>
#include <optional>

namespace lunveris {

namespace {

using RibbonCache = ReadingStateCache<ReadingRibbonSnapshot>;

/// The ribbons of the legacy file. It is never written, so a change cannot harm it: one that cannot be read
/// (a folder, a pipe, too large, no permission) reads as empty for changes too, or no ribbon could ever be
/// saved beside it.
ReadingRibbonSnapshot snapshotOfLegacy(const ReadingStateFile &file, const QString &path)
{
    std::optional<QByteArray> legacy;
    try {
        legacy =
            file.readPlain(ReadingStateFile::sibling(path, ReadingRibbonStore::legacyFileName.toString()));
    } catch (const Error &) {
        return {};
    }
    if (!legacy) {
        return {};
    }
    const auto document = decodeReadingStateDocument(*legacy);
    return document ? ReadingRibbonSnapshot::fromDocument(*document, u"publications")
                    : ReadingRibbonSnapshot();
}

/// The text a store wrote last and the snapshot it wrote it from.
struct WrittenRibbons {
    QByteArray text;
    ReadingRibbonSnapshot snapshot;
};
using LastWritten = std::shared_ptr<std::optional<WrittenRibbons>>;

/// The ribbons as the files hold them: the new file, else the legacy one, which is only ever read.
///
/// Reading puts each book's latest language first, while a save appends a new language after the others;
/// so a file that still holds the text this store wrote is taken as the snapshot it wrote, and the store's
/// next change keeps the order it shows.
ReadingRibbonSnapshot readRibbonSnapshot(const LastWritten &lastWritten, const ReadingStateFile &file,
                                         const QString &path, bool forChange)
{
    const auto bytes = file.readReplaced(path);
    if (!bytes) {
        return snapshotOfLegacy(file, path);
    }
    if (*lastWritten && (*lastWritten)->text == *bytes) {
        return (*lastWritten)->snapshot;
    }
    if (forChange && hasOtherSchemaVersion(*bytes, 1)) {
        throw NewerReadingStateFormatError();
    }
    const auto document = decodeReadingStateDocument(*bytes);
    return document ? ReadingRibbonSnapshot::fromDocument(*document, u"reading_ribbons")
                    : ReadingRibbonSnapshot();
}

QCoro::Task<std::optional<ReadingRibbon>> ribbonOf(QCoro::Task<ReadingRibbonSnapshot> loading, QString bookId,
                                                   std::optional<QString> languageCode)
{
    const ReadingRibbonSnapshot snapshot = co_await std::move(loading);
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

} // namespace

AtomicReplacementOptions ReadingRibbonStore::replacementOptions()
{
    AtomicReplacementOptions options;
    options.rollBackFailedTemporaryWrite = false;
    return options;
}

ReadingRibbonStore::ReadingRibbonStore(DirectoryResolver directoryResolver, FileOperations &operations)
{
    const LastWritten lastWritten = std::make_shared<std::optional<WrittenRibbons>>();
    _cache = std::make_unique<RibbonCache>(
        ReadingStateFile(std::move(directoryResolver), fileName.toString(), replacementOptions(), operations),
        [lastWritten](const ReadingStateFile &file, const QString &path, bool forChange) {
            return readRibbonSnapshot(lastWritten, file, path, forChange);
        },
        // Called just before the replacement; should that fail, the file holds another text.
        [lastWritten](const ReadingRibbonSnapshot &snapshot) {
            QByteArray text = snapshot.toFileText();
            lastWritten->emplace(WrittenRibbons{text, snapshot});
            return text;
        });
}

ReadingRibbonStore::~ReadingRibbonStore() = default;

QCoro::Task<ReadingRibbonSnapshot> ReadingRibbonStore::load()
{
    return _cache->load();
}

QCoro::Task<std::optional<ReadingRibbon>> ReadingRibbonStore::loadRibbon(QString bookId,
                                                                         std::optional<QString> languageCode)
{
    return ribbonOf(_cache->load(), std::move(bookId), std::move(languageCode));
}

QCoro::Task<void> ReadingRibbonStore::save(ReadingRibbon ribbon)
{
    return _cache->change([ribbon = std::move(ribbon)](
                              const ReadingRibbonSnapshot &snapshot) { return snapshot.withSaved(ribbon); },
                          RibbonCache::Visibility::beforeWrite);
}

QCoro::Task<void> ReadingRibbonStore::removeBookIds(QSet<QString> ids)
{
    if (ids.isEmpty()) {
        return completedTask();
    }
    return _cache->change([ids = std::move(ids)](
                              const ReadingRibbonSnapshot &snapshot) { return snapshot.withoutBookIds(ids); },
                          RibbonCache::Visibility::beforeWrite);
}

QCoro::Task<void> ReadingRibbonStore::waitForPendingWrites() const
{
    return _cache->waitForPendingWrites();
}

} // namespace lunveris
