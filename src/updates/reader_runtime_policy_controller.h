#pragma once

#include "platform/utc_instant.h"
#include "updates/reader_access_decision.h"
#include "updates/reader_build_info.h"
#include "updates/reader_stored_runtime_policy.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace lunveris {

class Clock;
class DeadlineTimer;
class ReaderRuntimePolicyStore;
class ReaderUpdateClient;
class TimerFactory;

/// The access gate of the whole reader: holds the current ReaderAccessDecision, made from the
/// last-known-good runtime policy, the installed version and the clock, and answers for every
/// protected operation whether it may run and whether anything changed since it began.
///
/// It fetches a fresh policy with the release manifest on initialize and refresh, and re-decides by
/// itself at the policy's next time boundary (enforcement, expiry, end of the grace period) through a
/// deadline timer, which calls back only once the clock has reached the boundary, so a timer that
/// wakes early changes nothing. Listeners (the changed signal) hear of every change of the decision
/// and of every dismissal; the generation grows by one with each change of state, policy sequence or
/// diagnostic code, never for another release alone. Event-loop thread only.
class ReaderRuntimePolicyController final : public QObject {
    Q_OBJECT

public:
    /// How far the clock may run behind the latest observed time before everything is refused.
    static constexpr std::chrono::seconds clockRollbackTolerance{600};
    /// How long after a policy's expiry opening publications stays allowed.
    static constexpr std::chrono::seconds offlineGracePeriod{604'800};

    ReaderRuntimePolicyController(std::shared_ptr<ReaderRuntimePolicyStore> store,
                                  std::shared_ptr<ReaderUpdateClient> updateClient,
                                  std::shared_ptr<const Clock> clock,
                                  std::shared_ptr<TimerFactory> timerFactory,
                                  QString installedVersion = ReaderBuildInfo::canonicalVersion(),
                                  QObject *parent = nullptr);
    ~ReaderRuntimePolicyController() override;

    /// The current decision; checking, without policy, release or code, until the first evaluation.
    const ReaderAccessDecision &decision() const { return _decision; }
    /// Grows by one with every change of the decision; 0 at first.
    qint64 generation() const { return _generation; }
    /// The policy sequence whose optional-update notice the user dismissed, or nothing.
    std::optional<qint64> dismissedOptionalSequence() const { return _dismissedOptionalSequence; }
    /// Whether a refresh is running.
    bool isRefreshing() const { return _refreshing; }

    /// Decides from the stored policy first ("stored_policy_invalid" when the record cannot be loaded
    /// or evaluated), then refreshes. Never fails because of the policy, the network or the record.
    QCoro::Task<void> initialize();

    /// Fetches, verifies and accepts a fresh policy and decides again; a failure keeps the stored
    /// policy deciding, with "policy_verification_failed" for a format error and
    /// "policy_network_unavailable" for any other. Returns at once while another refresh runs.
    QCoro::Task<void> refresh();

    /// Returns when operation may run now; throws ReaderAccessBlocked when generation is given and is
    /// no longer the current one (checked first), or when the decision does not allow operation.
    void require(ReaderProtectedOperation operation, std::optional<qint64> generation = std::nullopt) const;

    /// Hides the optional-update notice for the decided policy sequence; only in optionalUpdate.
    void dismissOptionalUpdate();

    /// Cancels the armed timer and drops every listener; later work changes nothing visible.
    void dispose();

Q_SIGNALS:
    /// After every change of the decision and after a dismissal. A listener may call any member, but
    /// deletes the controller only with deleteLater: the controller is still running when it emits.
    void changed();

private:
    void evaluate(UtcInstant now, std::optional<ReaderReleaseManifest> release, bool networkFailure,
                  std::optional<QString> diagnosticCode);
    void setDecision(ReaderAccessDecision decision);
    void scheduleNextTransition(UtcInstant now, const ReaderRuntimePolicy &policy);
    void transitionDue();
    void adoptObservation(const ReaderStoredRuntimePolicy &observed);
    void observeTimeInBackground(UtcInstant now, const ReaderStoredRuntimePolicy &storedPolicy);

    std::shared_ptr<ReaderRuntimePolicyStore> _store;
    std::shared_ptr<ReaderUpdateClient> _updateClient;
    std::shared_ptr<const Clock> _clock;
    std::shared_ptr<TimerFactory> _timerFactory;
    QString _installedVersion;
    std::optional<ReaderStoredRuntimePolicy> _storedPolicy;
    ReaderAccessDecision _decision{ReaderAccessState::checking};
    std::unique_ptr<DeadlineTimer> _transitionTimer;
    qint64 _generation = 0;
    bool _refreshing = false;
    bool _disposed = false;
    std::optional<qint64> _dismissedOptionalSequence;
};

} // namespace lunveris
