#pragma once

#include "platform/json_value.h"
#include "platform/zip_writer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Builds signed publication packages (.lunverisbook) for tests and the demo vendor: a key pair, a trust
// registry naming its public key, and a package whose every stage a hook may tamper with. Whatever a
// stage derives (digests, the integrity list, the manifest, the signature) is computed from what the
// hooks of the earlier stages left, so a hook changes exactly one thing.

namespace lunveris::test {

/// An Ed25519 signing key made with libsodium. It lives only in the process that made it.
struct PublisherKey {
    QString keyId;
    /// 32 bytes.
    QByteArray publicKey;
    /// libsodium's 64-byte secret key (seed and public key).
    QByteArray secretKey;

    /// A fresh random key pair under keyId.
    static PublisherKey generate(QString keyId);
    /// The detached 64-byte signature of message.
    QByteArray sign(QByteArrayView message) const;
};

/// One key of a publication trust registry.
struct TrustRegistryKey {
    QString keyId;
    QByteArray publicKey;
    bool revoked = false;
};

/// A key object that satisfies every rule of the registry format.
JsonObject trustRegistryKeyObject(const TrustRegistryKey &key);
/// A registry document listing keyObjects in order.
JsonObject trustRegistryDocument(const JsonArray &keyObjects);
/// The registry text of keys, each active unless revoked.
QByteArray trustRegistryJson(const QList<TrustRegistryKey> &keys);

/// A figure image of a package and where it is placed in the first chapter.
struct PackageFigure {
    QByteArray bytes;
    /// "png", "jpg", "jpeg" or "webp".
    QString extension = QStringLiteral("png");
    /// Offset into the first chapter's text.
    qint64 contentOffset = 0;
    QString figureId;

    /// "figures/" + the lowercase hex SHA-256 of bytes + "." + extension.
    QString assetPath() const;
    /// The placement object of publication.json.
    JsonObject placement() const;
};

/// What a package holds and how each stage may be tampered with. The defaults describe a valid
/// schema-2 package in English with a cover and one figure.
struct PackageDescription {
    int schemaVersion = 2;
    QString bookId = QStringLiteral("sample.book");
    QString publicationId = QStringLiteral("sample.book");
    QString workId = QStringLiteral("sample.work");
    QString languageCode = QStringLiteral("en");
    QString locale = QStringLiteral("en-GB");
    QString publicationVersion = QStringLiteral("1.0");
    /// The text of the first chapter, which holds the figures; a heading block covers its first line (after
    /// a legacy cover block).
    QString firstChapterText = QStringLiteral("Chapter one\nThe first chapter's text.");
    QString secondChapterText = QStringLiteral("The second chapter's text.");
    /// Replaces the generated publication.json when given (the figures must then be placed by it).
    std::optional<JsonObject> publicationDocument;
    /// "cover.png" with these bytes; none without.
    std::optional<QByteArray> coverPng = QByteArray("cover image");
    QList<PackageFigure> figures = {
        PackageFigure{QByteArray("figure image"), QStringLiteral("png"), 12, QStringLiteral("fig-1")}};
    /// Whether metadata.json carries an integrity list.
    bool withIntegrity = true;
    /// Members added to metadata.json (titles, cover assets and the like).
    JsonObject extraMetadata;
    ZipCompression compression = ZipCompression::deflated;

    // Hooks, each run once at its stage, in this order.
    /// publication.json, before anything is derived from it.
    std::function<void(JsonObject &)> editPublication;
    /// metadata.json, integrity list included.
    std::function<void(JsonObject &)> editMetadata;
    /// The content files (everything but manifest and signature) in archive order, before the manifest
    /// lists them.
    std::function<void(QList<ZipWriterEntry> &)> editContentFiles;
    /// The manifest, before it is signed.
    std::function<void(JsonObject &)> editManifest;
    /// The signature document, after signing.
    std::function<void(JsonObject &)> editSignature;
    /// Every archive entry in order, manifest and signature last.
    std::function<void(QList<ZipWriterEntry> &)> editEntries;
    /// The written archive's bytes.
    std::function<void(QByteArray &)> editArchive;
};

/// A built package and what tests compare against.
struct BuiltPackage {
    QByteArray archive;
    /// The signed manifest's "package_identity".
    QString packageIdentity;
    /// Lowercase hex SHA-256 of archive.
    QString archiveSha256;
};

/// Builds the package that description describes, signed with key.
BuiltPackage buildPackage(const PackageDescription &description, const PublisherKey &key);

/// The entry named name in entries; a StateError when there is none.
ZipWriterEntry &entryNamed(QList<ZipWriterEntry> &entries, QStringView name);

/// Lets the entry at index carry the name of the entry at otherIndex, directly in the written archive
/// (no writer produces two entries of one name); the two names must have the same length.
void giveZipEntryTheNameOf(QByteArray &archive, qsizetype index, qsizetype otherIndex);

} // namespace lunveris::test
