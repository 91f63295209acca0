#include "i18n/reader_interface_locale_store.h"

#include "i18n/reader_interface_languages.h"
#include "platform/atomic_file_replacement.h"
#include "platform/file_system.h"
#include "platform/json_reader.h"
#include "platform/json_writer.h"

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
        const QString directory = co_await directoryResolver();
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

QCoro::Task<void> writePreference(DirectoryResolver directoryResolver, QString preference)
{
    const QString directory = co_await directoryResolver();
    AtomicFileReplacement(AtomicReplacementOptions{})
        .replace(joinPath(directory, ReaderInterfaceLocaleStore::fileName.toString()),
                 documentFor(preference));
}

} // namespace

ReaderInterfaceLocaleStore::ReaderInterfaceLocaleStore(DirectoryResolver directoryResolver)
    : _directoryResolver(std::move(directoryResolver))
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
    return writePreference(_directoryResolver, normalized);
}

} // namespace lunveris
