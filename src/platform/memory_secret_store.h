#pragma once

#include "platform/secret_store.h"

#include <QHash>

#include <exception>

namespace lunveris {

/// A secret store held in memory, for the demo and for tests.
///
/// Like a platform store it completes every operation on a later turn of the event loop, so callers
/// meet the same interleavings; operations take effect in the order they were started. Tests can
/// make the next read, write or removal fail.
class MemorySecretStore final : public SecretStore {
public:
    /// Makes the next read fail with error (a SecretStoreError when none is given).
    void failNextRead(std::exception_ptr error = nullptr);
    /// Makes the next write fail with error (a SecretStoreError when none is given); nothing is stored.
    void failNextWrite(std::exception_ptr error = nullptr);
    /// Makes the next removal fail with error (a SecretStoreError when none is given); nothing is removed.
    void failNextRemove(std::exception_ptr error = nullptr);

    /// The text under key right now, without waiting or checks (for tests).
    std::optional<QString> peek(const QString &key) const;
    /// Stores text under key right now, without waiting or checks, so tests can plant any entry.
    void plant(const QString &key, const QString &text);
    /// How many writes have taken effect, so tests can tell that nothing was rewritten.
    int writeCount() const { return _writeCount; }

protected:
    QCoro::Task<std::optional<QString>> readEntry(QString key) override;
    QCoro::Task<void> writeEntry(QString key, QString text) override;
    QCoro::Task<void> removeEntry(QString key) override;

private:
    QHash<QString, QString> _entries;
    std::exception_ptr _readFailure;
    std::exception_ptr _writeFailure;
    std::exception_ptr _removeFailure;
    int _writeCount = 0;
};

} // namespace lunveris
