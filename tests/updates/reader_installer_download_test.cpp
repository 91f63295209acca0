/*
 * Runs ReaderUpdateService::downloadAndLaunch end to end against a local demo vendor server that
 * serves one signed installer, with recording doubles for the signature verifier and the installer
 * launcher. A shared fixture starts the server once per suite and clears its per-path overrides
 * and request log before each test. Each service it builds writes under the test's temporary
 * directory, so the files left behind can be listed afterwards. Parameterised rows each change one
 * thing: the release fields, the server's answers, the verifier, the confirmation, the launcher or
 * the cancellation token. Every row must end with its expected outcome, no files left and an
 * inactive service. Further tests cover a stalled body under a fake timer, kills at each file
 * call, start-up removal of leftover folders, a concurrent second installation and a failing HTTP
 * client factory.
 */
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
#include "support/eventually.h"
#include "support/fake_timer_factory.h"
#include "support/killed_file_operations.h"
#include "support/manual_gate.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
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
    // Built on the first call and reused by every test afterwards. The served bytes, the release's
    // digest and size, and the byte comparisons therefore all refer to one array.
    static const QByteArray bytes =
        DemoInstaller::prepare(DemoVendorData::prepare(DemoVendorData::defaultFolder())).installerBytes();
    return bytes;
}

/// Records what it was asked to verify; fails when told to.
class RecordingInstallerVerifier final : public ReaderInstallerAuthenticityVerifier {
public:
    // Appends the path before checking failure, so a refused verification is still recorded. The
    // SignatureRefused row expects the StateError thrown here to end as a
    // ReaderInstallerVerificationException.
    QCoro::Task<void> verify(QString file) override
    {
        files.append(file);
        if (failure) {
            throw StateError(*failure);
        }
        co_return;
    }

    // Paths in call order; tests compare this list with the path that downloadAndLaunch returns.
    QStringList files;
    // When set, verify throws a StateError with this message after recording the call.
    std::optional<QString> failure;
};

/// Records what it was asked to start; fails when told to.
class RecordingInstallerLauncher final : public WindowsInstallerLauncher {
public:
    // Records the path and whether a regular file exists there at that moment, then throws if told
    // to. The existence check shows the installer was still on disk when launch was asked for.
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
    // Reflects only the latest launch call, and stays false if launch was never called.
    bool existedAtLaunch = false;
    std::optional<QString> failure;
};

/// How an installation ended: "completed", the exception type of the two update failures, or the
/// message of any other Error.
QString installationOutcomeOf(QCoro::Task<QString> task)
{
    // runTask drives the coroutine to its end and lets its exception through; the returned path is
    // dropped because only the outcome string matters here.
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

// Shares one DemoVendorServer across every test in the suite, while each test gets its own
// temporary directory and fresh recording doubles.
class ReaderInstallerDownloadTest : public test::TemporaryDirectoryTest {
protected:
    static void SetUpTestSuite()
    {
        // Prepares the demo vendor data and registers the installer route once, before the server
        // starts; port() later reads the running server's port instead of a fixed one.
        _server =
            std::make_unique<DemoVendorServer>(DemoVendorData::prepare(DemoVendorData::defaultFolder()));
        demo::serveInstaller(*_server, offeredInstallerVersion, installer());
        _server->start();
    }

    // Resetting the pointer destroys the server after the suite's last test.
    static void TearDownTestSuite() { _server.reset(); }

    void SetUp() override
    {
        test::TemporaryDirectoryTest::SetUp();
        // Overrides queued by an earlier test, and the requests it made, would otherwise leak into
        // this test's answers and request counts.
        _server->clearOverrides();
        _server->clearRequests();
    }

    // The path the server routes for the installer, given as bytes to overrideNext and
    // requestCount.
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

    // Builds a service that writes under root() and reaches the local server at localhost and its
    // port, with the default timeouts. Tests may pass a fake timer factory or killing file
    // operations; both default to null. The root lambda captures this, so the service must not
    // outlive the fixture.
    ReaderUpdateService service(std::shared_ptr<TimerFactory> timers = nullptr,
                                FileOperations *fileOperations = nullptr)
    {
        return ReaderUpdateService(
            defaultHttpClientFactory(), _launcher, _verifier, [this] { return root(); },
            ReaderVendorEndpoint{QStringLiteral("localhost"), port()},
            ReaderUpdateService::timeoutsOf(ReaderUpdateService::defaultTimeout), std::move(timers),
            fileOperations);
    }

    /// Every entry left in the temporary directory.
    QStringList leftOver() const
    {
        QStringList names;
        // Drops root() and its separator from each path, so root/x/y becomes x/y and expectations
        // do not depend on where the temporary directory lives.
        for (const FileEntry &entry : listRecursively(root())) {
            names.append(entry.path.mid(root().size() + 1));
        }
        return names;
    }

    // Static inline so that SetUpTestSuite and the static helpers can reach the server without a
    // fixture instance.
    static inline std::unique_ptr<DemoVendorServer> _server;
    // Shared pointers because the service keeps them; the test reads files and sets failure
    // through these same objects.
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
    // Every fraction is kept so the test can check that they rise strictly and end at exactly 1.0.
    callbacks.onProgress = [&](double fraction) { fractions.append(fraction); };
    callbacks.onVerified = [&] { events.append(QStringLiteral("verified")); };
    // Records whether the file exists at confirmation time. The expected event order puts this
    // after verification and before launching.
    callbacks.confirm = [&](QString file) -> QCoro::Task<bool> {
        events.append(QStringLiteral("confirm"));
        confirmed = file;
        existedAtConfirmation = entryType(file) == FileEntryType::file;
        co_return true;
    };
    callbacks.onLaunching = [&] { events.append(QStringLiteral("launching")); };
    // Sends the next installer answer in 1024-byte chunks so that several progress callbacks fire.
    // With a single chunk, the strict-increase loop below would have nothing to compare.
    _server->overrideNext(installerPath(), [] {
        DemoResponse response = DemoResponse::withBody(200, installer(), "application/octet-stream");
        response.chunkBytes = 1024;
        return response;
    }());

    // Blocks until the download, verification, confirmation and launch have all finished, then
    // returns the installer path.
    const QString file = test::runTask(
        client.downloadAndLaunch(ReaderReleaseManifest(releaseFields()), CancellationToken(), callbacks));

    EXPECT_EQ(events, (QStringList{u"verified"_s, u"confirm"_s, u"launching"_s}));
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_EQ(fractions.last(), 1.0);
    // A repeated or falling fraction fails the test.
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
    // The installer's folder must sit directly under root() and be owner-only: the owner's read,
    // write and execute bits are set, and no group or other bit is set.
    const QString folder = QFileInfo(file).path();
    EXPECT_EQ(QFileInfo(folder).path(), root());
    const QFileDevice::Permissions permissions = QFile::permissions(folder);
    EXPECT_TRUE(permissions.testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_FALSE(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                QFile::WriteOther | QFile::ExeOther));
    // The second argument caps the read at 1 MiB.
    EXPECT_EQ(readFileBytes(file, 1024 * 1024), installer());
    // The service must drop its active state after a success as well as after a failure.
    EXPECT_FALSE(client.isActive());
}

/// One way an installation fails, and how it must end.
struct InstallerFailureCase {
    // Used as the gtest parameter name through the name generator at the end of the instantiation.
    // It must therefore be unique and contain only letters, digits and underscores.
    std::string name;
    /// Changes the release before the installation starts.
    std::function<void(ReaderReleaseManifest::Fields &)> release = [](ReaderReleaseManifest::Fields &) {};
    /// The answers the server gives for the installer, first to last.
    std::function<QList<DemoResponse>(quint16 port)> responses = [](quint16) {
        // An empty list queues no overrides, so the server's normal installer route answers.
        return QList<DemoResponse>{};
    };
    // Copied into the recording verifier before the run; the launcher failure below is handled the
    // same way.
    std::optional<QString> verifierFailure = std::nullopt;
    std::optional<QString> launcherFailure = std::nullopt;
    // What the confirm callback answers; a row with false expects ReaderUpdateCancelled.
    bool confirm = true;
    // When true, the first progress callback cancels the token, so cancellation lands while the
    // transfer is still running.
    bool cancelOnFirstProgress = false;
    // Compared with installationOutcomeOf: "completed", an exception type name, or an error
    // message.
    QString outcome = {};
    /// Whether the installer was requested at all.
    bool requested = true;
};

// Combines the shared fixture with a row parameter, so each row runs against the suite's server in
// its own temporary directory.
class ReaderInstallerDownloadFailureTest : public ReaderInstallerDownloadTest,
                                           public ::testing::WithParamInterface<InstallerFailureCase> {};

TEST_P(ReaderInstallerDownloadFailureTest, LeavesNoInstallerFileAndAnInactiveClient)
{
    const InstallerFailureCase &row = GetParam();
    ReaderReleaseManifest::Fields fields = releaseFields();
    // The change is applied to a fresh copy of the valid release fields, so each row differs from
    // a good release in one way only.
    row.release(fields);
    // Overrides are queued in order, and each one answers one installer request, so a redirect
    // row's entries answer successive hops.
    for (const DemoResponse &response : row.responses(port())) {
        _server->overrideNext(installerPath(), response);
    }
    _verifier->failure = row.verifierFailure;
    _launcher->failure = row.launcherFailure;
    CancellationToken token;
    ReaderUpdateCallbacks callbacks;
    // The token is captured by reference and cancelled from inside the callback while bytes are
    // still arriving.
    callbacks.onProgress = [&](double) {
        if (row.cancelOnFirstProgress) {
            token.cancel();
        }
    };
    // The callback answers without suspending.
    callbacks.confirm = [confirm = row.confirm](QString) -> QCoro::Task<bool> { co_return confirm; };
    ReaderUpdateService client = service();

    EXPECT_EQ(
        installationOutcomeOf(client.downloadAndLaunch(ReaderReleaseManifest(fields), token, callbacks)),
        row.outcome);

    // Whichever step failed, no partial, unverified or verified installer and no private folder
    // may remain under root().
    EXPECT_EQ(leftOver(), QStringList());
    EXPECT_FALSE(client.isActive());
    // Rows whose release data is refused up front expect no request at all; every other row
    // expects at least one.
    EXPECT_EQ(_server->requestCount(installerPath()) > 0, row.requested);
    if (row.outcome != u"completed") {
        // A failed run may have reached the launcher only in the row where the launcher itself was
        // made to fail.
        EXPECT_TRUE(_launcher->files.isEmpty() || row.launcherFailure);
    }
}

// The outcome strings match the type names that installationOutcomeOf returns.
const QString verificationOutcome = QStringLiteral("ReaderInstallerVerificationException");
const QString cancelledOutcome = QStringLiteral("ReaderUpdateCancelled");

DemoResponse installerRedirectTo(const QString &location)
{
    // A 302 answer whose Location is the given text, which is absolute in some rows and the
    // installer's own path in another.
    return DemoResponse::redirect(302, location.toUtf8());
}

DemoResponse installerBodyAnswer(QByteArray body)
{
    // Uses the same status and content type as a normal installer answer, so only the body differs
    // from it.
    return DemoResponse::withBody(200, std::move(body), "application/octet-stream");
}

// The name generator passes each row's name to gtest, so failures report rows by name.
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
                                     // The URL's last segment no longer matches the release file
                                     // name.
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
                                     // Redirect targets are checked against the approved origin,
                                     // and a different host ends with this message.
                                     return QList{installerRedirectTo(
                                         u"https://example.com/downloads/reader/x.exe"_s)};
                                 },
                             .outcome = u"Unapproved update origin."_s},
        InstallerFailureCase{.name = "RedirectToHttp",
                             .responses =
                                 [](quint16 port) {
                                     // Same host and port as the server, but plain http.
                                     return QList{installerRedirectTo(
                                         u"http://localhost:%1/downloads/reader/x.exe"_s.arg(port))};
                                 },
                             .outcome = u"Unapproved update origin."_s},
        InstallerFailureCase{.name = "RedirectToAnotherPort",
                             .responses =
                                 [](quint16 port) {
                                     // port + 1 keeps the host and scheme but changes the port.
                                     return QList{installerRedirectTo(
                                         u"https://localhost:%1/downloads/reader/x.exe"_s.arg(port + 1))};
                                 },
                             .outcome = u"Unapproved update origin."_s},
        InstallerFailureCase{.name = "FourthRedirect",
                             .responses =
                                 [](quint16) {
                                     // Each answer redirects back to the installer's own path; the
                                     // row expects the fourth redirect to be refused with this
                                     // message.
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
                                     // Chunked and never ending, so no length announces the size.
                                     // The row expects a verification failure instead of an
                                     // endless read.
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
                                     // Same size, with the last byte's lowest bit flipped, so only
                                     // the digest comparison can tell it from the real installer.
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
                                     // 512-byte chunks sent 20 ms apart keep the body arriving
                                     // long enough for the cancel from the first progress callback
                                     // to land before it ends.
                                     DemoResponse slow = installerBodyAnswer(installer());
                                     slow.chunkBytes = 512;
                                     slow.chunkDelay = 20ms;
                                     return QList{slow};
                                 },
                             .cancelOnFirstProgress = true,
                             .outcome = cancelledOutcome}),
    [](const ::testing::TestParamInfo<InstallerFailureCase> &info) { return info.param.name; });

// With only the idle time-out, a server sending a byte every few seconds kept the download alive for the
// days a real installer would take.
TEST_F(ReaderInstallerDownloadTest, ABodyUnderTheRateFloorFailsTheDownloadAndLeavesNothing)
{
    // Fake timers fire only when told to. The test relies on the earliest pending timer being the
    // one that fails a download whose body has stalled.
    const auto timers = std::make_shared<test::FakeTimerFactory>();
    ReaderUpdateService client = service(timers);
    DemoResponse trickle = installerBodyAnswer(installer());
    // The server sends 512 bytes and then holds the connection without sending more.
    trickle.stallAfterBytes = 512;
    _server->overrideNext(installerPath(), trickle);
    qint64 received = 0;
    ReaderUpdateCallbacks callbacks;
    callbacks.onProgress = [&](double fraction) {
        // Turns the fraction back into bytes: a fraction of 512 / size rounds back to 512.
        received = std::llround(fraction * double(installer().size()));
    };
    QCoro::Task<QString> installing =
        client.downloadAndLaunch(ReaderReleaseManifest(releaseFields()), CancellationToken(), callbacks);
    // Waits until exactly the first 512 bytes are reported, so the timer fires while the body is
    // stalled.
    ASSERT_TRUE(test::eventually([&] { return received == 512; }));

    // Fails the test if no timer was pending at this point.
    ASSERT_TRUE(timers->fireNext());

    EXPECT_EQ(installationOutcomeOf(std::move(installing)), u"Update download failed."_s);
    EXPECT_EQ(leftOver(), QStringList());
    // The download failed before verification, so the verifier was never called.
    EXPECT_TRUE(_verifier->files.isEmpty());
    EXPECT_FALSE(client.isActive());
}

// A run killed during the download left its private folder, with a partial or an unverified installer,
// in the temporary directory for good, and the installer of a launch stayed there after its own run.
TEST_F(ReaderInstallerDownloadTest, AKillAtAnyFileCallLeavesNothingAfterTheNextStart)
{
    // Set when any killed run left something behind, which shows the start-up cleanup had real
    // work to do.
    bool leftSomething = false;
    // killedAt selects the file call to kill: run 1 kills the first call, run 2 the second, and so
    // on, until a run ends without reaching its kill point.
    for (int killedAt = 1;; ++killedAt) {
        SCOPED_TRACE(killedAt);
        // Passed to the service so that its file calls go through this object; killed() below
        // tells whether the run reached the kill point.
        test::KilledFileOperations operations(killedAt);
        ReaderUpdateService client = service(nullptr, &operations);
        ReaderUpdateCallbacks callbacks;
        callbacks.confirm = [](QString) -> QCoro::Task<bool> { co_return true; };
        const QString outcome = installationOutcomeOf(
            client.downloadAndLaunch(ReaderReleaseManifest(releaseFields()), CancellationToken(), callbacks));
        leftSomething = leftSomething || !leftOver().isEmpty();

        // The cleanup a fresh start runs, applied to root(), which the service also uses as its
        // temporary directory.
        ReaderUpdateService::removeLeftOverTemporaryFolders(root());

        EXPECT_EQ(leftOver(), QStringList());
        if (!operations.killed()) {
            // Past the last call: the installation completed and its installer stayed until this start.
            EXPECT_EQ(outcome, u"completed"_s);
            // The first unkilled run comes after at least five killed ones, so at least five kill
            // points were exercised.
            EXPECT_GT(killedAt, 5);
            break;
        }
        // Every killed run must fail.
        EXPECT_NE(outcome, u"completed"_s);
    }
    EXPECT_TRUE(leftSomething);
}

/// An entry in the temporary directory, and whether the start leaves it.
struct LeftOverCase {
    std::string name;
    // Creates entries in the temporary folder. outside is a sibling folder that links may point
    // to, and its file must survive the cleanup.
    std::function<void(const QString &temporary, const QString &outside)> make;
    // Paths relative to the temporary folder that must remain after cleanup, in the order
    // listRecursively gives them.
    QStringList kept;
};

class ReaderInstallerLeftOverTest : public test::TemporaryDirectoryTest,
                                    public ::testing::WithParamInterface<LeftOverCase> {};

TEST_P(ReaderInstallerLeftOverTest, TheStartRemovesOnlyThisUsersFoldersOfTheirPrefixes)
{
    // Cleanup runs on its own tmp folder, beside an outside folder holding a file whose content is
    // checked afterwards.
    const QString temporary = joinPath(root(), u"tmp"_s);
    const QString outside = joinPath(root(), u"outside"_s);
    createDirectories(temporary);
    createDirectories(outside);
    writeFileFlushed(joinPath(outside, u"file"_s), "kept");
    GetParam().make(temporary, outside);
    // GTEST_SKIP and ASSERT inside make only return from make, so the test body checks for them
    // and stops itself.
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }

    ReaderUpdateService::removeLeftOverTemporaryFolders(temporary);

    QStringList names;
    for (const FileEntry &entry : listRecursively(temporary)) {
        names.append(entry.path.mid(temporary.size() + 1));
    }
    EXPECT_EQ(names, GetParam().kept);
    // Shows that no link led the cleanup into the outside folder.
    EXPECT_EQ(readFileBytes(joinPath(outside, u"file"_s), 16), "kept");
}

void makeFile(const QString &path, const QByteArray &bytes = "bytes")
{
    // Creates the parent folders first, so a file can be written inside a prefix folder that does
    // not exist yet.
    createDirectories(QFileInfo(path).path());
    writeFileFlushed(path, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ReaderInstallerLeftOverTest,
    ::testing::Values(
        LeftOverCase{"APartialDownload",
                     [](const QString &temporary, const QString &) {
                         // A folder with the lunveris-update- prefix and a suffix is a download
                         // folder, and a leftover .part file inside it must go.
                         makeFile(joinPath(temporary, u"lunveris-update-Ab12Cd"_s,
                                           u"LunverisReader-1.1.25.3-windows-x64-setup.exe.part"_s));
                     },
                     {}},
        LeftOverCase{"ALaunchedInstaller",
                     [](const QString &temporary, const QString &) {
                         makeFile(joinPath(temporary, u"lunveris-update-Ef34Gh"_s,
                                           u"LunverisReader-1.1.25.3-windows-x64-setup.exe"_s));
                     },
                     {}},
        LeftOverCase{"AnEmptyDownloadFolder",
                     [](const QString &temporary, const QString &) {
                         createDirectory(joinPath(temporary, u"lunveris-update-Ij56Kl"_s));
                     },
                     {}},
        LeftOverCase{"ASignatureCheckTrustStore",
                     [](const QString &temporary, const QString &) {
                         // Folders with the lunveris-trust- prefix are removed as well.
                         makeFile(joinPath(temporary, u"lunveris-trust-Mn78Op"_s,
                                           u"trusted-ca-certificates.pem"_s));
                     },
                     {}},
        LeftOverCase{"APipeInADownloadFolder",
                     [](const QString &temporary, const QString &) {
                         const QString folder = joinPath(temporary, u"lunveris-update-Qr90St"_s);
                         createDirectory(folder);
                         // Opening a FIFO for reading blocks until a writer appears, so the
                         // cleanup has to remove it without reading it.
                         ASSERT_EQ(::mkfifo(QFile::encodeName(joinPath(folder, u"pipe"_s)).constData(), 0600),
                                   0);
                     },
                     {}},
        LeftOverCase{"ALinkUnderThePrefixIsNotFollowed",
                     [](const QString &temporary, const QString &outside) {
                         // A symbolic link carrying the prefix is kept rather than treated as a
                         // folder, so the cleanup never reaches outside through it.
                         ASSERT_TRUE(QFile::link(outside, joinPath(temporary, u"lunveris-update-link"_s)));
                     },
                     {u"lunveris-update-link"_s}},
        LeftOverCase{"ALinkInsideAFolderIsDeletedNotFollowed",
                     [](const QString &temporary, const QString &outside) {
                         const QString folder = joinPath(temporary, u"lunveris-trust-Uv12Wx"_s);
                         createDirectory(folder);
                         // Inside a removed folder, the link itself is deleted while outside/file
                         // stays.
                         ASSERT_TRUE(QFile::link(outside, joinPath(folder, u"link"_s)));
                     },
                     {}},
        LeftOverCase{"AFileUnderThePrefix",
                     [](const QString &temporary, const QString &) {
                         // A regular file carrying the prefix is not a folder and is kept.
                         makeFile(joinPath(temporary, u"lunveris-update-file"_s));
                     },
                     {u"lunveris-update-file"_s}},
        LeftOverCase{"AnotherPrefix",
                     [](const QString &temporary, const QString &) {
                         // Only the update and trust prefixes are removed; a lunveris-other-
                         // folder stays with its contents.
                         makeFile(joinPath(temporary, u"lunveris-other-Yz34Ab"_s, u"file"_s));
                     },
                     {u"lunveris-other-Yz34Ab"_s, u"lunveris-other-Yz34Ab/file"_s}},
        LeftOverCase{"AnotherUsersFolder",
                     [](const QString &temporary, const QString &) {
                         // Giving a folder to another owner needs the superuser, so other runs
                         // skip this row.
                         if (::geteuid() != 0) {
                             GTEST_SKIP() << "only the superuser can give a folder to another user";
                         }
                         const QString folder = joinPath(temporary, u"lunveris-update-Cd56Ef"_s);
                         makeFile(joinPath(folder, u"file"_s));
                         // After chown, another user owns the folder, and the cleanup must leave
                         // it and its contents.
                         ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
                     },
                     {u"lunveris-update-Cd56Ef"_s, u"lunveris-update-Cd56Ef/file"_s}}),
    [](const ::testing::TestParamInfo<LeftOverCase> &info) { return info.param.name; });

TEST_F(ReaderInstallerDownloadTest, ASecondInstallationFailsAtOnceAndLeavesTheFirstRunning)
{
    ReaderUpdateService client = service();
    test::ManualGate gate;
    ReaderUpdateCallbacks held;
    // The first installation's confirmation waits on the gate, which keeps the service active
    // after download and verification.
    held.confirm = [&gate](QString) -> QCoro::Task<bool> {
        co_await gate;
        co_return true;
    };
    QCoro::Task<QString> first =
        client.downloadAndLaunch(ReaderReleaseManifest(releaseFields()), CancellationToken(), held);
    auto firstDone = std::make_shared<std::optional<QString>>();
    // Wraps the first task in a coroutine that stores its result in a shared slot, so the first
    // installation keeps running while the test does other work and can be awaited later.
    auto waitForFirst = [](QCoro::Task<QString> task,
                           std::shared_ptr<std::optional<QString>> done) -> QCoro::Task<void> {
        done->emplace(co_await std::move(task));
    }(std::move(first), firstDone);
    // Until the first one asks for confirmation.
    while (gate.waitingCount() == 0) {
        // Pumps the event loop in waits of up to 50 ms, so the first download progresses until its
        // confirm callback is waiting at the gate.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_TRUE(client.isActive());

    // Passes empty callbacks. The second call must fail straight away and leave the first
    // installation running.
    EXPECT_EQ(installationOutcomeOf(
                  client.downloadAndLaunch(ReaderReleaseManifest(releaseFields()), CancellationToken(), {})),
              u"A Reader update is already active."_s);

    EXPECT_TRUE(client.isActive());
    // Opening the gate lets the first confirmation answer true, so that installation can finish.
    gate.open();
    test::runTask(std::move(waitForFirst));
    ASSERT_TRUE(firstDone->has_value());
    EXPECT_EQ(_launcher->files, QStringList{**firstDone});
    EXPECT_FALSE(client.isActive());
    // One request in total shows that the refused second installation never fetched anything.
    EXPECT_EQ(_server->requestCount(installerPath()), 1);
}

// A client that could not be made used to leave the service marked active, so every later installation
// of the run failed with "A Reader update is already active.".
TEST_F(ReaderInstallerDownloadTest, AnHttpClientThatCannotBeMadeLeavesTheServiceInactive)
{
    int made = 0;
    // Throws on the first call only and returns the default client afterwards, so a second
    // installation can succeed.
    HttpClientFactory failingOnce = [&made]() -> std::unique_ptr<HttpClient> {
        if (made++ == 0) {
            throw IoError(u"No HTTP client could be made."_s);
        }
        return defaultHttpClientFactory()();
    };
    // Built without the timeouts, timers and file operations arguments, so the constructor's
    // defaults apply.
    ReaderUpdateService client(
        failingOnce, _launcher, _verifier, [this] { return root(); },
        ReaderVendorEndpoint{QStringLiteral("localhost"), port()});
    ReaderUpdateCallbacks callbacks;
    callbacks.confirm = [](QString) -> QCoro::Task<bool> { co_return true; };

    // The factory's IoError message passes through unchanged as the outcome.
    EXPECT_EQ(installationOutcomeOf(client.downloadAndLaunch(ReaderReleaseManifest(releaseFields()),
                                                             CancellationToken(), callbacks)),
              u"No HTTP client could be made."_s);
    EXPECT_FALSE(client.isActive());
    EXPECT_EQ(leftOver(), QStringList());

    // A second attempt with a working client must be accepted and complete, which shows the failed
    // first attempt released the active state.
    EXPECT_EQ(installationOutcomeOf(client.downloadAndLaunch(ReaderReleaseManifest(releaseFields()),
                                                             CancellationToken(), callbacks)),
              u"completed"_s);
    EXPECT_FALSE(client.isActive());
}

} // namespace
} // namespace lunveris
