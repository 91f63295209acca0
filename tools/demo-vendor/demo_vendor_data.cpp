/*
 * Creates and loads the demo vendor's data folder. prepare resolves the folder, and when it is
 * missing builds everything in a private staging folder beside it: openssl makes a CA and a
 * localhost certificate signed by it, a random 32-byte seed is saved as a JSON key file, and the
 * trust registry is written from that key. The staging folder is then renamed into place without
 * replacing, and the key file is parsed into the signer the returned object keeps. The path
 * accessors only join fixed file names to the folder.
 */
#include "demo_vendor_data.h"

#include "platform/base64.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>

#include <array>

#include <sys/stat.h>

namespace lunveris::demo {

namespace {

// Size limit passed to readFileBytes for both the key file and the registry.
constexpr qint64 maximumFileBytes = 1024 * 1024;

const QString caCertificateName = QStringLiteral("ca-certificate.pem");
const QString caKeyName = QStringLiteral("ca-key.pem");
const QString serverCertificateName = QStringLiteral("localhost-certificate.pem");
const QString serverKeyName = QStringLiteral("localhost-key.pem");
const QString policyKeyName = QStringLiteral("policy-signing-key.json");
const QString policyRegistryName = QStringLiteral("reader-policy-trust.v1.json");

// Runs openssl inside workingDirectory, so relative output names land there; stdout and stderr are
// merged so the IoError carries the tool's own message, tagged with the subcommand in
// arguments[0]. A 60-second timeout, a crash or a nonzero exit code all throw.
void runOpenSsl(const QString &workingDirectory, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // A tool's one-off set-up: waiting here blocks nothing but its own start.
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        throw IoError(QStringLiteral("openssl %1 failed: %2")
                          .arg(arguments.value(0), QString::fromLocal8Bit(process.readAll()).trimmed()));
    }
}

// Three openssl runs in order: a self-signed CA with a new P-256 key, a new key and signing
// request for localhost, then that request signed by the CA with the extensions in localhost.ext;
// the third run reads the CA files the first one wrote.
void generateCertificates(const QString &folder)
{
    // Shared key options: a fresh EC key on prime256v1, written without a passphrase (-nodes) so
    // the server can load it unattended.
    const QStringList ecKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                               QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    runOpenSsl(folder,
               QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
                   QStringList{QStringLiteral("-keyout"), caKeyName, QStringLiteral("-out"),
                               caCertificateName, QStringLiteral("-days"), QStringLiteral("3650"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=Lunveris Demo Vendor CA"),
                               QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                               QStringLiteral("-addext"),
                               QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    runOpenSsl(folder, QStringList{QStringLiteral("req")} + ecKey +
                           QStringList{QStringLiteral("-keyout"), serverKeyName, QStringLiteral("-out"),
                                       QStringLiteral("localhost.csr"), QStringLiteral("-subj"),
                                       QStringLiteral("/CN=localhost")});
    writeFileFlushed(joinPath(folder, QStringLiteral("localhost.ext")),
                     QByteArrayLiteral("basicConstraints=CA:FALSE\n"
                                       "keyUsage=critical,digitalSignature,keyEncipherment\n"
                                       "extendedKeyUsage=serverAuth\n"
                                       "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n"));
    // -CAcreateserial makes openssl write ca-certificate.srl beside the CA; it is removed below
    // together with the request and the extension file.
    runOpenSsl(folder,
               {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                QStringLiteral("localhost.csr"), QStringLiteral("-CA"), caCertificateName,
                QStringLiteral("-CAkey"), caKeyName, QStringLiteral("-CAcreateserial"),
                QStringLiteral("-out"), serverCertificateName, QStringLiteral("-days"), QStringLiteral("825"),
                QStringLiteral("-sha256"), QStringLiteral("-extfile"), QStringLiteral("localhost.ext")});
    // Only entries that are regular files are removed, so a name that was never written is
    // skipped.
    for (const QString &name : {QStringLiteral("localhost.csr"), QStringLiteral("localhost.ext"),
                                QStringLiteral("ca-certificate.srl")}) {
        if (entryType(joinPath(folder, name)) == FileEntryType::file) {
            removeFile(joinPath(folder, name));
        }
    }
}

/// {"key_id", "seed"}: the policy key as its id and the Base64 of its 32-byte Ed25519 seed.
test::ReaderPolicyEnvelopeSigner readPolicySigner(const QString &path)
{
    // Any document other than an object with string key_id and string seed ends in a FormatError
    // below.
    const JsonValue document = parseJson(readFileBytes(path, maximumFileBytes));
    const JsonValue *keyId = document.isObject() ? document.toObject().value("key_id") : nullptr;
    const JsonValue *seed = document.isObject() ? document.toObject().value("seed") : nullptr;
    if (keyId == nullptr || !keyId->isString() || seed == nullptr || !seed->isString()) {
        throw FormatError(QStringLiteral("Invalid demo policy key file."));
    }
    // The seed is decoded from standard Base64 and handed to the signer with the key id.
    return test::ReaderPolicyEnvelopeSigner(decodeBase64(seed->toString(), Base64Variant::standard),
                                            keyId->toString());
}

void generate(const QString &folder)
{
    generateCertificates(folder);
    // Eight 32-bit words from the system generator make the seed: sizeof(words) is 8 × 4 = 32
    // bytes.
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    const QByteArray seed(reinterpret_cast<const char *>(words.data()), sizeof(words));
    // The key file holds key_id and the Base64 seed, the shape readPolicySigner expects.
    const QString keyPath = joinPath(folder, policyKeyName);
    writeFileFlushed(keyPath,
                     writeJson(JsonObject{
                         {QStringLiteral("key_id"), QString::fromLatin1(DemoVendorData::policyKeyId)},
                         {QStringLiteral("seed"), encodeBase64(seed, Base64Variant::standard)},
                     }));
    ::chmod(QFile::encodeName(keyPath).constData(), 0600);
    // The registry comes from the signer parsed back out of the key file just written, the same
    // path prepare takes later, so registry and key file describe the same key.
    writeFileFlushed(joinPath(folder, policyRegistryName), readPolicySigner(keyPath).registryText().toUtf8());
}

} // namespace

DemoVendorData::DemoVendorData(QString folder, test::ReaderPolicyEnvelopeSigner policySigner)
    : _folder(std::move(folder)), _policySigner(std::move(policySigner))
{
}

QString DemoVendorData::defaultFolder()
{
    // The build's macro must expand to a string literal, as QStringLiteral requires.
    return QStringLiteral(LUNVERIS_DEMO_VENDOR_DATA);
}

DemoVendorData DemoVendorData::prepare(const QString &folder)
{
    // Relative names resolve against the working directory, and cleanPath folds "." and ".." so
    // one folder named two ways yields one path.
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // An existing entry is used as it is; only a missing one triggers generation.
    if (entryType(absolute) == FileEntryType::missing) {
        const QString parent = QFileInfo(absolute).path();
        if (!QDir().mkpath(parent)) {
            throw IoError(QStringLiteral("Cannot create the demo vendor's data folder."));
        }
        // Staging in the same parent keeps the final rename on one file system.
        const QString staging = createPrivateTemporaryDirectory(parent, QStringLiteral(".demo-vendor-"));
        try {
            generate(staging);
            // The rename never replaces a folder that appeared meanwhile; an exception from it or
            // from generate reaches the catch below.
            renameWithoutReplacing(staging, absolute);
        } catch (...) {
            // The staging folder is removed on every failure; the error is then rethrown unless a
            // directory now stands at the final path.
            removeTreeInsideRoot(parent, staging);
            // Another process may have published its folder first; that one serves as well.
            if (entryType(absolute) != FileEntryType::directory) {
                throw;
            }
        }
    }
    // Both paths end here: the key file is read from the final folder whether this process or
    // another generated it.
    return DemoVendorData(absolute, readPolicySigner(joinPath(absolute, policyKeyName)));
}

QString DemoVendorData::caCertificatePath() const
{
    return joinPath(_folder, caCertificateName);
}

QString DemoVendorData::serverCertificatePath() const
{
    return joinPath(_folder, serverCertificateName);
}

QString DemoVendorData::serverKeyPath() const
{
    return joinPath(_folder, serverKeyName);
}

QString DemoVendorData::policyTrustRegistryPath() const
{
    return joinPath(_folder, policyRegistryName);
}

QByteArray DemoVendorData::policyTrustRegistry() const
{
    // The registry's bytes, read with the same size limit as the key file.
    return readFileBytes(policyTrustRegistryPath(), maximumFileBytes);
}

} // namespace lunveris::demo
