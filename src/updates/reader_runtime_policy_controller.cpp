/*
 * Decides what the reader may do from the stored runtime policy, the installed version and the
 * clock, and announces each change of that decision through changed. initialize loads the stored
 * record, evaluates it and then refreshes. refresh fetches the manifest, validates its embedded
 * policy, checks that the policy is bound to that release, accepts it and reloads the store before
 * evaluating again. Each evaluation also records the time in the background and arms one deadline
 * timer for the policy's next boundary, whose callback evaluates again. Callers check operations
 * with require, optionally pinning the generation that every reported change increments; dispose
 * stops the timer and the signal.
 */
#include "updates/reader_runtime_policy_controller.h"

#include "platform/clock.h"
#include "platform/deadline_timer.h"
#include "platform/detach.h"
#include "platform/errors.h"
#include "platform/json_value.h"
#include "platform/timer_factory.h"
#include "updates/reader_access_blocked.h"
#include "updates/reader_canonical_version.h"
#include "updates/reader_runtime_policy_store.h"
#include "updates/reader_update_client.h"
#include "updates/reader_update_unavailable.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

namespace lunveris {

namespace {

// Diagnostic codes carried by decisions. noTrustedPolicy is used only when evaluate finds no
// stored policy and is given no code of its own.
const QString noTrustedPolicy = QStringLiteral("no_trusted_policy");
const QString storedPolicyInvalid = QStringLiteral("stored_policy_invalid");
const QString policyVerificationFailed = QStringLiteral("policy_verification_failed");
const QString policyNetworkUnavailable = QStringLiteral("policy_network_unavailable");
const QString clockRollbackCode = QStringLiteral("clock_rollback");

// The release the policy alone names, offered when no fetched manifest is at hand. It has no
// manifest digest, so isBoundTo never accepts it.
ReaderReleaseManifest releaseOf(const ReaderRuntimePolicy &policy)
{
    return ReaderReleaseManifest::fromPolicy(policy.installerUrl(), policy.installerFilename(),
                                             policy.installerSha256(), policy.installerSizeBytes(),
                                             policy.latestVersion().text());
}

// Nothing when the decision holds no policy, so two decisions without a policy compare equal in
// setDecision.
std::optional<qint64> sequenceOf(const ReaderAccessDecision &decision)
{
    return decision.policy() ? std::optional<qint64>(decision.policy()->policySequence()) : std::nullopt;
}

/// Whether the fetched manifest is the release the policy was signed for.
bool isBoundTo(const ReaderReleaseManifest &manifest, const ReaderRuntimePolicy &policy)
{
    // A manifest without a digest, such as one from fromPolicy, never binds. Only the last path
    // segment is compared with the file name, and the URLs compare with an explicit https port 443
    // counting as none.
    return manifest.manifestSha256() && *manifest.manifestSha256() == policy.releaseManifestSha256() &&
           manifest.latestVersion() == policy.latestVersion().text() &&
           manifest.path().section(u'/', -1) == policy.installerFilename() &&
           manifest.sizeBytes() == policy.installerSizeBytes() &&
           manifest.sha256() == policy.installerSha256() &&
           sameReaderInstallerUrl(manifest.url(), policy.installerUrl());
}

bool isSamePolicy(const ReaderRuntimePolicy &left, const ReaderRuntimePolicy &right)
{
    // Same sequence and same envelope digest; the observation time plays no part.
    return left.policySequence() == right.policySequence() && left.envelopeSha256() == right.envelopeSha256();
}

// The store and policy are taken by value so they stay alive across the suspension. Only a
// completed observation reaches adopt.
QCoro::Task<void> observeTime(std::shared_ptr<ReaderRuntimePolicyStore> store, UtcInstant now,
                              ReaderStoredRuntimePolicy storedPolicy,
                              std::function<void(const ReaderStoredRuntimePolicy &)> adopt)
{
    std::optional<ReaderStoredRuntimePolicy> observed;
    try {
        QCoro::Task<ReaderStoredRuntimePolicy> observing = store->observeTime(now, std::move(storedPolicy));
        observed.emplace(co_await std::move(observing));
    } catch (const FormatError &) {
        // A failed observation changes nothing; the next evaluation observes again.
        co_return;
    } catch (const IoError &) {
        co_return;
    }
    adopt(*observed);
}

} // namespace

ReaderRuntimePolicyController::ReaderRuntimePolicyController(std::shared_ptr<ReaderRuntimePolicyStore> store,
                                                             std::shared_ptr<ReaderUpdateClient> updateClient,
                                                             std::shared_ptr<const Clock> clock,
                                                             std::shared_ptr<TimerFactory> timerFactory,
                                                             QString installedVersion, QObject *parent)
    : QObject(parent)
    , _store(std::move(store))
    , _updateClient(std::move(updateClient))
    , _clock(std::move(clock))
    , _timerFactory(std::move(timerFactory))
    , _installedVersion(std::move(installedVersion))
    , _transitionTimer(std::make_unique<DeadlineTimer>(*_clock, *_timerFactory, [this] { transitionDue(); }))
{
}

ReaderRuntimePolicyController::~ReaderRuntimePolicyController() = default;

QCoro::Task<void> ReaderRuntimePolicyController::initialize()
{
    if (_disposed) {
        co_return;
    }
    // The guard detects destruction during the wait. The local copy of the store keeps the store
    // alive for the pending task either way.
    const QPointer<ReaderRuntimePolicyController> guard(this);
    const std::shared_ptr<ReaderRuntimePolicyStore> store = _store;
    const UtcInstant now = _clock->now();
    bool loaded = false;
    try {
        QCoro::Task<std::optional<ReaderStoredRuntimePolicy>> loading = store->loadState(now);
        std::optional<ReaderStoredRuntimePolicy> stored = co_await std::move(loading);
        if (!guard) {
            co_return;
        }
        _storedPolicy = std::move(stored);
        // Evaluated as after a network failure but with no code, so the decision carries no
        // diagnostic unless there is no stored policy at all.
        evaluate(now, std::nullopt, true, std::nullopt);
        loaded = true;
    } catch (const FormatError &) {
        // A record that does not verify, or one the secret store cannot give: the reader must not
        // run on it.
    } catch (const IoError &) {
    }
    // A failed load is reported only while the controller still exists and is not disposed.
    if (!guard || _disposed) {
        co_return;
    }
    if (!loaded) {
        // Drops any earlier record so no later evaluation can fall back on it.
        _storedPolicy.reset();
        _transitionTimer->cancel();
        setDecision(ReaderAccessDecision(ReaderAccessState::verificationRequired, std::nullopt, std::nullopt,
                                         storedPolicyInvalid));
    }
    // Runs even after a failed load, so a fresh policy from the vendor can replace an invalid
    // record.
    QCoro::Task<void> refreshing = refresh();
    co_await std::move(refreshing);
}

QCoro::Task<void> ReaderRuntimePolicyController::refresh()
{
    // An overlapping call returns at once instead of waiting for the running refresh, and a
    // disposed controller never refreshes.
    if (_refreshing || _disposed) {
        co_return;
    }
    _refreshing = true;
    const QPointer<ReaderRuntimePolicyController> guard(this);
    const std::shared_ptr<ReaderRuntimePolicyStore> store = _store;
    const std::shared_ptr<ReaderUpdateClient> updateClient = _updateClient;
    const UtcInstant now = _clock->now();
    // After each wait: a destroyed controller is left alone, a disposed one only unmarked.
    const auto abandoned = [&guard, this] {
        if (guard && _disposed) {
            _refreshing = false;
        }
        return !guard || _disposed;
    };
    std::optional<QString> failureCode;
    try {
        QCoro::Task<ReaderReleaseManifest> checking = updateClient->check();
        const ReaderReleaseManifest manifest = co_await std::move(checking);
        if (abandoned()) {
            co_return;
        }
        // A manifest with no envelope counts as a verification failure, not a network one.
        if (!manifest.runtimePolicyEnvelope()) {
            throw FormatError(QStringLiteral("Runtime policy is unavailable."));
        }
        // Validation stores nothing. The binding check runs before accept, so a policy signed for
        // another release is not stored.
        QCoro::Task<ReaderRuntimePolicy> validating = store->validate(*manifest.runtimePolicyEnvelope(), now);
        const ReaderRuntimePolicy policy = co_await std::move(validating);
        if (abandoned()) {
            co_return;
        }
        if (!isBoundTo(manifest, policy)) {
            throw FormatError(QStringLiteral("Reader policy release binding mismatch."));
        }
        QCoro::Task<ReaderRuntimePolicy> accepting = store->accept(*manifest.runtimePolicyEnvelope(), now);
        co_await std::move(accepting);
        if (abandoned()) {
            co_return;
        }
        // The record is read back from the store rather than built from the accepted policy, so
        // the controller holds what was persisted, including its observation time.
        QCoro::Task<std::optional<ReaderStoredRuntimePolicy>> loading = store->loadState(now);
        std::optional<ReaderStoredRuntimePolicy> stored = co_await std::move(loading);
        if (abandoned()) {
            co_return;
        }
        _storedPolicy = std::move(stored);
        // The fetched manifest is offered, and because networkFailure is false no diagnostic is
        // kept.
        evaluate(now, manifest, false, std::nullopt);
    } catch (const FormatError &) {
        // This covers a policy that fails validation, a binding mismatch, a refusal by the store,
        // and any FormatError raised by evaluate.
        failureCode = policyVerificationFailed;
    } catch (const IoError &) {
        // No connection, a time-out, the secret store or an asset.
        failureCode = policyNetworkUnavailable;
    } catch (const ReaderUpdateUnavailable &) {
        failureCode = policyNetworkUnavailable;
    } catch (...) {
        // A fault of the program is no outcome of the refresh: it is passed on, and the next refresh
        // may run.
        if (!abandoned()) {
            _refreshing = false;
        }
        throw;
    }
    if (abandoned()) {
        co_return;
    }
    // On failure the stored policy, if any, is evaluated again with the failure code, so the
    // decision keeps following the last trusted policy.
    if (failureCode) {
        try {
            evaluate(now, std::nullopt, true, failureCode);
        } catch (...) {
            // Cleared before rethrowing so a failing evaluation does not block later refreshes.
            _refreshing = false;
            throw;
        }
    }
    _refreshing = false;
}

void ReaderRuntimePolicyController::require(ReaderProtectedOperation operation,
                                            std::optional<qint64> generation) const
{
    // A generation taken from an earlier decision goes stale at the next reported change. An
    // operation started under an older decision is then refused even if the current one allows it.
    if (generation && *generation != _generation) {
        throw ReaderAccessBlocked();
    }
    if (!_decision.allows(operation)) {
        throw ReaderAccessBlocked();
    }
}

void ReaderRuntimePolicyController::dismissOptionalUpdate()
{
    if (_disposed || _decision.state() != ReaderAccessState::optionalUpdate) {
        return;
    }
    // Remembers whose optional update was dismissed and tells listeners without bumping the
    // generation. setDecision forgets it once the state leaves optionalUpdate.
    _dismissedOptionalSequence = sequenceOf(_decision);
    Q_EMIT changed();
}

void ReaderRuntimePolicyController::dispose()
{
    _disposed = true;
    _transitionTimer->cancel();
    // Disconnects every receiver of changed. The last decision stays, and require keeps answering
    // from it.
    disconnect(this, &ReaderRuntimePolicyController::changed, nullptr, nullptr);
}

void ReaderRuntimePolicyController::evaluate(UtcInstant now, std::optional<ReaderReleaseManifest> release,
                                             bool networkFailure, std::optional<QString> diagnosticCode)
{
    if (!_storedPolicy) {
        // Without a policy there is no boundary left to wait for.
        _transitionTimer->cancel();
        setDecision(ReaderAccessDecision(ReaderAccessState::verificationRequired, std::nullopt, std::nullopt,
                                         diagnosticCode.value_or(noTrustedPolicy)));
        return;
    }
    const ReaderStoredRuntimePolicy stored = *_storedPolicy;
    const ReaderRuntimePolicy &policy = stored.policy();
    // Parsed on each evaluation; a FormatError from it reaches the caller.
    const ReaderCanonicalVersion installed = ReaderCanonicalVersion::parse(JsonValue(_installedVersion));

    // A clock reading earlier than the last observed time by more than clockRollbackTolerance
    // counts as set back.
    if (now < stored.lastObservedUtc() - clockRollbackTolerance) {
        // Neither observed nor rescheduled: a clock set back must not move the record's time back.
        setDecision(ReaderAccessDecision(ReaderAccessState::clockRollback, policy, releaseOf(policy),
                                         clockRollbackCode));
        return;
    }
    // Records this time in the store without waiting; adoptObservation takes the result only if it
    // still fits.
    observeTimeInBackground(now, stored);

    // The fallback once the policy is past both its expiry and the offline grace period.
    ReaderAccessState state = ReaderAccessState::policyExpired;
    // Only a mandatory policy whose enforcement time has been reached is enforced. Before that
    // time it can still yield optionalUpdate or current.
    const bool enforced = policy.updateClassification() == ReaderUpdateClassification::mandatory &&
                          policy.enforceAfterUtc() && now >= *policy.enforceAfterUtc();
    // Checked in this order: revocation by exact version text, then enforcement or a version below
    // the minimum, and only then expiry. The first two outcomes therefore hold even for an expired
    // policy.
    if (policy.revokedVersions().contains(installed.text())) {
        state = ReaderAccessState::revoked;
    } else if (enforced || installed.compareTo(policy.minimumSupportedVersion()) < 0) {
        state = ReaderAccessState::mandatoryUpdate;
    } else if (now < policy.expiresAtUtc()) {
        state = installed.compareTo(policy.latestVersion()) < 0 ? ReaderAccessState::optionalUpdate
                                                                : ReaderAccessState::current;
    } else if (now < policy.expiresAtUtc() + offlineGracePeriod) {
        state = ReaderAccessState::offlineGrace;
    }
    // Offers the fetched release after a successful refresh, and otherwise the one the policy
    // names.
    ReaderReleaseManifest offered = release ? std::move(*release) : releaseOf(policy);
    setDecision(ReaderAccessDecision(state, policy, std::move(offered),
                                     networkFailure ? std::move(diagnosticCode) : std::nullopt));
    // Rescheduled after every evaluation that gets past the clock check.
    scheduleNextTransition(now, policy);
}

void ReaderRuntimePolicyController::setDecision(ReaderAccessDecision decision)
{
    // Only state, policy sequence and diagnostic count as a change. A decision that differs only
    // in its offered release replaces the old one without a signal or a new generation.
    const bool change = decision.state() != _decision.state() ||
                        sequenceOf(decision) != sequenceOf(_decision) ||
                        decision.diagnosticCode() != _decision.diagnosticCode();
    _decision = std::move(decision);
    if (!change) {
        return;
    }
    ++_generation;
    if (_decision.state() != ReaderAccessState::optionalUpdate) {
        _dismissedOptionalSequence.reset();
    }
    Q_EMIT changed();
}

void ReaderRuntimePolicyController::scheduleNextTransition(UtcInstant now, const ReaderRuntimePolicy &policy)
{
    // Cancelled first so at most one boundary is pending, even when none remains.
    _transitionTimer->cancel();
    if (_disposed) {
        return;
    }
    std::vector<UtcInstant> candidates;
    if (policy.enforceAfterUtc()) {
        candidates.push_back(*policy.enforceAfterUtc());
    }
    candidates.push_back(policy.expiresAtUtc());
    candidates.push_back(policy.expiresAtUtc() + offlineGracePeriod);
    // Only boundaries still ahead count. With enforcement passed and expiry ahead, the timer is
    // armed for the expiry, and the next evaluation arms it for the end of the grace period.
    std::erase_if(candidates, [now](UtcInstant candidate) { return candidate <= now; });
    if (candidates.empty()) {
        return;
    }
    _transitionTimer->arm(*std::min_element(candidates.begin(), candidates.end()));
}

void ReaderRuntimePolicyController::transitionDue()
{
    // The deadline timer calls back only once the clock has reached the boundary.
    try {
        // With no fetched release at hand, the policy's own release is offered and no diagnostic
        // is set.
        evaluate(_clock->now(), std::nullopt, true, std::nullopt);
    } catch (...) {
        // Reported here because nothing awaits the timer callback.
        reportUnhandledException(u"runtime policy transition");
    }
}

void ReaderRuntimePolicyController::adoptObservation(const ReaderStoredRuntimePolicy &observed)
{
    // Only for the policy still in force, and never backwards: observations may finish out of order.
    if (_disposed || !_storedPolicy || !isSamePolicy(_storedPolicy->policy(), observed.policy()) ||
        observed.lastObservedUtc() < _storedPolicy->lastObservedUtc()) {
        return;
    }
    _storedPolicy = observed;
}

void ReaderRuntimePolicyController::observeTimeInBackground(UtcInstant now,
                                                            const ReaderStoredRuntimePolicy &storedPolicy)
{
    if (_disposed) {
        return;
    }
    const QPointer<ReaderRuntimePolicyController> guard(this);
    // Through the guard, the detached task can finish after the controller is gone without
    // touching it.
    detach(observeTime(_store, now, storedPolicy,
                       [guard](const ReaderStoredRuntimePolicy &observed) {
                           if (guard) {
                               guard->adoptObservation(observed);
                           }
                       }),
           QStringLiteral("runtime policy time observation"));
}

} // namespace lunveris
