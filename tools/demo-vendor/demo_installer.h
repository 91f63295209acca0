#pragma once

#include "demo_vendor_data.h"

#include <QByteArray>
#include <QString>

namespace lunveris::demo {

class DemoVendorServer;

/// The demo vendor's signed reader installer and the code-signing identity behind it, kept in the
/// folder "code-signing" of its data folder: a code-signing CA, a signer certificate for
/// signerCommonName and signerOrganization, a time-stamping certificate issued by the same CA, the
/// installer-signing registry that a demo build ships (LUNVERIS_ARTIFACT_SIGNING_REGISTRY), and a minimal
/// Windows program signed and time-stamped by osslsigncode's own time-stamping authority.
class DemoInstaller {
public:
    static constexpr const char *signerCommonName = "Lunveris Demo Reader Signing";
    static constexpr const char *signerOrganization = "Lunveris Demo Vendor";

    /// Opens the folder in data's folder, generating it first when it is missing; processes starting
    /// together end up with the same folder. An IoError when openssl or osslsigncode fails.
    static DemoInstaller prepare(const DemoVendorData &data);

    /// "ca-certificate.pem": the CA of the signer and the time stamp, which demo and test builds trust
    /// for code signing (LUNVERIS_CODE_SIGNING_CA_CERTIFICATES).
    QString caCertificatePath() const;
    /// "reader-artifact-signing.v1.json": the registry naming the demo signer.
    QString artifactSigningRegistryPath() const;
    /// "setup.exe": the signed installer.
    QString installerPath() const;
    /// The signed installer's bytes.
    QByteArray installerBytes() const;

    /// A PE32+ program for x64 whose one section returns at once, with the headers that Authenticode
    /// tools expect (checksum field, security directory); written here, as there is no Windows compiler.
    static QByteArray minimalPortableExecutable();

private:
    explicit DemoInstaller(QString folder) : _folder(std::move(folder)) {}

    QString _folder;
};

/// "/downloads/reader/<version>/LunverisReader-<version>-windows-x64-setup.exe".
QString demoInstallerPath(const QString &version);

/// Serves installer at demoInstallerPath(version).
void serveInstaller(DemoVendorServer &server, const QString &version, QByteArray installer);

} // namespace lunveris::demo
