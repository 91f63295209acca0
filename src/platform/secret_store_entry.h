#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace lunveris {

class SecretStore;

/// One fixed entry of a secret store, for the stores that each keep a single secret.
///
/// Copies share the secret store, and each task keeps it alive until it completes, so a task may
/// outlive the entry that started it. The secret store's failures reach the caller unchanged.
class SecretStoreEntry {
public:
    /// Fails with a StateError naming owner when there is no secret store.
    SecretStoreEntry(std::shared_ptr<SecretStore> secrets, QString key, const QString &owner);

    const QString &key() const { return _key; }

    /// The stored text, or nothing when there is no entry.
    QCoro::Task<std::optional<QString>> read() const;
    /// Replaces the stored text.
    QCoro::Task<void> write(QString text) const;
    /// Deletes the entry; deleting a missing entry succeeds.
    QCoro::Task<void> remove() const;

private:
    std::shared_ptr<SecretStore> _secrets;
    QString _key;
};

} // namespace lunveris
