#include "i18n/reader_interface_locale_store.h"

#include "i18n/reader_interface_languages.h"
#include "platform/atomic_file_replacement.h"
#include "platform/file_system.h"
#include "platform/json_reader.h"
#include "platform/json_writer.h"
#include "platform/path_lock_registry.h"

namespace lunveris {

namespace {

// A real file is some fifty bytes; anything far larger is not one of ours.
constexpr qint64 maximumFileBytes = 64 * 1024;

QString preferenceFrom(const JsonObject &document)
{
    const JsonValue *mode = document.value(u"mode");
    if (mode != nullptr && !(mode->isString() && mode->toString() == u"explicit")) {
        return ReaderInterfaceLanguages::systemPreference.toString();
    }
    // Without a mode, a known locale alone still counts as an explicit choice.
    const JsonValue *locale = document.value(u"locale");
    if (locale != nullptr && locale->isString() &&
        ReaderInterfaceLanguages::isSupported(locale->toString())) {
        return locale->toString();
    }
    return ReaderInterfaceLanguages::systemPreference.toString();
}

// The resolver is taken by value: it must outlive the store, whose load may still be running.
QCoro::Task<QString> readPreference(DirectoryResolver directoryResolver)
{
    try {
        QCoro::Task<QString> resolving = directoryResolver();
        const QString directory = co_await std::move(resolving);
        const auto bytes = readReplacedFile(
            joinPath(directory, ReaderInterfaceLocaleStore::fileName.toString()), maximumFileBytes);
        if (!bytes) {
            co_return ReaderInterfaceLanguages::systemPreference.toString();
        }
        const JsonValue document = parseJson(*bytes);
        if (!document.isObject()) {
            co_return ReaderInterfaceLanguages::systemPreference.toString();
        }
        co_return preferenceFrom(document.toObject());
    } catch (...) {
        // Every problem reads as following the system.
        co_return ReaderInterfaceLanguages::systemPreference.toString();
    }
}

QCoro::Task<QString> preferenceNow(QString preference)
{
    co_return preference;
}

QByteArray documentFor(const QString &preference)
{
    JsonObject document{{QStringLiteral("schema_version"), 2}};
    if (preference == ReaderInterfaceLanguages::systemPreference) {
        document.insert(QStringLiteral("mode"), QStringLiteral("system"));
    } else {
        document.insert(QStringLiteral("mode"), QStringLiteral("explicit"));
        document.insert(QStringLiteral("locale"), preference);
    }
    return writeJson(document);
}

QCoro::Task<void> replaceFileNow(FileOperations *operations, QString directory, QString file, QByteArray text)
{
    // The resolver only names the folder; the first save of a run may find it missing.
    createDirectories(directory);
    AtomicFileReplacement(AtomicReplacementOptions{}, *operations).replace(file, text);
    co_return;
}

/// Replaces the file through its queue, so that no other writer of it runs at the same time.
/// Not a coroutine itself: GCC 12 mishandles a lambda that captures a coroutine's parameters.
QCoro::Task<void> replaceFile(FileOperations *operations, QString directory, QByteArray text)
{
    QString file = joinPath(directory, ReaderInterfaceLocaleStore::fileName.toString());
    SerialQueue queue = PathLockRegistry::instance().queueFor(file);
    return queue.enqueue(
        [operations, directory = std::move(directory), file = std::move(file), text = std::move(text)] {
            return replaceFileNow(operations, directory, file, text);
        });
}

QCoro::Task<void> writePreference(DirectoryResolver directoryResolver, FileOperations *operations,
                                  QString preference)
{
    QCoro::Task<QString> resolving = directoryResolver();
    const QString directory = co_await std::move(resolving);
    QCoro::Task<void> replacing = replaceFile(operations, directory, documentFor(preference));
    co_await std::move(replacing);
}

} // namespace

ReaderInterfaceLocaleStore::ReaderInterfaceLocaleStore(DirectoryResolver directoryResolver,
                                                       FileOperations &operations)
    : _directoryResolver(std::move(directoryResolver)), _operations(&operations)
{
}

QCoro::Task<QString> ReaderInterfaceLocaleStore::load()
{
    if (!_cachedPreference) {
        _cachedPreference.emplace(readPreference(_directoryResolver));
    }
    return _cachedPreference->toTask();
}

QCoro::Task<void> ReaderInterfaceLocaleStore::save(const QString &preference)
{
    const QString normalized = ReaderInterfaceLanguages::normalizePreference(preference);
    _cachedPreference.emplace(preferenceNow(normalized));
    return writePreference(_directoryResolver, _operations, normalized);
}

} // namespace lunveris
