/*
 * Tests the Windows Authenticode check on an installer. A WindowsAuthenticodeVerifier reads a
 * signing asset, checks its trust rules, then runs a process runner and judges the exit code and
 * the JSON it prints. The main fixture swaps the real runner for a scripted one that records the
 * program, arguments and environment it got and answers with a fixed exit code and output, so one
 * call through verifyWith shows both what was run and the verdict. A second fixture runs the
 * osslsigncode runner on the demo vendor's signed installer, and the last suite feeds osslsigncode
 * reports straight to the function that turns them into the script's answer.
 */
#include "updates/windows_authenticode_verifier.h"

#include "platform/authenticode_runner.h"
#include "platform/base64.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/json_reader.h"

#include "demo_installer.h"
#include "demo_vendor_data.h"
#include "support/failure_of.h"
#include "support/memory_asset_reader.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using demo::DemoInstaller;

// The asset path the verifier reads. SetUp stores the valid asset here, and the asset cases
// overwrite it before verifying.
const QString signingAssetPath = u"releases/reader-artifact-signing.v1.json"_s;

// The asset every asset case starts from. signingAssetWith edits it by text replacement, and
// QString::replace changes every occurrence, so replacing the quoted signer name with its trailing
// comma changes both expected fields at once.
const QString validSigningAsset =
    uR"({"authenticode":{"expected_signer_common_name":"Lunveris Software Ltd",)"
    uR"("expected_signer_organization":"Lunveris Software Ltd",)"
    uR"("timestamp_url":"http://timestamp.example.com","timestamp_digest_algorithm":"SHA256"}})"_s;

// A script answer for a good signature: status Valid, the two signer names the asset expects, and
// a non-blank timestamp subject. The output cases derive their inputs from it by byte replacement.
const QByteArray validScriptOutput =
    R"({"status":"Valid","common_name":"Lunveris Software Ltd",)"
    R"("organization":"Lunveris Software Ltd","timestamp_subject":"CN=Time Stamping"})";

/// What the scripted runner was asked, and what it answers.
struct ScriptedPowerShellRun {
    QString program;
    QStringList arguments;
    QMap<QString, QString> environment;
    // Counts runs, so tests can show the script never ran when an earlier check failed. The other
    // fields keep only the last call.
    int calls = 0;
};

// The coroutine records each call into the shared run and answers with the given exit code and
// output. The run is shared so the fixture can still read it after the verifier that owned the
// runner is gone.
ProcessRunner scriptedPowerShell(std::shared_ptr<ScriptedPowerShellRun> run, int exitCode, QByteArray output)
{
    return [run, exitCode, output](QString program, QStringList arguments,
                                   QMap<QString, QString> environment) -> QCoro::Task<ProcessResult> {
        ++run->calls;
        run->program = program;
        run->arguments = arguments;
        run->environment = environment;
        co_return ProcessResult{exitCode, output};
    };
}

class WindowsAuthenticodeVerifierTest : public test::TemporaryDirectoryTest {
protected:
    void SetUp() override
    {
        test::TemporaryDirectoryTest::SetUp();
        // The installer must exist, because a missing file fails before the runner is called.
        writeFile(u"setup.exe"_s, "installer");
        _assets->setText(signingAssetPath, validSigningAsset);
    }

    QString verifyWith(int exitCode, QByteArray output)
    {
        // A fresh verifier on each call, so it sees whatever asset the test stored just before.
        WindowsAuthenticodeVerifier verifier(_assets, scriptedPowerShell(_run, exitCode, std::move(output)));
        // Gives the message of a StateError the check ends in, and test::noFailure when it passes.
        return test::failureOf<StateError>(verifier.verify(path(u"setup.exe"_s)));
    }

    std::shared_ptr<test::MemoryAssetReader> _assets = std::make_shared<test::MemoryAssetReader>();
    std::shared_ptr<ScriptedPowerShellRun> _run = std::make_shared<ScriptedPowerShellRun>();
};

TEST_F(WindowsAuthenticodeVerifierTest, RunsThePowerShellScriptOnTheInstaller)
{
    EXPECT_EQ(verifyWith(0, validScriptOutput), test::noFailure);

    EXPECT_EQ(_run->program, u"powershell.exe"_s);
    // PowerShell is given four fixed switches plus the encoded command.
    ASSERT_EQ(_run->arguments.size(), 5);
    EXPECT_EQ(_run->arguments.first(4),
              (QStringList{u"-NoLogo"_s, u"-NoProfile"_s, u"-NonInteractive"_s, u"-EncodedCommand"_s}));
    const QByteArray encoded = decodeBase64(_run->arguments[4], Base64Variant::standard);
    // The decoded bytes are read as UTF-16 code units, so their count must be even.
    ASSERT_EQ(encoded.size() % 2, 0);
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(encoded.constData()), encoded.size() / 2),
              WindowsAuthenticodeVerifier::script());
    // The script takes the installer path from the environment, not from its own text, so the path
    // never becomes part of the encoded command.
    EXPECT_TRUE(
        WindowsAuthenticodeVerifier::script().contains(u"-LiteralPath $env:LUNVERIS_INSTALLER_PATH"_s));
    // The environment must hold exactly that one variable.
    EXPECT_EQ(_run->environment,
              (QMap<QString, QString>{{u"LUNVERIS_INSTALLER_PATH"_s, path(u"setup.exe"_s)}}));
}

// A missing installer fails with StateError without starting the runner.
TEST_F(WindowsAuthenticodeVerifierTest, AMissingInstallerIsNotChecked)
{
    WindowsAuthenticodeVerifier verifier(_assets, scriptedPowerShell(_run, 0, validScriptOutput));

    EXPECT_EQ(test::failureOf<StateError>(verifier.verify(path(u"missing.exe"_s))),
              u"Installer authenticity cannot be verified."_s);
    EXPECT_EQ(_run->calls, 0);
}

// Malformed JSON in the asset surfaces as the reader's FormatError, not as a StateError, and stops
// the check before the runner.
TEST_F(WindowsAuthenticodeVerifierTest, AnAssetThatIsNoJsonFailsWithTheReadersError)
{
    _assets->setText(signingAssetPath, u"{"_s);

    EXPECT_NE(test::failureOf<FormatError>([&] { verifyWith(0, validScriptOutput); }), test::noFailure);
    EXPECT_EQ(_run->calls, 0);
}

// Script output that is not JSON also surfaces as the reader's FormatError.
TEST_F(WindowsAuthenticodeVerifierTest, OutputThatIsNoJsonFailsWithTheReadersError)
{
    WindowsAuthenticodeVerifier verifier(_assets, scriptedPowerShell(_run, 0, "Valid"));

    EXPECT_NE(test::failureOf<FormatError>(verifier.verify(path(u"setup.exe"_s))), test::noFailure);
}

// A runner that throws IoError while starting has that error passed through unchanged.
TEST_F(WindowsAuthenticodeVerifierTest, ARunnerThatCannotRunFailsTheCheck)
{
    WindowsAuthenticodeVerifier verifier(
        _assets, [](QString, QStringList, QMap<QString, QString>) -> QCoro::Task<ProcessResult> {
            throw IoError(u"The program could not be started."_s);
        });

    EXPECT_EQ(test::failureOf<IoError>(verifier.verify(path(u"setup.exe"_s))),
              u"The program could not be started."_s);
}

/// An asset, and the check's verdict on it.
struct SigningAssetCase {
    // Becomes the suffix of the generated test name.
    std::string name;
    QString asset;
    // The expected StateError message, or test::noFailure when the asset passes.
    QString failure;
};

class WindowsAuthenticodeAssetTest : public WindowsAuthenticodeVerifierTest,
                                     public ::testing::WithParamInterface<SigningAssetCase> {};

// Each asset either passes and runs the script exactly once, or fails with the trust-configuration
// message and never runs it.
TEST_P(WindowsAuthenticodeAssetTest, HoldsEveryRuleBeforeRunningTheScript)
{
    _assets->setText(signingAssetPath, GetParam().asset);

    EXPECT_EQ(verifyWith(0, validScriptOutput), GetParam().failure);
    EXPECT_EQ(_run->calls, GetParam().failure == test::noFailure ? 1 : 0);
}

// Replaces every occurrence of from, not only the first.
QString signingAssetWith(const QString &from, const QString &to)
{
    QString asset = validSigningAsset;
    return asset.replace(from, to);
}

const QString invalidTrustMessage = u"Installer trust configuration is invalid."_s;

// The timestamp URL needs only a scheme (urn:timestamp passes, a bare host fails). The digest must
// be exactly SHA256, case included. Names made only of a space and a no-break space count as
// empty. A number in place of a name, a renamed organization key, a null authenticode member or a
// top-level array all fail the same way.
INSTANTIATE_TEST_SUITE_P(
    Assets, WindowsAuthenticodeAssetTest,
    ::testing::Values(
        SigningAssetCase{"Valid", validSigningAsset, test::noFailure},
        SigningAssetCase{"AnyUrlWithAScheme",
                         signingAssetWith(u"http://timestamp.example.com"_s, u"urn:timestamp"_s),
                         test::noFailure},
        SigningAssetCase{"NotAnObject", u"[]"_s, invalidTrustMessage},
        SigningAssetCase{"NoAuthenticode", u"{\"authenticode\":null}"_s, invalidTrustMessage},
        SigningAssetCase{"EmptyCommonName",
                         signingAssetWith(u"\"Lunveris Software Ltd\","_s, u"\" \\u00a0\","_s),
                         invalidTrustMessage},
        SigningAssetCase{"MissingOrganization",
                         signingAssetWith(u"expected_signer_organization"_s, u"organization"_s),
                         invalidTrustMessage},
        SigningAssetCase{"CommonNameNotText", signingAssetWith(u"\"Lunveris Software Ltd\","_s, u"7,"_s),
                         invalidTrustMessage},
        SigningAssetCase{"UrlWithoutScheme",
                         signingAssetWith(u"http://timestamp.example.com"_s, u"timestamp.example.com"_s),
                         invalidTrustMessage},
        SigningAssetCase{"Sha1", signingAssetWith(u"\"SHA256\""_s, u"\"SHA1\""_s), invalidTrustMessage},
        SigningAssetCase{"LowerCaseSha256", signingAssetWith(u"\"SHA256\""_s, u"\"sha256\""_s),
                         invalidTrustMessage},
        SigningAssetCase{"NoAlgorithm",
                         signingAssetWith(u",\"timestamp_digest_algorithm\":\"SHA256\""_s, QString()),
                         invalidTrustMessage}),
    [](const ::testing::TestParamInfo<SigningAssetCase> &info) { return info.param.name; });

/// What the script answered, and the check's verdict on it.
struct ScriptOutputCase {
    std::string name;
    int exitCode;
    QByteArray output;
    QString failure;
};

class WindowsAuthenticodeOutputTest : public WindowsAuthenticodeVerifierTest,
                                      public ::testing::WithParamInterface<ScriptOutputCase> {};

// Each case checks the verdict on one exit code and output pair.
TEST_P(WindowsAuthenticodeOutputTest, AcceptsOnlyAValidSignatureOfTheExpectedSigner)
{
    EXPECT_EQ(verifyWith(GetParam().exitCode, GetParam().output), GetParam().failure);
}

// Byte-level counterpart of signingAssetWith; it also replaces every occurrence.
QByteArray scriptOutputWith(const QByteArray &from, const QByteArray &to)
{
    QByteArray output = validScriptOutput;
    return output.replace(from, to);
}

const QString identityMismatch = u"Installer signer identity does not match Lunveris."_s;

// Any non-zero exit code, including -1, fails with the signature message whatever the output says.
// With exit 0, status must be exactly Valid, and both names must equal the expected ones exactly,
// so a case change or a trailing space fails. The timestamp subject must be non-blank text. A
// trailing CRLF is accepted, and an array or a missing status gives the identity mismatch.
INSTANTIATE_TEST_SUITE_P(
    Outputs, WindowsAuthenticodeOutputTest,
    ::testing::Values(
        ScriptOutputCase{"Valid", 0, validScriptOutput, test::noFailure},
        ScriptOutputCase{"ValidWithALineEnd", 0, validScriptOutput + "\r\n", test::noFailure},
        ScriptOutputCase{"ExitCodeOne", 1, validScriptOutput, u"Installer signature verification failed."_s},
        ScriptOutputCase{"NegativeExitCode", -1, validScriptOutput,
                         u"Installer signature verification failed."_s},
        ScriptOutputCase{"NotAnObject", 0, "[]", identityMismatch},
        ScriptOutputCase{"NotTrusted", 0, scriptOutputWith("\"Valid\"", "\"NotTrusted\""), identityMismatch},
        ScriptOutputCase{"HashMismatch", 0, scriptOutputWith("\"Valid\"", "\"HashMismatch\""),
                         identityMismatch},
        ScriptOutputCase{"StatusInLowerCase", 0, scriptOutputWith("\"Valid\"", "\"valid\""),
                         identityMismatch},
        ScriptOutputCase{"CommonNameInAnotherCase", 0,
                         scriptOutputWith("\"common_name\":\"Lunveris Software Ltd\"",
                                          "\"common_name\":\"LUNVERIS SOFTWARE LTD\""),
                         identityMismatch},
        ScriptOutputCase{"CommonNameWithASpace", 0,
                         scriptOutputWith("\"common_name\":\"Lunveris Software Ltd\"",
                                          "\"common_name\":\"Lunveris Software Ltd \""),
                         identityMismatch},
        ScriptOutputCase{
            "AnotherOrganization", 0,
            scriptOutputWith("\"organization\":\"Lunveris Software Ltd\"", "\"organization\":\"Lunveris\""),
            identityMismatch},
        ScriptOutputCase{
            "NoOrganization", 0,
            scriptOutputWith("\"organization\":\"Lunveris Software Ltd\"", "\"organization\":\"\""),
            identityMismatch},
        ScriptOutputCase{"EmptyTimestampSubject", 0, scriptOutputWith("\"CN=Time Stamping\"", "\"\""),
                         identityMismatch},
        ScriptOutputCase{"BlankTimestampSubject", 0, scriptOutputWith("\"CN=Time Stamping\"", "\" \\t\""),
                         identityMismatch},
        ScriptOutputCase{"TimestampSubjectNotText", 0, scriptOutputWith("\"CN=Time Stamping\"", "null"),
                         identityMismatch},
        ScriptOutputCase{"NoStatus", 0, scriptOutputWith("\"status\"", "\"state\""), identityMismatch}),
    [](const ::testing::TestParamInfo<ScriptOutputCase> &info) { return info.param.name; });

// The check on this platform: osslsigncode over the demo vendor's signed installer, trusting its CA.
class OsslsigncodeVerificationTest : public test::TemporaryDirectoryTest {
protected:
    // Builds the demo vendor data and its signed installer, then stores the installer's
    // artifact-signing registry as the signing asset.
    void SetUp() override
    {
        test::TemporaryDirectoryTest::SetUp();
        // The installer can only be prepared inside SetUp, after the temporary directory exists,
        // which is why it is held in an optional.
        _installer.emplace(
            DemoInstaller::prepare(demo::DemoVendorData::prepare(demo::DemoVendorData::defaultFolder())));
        _assets->setBytes(signingAssetPath,
                          readFileBytes(_installer->artifactSigningRegistryPath(), 1024 * 1024));
    }

    // Writes the given bytes as setup.exe and runs osslsigncode from /usr/bin, trusting only the
    // demo CA certificate.
    QString verify(const QByteArray &installer)
    {
        writeFile(u"setup.exe"_s, installer);
        WindowsAuthenticodeVerifier verifier(
            _assets,
            osslsigncodeAuthenticodeRunner(u"/usr/bin/osslsigncode"_s, {_installer->caCertificatePath()}));
        return test::failureOf<StateError>(verifier.verify(path(u"setup.exe"_s)));
    }

    std::optional<DemoInstaller> _installer;
    std::shared_ptr<test::MemoryAssetReader> _assets = std::make_shared<test::MemoryAssetReader>();
};

TEST_F(OsslsigncodeVerificationTest, AcceptsTheVendorsSignedInstaller)
{
    EXPECT_EQ(verify(_installer->installerBytes()), test::noFailure);
}

TEST_F(OsslsigncodeVerificationTest, RefusesAChangedOrUnsignedInstaller)
{
    QByteArray changed = _installer->installerBytes();
    // Changing one byte at offset 0x200 breaks the digest. As the Changed report case shows, that
    // becomes status HashMismatch with exit code 0, so the verdict is the identity mismatch, not
    // the signature failure.
    changed[0x200] = char(0x90);
    EXPECT_EQ(verify(changed), identityMismatch);
    // A PE with no signature gives the runner result {1, missing_signer}, and the non-zero exit
    // code yields the signature failure message.
    EXPECT_EQ(verify(DemoInstaller::minimalPortableExecutable()),
              u"Installer signature verification failed."_s);
}

// With no trusted CA the chain cannot be built. That gives status NotTrusted with exit 0, and so
// the identity mismatch.
TEST_F(OsslsigncodeVerificationTest, RefusesASignerOutsideTheTrustedCas)
{
    WindowsAuthenticodeVerifier verifier(_assets,
                                         osslsigncodeAuthenticodeRunner(u"/usr/bin/osslsigncode"_s, {}));
    writeFile(u"setup.exe"_s, _installer->installerBytes());

    EXPECT_EQ(test::failureOf<StateError>(verifier.verify(path(u"setup.exe"_s))), identityMismatch);
}

// A path with no program behind it fails the same way as the scripted runner that throws IoError.
TEST_F(OsslsigncodeVerificationTest, AMissingOsslsigncodeFailsTheCheck)
{
    writeFile(u"setup.exe"_s, _installer->installerBytes());
    WindowsAuthenticodeVerifier verifier(_assets,
                                         osslsigncodeAuthenticodeRunner(path(u"no-osslsigncode"_s), {}));

    EXPECT_EQ(test::failureOf<IoError>(verifier.verify(path(u"setup.exe"_s))),
              u"The program could not be started."_s);
}

/// A report of osslsigncode verify, and the script's answer made from it.
struct OsslsigncodeReportCase {
    std::string name;
    int exitCode;
    QByteArray report;
    ProcessResult result;
};

// Needs no fixture, because the mapping works on text alone and touches no files.
class OsslsigncodeReportTest : public ::testing::TestWithParam<OsslsigncodeReportCase> {};

TEST_P(OsslsigncodeReportTest, BecomesTheScriptsAnswer)
{
    // authenticodeResultFromOsslsigncode turns an exit code and report into the ProcessResult the
    // verifier expects from its script.
    EXPECT_EQ(authenticodeResultFromOsslsigncode(GetParam().exitCode, GetParam().report), GetParam().result);
}

// The signer's Subject line supplies the expected common name and organization.
const QByteArray reportSignerSection = "Signer's certificate:\n"
                                       "\t------------------\n"
                                       "\tSigner #0:\n"
                                       "\t\tSubject: /CN=Lunveris Software Ltd/O=Lunveris Software Ltd\n"
                                       "\t\tIssuer : /CN=Code Signing CA\n";
const QByteArray reportCountersignature = "Countersignatures:\n"
                                          "\tTimestamp time: Dec 16 12:25:09 2026 GMT\n"
                                          "\tIssuer: /CN=Code Signing CA\n";
// The expected timestamp subject is the one under Signer #0 of this section, which follows the
// CA's Signer #1 entry.
const QByteArray reportStamperSection = "Timestamp verified using:\n"
                                        "\t------------------\n"
                                        "\tSigner #1:\n"
                                        "\t\tSubject: /CN=Code Signing CA\n"
                                        "\t------------------\n"
                                        "\tSigner #0:\n"
                                        "\t\tSubject: /CN=Time Stamping/O=Lunveris\n"
                                        "\nTimestamp Server Signature verification: ok\n";
const QByteArray reportVerifiedEnd =
    "Signature verification: ok\n\nNumber of verified signatures: 1\nSucceeded\n";
const QByteArray reportFailedEnd =
    "Signature verification: failed\n\nNumber of verified signatures: 1\nFailed\n";

// Builds an exit-0 answer by raw concatenation with no JSON escaping, so the values passed in must
// not contain quotes or backslashes.
ProcessResult scriptAnswer(const char *status, const char *commonName = "Lunveris Software Ltd",
                           const char *organization = "Lunveris Software Ltd",
                           const char *timestampSubject = "/CN=Time Stamping/O=Lunveris")
{
    return {0, QByteArray(R"({"status":")") + status + R"(","common_name":")" + commonName +
                   R"(","organization":")" + organization + R"(","timestamp_subject":")" + timestampSubject +
                   "\"}"};
}

// Exit 0 with a verified report gives Valid. Exit 1 without a timestamp section gives NotTrusted
// with an empty timestamp subject. A MISMATCH digest line gives HashMismatch, with empty names
// when no signer section follows. A report that says ok but exits 1 gives NotTrusted. No timestamp
// gives {1, missing_timestamp}, and no signer or an empty report gives {1, missing_signer}.
// Subjects are split at /KEY= boundaries, so slashes inside a value stay, C and OU are dropped,
// and textual \x escapes become the bytes they name.
INSTANTIATE_TEST_SUITE_P(
    Reports, OsslsigncodeReportTest,
    ::testing::Values(
        OsslsigncodeReportCase{"Verified", 0,
                               reportSignerSection + reportCountersignature + reportStamperSection +
                                   reportVerifiedEnd,
                               scriptAnswer("Valid")},
        OsslsigncodeReportCase{
            "NotTrusted", 1, reportSignerSection + reportCountersignature + reportFailedEnd,
            scriptAnswer("NotTrusted", "Lunveris Software Ltd", "Lunveris Software Ltd", "")},
        OsslsigncodeReportCase{"Changed", 1,
                               "Calculated message digest : 4C1F   MISMATCH!!!\n" + reportSignerSection +
                                   reportCountersignature + reportStamperSection + reportFailedEnd,
                               scriptAnswer("HashMismatch")},
        OsslsigncodeReportCase{
            "ChangedBeforeTheSigner", 1,
            "Calculated message digest : 4C1F   MISMATCH!!!\nNumber of verified signatures: 1\nFailed\n",
            scriptAnswer("HashMismatch", "", "", "")},
        OsslsigncodeReportCase{"OkButExitCodeOne", 1,
                               reportSignerSection + reportCountersignature + reportStamperSection +
                                   reportVerifiedEnd,
                               scriptAnswer("NotTrusted")},
        OsslsigncodeReportCase{"NoTimestamp",
                               0,
                               reportSignerSection + "Timestamp is not available\n" + reportVerifiedEnd,
                               {1, "missing_timestamp"}},
        OsslsigncodeReportCase{"NoSignature", 1, "No signature found\nFailed\n", {1, "missing_signer"}},
        OsslsigncodeReportCase{"Nothing", 1, "", {1, "missing_signer"}},
        OsslsigncodeReportCase{"SlashInAValueAndEscapedBytes", 0,
                               QByteArray(reportSignerSection)
                                       .replace("/CN=Lunveris Software Ltd/O=Lunveris Software Ltd",
                                                "/C=DE/CN=Caf\\xC3\\xA9 A/B/O=L/S Ltd/OU=Reader") +
                                   reportCountersignature + reportStamperSection + reportVerifiedEnd,
                               scriptAnswer("Valid", "Caf\xC3\xA9 A/B", "L/S Ltd")}),
    [](const ::testing::TestParamInfo<OsslsigncodeReportCase> &info) { return info.param.name; });

} // namespace
} // namespace lunveris
