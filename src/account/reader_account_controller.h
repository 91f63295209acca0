#pragma once

#include "account/reader_account_issue.h"
#include "account/reader_account_profile.h"
#include "account/reader_account_status.h"
#include "account/reader_package_download_request.h"
#include "account/reader_package_download_result.h"
#include "account/reader_work_library_status.h"
#include "updates/reader_access_decision.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace lunveris {

class Clock;
class ReaderAccountApi;
class ReaderOfflineAuthorizationStore;
class ReaderRuntimePolicyController;
class ReaderSessionStore;

/// The observable account of the run: whether a user is signed in, with which profile, which works the
/// account is entitled to and what went wrong last. It signs in and out, restores the session (online,
/// or from the offline snapshot in the runtime policy's offline grace period), refreshes the entitled
/// works and passes authenticated package downloads on to the account API.
///
/// Every operation that reaches the vendor asks the access gate first and again, with the generation
/// it started under, after each wait. A session epoch, raised by every sign-in, sign-out and session
/// invalidation, ties each answer to the session it was asked for: an answer that arrives for an older
/// session changes nothing, so an old token's 401 never invalidates the session that replaced it.
/// Listeners hear of every change through changed(). Event-loop thread only.
class ReaderAccountController final : public QObject {
    Q_OBJECT

public:
    /// The policy controller is not owned and must outlive the account controller's use of it.
    ReaderAccountController(std::unique_ptr<ReaderAccountApi> api,
                            std::shared_ptr<ReaderSessionStore> sessionStore,
                            ReaderRuntimePolicyController &runtimePolicyController,
                            std::shared_ptr<ReaderOfflineAuthorizationStore> offlineAuthorizationStore,
                            std::shared_ptr<const Clock> clock, QObject *parent = nullptr);
    ~ReaderAccountController() override;

    ReaderAccountStatus status() const { return _status; }
    ReaderAccountIssue issue() const { return _issue; }
    ReaderWorkLibraryStatus workLibraryStatus() const { return _workLibraryStatus; }
    const std::optional<ReaderAccountProfile> &profile() const { return _profile; }
    /// Held while signed in, and kept after a failed online restore so that a retry can use it.
    bool hasAccessToken() const { return _accessToken.has_value(); }
    /// The entitled work ids, each once; meaningful only while the work library is available.
    const QStringList &entitledWorkIds() const { return _entitledWorkIds; }

    /// Signs in with the e-mail address trimmed and lower-cased and the password as typed, then loads
    /// the work library. Ends in signedIn, authenticationFailed or accountUnavailable; fails only with
    /// ReaderAccessBlocked, after resetting to signedOut unless the first gate refused.
    QCoro::Task<void> signIn(QString email, QString password);

    /// Ends the session on the server (whatever it answers), removes the stored token and snapshot and
    /// always ends signedOut. Does nothing while a sign-out runs.
    QCoro::Task<void> signOut();

    /// Validates the stored token and loads the work library; ends signedOut without one. Fails only
    /// with ReaderAccessBlocked.
    QCoro::Task<void> restoreSession();

    /// Validates the held token again (a full restore without one). Fails only with ReaderAccessBlocked.
    QCoro::Task<void> retrySession();

    /// In the offline grace period, signs in from the offline snapshot when it belongs to the stored
    /// token and that token has not expired; true when it did. Nothing is fetched. Fails with
    /// ReaderAccessBlocked when the gate refuses at first or the decision changes during the reads.
    QCoro::Task<bool> restoreOfflineAuthorizedSession();

    /// Fetches the entitled works of the signed-in account and keeps the offline snapshot up to date;
    /// does nothing unless signed in. A 401 invalidates the session (a failure to delete its entries is
    /// passed on); other failures leave the previous ids with the work library unavailable. Fails with
    /// ReaderAccessBlocked.
    QCoro::Task<void> refreshWorkLibrary();

    /// Streams a package with the session's token. ReaderApiException 401 "reader_session_required"
    /// unless signed in (without invalidating anything); a 401 from the server invalidates the session
    /// and is passed on. Cancelled when the session changed during the download, so that a package
    /// fetched for another session is never handed on.
    QCoro::Task<ReaderPackageDownloadResult> downloadPublicationPackage(ReaderPackageDownloadRequest request);

    /// Disposes the API, which ends its running requests, and stops notifying.
    void dispose();

Q_SIGNALS:
    /// After every change of status, issue, work-library status and signed-in session.
    void changed();

private:
    /// Reads the gate's generation and requires operation; ReaderAccessBlocked on a refusal.
    qint64 requireGate(ReaderProtectedOperation operation) const;
    /// Requires operation again under the generation it started with.
    void requireGate(ReaderProtectedOperation operation, qint64 generation) const;
    ReaderAccessState accessState() const;
    /// requireGate under generation, resetting to signedOut when the gate refuses.
    void requireGateOrSignOut(ReaderProtectedOperation operation, qint64 generation);

    /// Whether a coroutine that started in epoch may still act: the controller lives, is not disposed
    /// and its session has not changed since.
    static bool isCurrent(const QPointer<ReaderAccountController> &self, quint64 epoch);

    void notify();
    void setAccountState(ReaderAccountStatus status, ReaderAccountIssue issue);
    void setWorkLibraryStatus(ReaderWorkLibraryStatus status);
    void clearSession();
    void resetSignedOut();
    QCoro::Task<void> invalidateSession();
    QCoro::Task<void> validateCurrentSession();
    /// The first work library of a session that has just become signed in: a refusal by the gate
    /// ends the session and is passed on; any other failure has already been settled by the refresh.
    QCoro::Task<void> loadSessionWorkLibrary();
    QCoro::Task<void> persistOfflineAuthorization();

    std::shared_ptr<ReaderAccountApi> _api;
    std::shared_ptr<ReaderSessionStore> _sessionStore;
    QPointer<ReaderRuntimePolicyController> _runtimePolicyController;
    std::shared_ptr<ReaderOfflineAuthorizationStore> _offlineAuthorizationStore;
    std::shared_ptr<const Clock> _clock;

    ReaderAccountStatus _status = ReaderAccountStatus::signedOut;
    ReaderAccountIssue _issue = ReaderAccountIssue::none;
    ReaderWorkLibraryStatus _workLibraryStatus = ReaderWorkLibraryStatus::idle;
    std::optional<ReaderAccountProfile> _profile;
    std::optional<QString> _accessToken;
    QStringList _entitledWorkIds;
    quint64 _sessionEpoch = 0;
    bool _disposed = false;
};

} // namespace lunveris
