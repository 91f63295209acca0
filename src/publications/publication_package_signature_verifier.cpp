/*
 * Verifies a package's signature in two synchronous halves joined by one asynchronous load of the
 * trust registry. readClaim parses the manifest and signature documents and checks the manifest's
 * digest without needing the registry. verifyClaim then looks up the signing key and checks the
 * Ed25519 signature over the manifest's exact bytes. Only after that does it read the manifest's
 * members and test its file list against the archive. verify runs the two halves around
 * trustedKeys, which starts the registry load at most once per verifier and hands each caller the
 * same shared task.
 */
#include "publications/publication_package_signature_verifier.h"
#include "publications/publication_package_file_names.h"

#include "platform/asset_reader.h"
#include "platform/base64.h"
#include "platform/ed25519.h"
#include "platform/errors.h"
#include "platform/hex.h"
#include "platform/json_members.h"
#include "platform/sha256_hasher.h"
#include "platform/whole_pattern.h"
#include "publications/publication_figure_placement.h"
#include "publications/publication_package_contents.h"
#include "publications/publication_package_fields.h"

#include <QSet>

namespace lunveris {

namespace {

using namespace Qt::StringLiterals;
using json::findString;
using json::hasExactMembers;

// Length of a raw Ed25519 signature; the decoded base64 text must have exactly this many bytes.
constexpr qsizetype signatureBytes = 64;

// Every signature-level fault ends here, so all of them share this one message.
[[noreturn]] void failSignature()
{
    failFormat(u"Invalid publication package signature."_s);
}

// The paths a manifest may list are the two documents, a cover image and figure assets; the
// manifest and signature files never match, so a manifest listing either of them fails.
bool isSignedPath(const QString &path)
{
    static const WholePattern cover(u"cover\\.(png|jpg|jpeg|webp)"_s);
    return path == "publication.json"_L1 || path == "metadata.json"_L1 || cover.matches(path) ||
           isPublicationFigureAssetPath(path);
}

// A member that must be text matching a pattern; the message names the rule.
QString requiredMatch(const JsonObject &manifest, QLatin1StringView key, const WholePattern &pattern,
                      const QString &message)
{
    // A missing member and one that findString does not give as text both fail with message, as
    // does text outside the pattern.
    const QString *value = findString(manifest, key);
    if (value == nullptr || !pattern.matches(*value)) {
        failFormat(message);
    }
    return *value;
}

QString requiredIdentity(const JsonObject &manifest, QLatin1StringView key)
{
    const QString *value = findString(manifest, key);
    if (value == nullptr || !publication_package::isIdentity(*value)) {
        failFormat(u"Invalid signed package identity."_s);
    }
    return *value;
}

// The manifest's member set and file list, tested only once the signature has verified.
void validateFiles(const JsonObject &manifest, const PublicationPackageContents &contents,
                   const QString &packageIdentity)
{
    // The member set is tested only here, after the signature has verified, so an extra or missing
    // member fails even under a good signature.
    if (!hasExactMembers(manifest, {"schema_version"_L1, "work_id"_L1, "publication_id"_L1,
                                    "language_code"_L1, "locale"_L1, "publication_version"_L1,
                                    "package_schema_version"_L1, "package_identity"_L1, "files"_L1})) {
        failFormat(u"Unexpected signed package field."_s);
    }
    // Never null here, since hasExactMembers has just required this member.
    const JsonValue *files = manifest.value("files"_L1);
    if (!files->isArray() || files->toArray().isEmpty()) {
        failFormat(u"Invalid signed package manifest."_s);
    }

    QStringList listed;
    QSet<QString> seen;
    QByteArray identityText;
    for (const JsonValue &element : files->toArray()) {
        if (!element.isObject()) {
            failFormat(u"Invalid signed package file."_s);
        }
        const JsonObject &file = element.toObject();
        if (!hasExactMembers(file, {"path"_L1, "size_bytes"_L1, "sha256"_L1})) {
            failFormat(u"Unexpected signed package field."_s);
        }
        const QString *path = findString(file, "path"_L1);
        const JsonValue *size = file.value("size_bytes"_L1);
        const QString *digest = findString(file, "sha256"_L1);
        // size cannot be null because each file object was just required to have exactly these
        // three members.
        if (path == nullptr || !size->isInteger() || digest == nullptr) {
            failFormat(u"Invalid signed package file."_s);
        }
        if (!isSignedPath(*path)) {
            failFormat(u"Signed package file mismatch."_s);
        }
        const QByteArray *content = contents.content(*path);
        // The digest is lowercased before it is tested, so uppercase hexadecimal in the manifest
        // is accepted and compared as lowercase.
        const QString lowered = digest->toLower();
        // A path fails if it is listed twice, is absent from the archive, or has a stated size or
        // digest different from the entry's.
        if (seen.contains(*path) || content == nullptr || size->toInteger() != content->size() ||
            !isLowerHexSha256(lowered) || lowered != *contents.sha256Hex(*path)) {
            failFormat(u"Signed package file mismatch."_s);
        }
        seen.insert(*path);
        listed.append(*path);
        // path NUL size NUL digest LF; the path is ASCII by now, so its UTF-8 is its Latin-1.
        identityText += path->toLatin1();
        identityText += '\0';
        identityText += QByteArray::number(content->size());
        identityText += '\0';
        identityText += lowered.toLatin1();
        identityText += '\n';
    }
    // The identity is the SHA-256 over the lines in listed order, so reordering the list changes
    // it; for example, publication.json of 1200 bytes contributes "publication.json", NUL, "1200",
    // NUL, its lowercase digest and LF.
    if (encodeLowerHex(sha256(identityText)) != packageIdentity) {
        failFormat(u"Signed package identity mismatch."_s);
    }

    // For example, a list [publication.json, metadata.json] requires the archive order
    // publication.json, metadata.json, package-manifest.v1.json, package-signature.v1.json.
    const QStringList &names = contents.namesInArchiveOrder();
    QStringList expected = listed;
    expected << manifestFileName << signatureFileName;
    qsizetype others = 0;
    for (const QString &name : names) {
        if (name == manifestFileName || name == signatureFileName) {
            continue;
        }
        if (!seen.contains(name)) {
            failFormat(u"Incomplete signed package manifest."_s);
        }
        ++others;
    }
    // The counts catch what seen alone would let through: an archive name given twice, or the
    // manifest or signature present more than once.
    if (others != listed.size() || names.size() != expected.size()) {
        failFormat(u"Incomplete signed package manifest."_s);
    }
    // Reached only with the same names and counts, so a failure here means the entries are merely
    // in another order.
    if (names != expected) {
        failFormat(u"Publication package order mismatch."_s);
    }
}

QCoro::Task<PublicationTrustRegistry>
loadTrustedKeys(PublicationPackageSignatureVerifier::TrustRegistryLoader loader)
{
    QCoro::Task<QByteArray> loading = loader();
    const QByteArray text = co_await std::move(loading);
    // A parse failure becomes the outcome of the shared load, which trustedKeys keeps for every
    // later caller.
    co_return PublicationTrustRegistry::fromJson(text);
}

QCoro::Task<QByteArray> readTrustRegistryAsset(const AssetReader *assets)
{
    // The read itself is synchronous; the coroutine only gives it the loader's task type.
    co_return assets->readBytes(u"assets/publication-trust.v1.json"_s);
}

} // namespace

PublicationPackageSignatureVerifier::PublicationPackageSignatureVerifier(
    TrustRegistryLoader trustRegistryLoader)
    : _trustRegistryLoader(std::move(trustRegistryLoader))
{
}

PublicationPackageSignatureVerifier::TrustRegistryLoader
PublicationPackageSignatureVerifier::assetTrustRegistryLoader(const AssetReader &assets)
{
    // Captures assets by reference, so the loader is only valid while assets lives.
    return [&assets] { return readTrustRegistryAsset(&assets); };
}

QCoro::Task<PublicationTrustRegistry> PublicationPackageSignatureVerifier::trustedKeys()
{
    // Stored before anything waits, so that every concurrent verification shares this one load.
    if (!_trustedKeys) {
        _trustedKeys.emplace(loadTrustedKeys(_trustRegistryLoader));
    }
    return _trustedKeys->toTask();
}

PublicationPackageSignatureClaim
PublicationPackageSignatureVerifier::readClaim(const PublicationPackageContents &contents)
{
    // Either document missing means the package is unsigned, checked before anything is parsed.
    const QByteArray *manifestBytes = contents.content(manifestFileName);
    const QByteArray *signatureBytesText = contents.content(signatureFileName);
    if (manifestBytes == nullptr || signatureBytesText == nullptr) {
        failFormat(u"Unsigned publication package."_s);
    }
    // Not const, because it is moved into the returned claim.
    JsonObject manifest = json::parseObject(*manifestBytes, u"Invalid "_s + manifestFileName + u'.');
    const JsonObject signature =
        json::parseObject(*signatureBytesText, u"Invalid "_s + signatureFileName + u'.');
    if (!hasExactMembers(signature, {"schema_version"_L1, "algorithm"_L1, "key_id"_L1, "manifest_sha256"_L1,
                                     "signature"_L1})) {
        failFormat(u"Unexpected signed package field."_s);
    }
    const QString *algorithm = findString(signature, "algorithm"_L1);
    const QString *keyId = findString(signature, "key_id"_L1);
    const QString *manifestSha256 = findString(signature, "manifest_sha256"_L1);
    const QString *signatureText = findString(signature, "signature"_L1);
    // Both documents must carry schema_version 1, and only the Ed25519 algorithm is accepted.
    if (!json::isInteger(manifest, "schema_version"_L1, 1) ||
        !json::isInteger(signature, "schema_version"_L1, 1) || algorithm == nullptr ||
        *algorithm != "Ed25519"_L1 || keyId == nullptr || manifestSha256 == nullptr ||
        signatureText == nullptr) {
        failSignature();
    }
    // Compared as exact text, so an uppercase manifest_sha256 fails here, unlike the file digests
    // that validateFiles lowercases first.
    if (encodeLowerHex(sha256(*manifestBytes)) != *manifestSha256) {
        failFormat(u"Publication manifest hash mismatch."_s);
    }
    return PublicationPackageSignatureClaim{std::move(manifest), *keyId, *signatureText};
}

PublicationPackageSignedManifest
PublicationPackageSignatureVerifier::verifyClaim(const PublicationPackageSignatureClaim &claim,
                                                 const PublicationPackageContents &contents,
                                                 const PublicationTrustRegistry &registry)
{
    const TrustedPublicationKey *key = registry.key(claim.keyId);
    // An unknown key and a key the registry marks inactive are refused alike.
    if (key == nullptr || !key->isActive) {
        failFormat(u"Untrusted publication signing key."_s);
    }
    QByteArray signatureValue;
    // A malformed base64 text is reported as a signature fault instead of with the decoder's own
    // message.
    try {
        signatureValue = decodeBase64(claim.signature, Base64Variant::standard);
    } catch (const FormatError &) {
        failSignature();
    }
    // The signature is checked over these raw manifest bytes, not over the parsed object held in
    // the claim.
    const QByteArray *manifestBytes = contents.content(manifestFileName);
    if (manifestBytes == nullptr || signatureValue.size() != signatureBytes ||
        !verifyEd25519(*manifestBytes, signatureValue, key->publicKey)) {
        failSignature();
    }

    static const WholePattern hash(u"[a-f0-9]{64}"_s);
    static const WholePattern language(u"[a-z]{2,3}"_s);
    static const WholePattern locale(u"[a-z]{2,3}-[A-Z]{2}"_s);
    static const WholePattern version(u"\\d+\\.\\d+"_s);

    const JsonObject &manifest = claim.manifest;
    PublicationPackageSignedManifest signedManifest;
    // Read first because validateFiles compares the digest it computes against this value.
    signedManifest.packageIdentity =
        requiredMatch(manifest, "package_identity"_L1, hash, u"Invalid signed package hash."_s);
    // The file list is tested before the id fields, so a file fault is reported even when an id is
    // also bad.
    validateFiles(manifest, contents, signedManifest.packageIdentity);
    signedManifest.workId = requiredIdentity(manifest, "work_id"_L1);
    signedManifest.publicationId = requiredIdentity(manifest, "publication_id"_L1);
    signedManifest.languageCode =
        requiredMatch(manifest, "language_code"_L1, language, u"Invalid signed package language."_s);
    signedManifest.locale = requiredMatch(manifest, "locale"_L1, locale, u"Invalid signed package locale."_s);
    signedManifest.publicationVersion =
        requiredMatch(manifest, "publication_version"_L1, version, u"Invalid signed package version."_s);
    // Never null, since validateFiles has required this member; 0, negatives and non-integers
    // fail.
    const JsonValue *schema = manifest.value("package_schema_version"_L1);
    if (!schema->isInteger() || schema->toInteger() <= 0) {
        failFormat(u"Invalid signed package schema."_s);
    }
    signedManifest.packageSchemaVersion = schema->toInteger();
    signedManifest.keyId = claim.keyId;
    return signedManifest;
}

QCoro::Task<PublicationPackageSignedManifest>
PublicationPackageSignatureVerifier::verify(PublicationPackageContents contents)
{
    // readClaim runs before the registry is requested, so a malformed package fails without
    // starting the load.
    const PublicationPackageSignatureClaim claim = readClaim(contents);
    QCoro::Task<PublicationTrustRegistry> loading = trustedKeys();
    const PublicationTrustRegistry registry = co_await std::move(loading);
    // The claim, contents and registry are all locals of this frame, and verifyClaim is static, so
    // nothing here touches the verifier after the wait.
    co_return verifyClaim(claim, contents, registry);
}

} // namespace lunveris
