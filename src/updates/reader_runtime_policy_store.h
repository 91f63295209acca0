#pragma once

#include "platform/serial_queue.h"
#include "platform/utc_instant.h"
#include "updates/reader_policy_secure_storage.h"
#include "updates/reader_runtime_policy.h"
#include "updates/reader_stored_runtime_policy.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace lunveris {

class ReaderRuntimePolicyVerifier;

/// Keeps the last runtime policy the reader accepted in the per-user secret store, so that it keeps
/// deciding while the vendor is out of reach, and refuses an older policy and a clock set back.
///
/// The record is re-verified on every load. Every read-modify-write of it runs through one serial
/// queue, and every record written pairs a policy's sequence and digest with that policy's own
/// envelope. Queued work holds what it needs, so it finishes even when the store goes first.
class ReaderRuntimePolicyStore {
public:
    ReaderRuntimePolicyStore(std::shared_ptr<const ReaderRuntimePolicyVerifier> verifier,
                             ReaderPolicySecureStorage storage);

    /// The stored policy, or nothing when no record is stored; a FormatError when the record is unusable.
    QCoro::Task<std::optional<ReaderStoredRuntimePolicy>> loadState(UtcInstant now);

    /// Verifies a fetched envelope, expiry refused, without storing it.
    QCoro::Task<ReaderRuntimePolicy> validate(QString envelopeText, UtcInstant now) const;

    /// Verifies a fetched envelope and stores it unless it is a rollback ("Reader policy rollback
    /// rejected."); completes with the policy now in force, the stored one when it was a replay.
    ///
    /// A record that no longer loads (say its key was retired from the registry) is read leniently
    /// instead: a readable integer sequence still refuses a rollback, and a record with none is
    /// replaced. A failure of the secret store itself is passed on and replaces nothing.
    QCoro::Task<ReaderRuntimePolicy> accept(QString envelopeText, UtcInstant now);

    /// Moves the record's last observed time forward to now when it still holds storedPolicy's policy,
    /// and completes with the state then stored; for a record that holds another policy it writes
    /// nothing and completes with that policy's state, so callers compare before adopting the result.
    QCoro::Task<ReaderStoredRuntimePolicy> observeTime(UtcInstant now,
                                                       ReaderStoredRuntimePolicy storedPolicy);

private:
    std::shared_ptr<const ReaderRuntimePolicyVerifier> _verifier;
    ReaderPolicySecureStorage _storage;
    SerialQueue _queue;
};

} // namespace lunveris
