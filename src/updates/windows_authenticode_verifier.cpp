/*
 * Verifies a downloaded installer by running a fixed PowerShell script over it and comparing the
 * script's JSON summary with the signer named in a trust asset. verify copies the asset reader,
 * the runner and the asset path into a free coroutine. The coroutine checks that the file exists,
 * reads and validates the trust asset, and runs powershell.exe with the script as an encoded
 * command and the installer path in an environment variable. It then checks the exit code and
 * matches the output against the expected signer. The trust asset is read again on every
 * verification, and each rejection is a StateError.
 */
#include "updates/windows_authenticode_verifier.h"

#include "platform/asset_reader.h"
#include "platform/authenticode_runner.h"
#include "platform/base64.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/json_members.h"
#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/text.h"

#include <QFileInfo>
#include <QUrl>

namespace lunveris {

namespace {

using namespace Qt::StringLiterals;

// The two signer names the script's output must equal exactly. They come from the trust asset's
// "authenticode" object.
struct ExpectedSigner {
    QString commonName;
    QString organization;
};

// Every malformed trust asset gives this same message, whichever key was missing or wrong.
[[noreturn]] void failTrustConfiguration()
{
    throw StateError(QStringLiteral("Installer trust configuration is invalid."));
}

ExpectedSigner readExpectedSigner(const AssetReader &assets, const QString &path)
{
    // JSON syntax errors from parseJson leave here before any shape check runs.
    const JsonValue document = parseJson(assets.readBytes(path));
    if (!document.isObject()) {
        failTrustConfiguration();
    }
    const JsonObject *authenticode = json::findObject(document.toObject(), "authenticode"_L1);
    if (authenticode == nullptr) {
        failTrustConfiguration();
    }
    const QString *commonName = json::findNonEmptyText(*authenticode, "expected_signer_common_name"_L1);
    const QString *organization = json::findNonEmptyText(*authenticode, "expected_signer_organization"_L1);
    // The timestamp URL is required and checked but never returned. Only its presence and form
    // make the asset acceptable.
    const QString *timestampUrl = json::findString(*authenticode, "timestamp_url"_L1);
    if (commonName == nullptr || organization == nullptr || timestampUrl == nullptr ||
        !json::isString(*authenticode, "timestamp_digest_algorithm"_L1, u"SHA256")) {
        failTrustConfiguration();
    }
    // Strict parsing with a required scheme rejects, for example, a bare host name, which QUrl
    // would take as a relative path with an empty scheme.
    const QUrl url(*timestampUrl, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        failTrustConfiguration();
    }
    return {*commonName, *organization};
}

// Returns false for output that is not an object. Otherwise it needs status "Valid", the exact
// expected common name and organization, and a non-empty timestamp subject. The script sends an
// empty organization when the subject has no O= line, which therefore never matches.
bool matchesSigner(const JsonValue &output, const ExpectedSigner &expected)
{
    if (!output.isObject()) {
        return false;
    }
    const JsonObject &summary = output.toObject();
    const QString *timestampSubject = json::findString(summary, "timestamp_subject"_L1);
    return json::isString(summary, "status"_L1, u"Valid") &&
           json::isString(summary, "common_name"_L1, expected.commonName) &&
           json::isString(summary, "organization"_L1, expected.organization) && timestampSubject != nullptr &&
           isNonEmptyText(*timestampSubject);
}

QCoro::Task<void> verifyInstallerSignature(std::shared_ptr<const AssetReader> assets,
                                           ProcessRunner runPowerShell, QString trustAssetPath, QString file)
{
    // An absolute path keeps the file the script reads independent of the working directory the
    // runner gives powershell.exe.
    const QString absolute = QFileInfo(file).absoluteFilePath();
    // The file check runs before the trust asset is read. A missing installer is therefore
    // reported as unverifiable even when the asset is broken too.
    if (entryType(absolute) != FileEntryType::file) {
        throw StateError(QStringLiteral("Installer authenticity cannot be verified."));
    }
    const ExpectedSigner expected = readExpectedSigner(*assets, trustAssetPath);
    // The path goes through an environment variable rather than the command line, so it needs no
    // quoting. The script reads it with -LiteralPath, so wildcard characters in it are taken
    // literally.
    QCoro::Task<ProcessResult> running =
        runPowerShell(QStringLiteral("powershell.exe"), WindowsAuthenticodeVerifier::powerShellArguments(),
                      {{QString::fromLatin1(installerPathVariable), absolute}});
    const ProcessResult result = co_await std::move(running);
    // With $ErrorActionPreference 'Stop', a missing signer or timestamp certificate, or a failing
    // cmdlet, ends the script with an error before any output is written.
    if (result.exitCode != 0) {
        throw StateError(QStringLiteral("Installer signature verification failed."));
    }
    // A syntax error in the script's output passes on from parseJson; it is not reported as a
    // mismatch.
    if (!matchesSigner(parseJson(result.standardOutput), expected)) {
        throw StateError(QStringLiteral("Installer signer identity does not match Lunveris."));
    }
}

} // namespace

WindowsAuthenticodeVerifier::WindowsAuthenticodeVerifier(std::shared_ptr<const AssetReader> assets,
                                                         ProcessRunner runPowerShell, QString trustAssetPath)
    : _assets(std::move(assets))
    , _runPowerShell(std::move(runPowerShell))
    , _trustAssetPath(std::move(trustAssetPath))
{
}

QCoro::Task<void> WindowsAuthenticodeVerifier::verify(QString file)
{
    // By value, so that the check outlives the verifier if need be.
    return verifyInstallerSignature(_assets, _runPowerShell, _trustAssetPath, std::move(file));
}

QString WindowsAuthenticodeVerifier::script()
{
    // The script sets output to UTF-8 without a byte order mark so the JSON parser can read names
    // beyond ASCII. It splits the decoded subject into lines and keeps the first O= value. It
    // emits one compressed JSON line whose keys are exactly those matchesSigner reads.
    return QStringLiteral(
        "$ErrorActionPreference = 'Stop'\n"
        "[Console]::OutputEncoding = [System.Text.UTF8Encoding]::new($false)\n"
        "$signature = Get-AuthenticodeSignature -LiteralPath $env:LUNVERIS_INSTALLER_PATH\n"
        "if ($null -eq $signature.SignerCertificate) { throw 'missing_signer' }\n"
        "if ($null -eq $signature.TimeStamperCertificate) { throw 'missing_timestamp' }\n"
        "$subject = $signature.SignerCertificate.SubjectName.Decode("
        "[System.Security.Cryptography.X509Certificates.X500DistinguishedNameFlags]::UseNewLines)\n"
        "$organization = ''\n"
        "foreach ($line in ($subject -split \"`r?`n\")) {\n"
        "  if ($line.StartsWith('O=')) { $organization = $line.Substring(2); break }\n"
        "}\n"
        "[ordered]@{\n"
        "  status = $signature.Status.ToString()\n"
        "  common_name = $signature.SignerCertificate.GetNameInfo("
        "[System.Security.Cryptography.X509Certificates.X509NameType]::SimpleName, $false)\n"
        "  organization = $organization\n"
        "  timestamp_subject = $signature.TimeStamperCertificate.Subject\n"
        "} | ConvertTo-Json -Compress\n");
}

QStringList WindowsAuthenticodeVerifier::powerShellArguments()
{
    const QString text = script();
    QByteArray littleEndian;
    // Two bytes per UTF-16 code unit. Surrogate pairs are encoded unit by unit, as -EncodedCommand
    // expects.
    littleEndian.reserve(text.size() * 2);
    for (const QChar unit : text) {
        // Low byte first, then high byte: for example 'A' (U+0041) becomes 0x41 followed by 0x00.
        littleEndian.append(char(unit.unicode() & 0xff));
        littleEndian.append(char(unit.unicode() >> 8));
    }
    // -NoProfile keeps user profile scripts from adding output before the JSON. -NonInteractive
    // keeps the process from waiting for input.
    return {QStringLiteral("-NoLogo"), QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
            QStringLiteral("-EncodedCommand"), encodeBase64(littleEndian, Base64Variant::standard)};
}

} // namespace lunveris
