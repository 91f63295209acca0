#pragma once

#include "platform/json_value.h"
#include "platform/shared_task.h"
#include "publications/publication_package_signed_manifest.h"
#include "publications/publication_trust_registry.h"

#include <QByteArray>
#include <QCoroTask>

#include <functional>
#include <optional>

namespace lunveris {

class AssetReader;
class PublicationPackageContents;

/// What a package's signature document claims, read before the trust registry is needed.
struct PublicationPackageSignatureClaim {
    JsonObject manifest;
    QString keyId;
    QString signature;
};

/// Proves that a package comes from a trusted publisher and is complete: checks the Ed25519 signature
/// of "package-manifest.v1.json" against the publication trust registry, then the manifest's file list
/// against the archive (sizes, digests, the package identity, completeness and entry order).
///
/// The registry is loaded once, by the first verification that needs it, and its outcome (also a
/// failure) is kept for the verifier's lifetime; concurrent verifications wait for that one load. A running
/// verification holds what it needs, so the verifier may go first. Event-loop thread only.
class PublicationPackageSignatureVerifier {
public:
    /// Supplies the registry's bytes; the returned task must not depend on the function object.
    using TrustRegistryLoader = std::function<QCoro::Task<QByteArray>()>;

    explicit PublicationPackageSignatureVerifier(TrustRegistryLoader trustRegistryLoader);

    /// The loader of the application asset "assets/publication-trust.v1.json"; assets must outlive
    /// the verifier.
    static TrustRegistryLoader assetTrustRegistryLoader(const AssetReader &assets);

    /// The signed identity of the package whose entries are given. Fails with a FormatError carrying
    /// the first violated rule's message, or with the registry load's error; errors of the loader pass
    /// through unchanged.
    /// Runs the steps below on the calling thread; a validator that must not block it runs the two
    /// synchronous steps on a worker instead.
    QCoro::Task<PublicationPackageSignedManifest> verify(PublicationPackageContents contents);

    /// The trust registry, loaded by the first call; later calls share that load and its outcome.
    QCoro::Task<PublicationTrustRegistry> trustedKeys();

    /// The checks before the registry is needed: both documents present and parsed, the signature
    /// document's members, and the manifest's digest. Thread-safe.
    static PublicationPackageSignatureClaim readClaim(const PublicationPackageContents &contents);
    /// The checks with the registry: the signing key, the Ed25519 signature, then the signed manifest's
    /// members and file list against contents. Thread-safe.
    static PublicationPackageSignedManifest verifyClaim(const PublicationPackageSignatureClaim &claim,
                                                        const PublicationPackageContents &contents,
                                                        const PublicationTrustRegistry &registry);

private:
    TrustRegistryLoader _trustRegistryLoader;
    std::optional<SharedTask<PublicationTrustRegistry>> _trustedKeys;
};

} // namespace lunveris
