#pragma once

#include "platform/errors.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace lunveris {

/// The per-user secret store could not be used (no secret service, access refused, a backend
/// failure). Never carries the secret value.
class SecretStoreError : public IoError {
public:
    SecretStoreError() : IoError(QStringLiteral("The secret store is unavailable.")) {}
};

/// A per-user store of text values under text keys, kept outside the application directory.
///
/// Operations complete later on the event loop (a refused key or value fails at once); the store
/// must outlive the tasks it returns.
///
/// A key must be non-empty text, and a key or value must survive strict UTF-8: no NUL character, no
/// lone surrogate and, for a value, no leading byte-order mark. A platform store would truncate or
/// alter such text silently, so every implementation refuses it with a StateError ("Invalid secret
/// key." or "Invalid secret value.") before anything is stored.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    /// The text stored under key, or nothing when there is no entry.
    QCoro::Task<std::optional<QString>> read(QString key);
    /// Stores text under key, replacing any previous entry; an empty text is kept as empty.
    QCoro::Task<void> write(QString key, QString text);
    /// Deletes the entry under key; deleting a missing entry succeeds.
    QCoro::Task<void> remove(QString key);

protected:
    /// The implementation's operations, called with checked keys and values.
    virtual QCoro::Task<std::optional<QString>> readEntry(QString key) = 0;
    virtual QCoro::Task<void> writeEntry(QString key, QString text) = 0;
    virtual QCoro::Task<void> removeEntry(QString key) = 0;
};

} // namespace lunveris
