/*
 * Runs downloads of catalog publications one at a time and keeps each publication's latest state.
 * downloadAndInstall checks the runtime policy, records the active publication and cancellation
 * token, and then moves a shared Run through its stages. It checks the catalog metadata, creates a
 * temporary file, downloads through the account, checks the policy again, compares the result with
 * the catalog entry and hands the package to the downloader, whose validation callback moves the
 * Run to installing. Any failure is caught and turned by endingFor into a failed or cancelled
 * state. The temporary file is then deleted and the active download cleared before that final
 * state is set. setState stores states and emits changed until dispose.
 */
#include "publications/reader_publication_download_controller.h"

#include "account/reader_account_controller.h"
#include "account/reader_api_exception.h"
#include "account/reader_package_download_cancelled.h"
#include "account/reader_package_download_request.h"
#include "account/reader_package_download_result.h"
#include "platform/detach.h"
#include "platform/errors.h"
#include "platform/file_operations.h"
#include "platform/file_system.h"
#include "platform/hex.h"
#include "platform/text.h"
#include "platform/whole_pattern.h"
#include "publications/publication_library.h"
#include "publications/publication_package_download_exception.h"
#include "publications/publication_package_downloader.h"
#include "publications/publication_status.h"
#include "updates/reader_access_blocked.h"
#include "updates/reader_runtime_policy_controller.h"

#include <QDebug>
#include <QStringList>

#include <exception>
#include <utility>

namespace lunveris {

namespace {

using namespace Qt::StringLiterals;
using Stage = ReaderPublicationDownloadStage;
using Failure = ReaderPublicationDownloadFailure;
using State = ReaderPublicationDownloadState;

const WholePattern &apiCodePattern()
{
    // Matched against the whole text: one to sixty-four lowercase letters, digits or underscores.
    static const WholePattern pattern(u"[a-z0-9_]{1,64}"_s);
    return pattern;
}

QString apiCodeOf(const ReaderApiException &error)
{
    // A detail that is a plain code is used as it is; otherwise a status of 404 gives
    // "reader_api_http_404", and no status gives "reader_api_failure".
    const QString detail = trimText(error.detail()).toString();
    if (apiCodePattern().matches(detail)) {
        return detail;
    }
    return error.statusCode() ? u"reader_api_http_"_s + QString::number(*error.statusCode())
                              : u"reader_api_failure"_s;
}

/// How a download ended, and what the debug line says of a failure.
struct Ending {
    State state;
    // Only logged endings get the debug lines, and only they fill errorType and errorText.
    bool logged = false;
    QString errorType;
    QString errorText;
};

/// A state of a download that has not failed.
State progressState(Stage stage, qint64 receivedBytes = 0, qint64 totalBytes = 0)
{
    // Failure, code and failedStage keep their defaults, so the state reads as not failed.
    State state;
    state.stage = stage;
    state.receivedBytes = receivedBytes;
    state.totalBytes = totalBytes;
    return state;
}

State failedState(Failure failure, QString code, std::optional<Stage> failedStage)
{
    State state;
    state.stage = Stage::failed;
    state.failure = failure;
    state.code = std::move(code);
    // The stage reached when the failure happened, absent for a refusal by the gate.
    state.failedStage = failedStage;
    return state;
}

QString typeNameOfHandled()
{
    QString name = handledExceptionTypeName();
    if (name.startsWith(u"lunveris::"_s)) {
        // Ten is the length of the namespace prefix, so "lunveris::FormatError" becomes
        // "FormatError".
        name.remove(0, 10);
    }
    return name;
}

/// The ending for failure, raised while the download was in stage.
Ending endingFor(const std::exception_ptr &failure, Stage stage)
{
    // Called only inside the catch blocks below, where the exception being handled is the one
    // whose type name is taken.
    const auto logged = [](State state, QString text) {
        return Ending{std::move(state), true, typeNameOfHandled(), std::move(text)};
    };
    // For example, a failure while downloading gives "unexpected_downloading_failure".
    const QString unexpected = u"unexpected_"_s + readerPublicationDownloadStageName(stage) + u"_failure"_s;
    try {
        // Rethrown so that the first matching catch below picks the ending; the std::exception and
        // catch-all cases come last as fallbacks.
        std::rethrow_exception(failure);
    } catch (const ReaderAccessBlocked &) {
        // A blocked reader is neither logged nor tied to a stage.
        return Ending{
            failedState(Failure::validation, u"reader_update_required"_s, std::nullopt), false, {}, {}};
    } catch (const ReaderPackageDownloadCancelled &) {
        // Cancellation ends in the cancelled stage rather than a failure, with no failure kind or
        // code.
        return Ending{progressState(Stage::cancelled), false, {}, {}};
    } catch (const ReaderApiException &error) {
        // A status of 401 means authentication and 403 means entitlement; any other status, or
        // none, counts as network.
        const Failure kind = error.statusCode() == 401   ? Failure::authentication
                             : error.statusCode() == 403 ? Failure::entitlement
                                                         : Failure::network;
        return logged(failedState(kind, apiCodeOf(error), stage), error.message());
    } catch (const PublicationPackageDownloadException &error) {
        return logged(failedState(Failure::validation, error.code(), stage), error.toString());
    } catch (const FormatError &error) {
        return logged(failedState(Failure::validation, u"invalid_package_format"_s, stage), error.message());
    } catch (const std::exception &error) {
        // An unknown failure while installing counts as installation; in any other stage it counts
        // as network.
        return logged(failedState(stage == Stage::installing ? Failure::installation : Failure::network,
                                  unexpected, stage),
                      QString::fromUtf8(error.what()));
    } catch (...) {
        return logged(failedState(stage == Stage::installing ? Failure::installation : Failure::network,
                                  unexpected, stage),
                      QString());
    }
}

/// "field(expected=..,actual=..)" for each difference between what arrived and the catalog entry.
QStringList differences(const PublicationModel &entry, const QString &hash, const QString &version,
                        const ReaderPackageDownloadResult &result)
{
    QStringList found;
    const auto compare = [&found](const char *field, const QString &expected, const QString &actual) {
        if (expected != actual) {
            found.append(QLatin1StringView(field) + u"(expected="_s + expected + u",actual="_s + actual +
                         u')');
        }
    };
    // The caller has already rejected a missing or non-positive size, so the dereference has a
    // value.
    const QString size = QString::number(*entry.fileSize);
    compare("work_id", entry.workId, result.workId);
    compare("publication_id", entry.publicationId, result.publicationId);
    compare("language_code", entry.languageCode, result.languageCode);
    compare("package_version", version, result.packageVersion);
    compare("package_schema", QString::number(entry.manifestVersion), QString::number(result.packageSchema));
    compare("expected_size", size, QString::number(result.expectedSize));
    // The catalog size is checked both against the size the response announced and against the
    // bytes actually written.
    compare("actual_size", size, QString::number(result.actualSize));
    compare("response_sha256", hash, result.responseSha256);
    compare("actual_sha256", hash, result.actualSha256);
    return found;
}

QCoro::Task<void> nothingToWaitFor()
{
    // An already finished task, since the validation callback must return something awaitable.
    co_return;
}

} // namespace

/// One running download: its publication, its token and the stage it has reached, which outlive a
/// disposal of the controller.
struct ReaderPublicationDownloadController::Run {
    QString publicationId;
    // Shared with the download request, so cancelling this token reaches the running download.
    ReaderPackageDownloadCancellationToken token;
    Stage stage = Stage::preparing;
};

ReaderPublicationDownloadController::ReaderPublicationDownloadController(
    ReaderRuntimePolicyController &runtimePolicyController, ReaderAccountController &accountController,
    PublicationLibrary &library, InstalledCallback onInstalled,
    PublicationPackageDownloader &packageDownloader, QObject *parent)
    : QObject(parent)
    , _accountController(&accountController)
    , _library(library)
    , _packageDownloader(packageDownloader)
    , _onInstalled(std::move(onInstalled))
    , _runtimePolicyController(&runtimePolicyController)
{
    // The controller cannot be built without a callback, so later code calls it without checking.
    if (!_onInstalled) {
        throw StateError(u"A download controller needs an installation callback."_s);
    }
    // The connection is kept so that dispose can cut it.
    _policyConnection = connect(&runtimePolicyController, &ReaderRuntimePolicyController::changed, this,
                                &ReaderPublicationDownloadController::policyChanged);
}

ReaderPublicationDownloadController::~ReaderPublicationDownloadController()
{
    // Destruction disposes, so a running download is cancelled and runs on without the controller.
    dispose();
}

ReaderPublicationDownloadState
ReaderPublicationDownloadController::stateFor(const QString &publicationId) const
{
    // A publication never asked for, or any publication after dispose, reads as idle.
    return _states.value(publicationId, State::idleState());
}

void ReaderPublicationDownloadController::cancel(const QString &publicationId)
{
    // A cancel for any publication other than the running one is ignored.
    if (_activeToken && _activePublicationId == publicationId) {
        _activeToken->cancel();
    }
}

void ReaderPublicationDownloadController::dispose()
{
    // A second call, including the one from the destructor, does nothing.
    if (_disposed) {
        return;
    }
    _disposed = true;
    disconnect(_policyConnection);
    // All states are dropped, and setState ignores any later ones.
    _states.clear();
    if (_activeToken) {
        _activeToken->cancel();
    }
}

void ReaderPublicationDownloadController::policyChanged()
{
    if (_activeToken && _runtimePolicyController &&
        !_runtimePolicyController->decision().allows(ReaderProtectedOperation::download)) {
        _activeToken->cancel();
    }
}

void ReaderPublicationDownloadController::setState(const QString &publicationId, State state)
{
    if (_disposed) {
        return;
    }
    _states.insert(publicationId, std::move(state));
    Q_EMIT changed();
}

QCoro::Task<void> ReaderPublicationDownloadController::downloadAndInstall(PublicationModel publication)
{
    // This and the two gate checks below are the failures thrown before any state is set.
    if (_disposed) {
        throw StateError(u"The download controller has been disposed."_s);
    }
    if (!_runtimePolicyController) {
        throw ReaderAccessBlocked();
    }
    // The generation is read before the check and passed to the second check after the download,
    // which compares the policy against it.
    const qint64 generation = _runtimePolicyController->generation();
    _runtimePolicyController->require(ReaderProtectedOperation::download);
    // The gate is checked first, so a refusal throws even while another download runs; otherwise a
    // second call returns without touching any state.
    if (_activePublicationId) {
        co_return;
    }
    // The Run is heap-shared so that the progress and validation callbacks keep it alive beyond
    // this frame.
    auto run = std::make_shared<Run>();
    run->publicationId = publication.publicationId;
    // Recorded before the first await, so any call made meanwhile sees a download running.
    _activePublicationId = run->publicationId;
    _activeToken = run->token;

    // From here on, members are reached only through these copies; the QObjects are held by
    // QPointer and may vanish while this waits.
    const QPointer<ReaderPublicationDownloadController> self(this);
    PublicationLibrary *const library = &_library;
    const QPointer<ReaderAccountController> account = _accountController;
    PublicationPackageDownloader *const downloader = &_packageDownloader;
    const QPointer<ReaderRuntimePolicyController> policy = _runtimePolicyController;
    const InstalledCallback onInstalled = _onInstalled;
    const QString id = run->publicationId;
    // The stage goes into the Run even when the controller is gone, so endingFor still knows where
    // the failure happened.
    const auto set = [&self, &run, &id](State state) {
        run->stage = state.stage;
        if (self) {
            self->setState(id, std::move(state));
        }
    };
    const auto isLive = [&self] { return self && !self->_disposed; };

    set(progressState(Stage::preparing));
    // Set once the temporary file exists; the clean-up below deletes only that file.
    std::optional<QString> file;
    std::exception_ptr failure;
    try {
        // A missing hash becomes empty, which fails the hex check below.
        const QString hash = publication.normalizedFileHash().value_or(QString());
        // For example, a file size of 0 fails here in the preparing stage, with the logged
        // validation code catalog_identity_unavailable.
        if (!isLowerHexSha256(hash) || publication.status != PublicationStatus::available ||
            !publication.fileSize || *publication.fileSize <= 0) {
            throw PublicationPackageDownloadException(u"Publication distribution metadata is unavailable."_s,
                                                      u"catalog_identity_unavailable"_s);
        }
        const QString version = publication.normalizedVersion();

        QCoro::Task<QString> creating = library->createTemporaryPackageFile(id);
        file = co_await std::move(creating);
        set(progressState(Stage::downloading));

        // A vanished controller falls into endingFor's generic cases as
        // unexpected_downloading_failure.
        if (!account) {
            throw StateError(u"The account controller is gone."_s);
        }
        ReaderPackageDownloadRequest request;
        request.token = run->token;
        request.file = *file;
        request.sha256 = hash;
        request.languageCode = publication.languageCode;
        // Progress updates change the shown state but not the Run's stage.
        request.onProgress = [self, run](qint64 receivedBytes, qint64 totalBytes) {
            if (self) {
                self->setState(run->publicationId,
                               progressState(Stage::downloading, receivedBytes, totalBytes));
            }
        };
        request.version = version;
        request.publicationId = publication.publicationId;
        request.workId = publication.workId;
        QCoro::Task<ReaderPackageDownloadResult> downloading =
            account->downloadPublicationPackage(std::move(request));
        const ReaderPackageDownloadResult result = co_await std::move(downloading);

        // A policy controller gone after the download counts as a blocked reader.
        if (!policy) {
            throw ReaderAccessBlocked();
        }
        policy->require(ReaderProtectedOperation::download, generation);
        set(progressState(Stage::validating, result.actualSize, result.expectedSize));
        // Cancellation is checked again here, before the package is compared or installed.
        if (run->token.isCancelled()) {
            throw ReaderPackageDownloadCancelled();
        }
        const QStringList mismatches = differences(publication, hash, version, result);
        // Each mismatch is named, for example "actual_size(expected=100,actual=99)", under the
        // code package_identity_mismatch.
        if (!mismatches.isEmpty()) {
            throw PublicationPackageDownloadException(
                u"Trusted package metadata does not match the selected Publication: "_s +
                    mismatches.join(u", "_s) + u'.',
                u"package_identity_mismatch"_s);
        }

        // Not a coroutine: the callback's work is done before it returns, so nothing outlives its captures.
        const auto onValidated = [self, run, id, received = result.actualSize, total = result.expectedSize] {
            // A cancel that comes after validation still stops the package before installing.
            if (run->token.isCancelled()) {
                throw ReaderPackageDownloadCancelled();
            }
            run->stage = Stage::installing;
            if (self) {
                self->setState(id, progressState(Stage::installing, received, total));
            }
            return nothingToWaitFor();
        };
        QCoro::Task<Publication> installing = downloader->validateAndInstallPackage(
            result.responseSha256, result.expectedSize, *file, publication, {}, onValidated);
        co_await std::move(installing);

        set(progressState(Stage::completed, result.actualSize, result.expectedSize));
        // The installation callback is skipped once the controller is disposed or destroyed; if it
        // fails, the ending is unexpected_completed_failure, because the stage is already
        // completed.
        if (isLive()) {
            QCoro::Task<void> reloading = onInstalled();
            co_await std::move(reloading);
        }
    } catch (...) {
        // Kept instead of rethrown, so that every failure ends as a state below.
        failure = std::current_exception();
    }

    std::optional<Ending> ending;
    if (failure) {
        // The Run's stage is the last one set before the failure.
        ending = endingFor(failure, run->stage);
        // Debug lines are written only for logged endings, and only while the controller is live.
        if (ending->logged && isLive()) {
            qDebug().noquote() << u"Reader package download failed: publication="_s + id + u" stage="_s +
                                      readerPublicationDownloadStageName(run->stage) + u" code="_s +
                                      ending->state.code.value_or(QString()) + u" errorType="_s +
                                      ending->errorType;
            // A C++ exception carries no stack trace; the error's own text stands under the heading instead.
            qDebug().noquote() << u"Reader package download stack: publication="_s + id;
            if (!ending->errorText.isEmpty()) {
                qDebug().noquote() << ending->errorText;
            }
        }
    }
    // The clean-up runs whatever happened, and before the outcome is shown, so that a listener sees no
    // running download and no file once the state has ended; a failed deletion is reported afterwards.
    std::exception_ptr deletionFailure;
    if (file) {
        try {
            FileOperations &operations = library->fileOperations();
            // A file that is already missing is not removed again.
            if (operations.entryType(*file) != FileEntryType::missing) {
                operations.removeFile(*file);
            }
        } catch (...) {
            deletionFailure = std::current_exception();
        }
    }
    if (self) {
        // Cleared before the final state, so a listener reacting to it can start a new download.
        self->_activePublicationId.reset();
        self->_activeToken.reset();
    }
    // Without an ending, the completed state set earlier stands.
    if (ending) {
        set(ending->state);
    }
    if (deletionFailure) {
        // The only failure after the gate that reaches the caller, and only after the final state
        // has been set.
        std::rethrow_exception(deletionFailure);
    }
}

} // namespace lunveris
