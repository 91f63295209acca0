#include "updates/reader_update_service.h"

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/hex.h"
#include "platform/http_client.h"
#include "platform/sha256_hasher.h"
#include "updates/cancellation_token.h"
#include "updates/reader_installer_authenticity_verifier.h"
#include "updates/reader_installer_verification_exception.h"
#include "updates/reader_release_manifest.h"
#include "updates/reader_update_cancelled.h"
#include "updates/windows_installer_launcher.h"

#include "demo_installer.h"
#include "demo_vendor_data.h"
#include "demo_vendor_server.h"
#include "support/manual_gate.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using demo::DemoInstaller;
using demo::DemoResponse;
using demo::DemoVendorData;
using demo::DemoVendorServer;

const QString offeredInstallerVersion = QStringLiteral("1.1.25.3");

/// The demo vendor's signed installer.
const QByteArray &installer()
{
    static const QByteArray bytes =
        DemoInstaller::prepare(DemoVendorData::prepare(DemoVendorData::defaultFolder())).installerBytes();
    return bytes;
}

/// Records what it was asked to verify; fails when told to.
class RecordingInstallerVerifier final : public ReaderInstallerAuthenticityVerifier {
public:
    QCoro::Task<void> verify(QString file) override
    {
        files.append(file);
        if (failure) {
            throw StateError(*failure);
        }
        co_return;
    }

    QStringList files;
    std::optional<QString> failure;
};

/// Records what it was asked to start; fails when told to.
class RecordingInstallerLauncher final : public WindowsInstallerLauncher {
public:
    QCoro::Task<void> launch(QString file) override
    {
        files.append(file);
        existedAtLaunch = entryType(file) == FileEntryType::file;
        if (failure) {
            throw StateError(*failure);
        }
        co_return;
    }

    QStringList files;
    bool existedAtLaunch = false;
    std::optional<QString> failure;
};

/// How an installation ended: "completed", the exception type of the two update failures, or the
/// message of any other Error.
QString installationOutcomeOf(QCoro::Task<QString> task)
{
    try {
        test::runTask(std::move(task));
        return QStringLiteral("completed");
    } catch (const ReaderInstallerVerificationException &) {
        return QStringLiteral("ReaderInstallerVerificationException");
    } catch (const ReaderUpdateCancelled &) {
        return QStringLiteral("ReaderUpdateCancelled");
    } catch (const Error &error) {
        return error.message();
    }
}

class ReaderInstallerDownloadTest : public test::TemporaryDirectoryTest {
protected:
    static void SetUpTestSuite()
    {
        _server =
            std::make_unique<DemoVendorServer>(DemoVendorData::prepare(DemoVendorData::defaultFolder()));
        demo::serveInstaller(*_server, offeredInstallerVersion, installer());
        _server->start();
    }

    static void TearDownTestSuite() { _server.reset(); }

    void SetUp() override
    {
        test::TemporaryDirectoryTest::SetUp();
        _server->clearOverrides();
        _server->clearRequests();
    }

    static QByteArray installerPath() { return demo::demoInstallerPath(offeredInstallerVersion).toUtf8(); }
    static quint16 port() { return _server->port(); }

    /// The release a policy names for the vendor's installer; the address has no port, as in production.
    static ReaderReleaseManifest::Fields releaseFields()
    {
        const QString filename =
            QStringLiteral("LunverisReader-%1-windows-x64-setup.exe").arg(offeredInstallerVersion);
        return ReaderReleaseManifest::fromPolicy(
                   QUrl(QStringLiteral("https://localhost/downloads/reader/%1/%2")
                            .arg(offeredInstallerVersion, filename)),
                   filename, encodeLowerHex(sha256(installer())), installer().size(), offeredInstallerVersion)
            .fields();
    }

    ReaderUpdateService service()
    {
        return ReaderUpdateService(
            defaultHttpClientFactory(), _launcher, _verifier, [this] { return root(); },
            ReaderVendorEndpoint{QStringLiteral("localhost"), port()});
    }

    /// Every entry left in the temporary directory.
    QStringList leftOver() const
    {
        QStringList names;
        for (const FileEntry &entry : listRecursively(root())) {
            names.append(entry.path.mid(root().size() + 1));
        }
        return names;
    }

    static inline std::unique_ptr<DemoVendorServer> _server;
    std::shared_ptr<RecordingInstallerVerifier> _verifier = std::make_shared<RecordingInstallerVerifier>();
    std::shared_ptr<RecordingInstallerLauncher> _launcher = std::make_shared<RecordingInstallerLauncher>();
};

TEST_F(ReaderInstallerDownloadTest, DownloadsVerifiesConfirmsAndStartsTheInstaller)
{
    ReaderUpdateService client = service();
    QStringList events;
    QList<double> fractions;
    QString confirmed;
    bool existedAtConfirmation = false;
    ReaderUpdateCallbacks callbacks;
    callbacks.onProgress = [&](double fraction) { fractions.append(fraction); };
    callbacks.onVerified = [&] { events.append(QStringLiteral("verified")); };
    callbacks.confirm = [&](QString file) -> QCoro::Task<bool> {
        events.append(QStringLiteral("confirm"));
        confirmed = file;
        existedAtConfirmation = entryType(file) == FileEntryType::file;
        co_return true;
    };
    callbacks.onLaunching = [&] { events.append(QStringLiteral("launching")); };
    _server->overrideNext(installerPath(), [] {
        DemoResponse response = DemoResponse::withBody(200, installer(), "application/octet-stream");
        response.chunkBytes = 1024;
        return response;
    }());

    const QString file = test::runTask(
        client.downloadAndLaunch(ReaderReleaseManifest(releaseFields()), CancellationToken(), callbacks));

    EXPECT_EQ(events, (QStringList{u"verified"_s, u"confirm"_s, u"launching"_s}));
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_EQ(fractions.last(), 1.0);
    for (qsizetype index = 1; index < fractions.size(); ++index) {
        EXPECT_LT(fractions[index - 1], fractions[index]);
    }
    EXPECT_EQ(_verifier->files, QStringList{file});
    EXPECT_EQ(_launcher->files, QStringList{file});
    EXPECT_TRUE(_launcher->existedAtLaunch);
    EXPECT_EQ(confirmed, file);
    EXPECT_TRUE(existedAtConfirmation);
    // The launched installer stays, under its own name in a private folder of the temporary directory.
    EXPECT_EQ(QFileInfo(file).fileName(), u"LunverisReader-1.1.25.3-windows-x64-setup.exe"_s);
    const QString folder = QFileInfo(file).path();
    EXPECT_EQ(QFileInfo(folder).path(), root());
    const QFileDevice::Permissions permissions = QFile::permissions(folder);
    EXPECT_TRUE(permissions.testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_FALSE(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                QFile::WriteOther | QFile::ExeOther));
    EXPECT_EQ(readFileBytes(file, 1024 * 1024), installer());
    EXPECT_FALSE(client.isActive());
}

/// One way an installation fails, and how it must end.
struct InstallerFailureCase {
    std::string name;
    /// Changes the release before the installation starts.
    std::function<void(ReaderReleaseManifest::Fields &)> release = [](ReaderReleaseManifest::Fields &) {};
    /// The answers the server gives for the installer, first to last.
    std::function<QList<DemoResponse>(quint16 port)> responses = [](quint16) {
        return QList<DemoResponse>{};
    };
    std::optional<QString> verifierFailure = std::nullopt;
    std::optional<QString> launcherFailure = std::nullopt;
    bool confirm = true;
    bool cancelOnFirstProgress = false;
    QString outcome = {};
    /// Whether the installer was requested at all.
    bool requested = true;
};

class ReaderInstallerDownloadFailureTest : public ReaderInstallerDownloadTest,
                                           public ::testing::WithParamInterface<InstallerFailureCase> {};

TEST_P(ReaderInstallerDownloadFailureTest, LeavesNoInstallerFileAndAnInactiveClient)
{
    const InstallerFailureCase &row = GetParam();
    ReaderReleaseManifest::Fields fields = releaseFields();
    row.release(fields);
    for (const DemoResponse &response : row.responses(port())) {
        _server->overrideNext(installerPath(), response);
    }
    _verifier->failure = row.verifierFailure;
    _launcher->failure = row.launcherFailure;
    CancellationToken token;
    ReaderUpdateCallbacks callbacks;
    callbacks.onProgress = [&](double) {
        if (row.cancelOnFirstProgress) {
            token.cancel();
        }
    };
    callbacks.confirm = [confirm = row.confirm](QString) -> QCoro::Task<bool> { co_return confirm; };
    ReaderUpdateService client = service();

    EXPECT_EQ(
        installationOutcomeOf(client.downloadAndLaunch(ReaderReleaseManifest(fields), token, callbacks)),
        row.outcome);

    EXPECT_EQ(leftOver(), QStringList());
    EXPECT_FALSE(client.isActive());
    EXPECT_EQ(_server->requestCount(installerPath()) > 0, row.requested);
    if (row.outcome != u"completed") {
        EXPECT_TRUE(_launcher->files.isEmpty() || row.launcherFailure);
    }
}

const QString verificationOutcome = QStringLiteral("ReaderInstallerVerificationException");
const QString cancelledOutcome = QStringLiteral("ReaderUpdateCancelled");

DemoResponse installerRedirectTo(const QString &location)
{
    return DemoResponse::redirect(302, location.toUtf8());
}

DemoResponse installerBodyAnswer(QByteArray body)
{
    return DemoResponse::withBody(200, std::move(body), "application/octet-stream");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReaderInstallerDownloadFailureTest,
    ::testing::Values(
        // The release's own data, checked before any request.
        InstallerFailureCase{.name = "BuildZero",
                             .release =
                                 [](ReaderReleaseManifest::Fields &fields) {
                                     fields.path =
                                         u"1.1.25.0/LunverisReader-1.1.25.0-windows-x64-setup.exe"_s;
                                     fields.url =
                                         QUrl(u"https://localhost/downloads/reader/"_s + fields.path);
                                 },
                             .outcome = verificationOutcome,
                             .requested = false},
        InstallerFailureCase{.name = "AnotherFileName",
                             .release =
                                 [](ReaderReleaseManifest::Fields &fields) {
                                     fields.url =
                                         QUrl(u"https://localhost/downloads/reader/1.1.25.3/setup.exe"_s);
                                 },
                             .outcome = verificationOutcome,
                             .requested = false},
        InstallerFailureCase{
            .name = "APort",
            .release = [](ReaderReleaseManifest::Fields &fields) { fields.url.setPort(8443); },
            .outcome = verificationOutcome,
            .requested = false},
        InstallerFailureCase{
            .name = "Http",
            .release = [](ReaderReleaseManifest::Fields &fields) { fields.url.setScheme(u"http"_s); },
            .outcome = verificationOutcome,
            .requested = false},
        InstallerFailureCase{
            .name = "AnotherHost",
            .release = [](ReaderReleaseManifest::Fields &fields) { fields.url.setHost(u"example.com"_s); },
            .outcome = verificationOutcome,
            .requested = false},
        InstallerFailureCase{.name = "SizeZero",
                             .release = [](ReaderReleaseManifest::Fields &fields) { fields.sizeBytes = 0; },
                             .outcome = verificationOutcome,
                             .requested = false},
        InstallerFailureCase{.name = "MalformedHash",
                             .release = [](ReaderReleaseManifest::Fields &fields) { fields.sha256.chop(1); },
                             .outcome = verificationOutcome,
                             .requested = false},
        // The fetch.
        InstallerFailureCase{.name = "RedirectToAnotherHost",
                             .responses =
                                 [](quint16) {
                                     return QList{installerRedirectTo(
                                         u"https://example.com/downloads/reader/x.exe"_s)};
                                 },
                             .outcome = u"Unapproved update origin."_s},
        InstallerFailureCase{.name = "RedirectToHttp",
                             .responses =
                                 [](quint16 port) {
                                     return QList{installerRedirectTo(
                                         u"http://localhost:%1/downloads/reader/x.exe"_s.arg(port))};
                                 },
                             .outcome = u"Unapproved update origin."_s},
        InstallerFailureCase{.name = "RedirectToAnotherPort",
                             .responses =
                                 [](quint16 port) {
                                     return QList{installerRedirectTo(
                                         u"https://localhost:%1/downloads/reader/x.exe"_s.arg(port + 1))};
                                 },
                             .outcome = u"Unapproved update origin."_s},
        InstallerFailureCase{.name = "FourthRedirect",
                             .responses =
                                 [](quint16) {
                                     const DemoResponse again = installerRedirectTo(
                                         demo::demoInstallerPath(offeredInstallerVersion));
                                     return QList{again, again, again, again};
                                 },
                             .outcome = u"Too many update redirects."_s},
        InstallerFailureCase{
            .name = "Status404",
            .responses = [](quint16) { return QList{DemoResponse::withBody(404, "missing", "text/plain")}; },
            .outcome = u"Update download failed."_s},
        // The body.
        InstallerFailureCase{
            .name = "OneByteLonger",
            .responses = [](quint16) { return QList{installerBodyAnswer(installer() + 'x')}; },
            .outcome = verificationOutcome},
        InstallerFailureCase{.name = "LongerWithoutALength",
                             .responses =
                                 [](quint16) {
                                     DemoResponse endless = installerBodyAnswer(installer());
                                     endless.chunkedTransfer = true;
                                     endless.endlessBody = true;
                                     return QList{endless};
                                 },
                             .outcome = verificationOutcome},
        InstallerFailureCase{
            .name = "OneByteShorter",
            .responses = [](quint16) { return QList{installerBodyAnswer(installer().chopped(1))}; },
            .outcome = verificationOutcome},
        InstallerFailureCase{.name = "AnotherDigest",
                             .responses =
                                 [](quint16) {
                                     QByteArray changed = installer();
                                     changed[changed.size() - 1] = char(changed.back() ^ 1);
                                     return QList{installerBodyAnswer(changed)};
                                 },
                             .outcome = verificationOutcome},
        // The signature, the confirmation and the launch.
        InstallerFailureCase{.name = "SignatureRefused",
                             .verifierFailure = u"Installer signer identity does not match Lunveris."_s,
                             .outcome = verificationOutcome},
        InstallerFailureCase{.name = "ConfirmationDeclined", .confirm = false, .outcome = cancelledOutcome},
        InstallerFailureCase{.name = "LaunchFails",
                             .launcherFailure = u"Windows installers cannot be started on this platform."_s,
                             .outcome = u"Windows installers cannot be started on this platform."_s},
        InstallerFailureCase{.name = "CancelledDuringTheTransfer",
                             .responses =
                                 [](quint16) {
                                     DemoResponse slow = installerBodyAnswer(installer());
                                     slow.chunkBytes = 512;
                                     slow.chunkDelay = 20ms;
                                     return QList{slow};
                                 },
                             .cancelOnFirstProgress = true,
                             .outcome = cancelledOutcome}),
    [](const ::testing::TestParamInfo<InstallerFailureCase> &info) { return info.param.name; });

TEST_F(ReaderInstallerDownloadTest, ASecondInstallationFailsAtOnceAndLeavesTheFirstRunning)
{
    ReaderUpdateService client = service();
    test::ManualGate gate;
    ReaderUpdateCallbacks held;
    held.confirm = [&gate](QString) -> QCoro::Task<bool> {
        co_await gate;
        co_return true;
    };
    QCoro::Task<QString> first =
        client.downloadAndLaunch(ReaderReleaseManifest(releaseFields()), CancellationToken(), held);
    auto firstDone = std::make_shared<std::optional<QString>>();
    auto waitForFirst = [](QCoro::Task<QString> task,
                           std::shared_ptr<std::optional<QString>> done) -> QCoro::Task<void> {
        done->emplace(co_await std::move(task));
    }(std::move(first), firstDone);
    // Until the first one asks for confirmation.
    while (gate.waitingCount() == 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_TRUE(client.isActive());

    EXPECT_EQ(installationOutcomeOf(
                  client.downloadAndLaunch(ReaderReleaseManifest(releaseFields()), CancellationToken(), {})),
              u"A Reader update is already active."_s);

    EXPECT_TRUE(client.isActive());
    gate.open();
    test::runTask(std::move(waitForFirst));
    ASSERT_TRUE(firstDone->has_value());
    EXPECT_EQ(_launcher->files, QStringList{**firstDone});
    EXPECT_FALSE(client.isActive());
    EXPECT_EQ(_server->requestCount(installerPath()), 1);
}

// A client that could not be made used to leave the service marked active, so every later installation
// of the run failed with "A Reader update is already active.".
TEST_F(ReaderInstallerDownloadTest, AnHttpClientThatCannotBeMadeLeavesTheServiceInactive)
{
    int made = 0;
    HttpClientFactory failingOnce = [&made]() -> std::unique_ptr<HttpClient> {
        if (made++ == 0) {
            throw IoError(u"No HTTP client could be made."_s);
        }
        return defaultHttpClientFactory()();
    };
    ReaderUpdateService client(
        failingOnce, _launcher, _verifier, [this] { return root(); },
        ReaderVendorEndpoint{QStringLiteral("localhost"), port()});
    ReaderUpdateCallbacks callbacks;
    callbacks.confirm = [](QString) -> QCoro::Task<bool> { co_return true; };

    EXPECT_EQ(installationOutcomeOf(client.downloadAndLaunch(ReaderReleaseManifest(releaseFields()),
                                                             CancellationToken(), callbacks)),
              u"No HTTP client could be made."_s);
    EXPECT_FALSE(client.isActive());
    EXPECT_EQ(leftOver(), QStringList());

    EXPECT_EQ(installationOutcomeOf(client.downloadAndLaunch(ReaderReleaseManifest(releaseFields()),
                                                             CancellationToken(), callbacks)),
              u"completed"_s);
    EXPECT_FALSE(client.isActive());
}

} // namespace
} // namespace lunveris
