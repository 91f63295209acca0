#pragma once

#include "updates/reader_runtime_policy_verifier.h"
#include "updates/reader_vendor_endpoint.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace lunveris {

class AssetReader;

/// Produces the text of the policy trust registry; its failures reach the caller of verify unchanged.
using ReaderPolicyTrustRegistryLoader = std::function<QCoro::Task<QString>()>;

/// The asset path of the policy trust registry that the application ships.
inline constexpr QLatin1StringView readerPolicyTrustRegistryAsset{"assets/reader-policy-trust.v1.json"};

/// A loader that reads the shipped trust registry through assets on every call.
ReaderPolicyTrustRegistryLoader loadReaderPolicyTrustRegistryAsset(std::shared_ptr<const AssetReader> assets);

/// Verifies runtime policy envelopes signed with Ed25519 against the policy trust registry.
///
/// Every check is strict and runs in a fixed order, the first failure deciding the message; the
/// signature is checked last, so a forged envelope still fails at the earliest format violation. The
/// verifier holds no state and touches none of its members after its one wait (the registry load).
class Ed25519ReaderRuntimePolicyVerifier final : public ReaderRuntimePolicyVerifier {
public:
    /// How far the issue and expiry times may lie beyond now, for clocks that are slightly off.
    static constexpr std::chrono::seconds clockSkew{600};
    /// The longest validity window a policy may have: 31 days.
    static constexpr std::chrono::seconds maximumValidity{2'678'400};

    /// vendorHost is the only host an installer address may name; tests give their own.
    explicit Ed25519ReaderRuntimePolicyVerifier(ReaderPolicyTrustRegistryLoader loadTrustRegistry,
                                                QString vendorHost = readerVendorEndpoint().host);

protected:
    QCoro::Task<ReaderRuntimePolicy> verifyEnvelope(QString envelopeText, UtcInstant now,
                                                    ReaderPolicyExpiry expiry) const override;

private:
    ReaderPolicyTrustRegistryLoader _loadTrustRegistry;
    QString _vendorHost;
};

} // namespace lunveris
