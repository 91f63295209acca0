/*
 * Drives ReaderPublicationDownloadController end to end against the demo vendor's HTTP API, a real
 * account controller and the fixture's library and downloader. The controller reports a state per
 * publication through changed, which the fixture records for one watched id, and after installing
 * it calls a reload callback that the fixture counts and can make fail. A table of failure rows
 * prepares the account, the vendor's package answer, the entry or the environment, may act while
 * the vendor holds the package request, and checks the final state, the logged failure lines and
 * that no temporary file remains. Separate tests follow a successful download through every stage
 * and cover a second request, a policy refusal, failing temporary-file deletion, disposal and a
 * retry.
 */
#include "publications/reader_publication_download_controller.h"

#include "account/http_reader_account_api.h"
#include "account/platform_reader_offline_authorization_store.h"
#include "account/platform_secure_session_store.h"
#include "account/reader_account_controller.h"
#include "account/timeout_switching_account_api.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/memory_secret_store.h"
#include "publications/download_test_fixture.h"
#include "updates/reader_access_blocked.h"
#include "updates/reader_runtime_policy_controller.h"

#include "support/failure_of.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include "demo_account_api.h"

#include <gtest/gtest.h>

#include <QDir>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace lunveris {

// gtest finds this PrintTo by argument-dependent lookup, so a failed state comparison prints
// stage, failure as its number, byte counts, code and failed stage, with none for absent values.
void PrintTo(const ReaderPublicationDownloadState &state, std::ostream *out)
{
    *out << "{" << readerPublicationDownloadStageName(state.stage).toStdString() << ", failure "
         << static_cast<int>(state.failure) << ", " << state.receivedBytes << " of " << state.totalBytes
         << ", code " << state.code.value_or(QStringLiteral("none")).toStdString() << ", failed in "
         << (state.failedStage ? readerPublicationDownloadStageName(*state.failedStage).toStdString()
                               : "none")
         << "}";
}

namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using demo::DemoAccountApi;
using demo::DemoResponse;
using Stage = ReaderPublicationDownloadStage;
using Failure = ReaderPublicationDownloadFailure;
using State = ReaderPublicationDownloadState;

const QString controllerSaltRoad = u"salt-road.es"_s;

State at(Stage stage, qint64 receivedBytes = 0, qint64 totalBytes = 0)
{
    // A state at stage with the given byte counts and every other member as a default State has
    // it.
    State state;
    state.stage = stage;
    state.receivedBytes = receivedBytes;
    state.totalBytes = totalBytes;
    return state;
}

State failed(Failure failure, const QString &code, std::optional<Stage> failedStage)
{
    // A failed state with its failure kind, code and the stage it failed in; failedStage may be
    // nullopt, as for the policy change seen after the package arrived.
    State state;
    state.stage = Stage::failed;
    state.failure = failure;
    state.code = code;
    state.failedStage = failedStage;
    return state;
}

class DownloadControllerTest : public test::DownloadTest {
public:
    void SetUp() override
    {
        test::DownloadTest::SetUp();
        // The account talks HTTP to the demo vendor, and the controller is then built over that
        // account.
        makeAccount(std::make_unique<HttpReaderAccountApi>(vendor().baseUri()));
        makeController();
    }

    void TearDown() override
    {
        // A request still held is released before the controller and account are disposed, so the
        // shared vendor is not left blocked for the next test.
        vendor().api().releaseHeld();
        if (_controller) {
            _controller->dispose();
        }
        _account->dispose();
        test::DownloadTest::TearDown();
    }

    void makeAccount(std::unique_ptr<ReaderAccountApi> api)
    {
        // A replaced account is disposed first; the session store and the offline authorization
        // store share one in-memory secret store.
        if (_account) {
            _account->dispose();
        }
        auto secrets = std::make_shared<MemorySecretStore>();
        _account = std::make_unique<ReaderAccountController>(
            std::move(api), std::make_shared<PlatformSecureSessionStore>(secrets), _policy.controller(),
            std::make_shared<PlatformReaderOfflineAuthorizationStore>(secrets), _policy.clock());
    }

    void makeController()
    {
        // The reload callback counts its calls and rethrows _reloadFailure when one is set; each
        // changed signal records the current state of _watched, whichever publication caused it.
        _controller = std::make_unique<ReaderPublicationDownloadController>(
            _policy.controller(), *_account, *_library,
            [this]() -> QCoro::Task<void> {
                ++_reloads;
                if (_reloadFailure) {
                    std::rethrow_exception(_reloadFailure);
                }
                co_return;
            },
            *_downloader);
        QObject::connect(_controller.get(), &ReaderPublicationDownloadController::changed, _controller.get(),
                         [this] { _seen.push_back(_controller->stateFor(_watched)); });
    }

    void signIn()
    {
        const demo::DemoAccount &reader = vendor().reader();
        // A failed assertion here only leaves this helper, recording a fatal failure; the calling
        // test goes on.
        test::runTask(_account->signIn(reader.email, reader.password));
        ASSERT_EQ(_account->status(), ReaderAccountStatus::signedIn);
    }

    static QByteArray packagePathOf(const QString &publicationId)
    {
        const demo::DemoPackage &demo = package(publicationId);
        return DemoAccountApi::packagePath(demo.workId, demo.publicationId);
    }

    static void answer(const QString &publicationId, DemoResponse response)
    {
        // Only the vendor's next answer at that package path is replaced.
        server().overrideNext(packagePathOf(publicationId), std::move(response));
    }

    static bool held()
    {
        return test::eventually([] { return vendor().api().heldCount() == 1; });
    }

    /// Starts a download whose package request the server holds until released.
    QCoro::Task<void> startHeld(const PublicationModel &entry)
    {
        // The hold is armed before the download starts so its package request is caught, and
        // held() checks that the request arrived before the task is handed back.
        vendor().api().holdNext(packagePathOf(entry.publicationId));
        QCoro::Task<void> downloading = _controller->downloadAndInstall(entry);
        EXPECT_TRUE(held());
        return downloading;
    }

public:
    std::unique_ptr<ReaderAccountController> _account;
    std::unique_ptr<ReaderPublicationDownloadController> _controller;
    // How many times the reload callback ran.
    int _reloads = 0;
    // When set, the reload callback throws it.
    std::exception_ptr _reloadFailure;
    // The publication whose state each changed signal records; a row that changes the entry's id
    // moves it along.
    QString _watched = controllerSaltRoad;
    // The recorded states, one per changed signal.
    std::vector<State> _seen;
};

// --- the failure mapping, end to end --------------------------------------------------------------------

class DownloadFailureTest;

struct FailureCase {
    const char *name;
    // The state stateFor reports once the download has ended.
    State expected;
    /// Whether the account signs in before the download.
    bool signedIn = true;
    /// The vendor's answer to the entry's package request, which may also change the entry to match
    /// it; without it the demo vendor answers with the package itself.
    std::function<DemoResponse(PublicationModel &entry)> answer = {};
    /// Or the demo package's own answer for the entry, changed thus.
    std::function<void(DemoResponse &)> packageEdit = {};
    /// Prepares the test or the entry before the download.
    std::function<void(DownloadFailureTest &, PublicationModel &)> arrange = {};
    /// Runs while the vendor holds the package back; without it the download runs through.
    std::function<void(DownloadFailureTest &, const PublicationModel &)> whileHeld = {};
    /// What the row checks beyond the state the download ends in.
    std::function<void(DownloadFailureTest &, const PublicationModel &)> check = {};
    /// The lines of a logged failure, after the first two: the failure line and the stack heading.
    std::optional<QStringList> debugLines = {};
};

// Prints only the row's name, since its callbacks cannot be printed.
void PrintTo(const FailureCase &row, std::ostream *out)
{
    *out << row.name;
}

/// The debug lines of the download's failure routine written while it lives.
class DownloadDebugOutput {
public:
    DownloadDebugOutput()
    {
        // The lines are static because Qt takes the handler as a plain function; they are cleared
        // on construction, and the previous handler is kept for the destructor to reinstall.
        _lines.clear();
        _previous = qInstallMessageHandler(&DownloadDebugOutput::collect);
    }
    ~DownloadDebugOutput() { qInstallMessageHandler(_previous); }
    // Not copyable, so the previous handler is reinstalled once.
    DownloadDebugOutput(const DownloadDebugOutput &) = delete;
    DownloadDebugOutput &operator=(const DownloadDebugOutput &) = delete;

    /// The lines from the failure line on; none when nothing failed.
    QStringList failureLines() const
    {
        // Returns the first line starting with the failure prefix and every line after it.
        for (qsizetype index = 0; index < _lines.size(); ++index) {
            if (_lines.at(index).startsWith(u"Reader package download failed:"_s)) {
                return _lines.mid(index);
            }
        }
        return {};
    }

private:
    static void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        // Messages of other types are dropped.
        if (type == QtDebugMsg) {
            // One debug call may hold several lines.
            _lines.append(message.split(u'\n'));
        }
    }

    // Shared by all instances, so a second instance created while one lives would clear the
    // first's lines.
    static inline QStringList _lines;
    QtMessageHandler _previous = nullptr;
};

class DownloadFailureTest : public DownloadControllerTest, public ::testing::WithParamInterface<FailureCase> {
public:
    void run(PublicationModel entry) { test::runTask(_controller->downloadAndInstall(std::move(entry))); }

    void runHeld(const PublicationModel &entry, const std::function<void()> &whileHeld)
    {
        // The package request is held while whileHeld acts, then released so the download
        // continues and is awaited.
        QCoro::Task<void> downloading = startHeld(entry);
        whileHeld();
        vendor().api().releaseHeld();
        test::runTask(std::move(downloading));
    }

    void changeDecision() { _policy.changeDecision(); }
    void makeOfflineGrace() { _policy.makeOfflineGrace(); }
    void cancel(const QString &id) { _controller->cancel(id); }
    /// Signs in anew with an account whose later requests have timeout; the sign-in has time to spare.
    void useAccountTimeout(std::chrono::milliseconds timeout)
    {
        // A reference to the API is taken before the account owns it, so the short timeout can be
        // switched on after signing in.
        auto api = std::make_unique<test::TimeoutSwitchingAccountApi>(vendor().baseUri(), timeout);
        test::TimeoutSwitchingAccountApi &timeouts = *api;
        makeAccount(std::move(api));
        // The controller was built over the replaced account, so it is disposed and rebuilt over
        // the new one.
        _controller->dispose();
        makeController();
        signIn();
        timeouts.useShortTimeout(true);
    }
    void failReload()
    {
        // From now on every reload throws an IoError.
        _reloadFailure = std::make_exception_ptr(IoError(u"The library could not be read."_s));
    }
    QString libraryFolder() const { return libraryDirectory(); }
};

TEST_P(DownloadFailureTest, EndsInItsStateAndLeavesNoTemporaryFile)
{
    PublicationModel entry = catalogEntry(controllerSaltRoad);
    // States are recorded for this entry's id.
    _watched = entry.publicationId;

    const FailureCase &row = GetParam();
    if (row.arrange) {
        // arrange runs before signing in, the vendor's answer is set next, and only then does the
        // download start.
        row.arrange(*this, entry);
    }
    if (row.signedIn) {
        signIn();
    }
    if (row.answer) {
        // row.answer may also rewrite the entry, such as its hash and size, to match the answer it
        // returns.
        answer(entry.publicationId, row.answer(entry));
    } else if (row.packageEdit) {
        // Starts from the normal package response for the entry and edits it.
        DemoResponse response = test::DownloadTest::packageResponseFor(entry.publicationId);
        row.packageEdit(response);
        answer(entry.publicationId, response);
    }
    {
        // Scoped so the previous message handler is back in place before the checks below.
        const DownloadDebugOutput debug;
        if (row.whileHeld) {
            runHeld(entry, [&] { row.whileHeld(*this, entry); });
        } else {
            run(entry);
        }
        if (row.debugLines) {
            // Only the first two failure lines are compared; an empty expected list means no
            // failure line was logged.
            EXPECT_EQ(debug.failureLines().mid(0, 2), *row.debugLines);
        }
    }

    // Whatever the failure, no download remains active and no temporary file is left.
    EXPECT_EQ(_controller->stateFor(entry.publicationId), row.expected);
    EXPECT_EQ(_controller->activePublicationId(), std::nullopt);
    EXPECT_TRUE(downloadFilesLeft().isEmpty()) << downloadFilesLeft().join(u", "_s).toStdString();
    if (row.check) {
        row.check(*this, entry);
    }
}

/// The demo package of another edition, under the identity headers (and hash and size) of salt-road.es.
DemoResponse anotherPackageAnnouncedAs(const QString &other, const QString &announced)
{
    // Starts from the announced edition's response and swaps in the other package's bytes with its
    // hash and size headers, keeping the announced edition's identity headers.
    DemoResponse response = test::DownloadTest::packageResponseFor(announced);
    const demo::DemoPackage &otherPackage = test::AccountTestVendor::instance().api().package(other);
    response.body = otherPackage.archive;
    for (auto &header : response.headers) {
        if (header.first == "x-lunveris-package-sha256") {
            header.second = otherPackage.sha256.toLatin1();
        } else if (header.first == "x-lunveris-package-size") {
            header.second = QByteArray::number(otherPackage.archive.size());
        }
    }
    return response;
}

/// The vendor's problem answer with status and code, whatever the entry.
std::function<DemoResponse(PublicationModel &)> problemAnswer(int status, const QString &code)
{
    // Every entry gets the same problem answer.
    return [status, code](PublicationModel &) { return test::DownloadTest::problem(status, code); };
}

// The rows map faults to failure kind, code and failed stage: a problem code is trimmed
// (NotEntitled), a code over 64 characters or a text such as Internal Error becomes
// reader_api_http_ with the status, and another status with a valid code keeps the code as a
// network failure; a stream stalled after 100 bytes under a 2000 ms timeout becomes
// network_unavailable; entries that are coming soon, lack a hash or have size 0 fail while
// preparing, without any sign-in.
INSTANTIATE_TEST_SUITE_P(
    Mapping, DownloadFailureTest,
    ::testing::Values(
        FailureCase{
            .name = "APolicyChangeSeenByTheGateAfterThePackageArrived",
            .expected = failed(Failure::validation, u"reader_update_required"_s, std::nullopt),
            .whileHeld = [](DownloadFailureTest &test, const PublicationModel &) { test.changeDecision(); }},
        FailureCase{.name = "CancelledByTheUser",
                    .expected = at(Stage::cancelled),
                    .whileHeld = [](DownloadFailureTest &test,
                                    const PublicationModel &entry) { test.cancel(entry.publicationId); },
                    .debugLines = QStringList{}},
        FailureCase{.name = "CancelledByThePolicyListener",
                    .expected = at(Stage::cancelled),
                    .whileHeld = [](DownloadFailureTest &test,
                                    const PublicationModel &) { test.makeOfflineGrace(); }},
        FailureCase{
            .name = "NotSignedIn",
            .expected = failed(Failure::authentication, u"reader_session_required"_s, Stage::downloading),
            .signedIn = false},
        FailureCase{.name = "ARefusedTokenInvalidatesTheSession",
                    .expected = failed(Failure::authentication, u"token_expired"_s, Stage::downloading),
                    .answer = problemAnswer(401, u"token_expired"_s),
                    .check =
                        [](DownloadFailureTest &test, const PublicationModel &) {
                            // A 401 from the package route also marks the account's session
                            // invalid.
                            EXPECT_EQ(test._account->status(), ReaderAccountStatus::sessionInvalid);
                        }},
        FailureCase{
            .name = "NotEntitled",
            .expected = failed(Failure::entitlement, u"work_not_entitled"_s, Stage::downloading),
            .answer = problemAnswer(403, u" work_not_entitled "_s),
            .debugLines =
                QStringList{u"Reader package download failed: publication=salt-road.es stage=downloading "
                            u"code=work_not_entitled errorType=ReaderApiException"_s,
                            u"Reader package download stack: publication=salt-road.es"_s}},
        FailureCase{.name = "AServerErrorWithoutACode",
                    .expected = failed(Failure::network, u"reader_api_http_500"_s, Stage::downloading),
                    .answer = problemAnswer(500, u"Internal Error"_s)},
        FailureCase{.name = "ACodeLongerThan64Characters",
                    .expected = failed(Failure::network, u"reader_api_http_404"_s, Stage::downloading),
                    .answer = problemAnswer(404, QString(65, u'a'))},
        FailureCase{
            .name = "AnotherStatusWithACode",
            .expected = failed(Failure::network, u"package_version_unavailable"_s, Stage::downloading),
            .answer = problemAnswer(409, u"package_version_unavailable"_s)},
        FailureCase{
            .name = "ATimeOutWhileStreaming",
            .expected = failed(Failure::network, u"network_unavailable"_s, Stage::downloading),
            // The account with the short time-out signs in itself.
            .signedIn = false,
            .packageEdit = [](DemoResponse &response) { response.stallAfterBytes = 100; },
            .arrange = [](DownloadFailureTest &test, PublicationModel &) { test.useAccountTimeout(2000ms); }},
        FailureCase{
            .name = "AnIdentityTheServerDoesNotRepeat",
            .expected = failed(Failure::network, u"package_response_identity_conflict"_s, Stage::downloading),
            .packageEdit =
                [](DemoResponse &response) {
                    // Only the language header changes, so the response claims another edition
                    // than the one requested.
                    for (auto &header : response.headers) {
                        if (header.first == "x-lunveris-language-code") {
                            header.second = "fr";
                        }
                    }
                }},
        FailureCase{
            .name = "ACatalogEntryForAnotherSchema",
            .expected = failed(Failure::validation, u"package_identity_mismatch"_s, Stage::validating),
            .arrange = [](DownloadFailureTest &, PublicationModel &entry) { entry.manifestVersion = 1; }},
        FailureCase{
            .name = "MoreBytesThanAnnounced",
            .expected = failed(Failure::validation, u"package_identity_mismatch"_s, Stage::validating),
            .packageEdit =
                [](DemoResponse &response) {
                    // Bytes beyond the package, sent with chunked transfer so no Content-Length
                    // announces the total in advance.
                    response.body.append("extra");
                    response.chunkedTransfer = true;
                }},
        FailureCase{
            .name = "BytesThatAreNotThePackageAnnounced",
            .expected = failed(Failure::validation, u"package_identity_mismatch"_s, Stage::validating),
            .packageEdit = [](DemoResponse &response) { response.body[response.body.size() / 2] ^= 0x01; }},
        FailureCase{
            .name = "ASignedPackageOfAnotherEditionUnderTheCatalogsHash",
            .expected = failed(Failure::validation, u"package_identity_mismatch"_s, Stage::validating),
            .answer =
                [](PublicationModel &entry) {
                    // The entry takes the other edition's hash and size, and the response carries
                    // that edition's signed bytes under this entry's identity headers; validation
                    // still refuses them and nothing is installed.
                    const demo::DemoPackage &other = test::DownloadTest::package(u"salt-road.en"_s);
                    entry.fileHash = other.sha256;
                    entry.fileSize = other.archive.size();
                    return anotherPackageAnnouncedAs(u"salt-road.en"_s, entry.publicationId);
                },
            .check = [](DownloadFailureTest &test,
                        const PublicationModel &) { EXPECT_TRUE(test.installedNames().isEmpty()); }},
        FailureCase{.name = "AMalformedPackage",
                    .expected = failed(Failure::validation, u"invalid_package_format"_s, Stage::validating),
                    .answer =
                        [](PublicationModel &entry) {
                            // 4096 bytes of the letter x, announced with their own hash and size
                            // and matched by the entry, so only the package format is wrong.
                            const QByteArray garbage(4096, 'x');
                            DemoResponse response =
                                test::DownloadTest::packageAnswerWithBody(entry.publicationId, garbage);
                            const QString hash = test::DownloadTest::sha256Hex(garbage);
                            for (auto &header : response.headers) {
                                if (header.first == "x-lunveris-package-sha256") {
                                    header.second = hash.toLatin1();
                                } else if (header.first == "x-lunveris-package-size") {
                                    header.second = QByteArray::number(garbage.size());
                                }
                            }
                            entry.fileHash = hash;
                            entry.fileSize = garbage.size();
                            return response;
                        }},
        FailureCase{
            .name = "AnInstallationThatFails",
            .expected = failed(Failure::installation, u"unexpected_installing_failure"_s, Stage::installing),
            .arrange =
                [](DownloadFailureTest &test, PublicationModel &entry) {
                    // A plain file where the installed folder belongs.
                    QDir().mkpath(test.libraryFolder());
                    // The file sits where the installed folder goes, so installing fails after
                    // validation has passed.
                    writeFileFlushed(joinPath(test.libraryFolder(), entry.publicationId), "not a folder");
                }},
        FailureCase{.name = "AReloadThatFailsAfterTheInstallation",
                    .expected = failed(Failure::network, u"unexpected_completed_failure"_s, Stage::completed),
                    .arrange = [](DownloadFailureTest &test, PublicationModel &) { test.failReload(); },
                    .check =
                        [](DownloadFailureTest &test, const PublicationModel &entry) {
                            // The installation itself stays even though the reload failed.
                            EXPECT_EQ(test.installedNames(), QStringList{entry.publicationId});
                        }},
        FailureCase{
            .name = "ComingSoon",
            .expected = failed(Failure::validation, u"catalog_identity_unavailable"_s, Stage::preparing),
            .signedIn = false,
            .arrange = [](DownloadFailureTest &,
                          PublicationModel &entry) { entry.status = PublicationStatus::comingSoon; },
            .debugLines =
                QStringList{
                    u"Reader package download failed: publication=salt-road.es stage=preparing "
                    u"code=catalog_identity_unavailable errorType=PublicationPackageDownloadException"_s,
                    u"Reader package download stack: publication=salt-road.es"_s}},
        FailureCase{
            .name = "WithoutAFileHash",
            .expected = failed(Failure::validation, u"catalog_identity_unavailable"_s, Stage::preparing),
            .signedIn = false,
            .arrange = [](DownloadFailureTest &, PublicationModel &entry) { entry.fileHash.reset(); }},
        FailureCase{
            .name = "WithAFileSizeOf0",
            .expected = failed(Failure::validation, u"catalog_identity_unavailable"_s, Stage::preparing),
            .signedIn = false,
            .arrange = [](DownloadFailureTest &, PublicationModel &entry) { entry.fileSize = 0; }},
        FailureCase{
            .name = "AnIdThatCannotNameAFile",
            .expected = failed(Failure::network, u"unexpected_preparing_failure"_s, Stage::preparing),
            .signedIn = false,
            .arrange =
                [](DownloadFailureTest &test, PublicationModel &entry) {
                    // An id that leaves the library folder is refused while preparing with an
                    // ArgumentError, logged under that id; _watched follows it so the recorded
                    // states belong to it.
                    entry.publicationId = u"../salt-road.es"_s;
                    test._watched = entry.publicationId;
                },
            .debugLines =
                QStringList{u"Reader package download failed: publication=../salt-road.es stage=preparing "
                            u"code=unexpected_preparing_failure errorType=ArgumentError"_s,
                            u"Reader package download stack: publication=../salt-road.es"_s}}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

// --- the road of a successful download -------------------------------------------------------------------

TEST_F(DownloadControllerTest, ADownloadPassesThroughEveryStageWithItsProgressAndReloadsTheLibrary)
{
    signIn();
    PublicationModel entry = catalogEntry(controllerSaltRoad);
    // An upper-case hash with spaces around it is the same hash.
    entry.fileHash = u"  "_s + entry.fileHash->toUpper() + u" "_s;
    // The package size, which the progress states must carry as their total.
    const qint64 size = package(controllerSaltRoad).archive.size();

    test::runTask(_controller->downloadAndInstall(entry));

    // At least preparing, downloading without a total, downloading with it, validating, installing
    // and completed.
    ASSERT_GE(_seen.size(), 6u);
    EXPECT_EQ(_seen.front(), at(Stage::preparing));
    EXPECT_EQ(_seen[1], at(Stage::downloading));
    EXPECT_EQ(_seen[2], (at(Stage::downloading, 0, size)));
    std::vector<int> percents;
    // Walks the downloading states from the first with a known total; each has a percentage, and
    // together they must rise from 0 to 100 without falling back.
    for (auto state = _seen.begin() + 2; state != _seen.end() && state->stage == Stage::downloading;
         ++state) {
        percents.push_back(*state->progressPercent());
    }
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    // The last three states carry the full size as both received and total.
    const std::vector<State> last(_seen.end() - 3, _seen.end());
    EXPECT_EQ(last, (std::vector<State>{at(Stage::validating, size, size), at(Stage::installing, size, size),
                                        at(Stage::completed, size, size)}));
    EXPECT_EQ(_reloads, 1);
    EXPECT_EQ(installedNames(), QStringList{controllerSaltRoad});
    EXPECT_TRUE(downloadFilesLeft().isEmpty());
    EXPECT_EQ(_controller->activePublicationId(), std::nullopt);
}

TEST_F(DownloadControllerTest, ASecondRequestWhileOneRunsIsIgnored)
{
    signIn();
    QCoro::Task<void> first = startHeld(catalogEntry(controllerSaltRoad));

    // A request for another publication while one runs returns at once and leaves that publication
    // idle.
    test::runTask(_controller->downloadAndInstall(catalogEntry(u"lantern-keeper.en"_s)));
    EXPECT_EQ(_controller->stateFor(u"lantern-keeper.en"_s), State::idleState());
    EXPECT_EQ(_controller->activePublicationId(), controllerSaltRoad);

    // Cancelling the ignored id does not touch the running download.
    _controller->cancel(u"lantern-keeper.en"_s);
    vendor().api().releaseHeld();
    test::runTask(std::move(first));
    EXPECT_EQ(_controller->stateFor(controllerSaltRoad).stage, Stage::completed);
    EXPECT_EQ(installedNames(), QStringList{controllerSaltRoad});
}

TEST_F(DownloadControllerTest, AFirstGateRefusalIsThrownAndChangesNothing)
{
    signIn();
    // The policy refuses before the download starts, so the refusal is thrown instead of becoming
    // a failed state, and no changed signal is sent.
    _policy.makeOfflineGrace();

    EXPECT_THROW(test::runTask(_controller->downloadAndInstall(catalogEntry(controllerSaltRoad))),
                 ReaderAccessBlocked);
    EXPECT_TRUE(_seen.empty());
    EXPECT_EQ(_controller->stateFor(controllerSaltRoad), State::idleState());
}

TEST_F(DownloadControllerTest, AFailedDeletionOfTheTemporaryFileIsThrownButBlocksNoLaterDownload)
{
    signIn();
    // No reload failure; the reload below breaks the deletion instead.
    _reloadFailure = {};
    // During the reload, the temporary file is replaced by a folder that a file deletion cannot remove.
    _controller->dispose();
    _controller = std::make_unique<ReaderPublicationDownloadController>(
        _policy.controller(), *_account, *_library,
        [this]() -> QCoro::Task<void> {
            // Only the first reload replaces each temporary file with a folder holding a
            // subfolder, which a file deletion cannot remove.
            if (++_reloads > 1) {
                co_return;
            }
            for (const QString &name : downloadFilesLeft()) {
                const QString file = joinPath(libraryDirectory(), name);
                removeFile(file);
                QDir().mkpath(joinPath(file, u"inside"_s));
            }
            co_return;
        },
        *_downloader);

    // The deletion failure is thrown although the state reached completed and no download is
    // active any more.
    EXPECT_THROW(test::runTask(_controller->downloadAndInstall(catalogEntry(controllerSaltRoad))),
                 FileSystemError);
    EXPECT_EQ(_controller->stateFor(controllerSaltRoad).stage, Stage::completed);
    EXPECT_EQ(_controller->activePublicationId(), std::nullopt);

    // The leftover folders are removed before the next download.
    for (const QString &name : downloadFilesLeft()) {
        removeTreeInsideRoot(libraryDirectory(), joinPath(libraryDirectory(), name));
    }
    // A later download still completes after the earlier deletion failure.
    test::runTask(_controller->downloadAndInstall(catalogEntry(u"lantern-keeper.en"_s)));
    EXPECT_EQ(_controller->stateFor(u"lantern-keeper.en"_s).stage, Stage::completed);
}

// The deletion went around the library's file operations, so no test could make it fail.
TEST_F(DownloadControllerTest, ADeletionThatFailsAfterAGoodInstallationIsThrownOnceTheStateHasCompleted)
{
    signIn();
    // The library is remade over file operations whose temporary-file deletion fails with a known
    // IoError message.
    test::FailingDownloadFileDeletion operations;
    _controller->dispose();
    remakeLibrary(operations);
    makeController();

    EXPECT_EQ(test::failureOf<IoError>(_controller->downloadAndInstall(catalogEntry(controllerSaltRoad))),
              QString::fromLatin1(test::FailingDownloadFileDeletion::message));
    EXPECT_EQ(operations.failures(), 1);
    EXPECT_EQ(_controller->stateFor(controllerSaltRoad).stage, Stage::completed);
    EXPECT_EQ(_controller->activePublicationId(), std::nullopt);
    EXPECT_EQ(_reloads, 1);
    EXPECT_EQ(installedNames(), QStringList{controllerSaltRoad});
    // The temporary file whose deletion failed remains.
    EXPECT_EQ(downloadFilesLeft().size(), 1);
}

TEST_F(DownloadControllerTest, AfterDisposalARunningDownloadChangesNothingAndSkipsTheReload)
{
    signIn();
    QCoro::Task<void> downloading = startHeld(catalogEntry(controllerSaltRoad));
    // The states seen before disposal; the count must not grow afterwards.
    const std::size_t seenBefore = _seen.size();

    // Disposed while the package request is held: after release the download neither installs nor
    // reloads and leaves no temporary file.
    _controller->dispose();
    vendor().api().releaseHeld();
    test::runTask(std::move(downloading));

    EXPECT_EQ(_seen.size(), seenBefore);
    EXPECT_EQ(_reloads, 0);
    EXPECT_TRUE(downloadFilesLeft().isEmpty());
    EXPECT_TRUE(installedNames().isEmpty());
}

TEST_F(DownloadControllerTest, ANewDownloadOfTheSamePublicationStartsAgainAtPreparing)
{
    // Not signed in yet, so this first attempt ends failed.
    test::runTask(_controller->downloadAndInstall(catalogEntry(controllerSaltRoad)));
    ASSERT_EQ(_controller->stateFor(controllerSaltRoad).stage, Stage::failed);
    signIn();
    // Cleared so the first state of the retry can be checked.
    _seen.clear();

    test::runTask(_controller->downloadAndInstall(catalogEntry(controllerSaltRoad)));

    EXPECT_EQ(_seen.front(), at(Stage::preparing));
    EXPECT_EQ(_controller->stateFor(controllerSaltRoad).stage, Stage::completed);
}

} // namespace
} // namespace lunveris
