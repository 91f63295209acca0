#pragma once

#include "package-tools/reader_policy_envelope_signer.h"

#include <QByteArray>
#include <QString>

namespace lunveris::demo {

/// The demo vendor's generated folder, made on first use and never inside the repository: a CA with a
/// certificate for localhost (through the openssl command), the runtime policy signing key and the
/// policy trust registry that a demo build of the reader ships.
class DemoVendorData {
public:
    /// The key id of the generated policy key: a production-looking id, since the reader refuses
    /// keys whose id names "test" or "fixture".
    static constexpr const char *policyKeyId = "lunveris-reader-policy-2025-01";

    /// The folder the build names (LUNVERIS_DEMO_VENDOR_DATA).
    static QString defaultFolder();

    /// Opens folder, generating it first when it does not exist. Generation happens in a private
    /// folder beside it that is then renamed into place, so processes starting together all end up
    /// with the same complete folder. An IoError when generating fails.
    static DemoVendorData prepare(const QString &folder);

    const QString &folder() const { return _folder; }
    /// "ca-certificate.pem": the CA that the reader's development builds and tests trust.
    QString caCertificatePath() const;
    /// "localhost-certificate.pem" and "localhost-key.pem": the server's TLS identity, for "localhost",
    /// 127.0.0.1 and ::1.
    QString serverCertificatePath() const;
    QString serverKeyPath() const;
    /// "reader-policy-trust.v1.json": the registry naming the policy key as the one trusted key.
    QString policyTrustRegistryPath() const;
    /// The registry's text.
    QByteArray policyTrustRegistry() const;
    /// The signer of the policy key kept in "policy-signing-key.json" (its key id and 32-byte seed).
    const test::ReaderPolicyEnvelopeSigner &policySigner() const { return _policySigner; }

private:
    DemoVendorData(QString folder, test::ReaderPolicyEnvelopeSigner policySigner);

    QString _folder;
    test::ReaderPolicyEnvelopeSigner _policySigner;
};

} // namespace lunveris::demo
