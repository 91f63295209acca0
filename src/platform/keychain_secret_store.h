#pragma once

#include "platform/secret_store.h"

namespace lunveris {

/// The per-user secret store of the platform's keychain through QtKeychain (the Secret Service on
/// Linux, the credential store on Windows, the Keychain on macOS).
///
/// It never falls back to QtKeychain's plain-text settings file: without a usable keychain every
/// operation fails with SecretStoreError. Values are written and read as UTF-8; an entry whose bytes
/// are not strict UTF-8 (planted by another program) reads as the FormatError "Invalid stored
/// secret.". Neither the value nor the platform's error text ends up in an exception.
class KeychainSecretStore final : public SecretStore {
public:
    /// Files entries under service; the application's own store uses the default.
    explicit KeychainSecretStore(QString service = QStringLiteral("LunverisReader"));

protected:
    QCoro::Task<std::optional<QString>> readEntry(QString key) override;
    QCoro::Task<void> writeEntry(QString key, QString text) override;
    QCoro::Task<void> removeEntry(QString key) override;

private:
    QString _service;
};

} // namespace lunveris
