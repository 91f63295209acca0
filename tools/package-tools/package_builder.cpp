/*
 * Builds signed packages stage by stage: publication.json (generated or given), the cover and
 * figure assets, metadata.json with its integrity list, the content files, the manifest with its
 * package identity, the signature over the manifest's bytes, and the zip archive. Each stage
 * serializes and digests what the previous stage's hook left, so a hook changes its own stage and
 * everything derived later follows it. The same file also writes trust-registry documents for a
 * key, signs with a stored key pair, and renames an entry inside a written archive.
 */
#include "package-tools/package_builder.h"

#include "package-tools/ed25519_key_pair.h"
#include "package-tools/zip_patch.h"
#include "platform/base64.h"
#include "platform/errors.h"
#include "platform/hex.h"
#include "platform/json_writer.h"
#include "platform/sha256_hasher.h"
#include "platform/zip_central_directory.h"
#include "publications/legacy_cover_block.h"

namespace lunveris::test {

namespace {

using namespace Qt::StringLiterals;

// Every digest in a package is this lowercase hex SHA-256.
QString digestOf(QByteArrayView bytes)
{
    return encodeLowerHex(sha256(bytes));
}

// One chapter holding a single language version.
JsonObject chapter(const QString &chapterId, qint64 order, JsonObject content)
{
    return JsonObject{
        {u"chapter_id"_s, chapterId}, {u"order"_s, order}, {u"languages"_s, JsonArray{content}}};
}

JsonObject generatedPublication(const PackageDescription &description)
{
    JsonArray figures;
    for (const PackageFigure &figure : description.figures) {
        figures.append(figure.placement());
    }
    // Block offsets count in the text without a legacy cover block, as the reader reads it.
    const QStringView text = QStringView(description.firstChapterText)
                                 .sliced(legacyCoverBlockLength(description.firstChapterText));
    // For the default text "Chapter one\n…", headingEnd is 11 and the heading is "Chapter one" at
    // offset 0; with no line feed (-1) or an empty first line (0), no heading block is made.
    const qsizetype headingEnd = text.indexOf(u'\n');
    JsonArray blocks;
    if (headingEnd > 0) {
        blocks.append(JsonObject{{u"content_offset"_s, 0},
                                 {u"text"_s, text.first(headingEnd).toString()},
                                 {u"heading_level"_s, 1}});
    }
    const JsonObject first{{u"language_code"_s, description.languageCode},
                           {u"title"_s, u"One"_s},
                           {u"content"_s, description.firstChapterText},
                           {u"blocks"_s, blocks},
                           {u"figures"_s, figures}};
    // The second chapter has no blocks member at all.
    const JsonObject second{{u"language_code"_s, description.languageCode},
                            {u"title"_s, u"Two"_s},
                            {u"content"_s, description.secondChapterText},
                            {u"figures"_s, JsonArray{}}};
    const JsonObject publication{
        {u"book_id"_s, description.bookId},
        {u"default_title"_s, u"Sample"_s},
        {u"localized_titles"_s, JsonObject{{description.languageCode, u"Sample"_s}}},
        {u"available_languages"_s,
         JsonArray{JsonObject{{u"language_code"_s, description.languageCode}, {u"title"_s, u"Language"_s}}}},
        {u"chapters"_s, JsonArray{chapter(u"ch-1"_s, 1, first), chapter(u"ch-2"_s, 2, second)}}};
    return JsonObject{{u"read_only"_s, true}, {u"publications"_s, JsonArray{publication}}};
}

JsonObject metadataFor(const PackageDescription &description, const QByteArray &publication,
                       const QList<ZipWriterEntry> &assets)
{
    // content_version is the digest of the exact publication.json bytes written to the archive.
    JsonObject metadata{{u"book_id"_s, description.bookId},
                        {u"package_schema_version"_s, description.schemaVersion},
                        {u"content_version"_s, digestOf(publication)},
                        {u"publication_id"_s, description.publicationId},
                        {u"work_id"_s, description.workId},
                        {u"language_code"_s, description.languageCode},
                        {u"locale"_s, description.locale}};
    if (description.coverPng) {
        metadata.insert(u"cover"_s, u"cover.png"_s);
    }
    // Extra members are inserted after the built-in ones.
    for (const JsonMember &member : description.extraMetadata) {
        metadata.insert(member.key, member.value);
    }
    if (description.withIntegrity) {
        // publication.json comes first, then the assets in archive order; metadata.json is not
        // listed, since it cannot contain its own digest.
        JsonArray files{JsonObject{{u"path"_s, u"publication.json"_s},
                                   {u"sha256"_s, digestOf(publication)},
                                   {u"file_size"_s, publication.size()}}};
        for (const ZipWriterEntry &asset : assets) {
            files.append(JsonObject{{u"path"_s, asset.name},
                                    {u"sha256"_s, digestOf(asset.content)},
                                    {u"file_size"_s, asset.content.size()}});
        }
        metadata.insert(u"integrity"_s, JsonObject{{u"algorithm"_s, u"SHA-256"_s}, {u"files"_s, files}});
    }
    return metadata;
}

// The manifest's identity text: per file its path, NUL, size, NUL, digest and a line feed.
QString packageIdentityOf(const QList<ZipWriterEntry> &files)
{
    // For example, a file "a" of 3 bytes adds "a", NUL, "3", NUL, its 64 hex digits and a line
    // feed; the identity is the digest of all such lines, so file order changes it.
    QByteArray text;
    for (const ZipWriterEntry &file : files) {
        text += file.name.toUtf8() + '\0' + QByteArray::number(file.content.size()) + '\0' +
                digestOf(file.content).toLatin1() + '\n';
    }
    return digestOf(text);
}

JsonObject manifestFor(const PackageDescription &description, const QList<ZipWriterEntry> &files)
{
    JsonArray listed;
    for (const ZipWriterEntry &file : files) {
        listed.append(JsonObject{{u"path"_s, file.name},
                                 {u"size_bytes"_s, file.content.size()},
                                 {u"sha256"_s, digestOf(file.content)}});
    }
    // The manifest's own schema_version stays 1; the description's version goes only into
    // package_schema_version.
    return JsonObject{{u"schema_version"_s, 1},
                      {u"work_id"_s, description.workId},
                      {u"publication_id"_s, description.publicationId},
                      {u"language_code"_s, description.languageCode},
                      {u"locale"_s, description.locale},
                      {u"publication_version"_s, description.publicationVersion},
                      {u"package_schema_version"_s, description.schemaVersion},
                      {u"package_identity"_s, packageIdentityOf(files)},
                      {u"files"_s, listed}};
}

} // namespace

PublisherKey PublisherKey::generate(QString keyId)
{
    Ed25519KeyPair keys = Ed25519KeyPair::generate();
    return PublisherKey{std::move(keyId), std::move(keys.publicKey), std::move(keys.secretKey)};
}

QByteArray PublisherKey::sign(QByteArrayView message) const
{
    // Builds a temporary pair from the stored halves; the secret key's size is not checked here.
    return Ed25519KeyPair{publicKey, secretKey}.sign(message);
}

JsonObject trustRegistryKeyObject(const TrustRegistryKey &key)
{
    // Public key as standard Base64, fingerprint as the digest of the raw 32 key bytes; the
    // timestamps are fixed, and revoked_at_utc is null unless the key is revoked.
    return JsonObject{
        {u"key_id"_s, key.keyId},
        {u"algorithm"_s, u"Ed25519"_s},
        {u"public_key"_s, encodeBase64(key.publicKey, Base64Variant::standard)},
        {u"environment"_s, u"production"_s},
        {u"status"_s, key.revoked ? u"revoked"_s : u"active"_s},
        {u"purpose"_s, u"publication-package-signing"_s},
        {u"fingerprint_sha256"_s, digestOf(key.publicKey)},
        {u"created_at_utc"_s, u"2026-01-05T09:00:00Z"_s},
        {u"activated_at_utc"_s, u"2026-01-06T09:00:00Z"_s},
        {u"revoked_at_utc"_s, key.revoked ? JsonValue(u"2026-06-01T09:00:00Z"_s) : JsonValue(nullptr)},
    };
}

JsonObject trustRegistryDocument(const JsonArray &keyObjects)
{
    return JsonObject{{u"schema_version"_s, 1}, {u"trusted_keys"_s, keyObjects}};
}

QByteArray trustRegistryJson(const QList<TrustRegistryKey> &keys)
{
    JsonArray objects;
    for (const TrustRegistryKey &key : keys) {
        objects.append(trustRegistryKeyObject(key));
    }
    return writeJson(trustRegistryDocument(objects));
}

QString PackageFigure::assetPath() const
{
    // The path is derived from the bytes, so two figures with the same bytes and extension share
    // one path.
    return u"figures/"_s + digestOf(bytes) + u'.' + extension;
}

JsonObject PackageFigure::placement() const
{
    return JsonObject{{u"asset_path"_s, assetPath()},
                      {u"sha256"_s, digestOf(bytes)},
                      {u"content_offset"_s, contentOffset},
                      {u"width_points"_s, 320.0},
                      {u"height_points"_s, 200},
                      {u"figure_id"_s, figureId},
                      {u"stable_id"_s, u"stable-"_s + figureId}};
}

BuiltPackage buildPackage(const PackageDescription &description, const PublisherKey &key)
{
    // value_or's argument is always evaluated, so the generated document is built even when
    // publicationDocument replaces it.
    JsonObject publication = description.publicationDocument.value_or(generatedPublication(description));
    if (description.editPublication) {
        description.editPublication(publication);
    }
    // Serialized once, so the metadata digest, the integrity list and the archive entry all use
    // these same bytes.
    const QByteArray publicationBytes = writeJson(publication);

    QList<ZipWriterEntry> assets;
    // Assets are ordered cover first, then figures in description order, and keep that order in
    // the integrity list and the archive.
    if (description.coverPng) {
        assets.append(ZipWriterEntry{u"cover.png"_s, *description.coverPng});
    }
    for (const PackageFigure &figure : description.figures) {
        assets.append(ZipWriterEntry{figure.assetPath(), figure.bytes});
    }
    JsonObject metadata = metadataFor(description, publicationBytes, assets);
    if (description.editMetadata) {
        description.editMetadata(metadata);
    }

    // metadata.json is serialized here, so editContentFiles below can change files without the
    // integrity list noticing, while the manifest still lists the edited files.
    QList<ZipWriterEntry> files{ZipWriterEntry{u"publication.json"_s, publicationBytes},
                                ZipWriterEntry{u"metadata.json"_s, writeJson(metadata)}};
    files.append(assets);
    if (description.editContentFiles) {
        description.editContentFiles(files);
    }

    JsonObject manifest = manifestFor(description, files);
    if (description.editManifest) {
        description.editManifest(manifest);
    }
    // The signed bytes and the stored manifest entry are the same buffer, so a later signature
    // edit is the only way to make them disagree.
    const QByteArray manifestBytes = writeJson(manifest);
    JsonObject signature{{u"schema_version"_s, 1},
                         {u"algorithm"_s, u"Ed25519"_s},
                         {u"key_id"_s, key.keyId},
                         {u"manifest_sha256"_s, digestOf(manifestBytes)},
                         {u"signature"_s, encodeBase64(key.sign(manifestBytes), Base64Variant::standard)}};
    if (description.editSignature) {
        description.editSignature(signature);
    }

    QList<ZipWriterEntry> entries = files;
    entries.append(ZipWriterEntry{u"package-manifest.v1.json"_s, manifestBytes});
    entries.append(ZipWriterEntry{u"package-signature.v1.json"_s, writeJson(signature)});
    if (description.editEntries) {
        description.editEntries(entries);
    }

    BuiltPackage built;
    built.archive = writeZipArchive(entries, description.compression);
    if (description.editArchive) {
        description.editArchive(built.archive);
    }
    // Read back from the possibly edited manifest; a removed or non-string identity gives an empty
    // string.
    const JsonValue *identity = manifest.value(u"package_identity");
    built.packageIdentity = identity != nullptr && identity->isString() ? identity->toString() : QString();
    // Taken after editArchive, so it is the digest of the bytes actually returned.
    built.archiveSha256 = digestOf(built.archive);
    return built;
}

ZipWriterEntry &entryNamed(QList<ZipWriterEntry> &entries, QStringView name)
{
    // Returns the first match by reference, so hooks can edit an entry in place.
    for (ZipWriterEntry &entry : entries) {
        if (entry.name == name) {
            return entry;
        }
    }
    throw StateError(QStringLiteral("The package has no entry of that name."));
}

void giveZipEntryTheNameOf(QByteArray &archive, qsizetype index, qsizetype otherIndex)
{
    // Names are taken from the archive's central directory, so this works on an already written
    // archive; it throws if the directory cannot be read or otherIndex is out of range.
    const std::optional<QList<ZipDirectoryRecord>> records = readZipCentralDirectory(archive);
    if (!records || otherIndex < 0 || otherIndex >= records->size()) {
        throw StateError(QStringLiteral("The archive has no entry at that position."));
    }
    renameZipEntry(archive, index, records->at(otherIndex).rawName);
}

} // namespace lunveris::test
