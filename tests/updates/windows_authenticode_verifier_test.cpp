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
using test::failureOf;
using test::noFailure;

const QString assetPath = u"releases/reader-artifact-signing.v1.json"_s;

const QString validAsset =
    uR"({"authenticode":{"expected_signer_common_name":"Lunveris Software Ltd",)"
    uR"("expected_signer_organization":"Lunveris Software Ltd",)"
    uR"("timestamp_url":"http://timestamp.example.com","timestamp_digest_algorithm":"SHA256"}})"_s;

const QByteArray validOutput =
    R"({"status":"Valid","common_name":"Lunveris Software Ltd",)"
    R"("organization":"Lunveris Software Ltd","timestamp_subject":"CN=Time Stamping"})";

/// What the scripted runner was asked, and what it answers.
struct ScriptedRun {
    QString program;
    QStringList arguments;
    QMap<QString, QString> environment;
    int calls = 0;
};

ProcessRunner scriptedRunner(std::shared_ptr<ScriptedRun> run, int exitCode, QByteArray output)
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
        writeFile(u"setup.exe"_s, "installer");
        _assets->setText(assetPath, validAsset);
    }

    QString verifyWith(int exitCode, QByteArray output)
    {
        WindowsAuthenticodeVerifier verifier(_assets, scriptedRunner(_run, exitCode, std::move(output)));
        return failureOf<StateError>(verifier.verify(path(u"setup.exe"_s)));
    }

    std::shared_ptr<test::MemoryAssetReader> _assets = std::make_shared<test::MemoryAssetReader>();
    std::shared_ptr<ScriptedRun> _run = std::make_shared<ScriptedRun>();
};

TEST_F(WindowsAuthenticodeVerifierTest, RunsThePowerShellScriptOnTheInstaller)
{
    EXPECT_EQ(verifyWith(0, validOutput), noFailure);

    EXPECT_EQ(_run->program, u"powershell.exe"_s);
    ASSERT_EQ(_run->arguments.size(), 5);
    EXPECT_EQ(_run->arguments.first(4),
              (QStringList{u"-NoLogo"_s, u"-NoProfile"_s, u"-NonInteractive"_s, u"-EncodedCommand"_s}));
    const QByteArray encoded = decodeBase64(_run->arguments[4], Base64Variant::standard);
    ASSERT_EQ(encoded.size() % 2, 0);
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(encoded.constData()), encoded.size() / 2),
              WindowsAuthenticodeVerifier::script());
    EXPECT_TRUE(
        WindowsAuthenticodeVerifier::script().contains(u"-LiteralPath $env:LUNVERIS_INSTALLER_PATH"_s));
    EXPECT_EQ(_run->environment,
              (QMap<QString, QString>{{u"LUNVERIS_INSTALLER_PATH"_s, path(u"setup.exe"_s)}}));
}

TEST_F(WindowsAuthenticodeVerifierTest, AMissingInstallerIsNotChecked)
{
    WindowsAuthenticodeVerifier verifier(_assets, scriptedRunner(_run, 0, validOutput));

    EXPECT_EQ(failureOf<StateError>(verifier.verify(path(u"missing.exe"_s))),
              u"Installer authenticity cannot be verified."_s);
    EXPECT_EQ(_run->calls, 0);
}

TEST_F(WindowsAuthenticodeVerifierTest, AnAssetThatIsNoJsonFailsWithTheReadersError)
{
    _assets->setText(assetPath, u"{"_s);

    EXPECT_NE(failureOf<FormatError>([&] { verifyWith(0, validOutput); }), noFailure);
    EXPECT_EQ(_run->calls, 0);
}

TEST_F(WindowsAuthenticodeVerifierTest, OutputThatIsNoJsonFailsWithTheReadersError)
{
    WindowsAuthenticodeVerifier verifier(_assets, scriptedRunner(_run, 0, "Valid"));

    EXPECT_NE(failureOf<FormatError>(verifier.verify(path(u"setup.exe"_s))), noFailure);
}

TEST_F(WindowsAuthenticodeVerifierTest, ARunnerThatCannotRunFailsTheCheck)
{
    WindowsAuthenticodeVerifier verifier(
        _assets, [](QString, QStringList, QMap<QString, QString>) -> QCoro::Task<ProcessResult> {
            throw IoError(u"The program could not be started."_s);
        });

    EXPECT_EQ(failureOf<IoError>(verifier.verify(path(u"setup.exe"_s))),
              u"The program could not be started."_s);
}

/// An asset, and the check's verdict on it.
struct AssetCase {
    std::string name;
    QString asset;
    QString failure;
};

class WindowsAuthenticodeAssetTest : public WindowsAuthenticodeVerifierTest,
                                     public ::testing::WithParamInterface<AssetCase> {};

TEST_P(WindowsAuthenticodeAssetTest, HoldsEveryRuleBeforeRunningTheScript)
{
    _assets->setText(assetPath, GetParam().asset);

    EXPECT_EQ(verifyWith(0, validOutput), GetParam().failure);
    EXPECT_EQ(_run->calls, GetParam().failure == noFailure ? 1 : 0);
}

QString assetWith(const QString &from, const QString &to)
{
    QString asset = validAsset;
    return asset.replace(from, to);
}

const QString invalidTrust = u"Installer trust configuration is invalid."_s;

INSTANTIATE_TEST_SUITE_P(
    Assets, WindowsAuthenticodeAssetTest,
    ::testing::Values(
        AssetCase{"Valid", validAsset, noFailure},
        AssetCase{"AnyUrlWithAScheme", assetWith(u"http://timestamp.example.com"_s, u"urn:timestamp"_s),
                  noFailure},
        AssetCase{"NotAnObject", u"[]"_s, invalidTrust},
        AssetCase{"NoAuthenticode", u"{\"authenticode\":null}"_s, invalidTrust},
        AssetCase{"EmptyCommonName", assetWith(u"\"Lunveris Software Ltd\","_s, u"\" \\u00a0\","_s),
                  invalidTrust},
        AssetCase{"MissingOrganization", assetWith(u"expected_signer_organization"_s, u"organization"_s),
                  invalidTrust},
        AssetCase{"CommonNameNotText", assetWith(u"\"Lunveris Software Ltd\","_s, u"7,"_s), invalidTrust},
        AssetCase{"UrlWithoutScheme",
                  assetWith(u"http://timestamp.example.com"_s, u"timestamp.example.com"_s), invalidTrust},
        AssetCase{"Sha1", assetWith(u"\"SHA256\""_s, u"\"SHA1\""_s), invalidTrust},
        AssetCase{"LowerCaseSha256", assetWith(u"\"SHA256\""_s, u"\"sha256\""_s), invalidTrust},
        AssetCase{"NoAlgorithm", assetWith(u",\"timestamp_digest_algorithm\":\"SHA256\""_s, QString()),
                  invalidTrust}),
    [](const ::testing::TestParamInfo<AssetCase> &info) { return info.param.name; });

/// What the script answered, and the check's verdict on it.
struct OutputCase {
    std::string name;
    int exitCode;
    QByteArray output;
    QString failure;
};

class WindowsAuthenticodeOutputTest : public WindowsAuthenticodeVerifierTest,
                                      public ::testing::WithParamInterface<OutputCase> {};

TEST_P(WindowsAuthenticodeOutputTest, AcceptsOnlyAValidSignatureOfTheExpectedSigner)
{
    EXPECT_EQ(verifyWith(GetParam().exitCode, GetParam().output), GetParam().failure);
}

QByteArray outputWith(const QByteArray &from, const QByteArray &to)
{
    QByteArray output = validOutput;
    return output.replace(from, to);
}

const QString mismatch = u"Installer signer identity does not match Lunveris."_s;

INSTANTIATE_TEST_SUITE_P(
    Outputs, WindowsAuthenticodeOutputTest,
    ::testing::Values(
        OutputCase{"Valid", 0, validOutput, noFailure},
        OutputCase{"ValidWithALineEnd", 0, validOutput + "\r\n", noFailure},
        OutputCase{"ExitCodeOne", 1, validOutput, u"Installer signature verification failed."_s},
        OutputCase{"NegativeExitCode", -1, validOutput, u"Installer signature verification failed."_s},
        OutputCase{"NotAnObject", 0, "[]", mismatch},
        OutputCase{"NotTrusted", 0, outputWith("\"Valid\"", "\"NotTrusted\""), mismatch},
        OutputCase{"HashMismatch", 0, outputWith("\"Valid\"", "\"HashMismatch\""), mismatch},
        OutputCase{"StatusInLowerCase", 0, outputWith("\"Valid\"", "\"valid\""), mismatch},
        OutputCase{"CommonNameInAnotherCase", 0,
                   outputWith("\"common_name\":\"Lunveris Software Ltd\"",
                              "\"common_name\":\"LUNVERIS SOFTWARE LTD\""),
                   mismatch},
        OutputCase{"CommonNameWithASpace", 0,
                   outputWith("\"common_name\":\"Lunveris Software Ltd\"",
                              "\"common_name\":\"Lunveris Software Ltd \""),
                   mismatch},
        OutputCase{"AnotherOrganization", 0,
                   outputWith("\"organization\":\"Lunveris Software Ltd\"", "\"organization\":\"Lunveris\""),
                   mismatch},
        OutputCase{"NoOrganization", 0,
                   outputWith("\"organization\":\"Lunveris Software Ltd\"", "\"organization\":\"\""),
                   mismatch},
        OutputCase{"EmptyTimestampSubject", 0, outputWith("\"CN=Time Stamping\"", "\"\""), mismatch},
        OutputCase{"BlankTimestampSubject", 0, outputWith("\"CN=Time Stamping\"", "\" \\t\""), mismatch},
        OutputCase{"TimestampSubjectNotText", 0, outputWith("\"CN=Time Stamping\"", "null"), mismatch},
        OutputCase{"NoStatus", 0, outputWith("\"status\"", "\"state\""), mismatch}),
    [](const ::testing::TestParamInfo<OutputCase> &info) { return info.param.name; });

// The check on this platform: osslsigncode over the demo vendor's signed installer, trusting its CA.
class OsslsigncodeVerificationTest : public test::TemporaryDirectoryTest {
protected:
    void SetUp() override
    {
        test::TemporaryDirectoryTest::SetUp();
        _installer.emplace(
            DemoInstaller::prepare(demo::DemoVendorData::prepare(demo::DemoVendorData::defaultFolder())));
        _assets->setBytes(assetPath, readFileBytes(_installer->artifactSigningRegistryPath(), 1024 * 1024));
    }

    QString verify(const QByteArray &installer)
    {
        writeFile(u"setup.exe"_s, installer);
        WindowsAuthenticodeVerifier verifier(
            _assets,
            osslsigncodeAuthenticodeRunner(u"/usr/bin/osslsigncode"_s, {_installer->caCertificatePath()}));
        return failureOf<StateError>(verifier.verify(path(u"setup.exe"_s)));
    }

    std::optional<DemoInstaller> _installer;
    std::shared_ptr<test::MemoryAssetReader> _assets = std::make_shared<test::MemoryAssetReader>();
};

TEST_F(OsslsigncodeVerificationTest, AcceptsTheVendorsSignedInstaller)
{
    EXPECT_EQ(verify(_installer->installerBytes()), noFailure);
}

TEST_F(OsslsigncodeVerificationTest, RefusesAChangedOrUnsignedInstaller)
{
    QByteArray changed = _installer->installerBytes();
    changed[0x200] = char(0x90);
    EXPECT_EQ(verify(changed), mismatch);
    EXPECT_EQ(verify(DemoInstaller::minimalPortableExecutable()),
              u"Installer signature verification failed."_s);
}

TEST_F(OsslsigncodeVerificationTest, RefusesASignerOutsideTheTrustedCas)
{
    WindowsAuthenticodeVerifier verifier(_assets,
                                         osslsigncodeAuthenticodeRunner(u"/usr/bin/osslsigncode"_s, {}));
    writeFile(u"setup.exe"_s, _installer->installerBytes());

    EXPECT_EQ(failureOf<StateError>(verifier.verify(path(u"setup.exe"_s))), mismatch);
}

TEST_F(OsslsigncodeVerificationTest, AMissingOsslsigncodeFailsTheCheck)
{
    writeFile(u"setup.exe"_s, _installer->installerBytes());
    WindowsAuthenticodeVerifier verifier(_assets,
                                         osslsigncodeAuthenticodeRunner(path(u"no-osslsigncode"_s), {}));

    EXPECT_EQ(failureOf<IoError>(verifier.verify(path(u"setup.exe"_s))),
              u"The program could not be started."_s);
}

/// A report of osslsigncode verify, and the script's answer made from it.
struct ReportCase {
    std::string name;
    int exitCode;
    QByteArray report;
    ProcessResult result;
};

class OsslsigncodeReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(OsslsigncodeReportTest, BecomesTheScriptsAnswer)
{
    EXPECT_EQ(authenticodeResultFromOsslsigncode(GetParam().exitCode, GetParam().report), GetParam().result);
}

const QByteArray signerSection = "Signer's certificate:\n"
                                 "\t------------------\n"
                                 "\tSigner #0:\n"
                                 "\t\tSubject: /CN=Lunveris Software Ltd/O=Lunveris Software Ltd\n"
                                 "\t\tIssuer : /CN=Code Signing CA\n";
const QByteArray countersignature = "Countersignatures:\n"
                                    "\tTimestamp time: Dec 16 12:25:09 2026 GMT\n"
                                    "\tIssuer: /CN=Code Signing CA\n";
const QByteArray stamperSection = "Timestamp verified using:\n"
                                  "\t------------------\n"
                                  "\tSigner #1:\n"
                                  "\t\tSubject: /CN=Code Signing CA\n"
                                  "\t------------------\n"
                                  "\tSigner #0:\n"
                                  "\t\tSubject: /CN=Time Stamping/O=Lunveris\n"
                                  "\nTimestamp Server Signature verification: ok\n";
const QByteArray verifiedEnd = "Signature verification: ok\n\nNumber of verified signatures: 1\nSucceeded\n";
const QByteArray failedEnd = "Signature verification: failed\n\nNumber of verified signatures: 1\nFailed\n";

ProcessResult answer(const char *status, const char *commonName = "Lunveris Software Ltd",
                     const char *organization = "Lunveris Software Ltd",
                     const char *timestampSubject = "/CN=Time Stamping/O=Lunveris")
{
    return {0, QByteArray(R"({"status":")") + status + R"(","common_name":")" + commonName +
                   R"(","organization":")" + organization + R"(","timestamp_subject":")" + timestampSubject +
                   "\"}"};
}

INSTANTIATE_TEST_SUITE_P(
    Reports, OsslsigncodeReportTest,
    ::testing::Values(
        ReportCase{"Verified", 0, signerSection + countersignature + stamperSection + verifiedEnd,
                   answer("Valid")},
        ReportCase{"NotTrusted", 1, signerSection + countersignature + failedEnd,
                   answer("NotTrusted", "Lunveris Software Ltd", "Lunveris Software Ltd", "")},
        ReportCase{"Changed", 1,
                   "Calculated message digest : 4C1F   MISMATCH!!!\n" + signerSection + countersignature +
                       stamperSection + failedEnd,
                   answer("HashMismatch")},
        ReportCase{
            "ChangedBeforeTheSigner", 1,
            "Calculated message digest : 4C1F   MISMATCH!!!\nNumber of verified signatures: 1\nFailed\n",
            answer("HashMismatch", "", "", "")},
        ReportCase{"OkButExitCodeOne", 1, signerSection + countersignature + stamperSection + verifiedEnd,
                   answer("NotTrusted")},
        ReportCase{"NoTimestamp",
                   0,
                   signerSection + "Timestamp is not available\n" + verifiedEnd,
                   {1, "missing_timestamp"}},
        ReportCase{"NoSignature", 1, "No signature found\nFailed\n", {1, "missing_signer"}},
        ReportCase{"Nothing", 1, "", {1, "missing_signer"}},
        ReportCase{"SlashInAValueAndEscapedBytes", 0,
                   QByteArray(signerSection)
                           .replace("/CN=Lunveris Software Ltd/O=Lunveris Software Ltd",
                                    "/C=DE/CN=Caf\\xC3\\xA9 A/B/O=L/S Ltd/OU=Reader") +
                       countersignature + stamperSection + verifiedEnd,
                   answer("Valid", "Caf\xC3\xA9 A/B", "L/S Ltd")}),
    [](const ::testing::TestParamInfo<ReportCase> &info) { return info.param.name; });

} // namespace
} // namespace lunveris
