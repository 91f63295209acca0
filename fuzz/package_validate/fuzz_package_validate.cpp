// Every input, written as a package file, ends in a validated package or a FormatError: never a crash,
// another exception, a wait without end or an allocation beyond the validator's limits (smaller here than
// in the product, so that a compressed bomb cannot pass the fuzzer's memory limit either). Each input is
// validated as it is and, when it reads as an archive with a manifest, once more with that manifest
// signed by the registry's own key (made at start, never stored), so that inputs reach the file list and
// the documents, not only the checks before the signature.

#include "package-tools/package_builder.h"
#include "platform/base64.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/hex.h"
#include "platform/json_writer.h"
#include "platform/sha256_hasher.h"
#include "platform/zip_reader.h"
#include "platform/zip_writer.h"
#include "publications/publication_package_signature_verifier.h"
#include "publications/publication_package_validator.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

using namespace lunveris;
using namespace Qt::StringLiterals;

constexpr ZipReadLimits fuzzLimits{qint64(64) << 20, qint64(256) << 20};

QCoro::Task<QByteArray> bytesTask(QByteArray bytes)
{
    co_return bytes;
}

struct Fixture {
    ~Fixture() { removeTreeInsideRoot(QDir::tempPath(), folder); }

    QString folder = createPrivateTemporaryDirectory(QString(), u"lunveris-fuzz-package-"_s);
    QString file = joinPath(folder, u"input.lunverisbook"_s);
    test::PublisherKey key = test::PublisherKey::generate(u"fuzz-publisher"_s);
    PublicationPackageValidator validator{
        std::make_shared<PublicationPackageSignatureVerifier>(
            [registry = test::trustRegistryJson({{key.keyId, key.publicKey}})] {
                return bytesTask(registry);
            }),
        fuzzLimits};
};

Fixture *fixture = nullptr;

void validate(const QByteArray &archive)
{
    // Written without a flush: the file only has to be readable by this process.
    QFile file(fixture->file);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(archive) != archive.size()) {
        std::fprintf(stderr, "The input file cannot be written.\n");
        std::abort();
    }
    file.close();
    try {
        test::runTask(fixture->validator.validate(fixture->file), std::chrono::seconds(30));
    } catch (const FormatError &) {
    } catch (const std::exception &error) {
        std::fprintf(stderr, "A failure other than a FormatError: %s\n", error.what());
        std::abort();
    }
}

// The archive's entries with the manifest signed by the fixture's key, or nothing when the input does
// not read as an archive whose entries could be written again.
std::optional<QByteArray> resigned(const QByteArray &input)
{
    QList<ZipWriterEntry> entries;
    std::optional<QByteArray> manifest;
    try {
        ZipReader reader(input, fuzzLimits);
        for (qsizetype index = 0; index < reader.entries().size(); ++index) {
            const ZipEntry &entry = reader.entries().at(index);
            std::optional<QByteArray> content = reader.readContent(index);
            if (!content || entry.rawName.contains('\0')) {
                return std::nullopt;
            }
            const QString name = QString::fromUtf8(entry.rawName);
            if (name == "package-manifest.v1.json"_L1) {
                manifest = content;
            }
            entries.append(ZipWriterEntry{name, *content, entry.unixMode == 0 ? 0100644 : entry.unixMode});
        }
    } catch (const FormatError &) {
        return std::nullopt;
    }
    if (!manifest) {
        return std::nullopt;
    }
    const JsonObject signature{
        {u"schema_version"_s, 1},
        {u"algorithm"_s, u"Ed25519"_s},
        {u"key_id"_s, fixture->key.keyId},
        {u"manifest_sha256"_s, encodeLowerHex(sha256(*manifest))},
        {u"signature"_s, encodeBase64(fixture->key.sign(*manifest), Base64Variant::standard)}};
    for (ZipWriterEntry &entry : entries) {
        if (entry.name == "package-signature.v1.json"_L1) {
            entry.content = writeJson(signature);
        }
    }
    try {
        return writeZipArchive(entries, ZipCompression::stored);
    } catch (const Error &) {
        // Names the writer does not take (given twice, empty) cannot be written again.
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    static Fixture instance;
    fixture = &instance;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    validate(input);
    if (const std::optional<QByteArray> signedInput = resigned(input)) {
        validate(*signedInput);
    }
    return 0;
}
