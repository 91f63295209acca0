#pragma once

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
    QCoro::Task<PublicationPackageSignedManifest> verify(PublicationPackageContents contents);

private:
    QCoro::Task<PublicationTrustRegistry> trustedKeys();

    TrustRegistryLoader _trustRegistryLoader;
    std::optional<SharedTask<PublicationTrustRegistry>> _trustedKeys;
};

} // namespace lunveris
