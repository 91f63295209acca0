#pragma once

#include "platform/utc_instant.h"
#include "updates/reader_runtime_policy.h"

namespace lunveris {

/// The last-known-good policy as the store holds it: the verified policy, when it was accepted and
/// the latest time the reader observed while it was stored (never before the acceptance).
class ReaderStoredRuntimePolicy {
public:
    ReaderStoredRuntimePolicy(ReaderRuntimePolicy policy, UtcInstant acceptedAtUtc,
                              UtcInstant lastObservedUtc)
        : _policy(std::move(policy)), _acceptedAtUtc(acceptedAtUtc), _lastObservedUtc(lastObservedUtc)
    {
    }

    const ReaderRuntimePolicy &policy() const { return _policy; }
    UtcInstant acceptedAtUtc() const { return _acceptedAtUtc; }
    UtcInstant lastObservedUtc() const { return _lastObservedUtc; }

private:
    ReaderRuntimePolicy _policy;
    UtcInstant _acceptedAtUtc;
    UtcInstant _lastObservedUtc;
};

} // namespace lunveris
