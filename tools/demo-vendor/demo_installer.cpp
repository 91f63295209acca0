/*
 * Creates, once per vendor data folder, a demo code-signing set with openssl and osslsigncode: a
 * self-signed CA, a signer and a time-stamping certificate issued by it, a minimal x64 PE image
 * signed with Authenticode and time-stamped, and a JSON registry naming the expected signer.
 * prepare builds all of it in a private staging directory and renames that into place, so the
 * folder is either absent or complete. DemoInstaller then only hands out paths into that folder
 * and reads the signed installer. serveInstaller puts installer bytes on a versioned download path
 * of a demo vendor server.
 */
#include "demo_installer.h"

#include "demo_vendor_server.h"

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QtEndian>

#include <sys/stat.h>

namespace lunveris::demo {

namespace {

// Read limit for the signed installer; the image is 1024 bytes (2 × 0x200) before signing.
constexpr qint64 maximumSignedInstallerBytes = 64 * 1024 * 1024;

const QString codeSigningFolderName = QStringLiteral("code-signing");
const QString codeSigningCaName = QStringLiteral("ca-certificate.pem");
const QString artifactRegistryName = QStringLiteral("reader-artifact-signing.v1.json");
const QString signedInstallerName = QStringLiteral("setup.exe");

void runSigningTool(const QString &program, const QString &workingDirectory, const QStringList &arguments)
{
    // The working directory lets the bare file names in arguments resolve inside the signing
    // folder. Merged channels put the tool's error output into the message.
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A tool's one-off set-up: waiting here blocks nothing but its own start.
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        // Thrown when the tool does not finish within 60 s, crashes or exits non-zero; e.g.
        // "openssl req failed: " followed by its output.
        throw IoError(
            QStringLiteral("%1 %2 failed: %3")
                .arg(program, arguments.value(0), QString::fromLocal8Bit(process.readAll()).trimmed()));
    }
}

void runSigningOpenSsl(const QString &folder, const QStringList &arguments)
{
    runSigningTool(QStringLiteral("openssl"), folder, arguments);
}

/// A key and a certificate for subject, issued by the CA in folder, with the extensions of extensions.
void issueSigningCertificate(const QString &folder, const QString &name, const QString &subject,
                             const QByteArray &extensions)
{
    // The extension and request files are temporaries named after name. E.g. "signer" yields
    // signer-key.pem and signer-certificate.pem, which later steps refer to by exactly those
    // names.
    const QString extensionFile = name + QStringLiteral(".ext");
    const QString request = name + QStringLiteral(".csr");
    writeFileFlushed(joinPath(folder, extensionFile), extensions);
    // First step: a new unencrypted P-256 key and a certificate request for subject.
    runSigningOpenSsl(folder,
                      {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), name + QStringLiteral("-key.pem"),
                       QStringLiteral("-out"), request, QStringLiteral("-subj"), subject});
    // Second step: the CA in the same folder signs the request with the extension file. The serial
    // comes from the clock in milliseconds.
    runSigningOpenSsl(folder, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                               QStringLiteral("-CA"), codeSigningCaName, QStringLiteral("-CAkey"),
                               QStringLiteral("ca-key.pem"), QStringLiteral("-set_serial"),
                               QString::number(QDateTime::currentMSecsSinceEpoch()), QStringLiteral("-out"),
                               name + QStringLiteral("-certificate.pem"), QStringLiteral("-days"),
                               QStringLiteral("825"), QStringLiteral("-sha256"), QStringLiteral("-extfile"),
                               extensionFile});
    // When either step throws, these temporaries stay behind in the staging folder, which prepare
    // removes.
    removeFile(joinPath(folder, extensionFile));
    removeFile(joinPath(folder, request));
}

// The order is required: the CA comes first because both issued certificates need its key and
// certificate. The time-stamp chain needs the time-stamp certificate, signing needs the chain and
// both keys, and the registry comes last.
void generateCodeSigning(const QString &folder)
{
    runSigningOpenSsl(
        folder,
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-keyout"), QStringLiteral("ca-key.pem"), QStringLiteral("-out"), codeSigningCaName,
         QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"),
         QStringLiteral("/CN=Lunveris Demo Code Signing CA/O=Lunveris Demo Vendor"),
         QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
         QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    // The subject uses the same constants that the registry lists as the expected signer, so the
    // signature matches what the registry demands.
    issueSigningCertificate(folder, QStringLiteral("signer"),
                            QStringLiteral("/CN=%1/O=%2")
                                .arg(QString::fromLatin1(DemoInstaller::signerCommonName),
                                     QString::fromLatin1(DemoInstaller::signerOrganization)),
                            QByteArrayLiteral("basicConstraints=CA:FALSE\n"
                                              "keyUsage=critical,digitalSignature\n"
                                              "extendedKeyUsage=codeSigning\n"));
    issueSigningCertificate(folder, QStringLiteral("timestamp"),
                            QStringLiteral("/CN=Lunveris Demo Time Stamping/O=Lunveris Demo Vendor"),
                            QByteArrayLiteral("basicConstraints=CA:FALSE\n"
                                              "keyUsage=critical,digitalSignature\n"
                                              "extendedKeyUsage=critical,timeStamping\n"));
    // The time stamp carries its certificate with the CA's.
    writeFileFlushed(
        joinPath(folder, QStringLiteral("timestamp-chain.pem")),
        readFileBytes(joinPath(folder, QStringLiteral("timestamp-certificate.pem")), 1024 * 1024) +
            readFileBytes(joinPath(folder, codeSigningCaName), 1024 * 1024));
    // Restricts the three private keys to their owner.
    for (const QString &key : {QStringLiteral("ca-key.pem"), QStringLiteral("signer-key.pem"),
                               QStringLiteral("timestamp-key.pem")}) {
        ::chmod(QFile::encodeName(joinPath(folder, key)).constData(), 0600);
    }

    // The unsigned image is written only to be signed and is removed afterwards.
    writeFileFlushed(joinPath(folder, QStringLiteral("unsigned.exe")),
                     DemoInstaller::minimalPortableExecutable());
    // Signs with SHA-256 and the signer's key. The time stamp is made locally from the time-stamp
    // key at the current time, not fetched from a server.
    runSigningTool(QStringLiteral("osslsigncode"), folder,
                   {QStringLiteral("sign"), QStringLiteral("-certs"),
                    QStringLiteral("signer-certificate.pem"), QStringLiteral("-key"),
                    QStringLiteral("signer-key.pem"), QStringLiteral("-h"), QStringLiteral("sha256"),
                    QStringLiteral("-n"), QStringLiteral("Lunveris Reader"), QStringLiteral("-TSA-certs"),
                    QStringLiteral("timestamp-chain.pem"), QStringLiteral("-TSA-key"),
                    QStringLiteral("timestamp-key.pem"), QStringLiteral("-TSA-time"),
                    QString::number(QDateTime::currentSecsSinceEpoch()), QStringLiteral("-in"),
                    QStringLiteral("unsigned.exe"), QStringLiteral("-out"), signedInstallerName});
    removeFile(joinPath(folder, QStringLiteral("unsigned.exe")));

    // Describes what a verifier should expect of the signature; nothing here contacts
    // timestamp_url.
    const JsonObject registry{
        {QStringLiteral("authenticode"),
         JsonObject{
             {QStringLiteral("expected_signer_common_name"),
              QString::fromLatin1(DemoInstaller::signerCommonName)},
             {QStringLiteral("expected_signer_organization"),
              QString::fromLatin1(DemoInstaller::signerOrganization)},
             {QStringLiteral("timestamp_url"), "https://localhost/timestamp"},
             {QStringLiteral("timestamp_digest_algorithm"), "SHA256"},
         }},
    };
    writeFileFlushed(joinPath(folder, artifactRegistryName), writeJson(registry) + '\n');
}

// These helpers write a value in little-endian order at a byte offset, whatever the host's order.
// The offset plus the value's width must stay within bytes.
void putLittleEndian16(QByteArray &bytes, qsizetype at, quint16 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

void putLittleEndian32(QByteArray &bytes, qsizetype at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

void putLittleEndian64(QByteArray &bytes, qsizetype at, quint64 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

} // namespace

// The image is two 0x200-byte file blocks: headers in the first, the section's raw data in the
// second. The section table starts at 0x40 + 4 + 20 + 240 = 0x148, and its single 40-byte entry
// ends well inside the first block.
QByteArray DemoInstaller::minimalPortableExecutable()
{
    constexpr quint32 fileAlignment = 0x200;
    constexpr quint32 sectionAlignment = 0x1000;
    constexpr qsizetype peOffset = 0x40;
    constexpr qsizetype coffOffset = peOffset + 4;
    constexpr quint16 optionalHeaderSize = 240;
    constexpr qsizetype optionalOffset = coffOffset + 20;
    constexpr qsizetype sectionOffset = optionalOffset + optionalHeaderSize;

    // Zero-filled, so every field not set below stays zero.
    QByteArray image(2 * fileAlignment, '\0');
    // DOS header: the signature and where the PE header starts.
    image[0] = 'M';
    image[1] = 'Z';
    // Offset 0x3c holds where the PE header starts.
    putLittleEndian32(image, 0x3c, peOffset);
    image.replace(peOffset, 4, QByteArray("PE\0\0", 4));
    // COFF header: x64, one section, an executable image for large addresses.
    putLittleEndian16(image, coffOffset, 0x8664);
    putLittleEndian16(image, coffOffset + 2, 1);
    putLittleEndian16(image, coffOffset + 16, optionalHeaderSize);
    putLittleEndian16(image, coffOffset + 18, 0x0022);
    // Optional header (PE32+).
    putLittleEndian16(image, optionalOffset, 0x020b);
    image[optionalOffset + 2] = 14;                                  // linker version
    putLittleEndian32(image, optionalOffset + 4, fileAlignment);     // size of code
    putLittleEndian32(image, optionalOffset + 16, sectionAlignment); // entry point
    putLittleEndian32(image, optionalOffset + 20, sectionAlignment); // base of code
    putLittleEndian64(image, optionalOffset + 24, 0x140000000ULL);   // image base
    putLittleEndian32(image, optionalOffset + 32, sectionAlignment);
    putLittleEndian32(image, optionalOffset + 36, fileAlignment);
    putLittleEndian16(image, optionalOffset + 40, 6);                    // operating system version
    putLittleEndian16(image, optionalOffset + 48, 6);                    // subsystem version
    // One header page plus the single section page: 2 × 0x1000.
    putLittleEndian32(image, optionalOffset + 56, 2 * sectionAlignment); // size of image
    putLittleEndian32(image, optionalOffset + 60, fileAlignment);        // size of headers
    putLittleEndian16(image, optionalOffset + 68, 3);                    // console subsystem
    putLittleEndian16(image, optionalOffset + 70, 0x8160); // high entropy, dynamic base, NX, terminal server
    putLittleEndian64(image, optionalOffset + 72, 0x100000);
    putLittleEndian64(image, optionalOffset + 80, 0x1000);
    putLittleEndian64(image, optionalOffset + 88, 0x100000);
    putLittleEndian64(image, optionalOffset + 96, 0x1000);
    putLittleEndian32(image, optionalOffset + 108, 16); // data directories, the security one among them
    // The one section, ".text", holding a single "ret".
    image.replace(sectionOffset, 8, QByteArray(".text\0\0\0", 8));
    // Virtual size 1, so only the one ret byte counts. The section maps to 0x1000, and its 0x200
    // bytes of raw data start at file offset 0x200.
    putLittleEndian32(image, sectionOffset + 8, 1);
    putLittleEndian32(image, sectionOffset + 12, sectionAlignment);
    putLittleEndian32(image, sectionOffset + 16, fileAlignment);
    putLittleEndian32(image, sectionOffset + 20, fileAlignment);
    putLittleEndian32(image, sectionOffset + 36, 0x60000020); // code, executable, readable
    // The ret sits at the start of the section's raw data, which is mapped at the entry point
    // 0x1000.
    image[fileAlignment] = char(0xc3);
    return image;
}

// An existing entry at folder is used as it is. Otherwise the set is generated in a staging
// directory and renamed without replacing. On failure the staging directory is removed and the
// error is rethrown, unless a directory now stands at folder.
DemoInstaller DemoInstaller::prepare(const DemoVendorData &data)
{
    const QString parent = data.folder();
    const QString folder = joinPath(parent, codeSigningFolderName);
    if (entryType(folder) == FileEntryType::missing) {
        const QString staging = createPrivateTemporaryDirectory(parent, QStringLiteral(".code-signing-"));
        try {
            generateCodeSigning(staging);
            renameWithoutReplacing(staging, folder);
        } catch (...) {
            removeTreeInsideRoot(parent, staging);
            // Another process may have published its folder first; that one serves as well.
            if (entryType(folder) != FileEntryType::directory) {
                throw;
            }
        }
    }
    // Only the folder is kept; the files are read when asked for.
    return DemoInstaller(folder);
}

QString DemoInstaller::caCertificatePath() const
{
    return joinPath(_folder, codeSigningCaName);
}

QString DemoInstaller::artifactSigningRegistryPath() const
{
    return joinPath(_folder, artifactRegistryName);
}

QString DemoInstaller::installerPath() const
{
    return joinPath(_folder, signedInstallerName);
}

QByteArray DemoInstaller::installerBytes() const
{
    // Reads the file anew on each call, up to maximumSignedInstallerBytes.
    return readFileBytes(installerPath(), maximumSignedInstallerBytes);
}

QString demoInstallerPath(const QString &version)
{
    // The version appears both as a folder and inside the file name.
    return QStringLiteral("/downloads/reader/%1/LunverisReader-%1-windows-x64-setup.exe").arg(version);
}

void serveInstaller(DemoVendorServer &server, const QString &version, QByteArray installer)
{
    // The bytes move into the handler, which answers every GET on this path with the same
    // installer.
    server.route(QByteArrayLiteral("GET"), demoInstallerPath(version).toUtf8(),
                 [installer = std::move(installer)](const DemoRequest &) {
                     return DemoResponse::withBody(200, installer,
                                                   QByteArrayLiteral("application/octet-stream"));
                 });
}

} // namespace lunveris::demo
