/*
 * Keeps the appearance settings in one file behind a cached task: the first load reads the file,
 * and a save replaces the cache with the new value at once and queues the write. A failed read
 * gives the defaults.
 */
#include "reading/reading_appearance_settings_store.h"

namespace lunveris {

namespace {

QCoro::Task<ReadingAppearanceSettings> readSettings(ReadingStateFile file)
{
    // Any exception while resolving the path or reading the file gives the defaults, so load never
    // fails.
    try {
        QCoro::Task<QString> resolving = file.resolveFile();
        const QString path = co_await std::move(resolving);
        const auto bytes = file.readReplaced(path);
        co_return bytes ? ReadingAppearanceSettings::fromFileText(*bytes)
                        : ReadingAppearanceSettings::defaults();
    } catch (...) {
        co_return ReadingAppearanceSettings::defaults();
    }
}

QCoro::Task<ReadingAppearanceSettings> settingsNow(ReadingAppearanceSettings settings)
{
    co_return settings;
}

} // namespace

AtomicReplacementOptions ReadingAppearanceSettingsStore::replacementOptions()
{
    return AtomicReplacementOptions{};
}

ReadingAppearanceSettingsStore::ReadingAppearanceSettingsStore(DirectoryResolver directoryResolver,
                                                               FileOperations &operations)
    : _file(std::move(directoryResolver), fileName.toString(), replacementOptions(), operations)
{
}

QCoro::Task<ReadingAppearanceSettings> ReadingAppearanceSettingsStore::load()
{
    if (!_cache) {
        // The file is read only once; later loads reuse the stored result through toTask.
        _cache.emplace(readSettings(_file));
    }
    return _cache->toTask();
}

QCoro::Task<void> ReadingAppearanceSettingsStore::save(ReadingAppearanceSettings settings)
{
    // The cache changes before the write is queued, so a load right after save sees the new
    // settings even if the write later fails.
    _cache.emplace(settingsNow(settings));
    // The lambda captures a copy of _file and the text serialized now, so later saves cannot alter
    // what this write puts down.
    return _file.enqueue(
        [file = _file, text = settings.toFileText()](const QString &path) { file.replace(path, text); });
}

QCoro::Task<void> ReadingAppearanceSettingsStore::waitForPendingWrites() const
{
    return _file.waitForPendingWrites();
}

} // namespace lunveris
