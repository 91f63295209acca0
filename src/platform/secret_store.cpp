/*
 * Checks keys and values before handing them to the implementation's protected operations, so
 * readEntry, writeEntry and removeEntry only ever see text that survives strict UTF-8. A refused
 * key or value throws before the implementation's operation is even created.
 */
#include "platform/secret_store.h"

namespace lunveris {

namespace {

bool survivesUtf8(const QString &text)
{
    // Lone surrogates fail isValidUtf16; an embedded NUL is refused separately, since it is valid
    // UTF-16.
    return text.isValidUtf16() && !text.contains(QChar(u'\0'));
}

void checkKey(const QString &key)
{
    if (key.isEmpty() || !survivesUtf8(key)) {
        throw StateError(QStringLiteral("Invalid secret key."));
    }
}

void checkValue(const QString &text)
{
    // A strict reader rejects a leading byte-order mark, so such a value could be written but never
    // read back.
    if (!survivesUtf8(text) || text.startsWith(QChar(0xFEFF))) {
        throw StateError(QStringLiteral("Invalid secret value."));
    }
}

} // namespace

QCoro::Task<std::optional<QString>> SecretStore::read(QString key)
{
    checkKey(key);
    QCoro::Task<std::optional<QString>> reading = readEntry(std::move(key));
    co_return co_await std::move(reading);
}

QCoro::Task<void> SecretStore::write(QString key, QString text)
{
    checkKey(key);
    checkValue(text);
    QCoro::Task<void> writing = writeEntry(std::move(key), std::move(text));
    co_await std::move(writing);
}

QCoro::Task<void> SecretStore::remove(QString key)
{
    checkKey(key);
    QCoro::Task<void> removing = removeEntry(std::move(key));
    co_await std::move(removing);
}

} // namespace lunveris
