/*
 * Tests the verifier that checks a publication package's manifest and signature documents against
 * a trust registry and returns the signed identity. Each test builds a package from a
 * PackageDescription signed by a test key, reads its entries back in archive order, and runs
 * verify through test::runTask or test::failureOf. The rejection cases form one parameterized
 * table. Each VerifyCase sets one of the description's edit hooks (entries, manifest or
 * signature), names the signing key and gives the exact FormatError text expected. The last tests
 * cover the registry loader: one shared load for concurrent calls, a failed load that is kept, a
 * single asset read, and no load when the package is unsigned.
 */
#include "publications/publication_package_signature_verifier.h"

#include "package-tools/package_builder.h"
#include "platform/async.h"
#include "platform/base64.h"
#include "platform/errors.h"
#include "platform/hex.h"
#include "platform/json_reader.h"
#include "platform/json_writer.h"
#include "platform/sha256_hasher.h"
#include "platform/zip_reader.h"
#include "publications/publication_package_contents.h"
#include "support/failure_of.h"
#include "support/manual_gate.h"
#include "support/memory_asset_reader.h"

#include <gtest/gtest.h>

#include <functional>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using test::PackageDescription;

// Entry names of the two signed documents in a built archive; the entry-editing cases find,
// rewrite or remove entries by these names.
const QString manifestName = u"package-manifest.v1.json"_s;
const QString signatureName = u"package-signature.v1.json"_s;

const test::PublisherKey &publisher()
{
    // The function-local static is generated on first use and then shared by every test, so
    // packages signed with it match the key that registryText() trusts. It is also the default key
    // for contentsOf and VerifyCase.
    static const test::PublisherKey key = test::PublisherKey::generate(u"publisher-2026"_s);
    return key;
}

// Another key under the trusted key's id.
const test::PublisherKey &impostor()
{
    // A second generate call under the same id gives a different key. Its id is found in the
    // registry, so a package it signs passes the key lookup and fails only at the signature check
    // ("SignedWithAnotherKey").
    static const test::PublisherKey key = test::PublisherKey::generate(u"publisher-2026"_s);
    return key;
}

const test::PublisherKey &retired()
{
    // Listed in the registry with the trailing true flag; the "RevokedKey" case signs with it and
    // expects "Untrusted publication signing key."
    static const test::PublisherKey key = test::PublisherKey::generate(u"publisher-2024"_s);
    return key;
}

QByteArray registryText()
{
    // Two entries: the publisher key as plain, and the retired key with the extra true flag. The
    // impostor needs no entry because it shares the publisher's id.
    return test::trustRegistryJson(
        {{publisher().keyId, publisher().publicKey}, {retired().keyId, retired().publicKey, true}});
}

QCoro::Task<QByteArray> gatedBytesTask(std::shared_ptr<test::ManualGate> gate, QByteArray bytes)
{
    // Suspends until the test opens the gate, so a test can watch the verifier while the registry
    // load is still pending.
    co_await *gate;
    co_return bytes;
}

PublicationPackageSignatureVerifier::TrustRegistryLoader loaderOf(QByteArray text)
{
    // The lambda copies the text, and each call returns a task that has already completed with it.
    return [text] { return completedTask(text); };
}

// The entries of a built archive, as the validator hands them over.
PublicationPackageContents contentsOf(const QByteArray &archive)
{
    // Entries are appended in the order the archive stores them, which the order-mismatch cases
    // depend on. Names are taken from the raw stored bytes as UTF-8.
    ZipReader reader(archive, ZipReadLimits{});
    PublicationPackageContents contents;
    for (qsizetype index = 0; index < reader.entries().size(); ++index) {
        contents.append(QString::fromUtf8(reader.entries()[index].rawName), *reader.readContent(index));
    }
    return contents;
}

PublicationPackageContents contentsOf(const PackageDescription &description,
                                      const test::PublisherKey &key = publisher())
{
    // Only the archive's contents are kept; tests that need the builder's packageIdentity call
    // test::buildPackage directly.
    return contentsOf(test::buildPackage(description, key).archive);
}

JsonObject manifestFile(const JsonObject &manifest, int index)
{
    // Returns files[index] as an object.
    return manifest.value(u"files")->toArray().at(index).toObject();
}

void setManifestFile(JsonObject &manifest, int index, const JsonObject &file)
{
    // The array is a local copy, so the changed element only takes effect once the whole array is
    // inserted back under "files".
    JsonArray files = manifest.value(u"files")->toArray();
    files[index] = file;
    manifest.insert(u"files"_s, files);
}

TEST(PublicationPackageSignatureVerifierTest, GivesTheSignedIdentity)
{
    PackageDescription description;
    description.workId = u"work.one"_s;
    description.publicationId = u"work.one.de"_s;
    description.languageCode = u"deu"_s;
    description.locale = u"de-AT"_s;
    description.publicationVersion = u"12.03"_s;
    // The built package is kept so that its packageIdentity can serve as the expected value
    // instead of being recomputed here.
    const test::BuiltPackage built = test::buildPackage(description, publisher());

    PublicationPackageSignatureVerifier verifier(loaderOf(registryText()));
    const PublicationPackageSignedManifest manifest =
        test::runTask(verifier.verify(contentsOf(built.archive)));
    // The expected record lists the description's fields, then the builder's identity and the
    // publisher key id.
    EXPECT_EQ(manifest,
              (PublicationPackageSignedManifest{u"work.one"_s, u"work.one.de"_s, u"deu"_s, u"de-AT"_s,
                                                u"12.03"_s, 2, built.packageIdentity, u"publisher-2026"_s}));
}

// A file object's digest may be written in upper case; it enters the identity text lower-cased.
TEST(PublicationPackageSignatureVerifierTest, AcceptsUpperCaseFileDigests)
{
    PackageDescription description;
    // The case expects success, so the edited manifest must be the one that gets signed. Only the
    // casing of the digest differs from a plain package.
    description.editManifest = [](JsonObject &manifest) {
        JsonObject file = manifestFile(manifest, 0);
        file.insert(u"sha256"_s, file.value(u"sha256")->toString().toUpper());
        setManifestFile(manifest, 0, file);
    };
    PublicationPackageSignatureVerifier verifier(loaderOf(registryText()));
    EXPECT_EQ(test::runTask(verifier.verify(contentsOf(description))).keyId, u"publisher-2026"_s);
}

// name becomes the gtest suffix through the name generator at the end of each suite. message must
// equal the FormatError text exactly. key is a function pointer, so the static keys are made only
// when a case runs.
struct VerifyCase {
    const char *name;
    std::function<void(PackageDescription &)> tamper;
    const char *message;
    const test::PublisherKey &(*key)() = publisher;
};

class PublicationPackageSignatureVerifierRejectTest : public testing::TestWithParam<VerifyCase> {};

TEST_P(PublicationPackageSignatureVerifierRejectTest, FailsWithItsMessage)
{
    PackageDescription description;
    // Each run starts from a default description and a fresh verifier, so cases do not share
    // state.
    GetParam().tamper(description);
    PublicationPackageSignatureVerifier verifier(loaderOf(registryText()));
    EXPECT_EQ(test::failureOf<FormatError>(verifier.verify(contentsOf(description, GetParam().key()))),
              QString::fromUtf8(GetParam().message));
}

std::function<void(PackageDescription &)> onEntries(std::function<void(QList<ZipWriterEntry> &)> edit)
{
    // Each adapter sets only its own hook. A case therefore edits either the archive entries, the
    // manifest object or the signature object, and an adapter replaces any hook set earlier of the
    // same kind.
    return [edit](PackageDescription &description) { description.editEntries = edit; };
}

std::function<void(PackageDescription &)> onManifest(std::function<void(JsonObject &)> edit)
{
    return [edit](PackageDescription &description) { description.editManifest = edit; };
}

std::function<void(PackageDescription &)> onSignature(std::function<void(JsonObject &)> edit)
{
    return [edit](PackageDescription &description) { description.editSignature = edit; };
}

std::function<void(PackageDescription &)> setManifest(const QString &key, JsonValue value)
{
    // Adds the member or overwrites it if it already exists.
    return onManifest([key, value](JsonObject &manifest) { manifest.insert(key, value); });
}

std::function<void(PackageDescription &)> setSignature(const QString &key, JsonValue value)
{
    return onSignature([key, value](JsonObject &signature) { signature.insert(key, value); });
}

std::function<void(PackageDescription &)> setManifestFileMember(int index, const QString &key,
                                                                JsonValue value)
{
    // Replaces one member of files[index], leaving the other file objects as built.
    return onManifest([index, key, value](JsonObject &manifest) {
        JsonObject file = manifestFile(manifest, index);
        file.insert(key, value);
        setManifestFile(manifest, index, file);
    });
}

void removeEntry(QList<ZipWriterEntry> &entries, const QString &name)
{
    // Removes every entry with that name; a name that is not present leaves the list unchanged.
    entries.removeIf([&](const ZipWriterEntry &entry) { return entry.name == name; });
}

// Signature documents whose "signature" is valid Base64 of the wrong length.
QString base64Of(qsizetype bytes)
{
    // Only the decoded length matters here. 63 and 65 are rejected as malformed, and 64 is
    // well-formed but still fails verification.
    return encodeBase64(QByteArray(bytes, '\x5A'), Base64Variant::standard);
}

INSTANTIATE_TEST_SUITE_P(
    Signature, PublicationPackageSignatureVerifierRejectTest,
    testing::Values(
        VerifyCase{"NoSignature", onEntries([](auto &entries) { removeEntry(entries, signatureName); }),
                   "Unsigned publication package."},
        VerifyCase{"NoManifest", onEntries([](auto &entries) { removeEntry(entries, manifestName); }),
                   "Unsigned publication package."},
        VerifyCase{"ManifestNotJson",
                   onEntries([](auto &entries) { test::entryNamed(entries, manifestName).content = "{"; }),
                   "Invalid package-manifest.v1.json."},
        VerifyCase{"ManifestNotUtf8", onEntries([](auto &entries) {
                       // The quoted byte 0xFF is not valid UTF-8, so the manifest is rejected even
                       // though its shape is JSON.
                       test::entryNamed(entries, manifestName).content = "\"\xFF\"";
                   }),
                   "Invalid package-manifest.v1.json."},
        VerifyCase{"SignatureNotAnObject",
                   onEntries([](auto &entries) { test::entryNamed(entries, signatureName).content = "[]"; }),
                   "Invalid package-signature.v1.json."},
        // The signature document's member set is tested before anything else about it.
        VerifyCase{"SignatureExtraMember", setSignature(u"comment"_s, u"x"_s),
                   "Unexpected signed package field."},
        VerifyCase{"SignatureMissingMember",
                   onSignature([](JsonObject &signature) { signature.remove(u"key_id"); }),
                   "Unexpected signed package field."},
        VerifyCase{"SignatureSchemaTwo", setSignature(u"schema_version"_s, 2),
                   "Invalid publication package signature."},
        VerifyCase{"ManifestSchemaTwo", setManifest(u"schema_version"_s, 2),
                   "Invalid publication package signature."},
        VerifyCase{"AlgorithmLowerCase", setSignature(u"algorithm"_s, u"ed25519"_s),
                   "Invalid publication package signature."},
        VerifyCase{"KeyIdNotText", setSignature(u"key_id"_s, 1), "Invalid publication package signature."},
        VerifyCase{"SignatureNotText", setSignature(u"signature"_s, nullptr),
                   "Invalid publication package signature."},
        VerifyCase{"ManifestDigestUpperCase", onSignature([](JsonObject &signature) {
                       // The signed manifest digest is compared case-sensitively: upper-cased hex
                       // is a mismatch, unlike the file digests accepted in
                       // AcceptsUpperCaseFileDigests.
                       signature.insert(u"manifest_sha256"_s,
                                        signature.value(u"manifest_sha256")->toString().toUpper());
                   }),
                   "Publication manifest hash mismatch."},
        // Signed bytes are compared as stored: the same JSON written another way is another manifest.
        VerifyCase{"ManifestReformattedAfterSigning", onEntries([](auto &entries) {
                       ZipWriterEntry &manifest = test::entryNamed(entries, manifestName);
                       // Entry edits happen after signing. The trailing newline leaves the parsed
                       // JSON the same but changes the stored bytes.
                       manifest.content = manifest.content + "\n";
                   }),
                   "Publication manifest hash mismatch."},
        VerifyCase{"UnknownKey", setSignature(u"key_id"_s, u"publisher-2099"_s),
                   "Untrusted publication signing key."},
        VerifyCase{"RevokedKey", [](PackageDescription &) {}, "Untrusted publication signing key.", retired},
        VerifyCase{"SignatureNotBase64", setSignature(u"signature"_s, u"not base64"_s),
                   "Invalid publication package signature."},
        VerifyCase{"SignatureOf63Bytes", setSignature(u"signature"_s, base64Of(63)),
                   "Invalid publication package signature."},
        VerifyCase{"SignatureOf65Bytes", setSignature(u"signature"_s, base64Of(65)),
                   "Invalid publication package signature."},
        VerifyCase{"SignatureThatDoesNotVerify", setSignature(u"signature"_s, base64Of(64)),
                   "Invalid publication package signature."},
        VerifyCase{"SignedWithAnotherKey", [](PackageDescription &) {},
                   "Invalid publication package signature.", impostor},
        VerifyCase{"ManifestChangedAfterSigning", onEntries([](auto &entries) {
                       // The manifest is changed and manifest_sha256 is recomputed, so the digest
                       // check passes. The untouched signature then no longer matches, and the
                       // failure comes from the signature check, not the hash check.
                       ZipWriterEntry &manifest = test::entryNamed(entries, manifestName);
                       JsonObject object = parseJson(manifest.content).toObject();
                       object.insert(u"publication_version"_s, u"9.9"_s);
                       manifest.content = writeJson(object);
                       ZipWriterEntry &signature = test::entryNamed(entries, signatureName);
                       JsonObject signatureObject = parseJson(signature.content).toObject();
                       // Lower-case hex, as the case-sensitive digest comparison requires.
                       signatureObject.insert(u"manifest_sha256"_s, encodeLowerHex(sha256(manifest.content)));
                       signature.content = writeJson(signatureObject);
                   }),
                   "Invalid publication package signature."}),
    [](const testing::TestParamInfo<VerifyCase> &info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Manifest, PublicationPackageSignatureVerifierRejectTest,
    testing::Values(
        VerifyCase{"IdentityUpperCase", onManifest([](JsonObject &manifest) {
                       // Upper-casing package_identity gives "Invalid signed package hash.", so
                       // the identity must be lower-case hex.
                       manifest.insert(u"package_identity"_s,
                                       manifest.value(u"package_identity")->toString().toUpper());
                   }),
                   "Invalid signed package hash."},
        VerifyCase{"IdentityMissing",
                   onManifest([](JsonObject &manifest) { manifest.remove(u"package_identity"); }),
                   "Invalid signed package hash."},
        VerifyCase{"ExtraMember", setManifest(u"comment"_s, u"x"_s), "Unexpected signed package field."},
        VerifyCase{"MissingMember", onManifest([](JsonObject &manifest) { manifest.remove(u"locale"); }),
                   "Unexpected signed package field."},
        VerifyCase{"NoFiles", setManifest(u"files"_s, JsonArray{}), "Invalid signed package manifest."},
        VerifyCase{"FilesNotAList", setManifest(u"files"_s, JsonObject{}),
                   "Invalid signed package manifest."},
        VerifyCase{"FileNotAnObject", onManifest([](JsonObject &manifest) {
                       JsonArray files = manifest.value(u"files")->toArray();
                       // The second file object is replaced by a bare string.
                       files[1] = u"metadata.json"_s;
                       manifest.insert(u"files"_s, files);
                   }),
                   "Invalid signed package file."},
        VerifyCase{"FileExtraMember", setManifestFileMember(0, u"mode"_s, 420),
                   "Unexpected signed package field."},
        VerifyCase{"FileSizeAsText", setManifestFileMember(0, u"size_bytes"_s, u"12"_s),
                   "Invalid signed package file."},
        VerifyCase{"FileSizeDecimal", setManifestFileMember(0, u"size_bytes"_s, 12.0),
                   "Invalid signed package file."},
        VerifyCase{"FilePathNotText", setManifestFileMember(0, u"path"_s, 1), "Invalid signed package file."},
        VerifyCase{"FileListsTheManifest", setManifestFileMember(1, u"path"_s, manifestName),
                   "Signed package file mismatch."},
        VerifyCase{"FileListsAnUnknownName", setManifestFileMember(1, u"path"_s, u"notes.txt"_s),
                   "Signed package file mismatch."},
        VerifyCase{"FileListedTwice", onManifest([](JsonObject &manifest) {
                       // File 1 is copied over file 2, so one path is listed twice and the file
                       // that was at index 2 is no longer listed.
                       setManifestFile(manifest, 2, manifestFile(manifest, 1));
                   }),
                   "Signed package file mismatch."},
        VerifyCase{"FileWithWrongSize", setManifestFileMember(0, u"size_bytes"_s, 3),
                   "Signed package file mismatch."},
        VerifyCase{"FileWithWrongDigest", setManifestFileMember(0, u"sha256"_s, QString(64, u'a')),
                   "Signed package file mismatch."},
        VerifyCase{"FileDigestNotHex", setManifestFileMember(0, u"sha256"_s, QString(64, u'g')),
                   "Signed package file mismatch."},
        VerifyCase{"FileNotInTheArchive",
                   [](PackageDescription &description) {
                       // Sets editManifest directly rather than through onManifest. It appends a
                       // copy of files[2] under a path the archive lacks, so its size and digest
                       // are well-formed but the file is missing.
                       description.editManifest = [](JsonObject &manifest) {
                           JsonArray files = manifest.value(u"files")->toArray();
                           JsonObject extra = files[2].toObject();
                           extra.insert(u"path"_s, u"cover.webp"_s);
                           files.append(extra);
                           manifest.insert(u"files"_s, files);
                       };
                   },
                   "Signed package file mismatch."},
        VerifyCase{"IdentityOfOtherFiles", setManifest(u"package_identity"_s, QString(64, u'0')),
                   "Signed package identity mismatch."},
        VerifyCase{
            "UnlistedFigure", onEntries([](auto &entries) {
                // A figure entry is inserted after signing, so the archive holds a file the signed
                // manifest does not list.
                entries.insert(2, ZipWriterEntry{u"figures/"_s + QString(64, u'c') + u".png"_s, "unlisted"});
            }),
            "Incomplete signed package manifest."},
        VerifyCase{"SignatureNotLast", onEntries([](auto &entries) {
                       // Swapping the last two entries moves the signature document off the end of
                       // the archive; the message shows it must come last.
                       entries.swapItemsAt(entries.size() - 1, entries.size() - 2);
                   }),
                   "Publication package order mismatch."},
        VerifyCase{"ContentFilesReordered", onEntries([](auto &entries) { entries.swapItemsAt(0, 1); }),
                   "Publication package order mismatch."},
        VerifyCase{"WorkIdUpperCase", setManifest(u"work_id"_s, u"Work"_s),
                   "Invalid signed package identity."},
        VerifyCase{"PublicationIdWithSpace", setManifest(u"publication_id"_s, u"a b"_s),
                   "Invalid signed package identity."},
        VerifyCase{"LanguageOfFourLetters", setManifest(u"language_code"_s, u"engl"_s),
                   "Invalid signed package language."},
        VerifyCase{"LocaleLowerCaseRegion", setManifest(u"locale"_s, u"en-gb"_s),
                   "Invalid signed package locale."},
        VerifyCase{"VersionWithoutMinor", setManifest(u"publication_version"_s, u"1"_s),
                   "Invalid signed package version."},
        VerifyCase{"VersionWithNonAsciiDigit", setManifest(u"publication_version"_s, u"1.\u0663"_s),
                   "Invalid signed package version."},
        VerifyCase{"SchemaZero", setManifest(u"package_schema_version"_s, 0),
                   "Invalid signed package schema."},
        VerifyCase{"SchemaDecimal", setManifest(u"package_schema_version"_s, 2.0),
                   "Invalid signed package schema."}),
    [](const testing::TestParamInfo<VerifyCase> &info) { return info.param.name; });

// Concurrent verifications wait for the one load that the first of them started.
TEST(PublicationPackageSignatureVerifierTest, LoadsTheRegistryOnceForConcurrentVerifications)
{
    // The counter is held by shared_ptr so that the loader lambda's copies and the test see the
    // same count.
    auto gate = std::make_shared<test::ManualGate>();
    auto loads = std::make_shared<int>(0);
    const QByteArray registry = registryText();
    PublicationPackageSignatureVerifier verifier([gate, loads, registry] {
        ++*loads;
        return gatedBytesTask(gate, registry);
    });
    const PublicationPackageContents contents = contentsOf(PackageDescription{});
    // Both verifications run up to their wait for the registry before runTask is called. The
    // second joins the first's pending load, so the loader runs once and the gate has a single
    // waiter.
    QCoro::Task<PublicationPackageSignedManifest> first = verifier.verify(contents);
    QCoro::Task<PublicationPackageSignedManifest> second = verifier.verify(contents);
    EXPECT_EQ(*loads, 1);
    EXPECT_EQ(gate->waitingCount(), 1u);
    gate->open();
    EXPECT_EQ(test::runTask(std::move(first)).keyId, publisher().keyId);
    EXPECT_EQ(test::runTask(std::move(second)).keyId, publisher().keyId);
    // A third verification after the load finished reuses the loaded registry; the count stays at
    // one.
    EXPECT_EQ(test::runTask(verifier.verify(contents)).keyId, publisher().keyId);
    EXPECT_EQ(*loads, 1);
}

// A registry that failed to load stays failed for the verifier: its error ends every verification.
TEST(PublicationPackageSignatureVerifierTest, KeepsAFailedLoad)
{
    // The reader starts without the registry asset, so the first load fails with IoError.
    test::MemoryAssetReader assets;
    PublicationPackageSignatureVerifier verifier(
        PublicationPackageSignatureVerifier::assetTrustRegistryLoader(assets));
    const PublicationPackageContents contents = contentsOf(PackageDescription{});
    EXPECT_THROW(test::runTask(verifier.verify(contents)), IoError);
    // Adding the asset afterwards changes nothing: the verifier reports the kept IoError again and
    // never reads the asset.
    assets.setBytes(u"assets/publication-trust.v1.json"_s, registryText());
    EXPECT_THROW(test::runTask(verifier.verify(contents)), IoError);
    EXPECT_EQ(assets.readCount(u"assets/publication-trust.v1.json"_s), 0);

    // An empty registry loads but fails with a FormatError, and the loop checks that the same
    // error comes back on a second attempt.
    PublicationPackageSignatureVerifier empty(loaderOf(test::trustRegistryJson({})));
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(test::failureOf<FormatError>(empty.verify(contents)),
                  u"Production publication trust is empty."_s);
    }
}

TEST(PublicationPackageSignatureVerifierTest, ReadsTheRegistryAssetOnce)
{
    test::MemoryAssetReader assets;
    assets.setBytes(u"assets/publication-trust.v1.json"_s, registryText());
    PublicationPackageSignatureVerifier verifier(
        PublicationPackageSignatureVerifier::assetTrustRegistryLoader(assets));
    const PublicationPackageContents contents = contentsOf(PackageDescription{});
    // Two verifications in sequence read the asset only once, because the loaded registry is kept.
    test::runTask(verifier.verify(contents));
    test::runTask(verifier.verify(contents));
    EXPECT_EQ(assets.readCount(u"assets/publication-trust.v1.json"_s), 1);
}

// The registry is needed only once the manifest's digest matches: an unsigned package fails without it.
TEST(PublicationPackageSignatureVerifierTest, LoadsTheRegistryOnlyWhenNeeded)
{
    test::MemoryAssetReader assets;
    assets.setBytes(u"assets/publication-trust.v1.json"_s, registryText());
    PublicationPackageSignatureVerifier verifier(
        PublicationPackageSignatureVerifier::assetTrustRegistryLoader(assets));
    PackageDescription description;
    // With no signature entry, verification stops at "Unsigned publication package." before the
    // registry asset is read.
    description.editEntries = [](auto &entries) { removeEntry(entries, signatureName); };
    EXPECT_EQ(test::failureOf<FormatError>(verifier.verify(contentsOf(description))),
              u"Unsigned publication package."_s);
    EXPECT_EQ(assets.readCount(u"assets/publication-trust.v1.json"_s), 0);
}

} // namespace
} // namespace lunveris
