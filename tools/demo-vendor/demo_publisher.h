#pragma once

#include "demo_vendor_data.h"
#include "package-tools/package_builder.h"

#include <QByteArray>
#include <QString>

namespace lunveris::demo {

/// The demo vendor's publication signing key and the publication trust registry naming it, kept in its
/// data folder beside the policy key: a demo build of the reader ships that registry (the build setting
/// LUNVERIS_PUBLICATION_TRUST_REGISTRY), so the key must outlive every start of the server.
class DemoPublisher {
public:
    /// A production-looking id, since the reader refuses keys whose id names "test" or "fixture".
    static constexpr const char *keyId = "lunveris-publications-2025-01";

    /// Opens the key in data's folder, generating "publication-signing-key.json" and
    /// "publication-trust.v1.json" first when they are missing. Processes starting together end up
    /// with the same key: a file is written under a private name and renamed into place only when no
    /// other process got there first. An IoError or a FormatError when that fails.
    static DemoPublisher prepare(const DemoVendorData &data);

    /// The signing key (its secret half lives only in the data folder and this process).
    const test::PublisherKey &key() const { return _key; }
    /// "publication-trust.v1.json" in the data folder.
    QString trustRegistryPath() const;
    /// The registry's text.
    QByteArray trustRegistry() const;

private:
    DemoPublisher(QString folder, test::PublisherKey key);

    QString _folder;
    test::PublisherKey _key;
};

/// Writes bytes under name in folder unless a file of that name exists already, through a private
/// name renamed into place without replacing, so that concurrent writers never mix their files.
void publishDemoFile(const QString &folder, const QString &name, const QByteArray &bytes);

} // namespace lunveris::demo
