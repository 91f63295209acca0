/*
 * Drives the reader's account session through sign-in, restore, retry, offline restore, library
 * refresh, package download and sign-out. Each operation checks the runtime policy gate, awaits
 * the API or the stores through attempt, then sets status, issue, token, profile and entitled ids
 * and emits changed. Every asynchronous step keeps the session epoch and a QPointer to the
 * controller, and after each await isCurrent drops the result if the controller went away, was
 * disposed or a newer step bumped the epoch. The gate's generation is taken before the first await
 * and checked again before a result is committed.
 */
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

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace lunveris {

namespace {

using Status = ReaderAccountStatus;
using Issue = ReaderAccountIssue;
using Library = ReaderWorkLibraryStatus;
using Operation = ReaderProtectedOperation;

/// How an operation of the account failed, as the controller tells its outcomes apart.
enum class OperationFailure {
    // No failure; set together with a value.
    none,
    closedAccount, ///< the API says the account is closed
    unauthorized,  ///< the API answered 401
    api,           ///< any other API error
    unavailable,   ///< transport, file or secret-store failure (an IoError)
};

/// The value of an awaited operation, or the error it failed with and its classification.
template <typename T> struct Attempt {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    // Set only when the task completed; a void task gets a monostate here.
    std::optional<Value> value;
    // Null on success; failed() tests only this, not failure.
    std::exception_ptr error;
    OperationFailure failure = OperationFailure::none;

    bool failed() const { return error != nullptr; }
    /// Passes the error on.
    [[noreturn]] void rethrow() const { std::rethrow_exception(error); }
};

/// Awaits task and gives its value, or its error when it is one the account expects: an API error or
/// an IoError (HTTP, file and secret store). Anything else, a refusal by the gate or a state or logic
/// error, is no outcome of the account and propagates.
template <typename T> QCoro::Task<Attempt<T>> attempt(QCoro::Task<T> task)
{
    Attempt<T> result;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            result.value.emplace();
        } else {
            result.value.emplace(co_await std::move(task));
        }
    } catch (const ReaderApiException &error) {
        result.error = std::current_exception();
        // A closed account is tested before the status code, so a closed-account error that came
        // with 401 counts as closedAccount, not unauthorized, and does not invalidate the session.
        result.failure = error.isClosedAccount()     ? OperationFailure::closedAccount
                         : error.statusCode() == 401 ? OperationFailure::unauthorized
                                                     : OperationFailure::api;
    } catch (const IoError &) {
        result.error = std::current_exception();
        result.failure = OperationFailure::unavailable;
    }
    co_return result;
}

/// The state a failed sign-in ends in.
std::pair<Status, Issue> signInFailure(OperationFailure failure)
{
    // For example a ReaderApiException with status 500 maps to api and falls to the default case:
    // accountUnavailable with networkUnavailable.
    switch (failure) {
    case OperationFailure::closedAccount:
        return {Status::accountUnavailable, Issue::accountClosed};
    case OperationFailure::unauthorized:
        return {Status::authenticationFailed, Issue::invalidCredentials};
    default:
        // A secret-store failure included: the account is as unreachable as without network.
        return {Status::accountUnavailable, Issue::networkUnavailable};
    }
}

/// Removes the stored token and the offline snapshot, each tried on its own, and gives the first
/// failure. A token that cannot be removed is overwritten with an empty text, which reads as no
/// token, so that the next start does not restore a session that was ended.
QCoro::Task<Attempt<void>> eraseStoredSession(std::shared_ptr<ReaderSessionStore> sessions,
                                              std::shared_ptr<ReaderOfflineAuthorizationStore> snapshots)
{
    // attempt catches the removal's error, so the snapshot removal below runs even when the token
    // removal failed.
    QCoro::Task<Attempt<void>> removingToken = attempt(sessions->deleteAccessToken());
    const Attempt<void> tokenRemoval = co_await std::move(removingToken);
    if (tokenRemoval.failed()) {
        // The removal's failure is the one reported.
        QCoro::Task<Attempt<void>> blanking = attempt(sessions->writeAccessToken(QString()));
        co_await std::move(blanking);
    }
    QCoro::Task<Attempt<void>> removingSnapshot = attempt(snapshots->remove());
    const Attempt<void> snapshotRemoval = co_await std::move(removingSnapshot);
    // The token removal's failure wins; only when it succeeded does the snapshot removal's
    // outcome, failed or not, become the result.
    co_return tokenRemoval.failed() ? tokenRemoval : snapshotRemoval;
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
    // The policy controller is not checked here; requireGate and accessState test it for null on
    // every use.
    if (!_api || !_sessionStore || !_offlineAuthorizationStore || !_clock) {
        throw StateError(QStringLiteral("The account controller needs its API, stores and clock."));
    }
}

ReaderAccountController::~ReaderAccountController() = default;

// The generation is read before require, so the value returned is the one the check passed under,
// and it is handed back to require after each await.
qint64 ReaderAccountController::requireGate(ReaderProtectedOperation operation) const
{
    // Without a policy controller every protected operation is refused.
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
    // Without a policy controller the state reads as checking, which
    // restoreOfflineAuthorizedSession treats as not being in offline grace.
    return _runtimePolicyController ? _runtimePolicyController->decision().state()
                                    : ReaderAccessState::checking;
}

bool ReaderAccountController::isCurrent(const QPointer<ReaderAccountController> &self, quint64 epoch)
{
    // A result is current only while the controller exists, is not disposed and nothing has bumped
    // _sessionEpoch since the step began.
    return self && !self->_disposed && self->_sessionEpoch == epoch;
}

void ReaderAccountController::notify()
{
    // Once disposed, state may still change, but changed is no longer emitted.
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

// Leaves status and issue alone and emits nothing; each caller sets the account state afterwards.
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

// A refusal clears the session and shows signed out before the ReaderAccessBlocked goes on to the
// caller.
void ReaderAccountController::requireGateOrSignOut(ReaderProtectedOperation operation, qint64 generation)
{
    try {
        requireGate(operation, generation);
    } catch (const ReaderAccessBlocked &) {
        resetSignedOut();
        throw;
    }
}

QCoro::Task<void> ReaderAccountController::signIn(QString email, QString password)
{
    if (_disposed) {
        co_return;
    }
    // The gate is checked before the epoch or the state changes, so a refusal leaves everything as
    // it was.
    const qint64 generation = requireGate(Operation::authenticate);
    // The bump makes any restore, validation or refresh still in flight stale.
    const quint64 epoch = ++_sessionEpoch;
    const QPointer<ReaderAccountController> self(this);
    // The API and the store are copied into the frame so they stay alive if the controller is
    // destroyed during an await; self tells whether that happened.
    const std::shared_ptr<ReaderAccountApi> api = _api;
    const std::shared_ptr<ReaderSessionStore> sessions = _sessionStore;
    setAccountState(Status::signingIn, Issue::none);

    QCoro::Task<Attempt<ReaderLoginResult>> loggingIn =
        attempt(api->login(trimText(email).toString().toLower(), password));
    const Attempt<ReaderLoginResult> login = co_await std::move(loggingIn);
    if (!isCurrent(self, epoch)) {
        co_return;
    }
    if (login.failed()) {
        const std::pair<Status, Issue> failed = signInFailure(login.failure);
        setAccountState(failed.first, failed.second);
        co_return;
    }
    // The token is kept neither in memory nor in the store until the profile read has succeeded.
    const QString token = login.value->accessToken;
    QCoro::Task<Attempt<ReaderAccountProfile>> reading = attempt(api->currentAccount(token));
    Attempt<ReaderAccountProfile> profile = co_await std::move(reading);
    if (!isCurrent(self, epoch)) {
        co_return;
    }
    if (profile.failed()) {
        const std::pair<Status, Issue> failed = signInFailure(profile.failure);
        setAccountState(failed.first, failed.second);
        co_return;
    }
    // A policy change during the login or the profile read refuses the session before the token is
    // written.
    requireGateOrSignOut(Operation::authenticate, generation);
    QCoro::Task<Attempt<void>> writing = attempt(sessions->writeAccessToken(token));
    const Attempt<void> written = co_await std::move(writing);
    if (!isCurrent(self, epoch)) {
        co_return;
    }
    // A failed token write is reported like a network failure, and the token is not kept in memory
    // either.
    if (written.failed()) {
        const std::pair<Status, Issue> failed = signInFailure(written.failure);
        setAccountState(failed.first, failed.second);
        co_return;
    }
    _accessToken = token;
    _profile = std::move(*profile.value);
    setAccountState(Status::signedIn, Issue::none);

    // The signed-in state already stands; the library load can only undo it by a gate refusal,
    // which signs out, or by a 401, which invalidates the session.
    QCoro::Task<void> loading = loadSessionWorkLibrary();
    co_await std::move(loading);
}

QCoro::Task<void> ReaderAccountController::loadSessionWorkLibrary()
{
    // The epoch is read before the refresh, so a refusal resets the state only when no other step
    // has taken over in the meantime.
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
    } catch (const IoError &) {
        // The stored session could not be erased after a 401; the refresh has invalidated it all the
        // same, and the session (or its end) stands.
    }
}

QCoro::Task<void> ReaderAccountController::signOut()
{
    // A second sign-out while one runs is ignored; a sign-out from any other state, signed out
    // included, still erases the stores.
    if (_disposed || _status == Status::signingOut) {
        co_return;
    }
    const std::optional<QString> token = _accessToken;
    // The bump makes running sign-in, restore and refresh steps stale at once, before the server
    // is told.
    ++_sessionEpoch;
    const QPointer<ReaderAccountController> self(this);
    const std::shared_ptr<ReaderAccountApi> api = _api;
    const std::shared_ptr<ReaderSessionStore> sessions = _sessionStore;
    const std::shared_ptr<ReaderOfflineAuthorizationStore> snapshots = _offlineAuthorizationStore;
    setAccountState(Status::signingOut, Issue::none);

    // Without a token in memory no server call is made, but the stored entries are still erased.
    if (token) {
        // Signing out ends the session here whatever the server says.
        QCoro::Task<Attempt<void>> loggingOut = attempt(api->logout(*token));
        co_await std::move(loggingOut);
    }
    QCoro::Task<Attempt<void>> erasing = eraseStoredSession(sessions, snapshots);
    // The erase outcome is discarded: the controller ends signed out even when the stores could
    // not be emptied.
    co_await std::move(erasing);
    // The epoch is not checked here, because the sign-out must finish whatever started meanwhile.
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
    // A restore does not bump the epoch, so a sign-in or sign-out started meanwhile wins over it.
    const quint64 epoch = _sessionEpoch;
    const QPointer<ReaderAccountController> self(this);
    const std::shared_ptr<ReaderSessionStore> sessions = _sessionStore;
    setAccountState(Status::restoring, Issue::none);

    QCoro::Task<Attempt<std::optional<QString>>> reading = attempt(sessions->readAccessToken());
    const Attempt<std::optional<QString>> stored = co_await std::move(reading);
    if (!isCurrent(self, epoch)) {
        co_return;
    }
    if (stored.failed()) {
        // With the store unreadable no token is set, so retrySession will run a whole restore
        // again.
        setAccountState(Status::accountUnavailable, Issue::networkUnavailable);
        co_return;
    }
    requireGateOrSignOut(Operation::authenticate, generation);
    // No stored value and a value that trims to empty both end signed out; the empty text that
    // eraseStoredSession writes when removal fails lands here.
    const QString token = *stored.value ? trimText(**stored.value).toString() : QString();
    if (token.isEmpty()) {
        resetSignedOut();
        co_return;
    }
    // The token is set before validation, because validateCurrentSession reads it from the member
    // and a failed validation keeps it for a retry.
    _accessToken = token;
    QCoro::Task<void> validating = validateCurrentSession();
    co_await std::move(validating);
}

QCoro::Task<void> ReaderAccountController::validateCurrentSession()
{
    // Takes its own generation, so a policy change during the profile read refuses the result
    // before the profile is set.
    const qint64 generation = requireGate(Operation::authenticate);
    if (!_accessToken) {
        resetSignedOut();
        co_return;
    }
    const quint64 epoch = _sessionEpoch;
    const QString token = *_accessToken;
    const QPointer<ReaderAccountController> self(this);
    const std::shared_ptr<ReaderAccountApi> api = _api;

    QCoro::Task<Attempt<ReaderAccountProfile>> reading = attempt(api->currentAccount(token));
    Attempt<ReaderAccountProfile> profile = co_await std::move(reading);
    if (!isCurrent(self, epoch)) {
        co_return;
    }
    // Only a 401 ends the session; a closed account, another API error or a transport failure
    // leaves the token and shows the account unavailable.
    if (profile.failure == OperationFailure::unauthorized) {
        // The session is invalid either way; a restore never fails for the secret store.
        QCoro::Task<Attempt<void>> invalidating = attempt(invalidateSession());
        co_await std::move(invalidating);
        co_return;
    }
    if (profile.failed()) {
        // The token stays, so that a retry can validate it again.
        setAccountState(Status::accountUnavailable, Issue::networkUnavailable);
        co_return;
    }
    requireGateOrSignOut(Operation::authenticate, generation);
    _profile = std::move(*profile.value);
    setAccountState(Status::signedIn, Issue::none);

    QCoro::Task<void> loading = loadSessionWorkLibrary();
    co_await std::move(loading);
}

QCoro::Task<void> ReaderAccountController::retrySession()
{
    if (_disposed) {
        co_return;
    }
    // The generation is not kept: restoreSession and validateCurrentSession take their own.
    requireGate(Operation::authenticate);
    if (!_accessToken) {
        QCoro::Task<void> restoring = restoreSession();
        co_await std::move(restoring);
        co_return;
    }
    // With a token in memory the store is not read again; only the server check is repeated.
    setAccountState(Status::restoring, Issue::none);
    QCoro::Task<void> validating = validateCurrentSession();
    co_await std::move(validating);
}

QCoro::Task<bool> ReaderAccountController::restoreOfflineAuthorizedSession()
{
    if (_disposed) {
        co_return false;
    }
    // The gate must allow opening a publication and the policy must be in offline grace; any other
    // state gives false at once without touching the stores.
    const qint64 generation = requireGate(Operation::openPublication);
    if (accessState() != ReaderAccessState::offlineGrace) {
        co_return false;
    }
    const quint64 epoch = _sessionEpoch;
    const QPointer<ReaderAccountController> self(this);
    const std::shared_ptr<ReaderSessionStore> sessions = _sessionStore;
    const std::shared_ptr<ReaderOfflineAuthorizationStore> snapshots = _offlineAuthorizationStore;
    const std::shared_ptr<const Clock> clock = _clock;

    // A store that cannot be read is no offline authorization.
    QCoro::Task<Attempt<std::optional<QString>>> readingToken = attempt(sessions->readAccessToken());
    const Attempt<std::optional<QString>> stored = co_await std::move(readingToken);
    // A stale epoch, an unreadable store or no stored token all give false without changing any
    // state.
    if (!isCurrent(self, epoch) || stored.failed() || !*stored.value) {
        co_return false;
    }
    const QString token = trimText(**stored.value).toString();
    if (token.isEmpty()) {
        co_return false;
    }
    QCoro::Task<Attempt<std::optional<ReaderOfflineAuthorizationSnapshot>>> readingSnapshot =
        attempt(snapshots->read());
    const Attempt<std::optional<ReaderOfflineAuthorizationSnapshot>> snapshot =
        co_await std::move(readingSnapshot);
    if (!isCurrent(self, epoch) || snapshot.failed() || !*snapshot.value) {
        co_return false;
    }
    const std::optional<UtcInstant> expiry = readerJwtExpiry(token);
    // An expiry that cannot be read, or that is not after now, removes the snapshot so that it is
    // not tried again; with now equal to the expiry the token already counts as expired.
    if (!expiry || !(clock->now() < *expiry)) {
        QCoro::Task<Attempt<void>> removing = attempt(snapshots->remove());
        co_await std::move(removing);
        co_return false;
    }
    // Another account may have signed in since the snapshot was made.
    if (!constantTimeEquals(ReaderOfflineAuthorizationSnapshot::digestOf(token),
                            (*snapshot.value)->accessTokenSha256)) {
        co_return false;
    }
    // A sign-in that finished during the reads takes precedence, and the snapshot is not applied
    // over it.
    if (_status == Status::signedIn) {
        co_return false;
    }
    // Checked last, so a policy change during the reads throws ReaderAccessBlocked before any
    // state is set, rather than returning false.
    requireGate(Operation::openPublication, generation);
    // All fields are set before a single notify, so listeners see the whole offline session at
    // once with the library already available.
    _accessToken = token;
    _profile = (*snapshot.value)->profile();
    _entitledWorkIds = (*snapshot.value)->entitledWorkIds;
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
    // A refresh needs a signed-in session with a token; otherwise it returns after the gate check
    // without changing anything.
    if (!_accessToken || _status != Status::signedIn) {
        co_return;
    }
    const quint64 epoch = _sessionEpoch;
    const QString token = *_accessToken;
    const QPointer<ReaderAccountController> self(this);
    const std::shared_ptr<ReaderAccountApi> api = _api;
    setWorkLibraryStatus(Library::loading);

    QCoro::Task<Attempt<QStringList>> fetching = attempt(api->workLibrary(token));
    Attempt<QStringList> ids = co_await std::move(fetching);
    if (!isCurrent(self, epoch)) {
        co_return;
    }
    // A 401 invalidates the session; if the stores cannot be erased the IoError propagates, and
    // loadSessionWorkLibrary swallows it.
    if (ids.failure == OperationFailure::unauthorized) {
        QCoro::Task<void> invalidating = invalidateSession();
        co_await std::move(invalidating);
        co_return;
    }
    // Other failures keep the previous entitled ids and only mark the library unavailable.
    if (ids.failed()) {
        setWorkLibraryStatus(Library::unavailable);
        co_return;
    }
    try {
        requireGate(Operation::refreshLibrary, generation);
    } catch (const ReaderAccessBlocked &) {
        setWorkLibraryStatus(Library::unavailable);
        throw;
    }
    _entitledWorkIds = std::move(*ids.value);
    setWorkLibraryStatus(Library::available);
    // The snapshot is written only after a successful refresh, so it holds the ids just fetched
    // together with the current token and profile.
    QCoro::Task<void> persisting = persistOfflineAuthorization();
    co_await std::move(persisting);
}

QCoro::Task<ReaderPackageDownloadResult>
ReaderAccountController::downloadPublicationPackage(ReaderPackageDownloadRequest request)
{
    // Unlike the other operations, the download throws when disposed instead of returning, since
    // its caller awaits a result.
    if (_disposed) {
        throw StateError(QStringLiteral("The account controller has been disposed."));
    }
    const qint64 generation = requireGate(Operation::download);
    if (!_accessToken || _status != Status::signedIn) {
        // Without a signed-in session it fails like a server 401 with the detail
        // "reader_session_required", but nothing is invalidated or erased.
        throw ReaderApiException(401, QStringLiteral("reader_session_required"));
    }
    const quint64 epoch = _sessionEpoch;
    const QString token = *_accessToken;
    const QPointer<ReaderAccountController> self(this);
    const std::shared_ptr<ReaderAccountApi> api = _api;

    QCoro::Task<Attempt<ReaderPackageDownloadResult>> downloading =
        attempt(api->downloadPublicationPackage(token, std::move(request)));
    Attempt<ReaderPackageDownloadResult> result = co_await std::move(downloading);
    if (!isCurrent(self, epoch)) {
        // The package was asked for by a session that has ended; its outcome belongs to nobody now.
        throw ReaderPackageDownloadCancelled();
    }
    // A closed account or any other API error is rethrown without touching the session.
    if (result.failure == OperationFailure::unauthorized) {
        // The 401 is what the download reports, whether or not the entries could be erased.
        QCoro::Task<Attempt<void>> invalidating = attempt(invalidateSession());
        co_await std::move(invalidating);
    }
    if (result.failed()) {
        // Rethrows the original exception, including the 401 after invalidation.
        result.rethrow();
    }
    // A policy change during the transfer refuses a download that has finished.
    requireGate(Operation::download, generation);
    co_return std::move(*result.value);
}

QCoro::Task<void> ReaderAccountController::invalidateSession()
{
    // The bump makes every step still in flight stale, including the one that saw the 401.
    const quint64 epoch = ++_sessionEpoch;
    const QPointer<ReaderAccountController> self(this);
    QCoro::Task<Attempt<void>> erasing = eraseStoredSession(_sessionStore, _offlineAuthorizationStore);
    const Attempt<void> erased = co_await std::move(erasing);
    // If a sign-in or sign-out bumped the epoch during the erase, the newer session's state is
    // left alone; the erase failure is still rethrown below.
    if (isCurrent(self, epoch)) {
        // What began during the deletions still saw the signed-in session; it is stale now.
        ++_sessionEpoch;
        clearSession();
        setAccountState(Status::sessionInvalid, Issue::sessionInvalid);
    }
    if (erased.failed()) {
        erased.rethrow();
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
    // A failed write leaves the refresh a success; the next one writes the snapshot again.
    QCoro::Task<Attempt<void>> writing = attempt(snapshots->write(snapshot));
    co_await std::move(writing);
}

void ReaderAccountController::dispose()
{
    if (_disposed) {
        return;
    }
    // The flag is set first, so notify stops emitting and every pending step finds itself stale
    // after its await; the API then ends its running requests.
    _disposed = true;
    _api->dispose();
}

} // namespace lunveris
