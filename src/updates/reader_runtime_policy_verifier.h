#pragma once

#include "platform/utc_instant.h"
#include "updates/reader_runtime_policy.h"

#include <QCoroTask>
#include <QString>

namespace lunveris {

/// Whether verification accepts a policy whose validity window has ended: a freshly fetched policy
/// must still be valid, the stored last-known-good one is re-verified with its expiry allowed.
enum class ReaderPolicyExpiry {
    refused,
    allowed,
};

/// Turns a signed runtime policy envelope into a verified policy.
class ReaderRuntimePolicyVerifier {
public:
    virtual ~ReaderRuntimePolicyVerifier() = default;

    /// Completes with the policy of envelopeText as valid at now, or fails with a FormatError whose
    /// message names the first check that failed.
    QCoro::Task<ReaderRuntimePolicy> verify(QString envelopeText, UtcInstant now,
                                            ReaderPolicyExpiry expiry = ReaderPolicyExpiry::refused) const
    {
        return verifyEnvelope(std::move(envelopeText), now, expiry);
    }

protected:
    virtual QCoro::Task<ReaderRuntimePolicy> verifyEnvelope(QString envelopeText, UtcInstant now,
                                                            ReaderPolicyExpiry expiry) const = 0;
};

/// The envelope text that is verified, hashed and stored: envelopeText without trailing Unicode white
/// space (and U+FEFF), so that a fetched text ending in a line break is the same envelope.
QString trimReaderPolicyEnvelope(const QString &envelopeText);

} // namespace lunveris
