#include "account/reader_account_controller.h"

#include "account/reader_account_api.h"
#include "account/reader_api_exception.h"
#include "account/reader_jwt_expiry.h"
#include "account/reader_offline_authorization_store.h"
#include "account/reader_package_download_cancelled.h"
#include "account/reader_session_store.h"
#include "platform/clock.h"
#include "platform/constant_time.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "updates/reader_access_blocked.h"
#include "updates/reader_runtime_policy_controller.h"

#include <utility>

namespace lunveris {

namespace {

using Status = ReaderAccountStatus;
using Issue = ReaderAccountIssue;
using Library = ReaderWorkLibraryStatus;
using Operation = ReaderProtectedOperation;

/// The first failure of an erasure, or none (QCoro's task cannot carry an exception_ptr itself).
struct Erasure {
    std::exception_ptr failure;
};

/// Removes the stored token and the offline snapshot, each tried on its own. A token that cannot be
/// removed is overwritten with an empty text, which reads as no token, so that the next start does
/// not restore a session that was ended.
QCoro::Task<Erasure> eraseStoredSession(std::shared_ptr<ReaderSessionStore> sessions,
                                        std::shared_ptr<ReaderOfflineAuthorizationStore> snapshots)
{
    std::exception_ptr failure;
    bool tokenRemoved = false;
    try {
        QCoro::Task<void> removing = sessions->deleteAccessToken();
        co_await std::move(removing);
        tokenRemoved = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!tokenRemoved) {
        try {
            QCoro::Task<void> blanking = sessions->writeAccessToken(QString());
            co_await std::move(blanking);
        } catch (...) {
            // The removal's failure is the one reported.
        }
    }
    try {
        QCoro::Task<void> removing = snapshots->remove();
        co_await std::move(removing);
    } catch (...) {
        if (!failure) {
            failure = std::current_exception();
        }
    }
    co_return Erasure{failure};
}

} // namespace

ReaderAccountController::ReaderAccountController(
    std::unique_ptr<ReaderAccountApi> api, std::shared_ptr<ReaderSessionStore> sessionStore,
    ReaderRuntimePolicyController &runtimePolicyController,
    std::shared_ptr<ReaderOfflineAuthorizationStore> offlineAuthorizationStore,
    std::shared_ptr<const Clock> clock, QObject *parent)
    : QObject(parent)
    , _api(std::move(api))
    , _sessionStore(std::move(sessionStore))
    , _runtimePolicyController(&runtimePolicyController)
    , _offlineAuthorizationStore(std::move(offlineAuthorizationStore))
    , _clock(std::move(clock))
{
    if (!_api || !_sessionStore || !_offlineAuthorizationStore || !_clock) {
        throw StateError(QStringLiteral("The account controller needs its API, stores and clock."));
    }
}

ReaderAccountController::~ReaderAccountController() = default;

qint64 ReaderAccountController::requireGate(ReaderProtectedOperation operation) const
{
    if (!_runtimePolicyController) {
        throw ReaderAccessBlocked();
    }
    const qint64 generation = _runtimePolicyController->generation();
    _runtimePolicyController->require(operation);
    return generation;
}

void ReaderAccountController::requireGate(ReaderProtectedOperation operation, qint64 generation) const
{
    if (!_runtimePolicyController) {
        throw ReaderAccessBlocked();
    }
    _runtimePolicyController->require(operation, generation);
}

ReaderAccessState ReaderAccountController::accessState() const
{
    return _runtimePolicyController ? _runtimePolicyController->decision().state()
                                    : ReaderAccessState::checking;
}

bool ReaderAccountController::isCurrent(const QPointer<ReaderAccountController> &self, quint64 epoch)
{
    return self && !self->_disposed && self->_sessionEpoch == epoch;
}

void ReaderAccountController::notify()
{
    if (!_disposed) {
        Q_EMIT changed();
    }
}

void ReaderAccountController::setAccountState(ReaderAccountStatus status, ReaderAccountIssue issue)
{
    _status = status;
    _issue = issue;
    notify();
}

void ReaderAccountController::setWorkLibraryStatus(ReaderWorkLibraryStatus status)
{
    _workLibraryStatus = status;
    notify();
}

void ReaderAccountController::clearSession()
{
    _accessToken.reset();
    _profile.reset();
    _entitledWorkIds.clear();
    _workLibraryStatus = Library::idle;
}

void ReaderAccountController::resetSignedOut()
{
    clearSession();
    setAccountState(Status::signedOut, Issue::none);
}

QCoro::Task<void> ReaderAccountController::signIn(QString email, QString password)
{
    if (_disposed) {
        co_return;
    }
    const qint64 generation = requireGate(Operation::authenticate);
    const quint64 epoch = ++_sessionEpoch;
    const QPointer<ReaderAccountController> self(this);
    const std::shared_ptr<ReaderAccountApi> api = _api;
    const std::shared_ptr<ReaderSessionStore> sessions = _sessionStore;
    setAccountState(Status::signingIn, Issue::none);

    std::optional<ReaderApiException> apiFailure;
    bool otherFailure = false;
    try {
        QCoro::Task<ReaderLoginResult> loggingIn = api->login(trimText(email).toString().toLower(), password);
        const ReaderLoginResult login = co_await std::move(loggingIn);
        if (!isCurrent(self, epoch)) {
            co_return;
        }
        QCoro::Task<ReaderAccountProfile> reading = api->currentAccount(login.accessToken);
        ReaderAccountProfile profile = co_await std::move(reading);
        if (!isCurrent(self, epoch)) {
            co_return;
        }
        requireGate(Operation::authenticate, generation);
        QCoro::Task<void> writing = sessions->writeAccessToken(login.accessToken);
        co_await std::move(writing);
        if (!isCurrent(self, epoch)) {
            co_return;
        }
        _accessToken = login.accessToken;
        _profile = std::move(profile);
        setAccountState(Status::signedIn, Issue::none);
    } catch (const ReaderAccessBlocked &) {
        if (isCurrent(self, epoch)) {
            resetSignedOut();
        }
        throw;
    } catch (const ReaderApiException &error) {
        apiFailure = error;
    } catch (...) {
        // A secret-store failure included: the account is as unreachable as without network.
        otherFailure = true;
    }
    if (apiFailure || otherFailure) {
        if (!isCurrent(self, epoch)) {
            co_return;
        }
        if (apiFailure && apiFailure->isClosedAccount()) {
            setAccountState(Status::accountUnavailable, Issue::accountClosed);
        } else if (apiFailure && apiFailure->statusCode() == 401) {
            setAccountState(Status::authenticationFailed, Issue::invalidCredentials);
        } else {
            setAccountState(Status::accountUnavailable, Issue::networkUnavailable);
        }
        co_return;
    }

    QCoro::Task<void> loading = loadSessionWorkLibrary();
    co_await std::move(loading);
}

QCoro::Task<void> ReaderAccountController::loadSessionWorkLibrary()
{
    const quint64 epoch = _sessionEpoch;
    const QPointer<ReaderAccountController> self(this);
    try {
        QCoro::Task<void> refreshing = refreshWorkLibrary();
        co_await std::move(refreshing);
    } catch (const ReaderAccessBlocked &) {
        if (isCurrent(self, epoch)) {
            resetSignedOut();
        }
        throw;
    } catch (...) {
        // The refresh has settled the work library (or invalidated the session); the session stands.
    }
}

QCoro::Task<void> ReaderAccountController::signOut()
{
    if (_disposed || _status == Status::signingOut) {
        co_return;
    }
    const std::optional<QString> token = _accessToken;
    ++_sessionEpoch;
    const QPointer<ReaderAccountController> self(this);
    const std::shared_ptr<ReaderAccountApi> api = _api;
    const std::shared_ptr<ReaderSessionStore> sessions = _sessionStore;
    const std::shared_ptr<ReaderOfflineAuthorizationStore> snapshots = _offlineAuthorizationStore;
    setAccountState(Status::signingOut, Issue::none);

    if (token) {
        try {
            QCoro::Task<void> loggingOut = api->logout(*token);
            co_await std::move(loggingOut);
        } catch (...) {
            // Signing out ends the session here whatever the server says.
        }
    }
    QCoro::Task<Erasure> erasing = eraseStoredSession(sessions, snapshots);
    co_await std::move(erasing);
    if (!self || self->_disposed) {
        co_return;
    }
    // Whatever began during the sign-out (a restore reading the token not yet removed) is now stale.
    ++_sessionEpoch;
    resetSignedOut();
}

QCoro::Task<void> ReaderAccountController::restoreSession()
{
    if (_disposed) {
        co_return;
    }
    const qint64 generation = requireGate(Operation::authenticate);
    const quint64 epoch = _sessionEpoch;
    const QPointer<ReaderAccountController> self(this);
    const std::shared_ptr<ReaderSessionStore> sessions = _sessionStore;
    setAccountState(Status::restoring, Issue::none);

    std::optional<QString> stored;
    bool readFailed = false;
    try {
        QCoro::Task<std::optional<QString>> reading = sessions->readAccessToken();
        stored = co_await std::move(reading);
        if (!isCurrent(self, epoch)) {
            co_return;
        }
        requireGate(Operation::authenticate, generation);
    } catch (const ReaderAccessBlocked &) {
        if (isCurrent(self, epoch)) {
            resetSignedOut();
        }
        throw;
    } catch (...) {
        readFailed = true;
    }
    if (readFailed) {
        if (isCurrent(self, epoch)) {
            setAccountState(Status::accountUnavailable, Issue::networkUnavailable);
        }
        co_return;
    }
    const QString token = stored ? trimText(*stored).toString() : QString();
    if (token.isEmpty()) {
        resetSignedOut();
        co_return;
    }
    _accessToken = token;
    QCoro::Task<void> validating = validateCurrentSession();
    co_await std::move(validating);
}

QCoro::Task<void> ReaderAccountController::validateCurrentSession()
{
    const qint64 generation = requireGate(Operation::authenticate);
    if (!_accessToken) {
        resetSignedOut();
        co_return;
    }
    const quint64 epoch = _sessionEpoch;
    const QString token = *_accessToken;
    const QPointer<ReaderAccountController> self(this);
    const std::shared_ptr<ReaderAccountApi> api = _api;

    bool unauthorized = false;
    bool failed = false;
    try {
        QCoro::Task<ReaderAccountProfile> reading = api->currentAccount(token);
        ReaderAccountProfile profile = co_await std::move(reading);
        if (!isCurrent(self, epoch)) {
            co_return;
        }
        requireGate(Operation::authenticate, generation);
        _profile = std::move(profile);
        setAccountState(Status::signedIn, Issue::none);
    } catch (const ReaderAccessBlocked &) {
        if (isCurrent(self, epoch)) {
            resetSignedOut();
        }
        throw;
    } catch (const ReaderApiException &error) {
        unauthorized = error.statusCode() == 401;
        failed = !unauthorized;
    } catch (...) {
        failed = true;
    }
    if (unauthorized || failed) {
        if (!isCurrent(self, epoch)) {
            co_return;
        }
        if (failed) {
            // The token stays, so that a retry can validate it again.
            setAccountState(Status::accountUnavailable, Issue::networkUnavailable);
            co_return;
        }
        try {
            QCoro::Task<void> invalidating = invalidateSession();
            co_await std::move(invalidating);
        } catch (...) {
            // The session is invalid either way; a restore never fails for the secret store.
        }
        co_return;
    }

    QCoro::Task<void> loading = loadSessionWorkLibrary();
    co_await std::move(loading);
}

QCoro::Task<void> ReaderAccountController::retrySession()
{
    if (_disposed) {
        co_return;
    }
    requireGate(Operation::authenticate);
    if (!_accessToken) {
        QCoro::Task<void> restoring = restoreSession();
        co_await std::move(restoring);
        co_return;
    }
    setAccountState(Status::restoring, Issue::none);
    QCoro::Task<void> validating = validateCurrentSession();
    co_await std::move(validating);
}

QCoro::Task<bool> ReaderAccountController::restoreOfflineAuthorizedSession()
{
    if (_disposed) {
        co_return false;
    }
    const qint64 generation = requireGate(Operation::openPublication);
    if (accessState() != ReaderAccessState::offlineGrace) {
        co_return false;
    }
    const quint64 epoch = _sessionEpoch;
    const QPointer<ReaderAccountController> self(this);
    const std::shared_ptr<ReaderSessionStore> sessions = _sessionStore;
    const std::shared_ptr<ReaderOfflineAuthorizationStore> snapshots = _offlineAuthorizationStore;
    const std::shared_ptr<const Clock> clock = _clock;

    QString token;
    std::optional<ReaderOfflineAuthorizationSnapshot> snapshot;
    try {
        QCoro::Task<std::optional<QString>> readingToken = sessions->readAccessToken();
        const std::optional<QString> stored = co_await std::move(readingToken);
        if (!isCurrent(self, epoch) || !stored) {
            co_return false;
        }
        token = trimText(*stored).toString();
        if (token.isEmpty()) {
            co_return false;
        }
        QCoro::Task<std::optional<ReaderOfflineAuthorizationSnapshot>> readingSnapshot = snapshots->read();
        snapshot = co_await std::move(readingSnapshot);
        if (!isCurrent(self, epoch) || !snapshot) {
            co_return false;
        }
        const std::optional<UtcInstant> expiry = readerJwtExpiry(token);
        if (!expiry || !(clock->now() < *expiry)) {
            QCoro::Task<void> removing = snapshots->remove();
            co_await std::move(removing);
            co_return false;
        }
        // Another account may have signed in since the snapshot was made.
        if (!constantTimeEquals(ReaderOfflineAuthorizationSnapshot::digestOf(token),
                                snapshot->accessTokenSha256)) {
            co_return false;
        }
    } catch (...) {
        co_return false;
    }
    if (!isCurrent(self, epoch) || _status == Status::signedIn) {
        co_return false;
    }
    requireGate(Operation::openPublication, generation);
    _accessToken = token;
    _profile = snapshot->profile();
    _entitledWorkIds = snapshot->entitledWorkIds;
    _workLibraryStatus = Library::available;
    _status = Status::signedIn;
    _issue = Issue::none;
    notify();
    co_return true;
}

QCoro::Task<void> ReaderAccountController::refreshWorkLibrary()
{
    if (_disposed) {
        co_return;
    }
    const qint64 generation = requireGate(Operation::refreshLibrary);
    if (!_accessToken || _status != Status::signedIn) {
        co_return;
    }
    const quint64 epoch = _sessionEpoch;
    const QString token = *_accessToken;
    const QPointer<ReaderAccountController> self(this);
    const std::shared_ptr<ReaderAccountApi> api = _api;
    setWorkLibraryStatus(Library::loading);

    bool unauthorized = false;
    bool failed = false;
    try {
        QCoro::Task<QStringList> fetching = api->workLibrary(token);
        QStringList ids = co_await std::move(fetching);
        if (!isCurrent(self, epoch)) {
            co_return;
        }
        _entitledWorkIds = std::move(ids);
        requireGate(Operation::refreshLibrary, generation);
        setWorkLibraryStatus(Library::available);
    } catch (const ReaderAccessBlocked &) {
        if (isCurrent(self, epoch)) {
            setWorkLibraryStatus(Library::unavailable);
        }
        throw;
    } catch (const ReaderApiException &error) {
        unauthorized = error.statusCode() == 401;
        failed = !unauthorized;
    } catch (...) {
        failed = true;
    }
    if (!isCurrent(self, epoch)) {
        co_return;
    }
    if (failed) {
        setWorkLibraryStatus(Library::unavailable);
        co_return;
    }
    if (unauthorized) {
        QCoro::Task<void> invalidating = invalidateSession();
        co_await std::move(invalidating);
        co_return;
    }
    QCoro::Task<void> persisting = persistOfflineAuthorization();
    co_await std::move(persisting);
}

QCoro::Task<ReaderPackageDownloadResult>
ReaderAccountController::downloadPublicationPackage(ReaderPackageDownloadRequest request)
{
    if (_disposed) {
        throw StateError(QStringLiteral("The account controller has been disposed."));
    }
    const qint64 generation = requireGate(Operation::download);
    if (!_accessToken || _status != Status::signedIn) {
        throw ReaderApiException(401, QStringLiteral("reader_session_required"));
    }
    const quint64 epoch = _sessionEpoch;
    const QString token = *_accessToken;
    const QPointer<ReaderAccountController> self(this);
    const std::shared_ptr<ReaderAccountApi> api = _api;

    std::optional<ReaderPackageDownloadResult> result;
    std::exception_ptr failure;
    bool unauthorized = false;
    try {
        QCoro::Task<ReaderPackageDownloadResult> downloading =
            api->downloadPublicationPackage(token, std::move(request));
        result = co_await std::move(downloading);
    } catch (const ReaderApiException &error) {
        failure = std::current_exception();
        unauthorized = error.statusCode() == 401;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isCurrent(self, epoch)) {
        // The package was asked for by a session that has ended; its outcome belongs to nobody now.
        throw ReaderPackageDownloadCancelled();
    }
    if (unauthorized) {
        try {
            QCoro::Task<void> invalidating = invalidateSession();
            co_await std::move(invalidating);
        } catch (...) {
            // The 401 is what the download reports.
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    requireGate(Operation::download, generation);
    co_return std::move(*result);
}

QCoro::Task<void> ReaderAccountController::invalidateSession()
{
    const quint64 epoch = ++_sessionEpoch;
    const QPointer<ReaderAccountController> self(this);
    QCoro::Task<Erasure> erasing = eraseStoredSession(_sessionStore, _offlineAuthorizationStore);
    const std::exception_ptr failure = (co_await std::move(erasing)).failure;
    if (isCurrent(self, epoch)) {
        // What began during the deletions still saw the signed-in session; it is stale now.
        ++_sessionEpoch;
        clearSession();
        setAccountState(Status::sessionInvalid, Issue::sessionInvalid);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> ReaderAccountController::persistOfflineAuthorization()
{
    // A token without a readable expiry could never be checked offline, so it gets no snapshot.
    if (!_accessToken || !_profile || !readerJwtExpiry(*_accessToken)) {
        co_return;
    }
    const std::shared_ptr<ReaderOfflineAuthorizationStore> snapshots = _offlineAuthorizationStore;
    const ReaderOfflineAuthorizationSnapshot snapshot =
        ReaderOfflineAuthorizationSnapshot::of(*_accessToken, *_profile, _entitledWorkIds);
    try {
        QCoro::Task<void> writing = snapshots->write(snapshot);
        co_await std::move(writing);
    } catch (...) {
        // The refresh still succeeded; the next one writes the snapshot again.
    }
}

void ReaderAccountController::dispose()
{
    if (_disposed) {
        return;
    }
    _disposed = true;
    _api->dispose();
}

} // namespace lunveris
