/*
 * Keeps the demo publisher's signing key and trust registry as files in the data folder, created
 * once and shared by every process that starts on it. publishDemoFile writes each file under a
 * random staging name and renames it into place without replacing, so the first writer wins.
 * prepare always reads the key back from disk, so a process that lost the race signs with the
 * winner's key, and it derives the registry from that key.
 */
#include "demo_publisher.h"

#include "platform/base64.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"

#include <QFile>
#include <QRandomGenerator>

#include <sys/stat.h>

namespace lunveris::demo {

namespace {

using namespace Qt::StringLiterals;

// Caps reading the key file and the registry file at 1 MiB.
constexpr qint64 maximumFileBytes = 1024 * 1024;
constexpr qsizetype secretKeyBytes = 64;
constexpr qsizetype publicKeyBytes = 32;

const QString keyFileName = u"publication-signing-key.json"_s;
const QString registryFileName = u"publication-trust.v1.json"_s;

/// {"key_id", "secret_key"}: libsodium's 64-byte secret key, whose second half is the public key.
test::PublisherKey readKey(const QString &path)
{
    const JsonValue document = parseJson(readFileBytes(path, maximumFileBytes));
    const JsonValue *keyId = document.isObject() ? document.toObject().value(u"key_id") : nullptr;
    const JsonValue *secret = document.isObject() ? document.toObject().value(u"secret_key") : nullptr;
    if (keyId == nullptr || !keyId->isString() || secret == nullptr || !secret->isString()) {
        throw FormatError(u"Invalid demo publication key file."_s);
    }
    const QByteArray secretKey = decodeBase64(secret->toString(), Base64Variant::standard);
    if (secretKey.size() != secretKeyBytes) {
        throw FormatError(u"Invalid demo publication key file."_s);
    }
    // The public key is the last 32 of the 64 secret bytes.
    return test::PublisherKey{keyId->toString(), secretKey.right(publicKeyBytes), secretKey};
}

} // namespace

void publishDemoFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString target = joinPath(folder, name);
    // Any existing entry, whether a file or not, ends the call without writing.
    if (entryType(target) != FileEntryType::missing) {
        return;
    }
    const QString staging =
        joinPath(folder, u".%1.%2"_s.arg(name).arg(QRandomGenerator::system()->generate64(), 0, 16));
    writeFileFlushed(staging, bytes);
    ::chmod(QFile::encodeName(staging).constData(), 0600);
    try {
        renameWithoutReplacing(staging, target);
    } catch (const IoError &) {
        // The staging file is removed whatever made the rename fail; the failure counts as success
        // only when the target now exists as a file.
        removeFile(staging);
        // Another process published its file first; that one serves as well.
        if (entryType(target) != FileEntryType::file) {
            throw;
        }
    }
}

DemoPublisher::DemoPublisher(QString folder, test::PublisherKey key)
    : _folder(std::move(folder)), _key(std::move(key))
{
}

DemoPublisher DemoPublisher::prepare(const DemoVendorData &data)
{
    const QString folder = data.folder();
    if (entryType(joinPath(folder, keyFileName)) == FileEntryType::missing) {
        const test::PublisherKey generated = test::PublisherKey::generate(QString::fromLatin1(keyId));
        publishDemoFile(folder, keyFileName,
                        writeJson(JsonObject{
                            {u"key_id"_s, generated.keyId},
                            {u"secret_key"_s, encodeBase64(generated.secretKey, Base64Variant::standard)},
                        }));
    }
    // Read back even right after generating, so every process uses the key whose file won the
    // rename.
    test::PublisherKey key = readKey(joinPath(folder, keyFileName));
    // The registry names only this key; an existing registry file is kept as it is.
    publishDemoFile(folder, registryFileName,
                    test::trustRegistryJson({test::TrustRegistryKey{key.keyId, key.publicKey}}));
    return DemoPublisher(folder, std::move(key));
}

QString DemoPublisher::trustRegistryPath() const
{
    return joinPath(_folder, registryFileName);
}

QByteArray DemoPublisher::trustRegistry() const
{
    return readFileBytes(trustRegistryPath(), maximumFileBytes);
}

} // namespace lunveris::demo
