// Downloads and installs one generated package of about 100 MB (one megabyte per figure, as many as the
// first argument gives) from the local vendor server over HTTPS as
// the reader does (the package downloader fetching the catalog's address into a temporary file of the
// library, checking, validating and installing it with installOrReplacePackage) and, from the same server
// in the same run, times `curl` fetching the same file plus `sha256sum` of it: receiving the bytes and
// hashing them once is the least a download can do; and the same steps by standard tools one after another
// (curl to a file, sha256sum, unzip -d, sync, sha256sum of every extracted file). Prints the times and the
// ratios; the goals are a download and installation within 1.2x of the first peer and within 1.0x of the
// second.

#include "package-tools/package_builder.h"
#include "platform/application_directory.h"
#include "platform/file_system.h"
#include "platform/http_client.h"
#include "publications/publication_library.h"
#include "publications/publication_model.h"
#include "publications/publication_package_downloader.h"
#include "publications/publication_package_signature_verifier.h"
#include "publications/publication_package_validator.h"
#include "support/peer_process.h"
#include "support/random_bytes.h"
#include "support/run_task.h"
#include "support/size_argument.h"

#include "account/account_test_policy.h"
#include "demo_vendor_data.h"
#include "demo_vendor_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using namespace lunveris;
using namespace Qt::StringLiterals;
using SteadyClock = std::chrono::steady_clock;

constexpr int repetitions = 3;
constexpr qint64 defaultFigureMegabytes = 100;
constexpr qsizetype figureBytes = 1000 * 1000;
constexpr const char *packagePath = "/bench/downloads/bench.large.lunverisbook";

QCoro::Task<QByteArray> bytesTask(QByteArray bytes)
{
    co_return bytes;
}

// Figure images that do not compress, placed along the first of two chapters.
test::PackageDescription largePackage(qint64 figureCount)
{
    std::mt19937_64 random(20261215);
    test::PackageDescription description;
    description.bookId = u"bench.large"_s;
    description.publicationId = description.bookId;
    description.workId = u"bench.work"_s;
    description.firstChapterText =
        u"Chapter one\n"_s +
        u"The reader keeps every passage where the study marker left it. "_s.repeated(100);
    description.figures.clear();
    for (int index = 0; index < figureCount; ++index) {
        description.figures.append(test::PackageFigure{bench::randomBytes(random, figureBytes), u"jpg"_s,
                                                       20 + index * 10, u"fig-"_s + QString::number(index)});
    }
    return description;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const qint64 figureCount =
        bench::sizeArgument(argc, argv, 1, "megabytes of figures", defaultFigureMegabytes, 2000);
    const test::PublisherKey key = test::PublisherKey::generate(u"bench-publisher"_s);
    const QByteArray registry = test::trustRegistryJson({{key.keyId, key.publicKey}});
    const test::PackageDescription description = largePackage(figureCount);
    const test::BuiltPackage built = test::buildPackage(description, key);
    std::printf("package: %.2f MB\n", double(built.archive.size()) / 1e6);

    demo::DemoVendorData data = demo::DemoVendorData::prepare(demo::DemoVendorData::defaultFolder());
    const QString caCertificate = data.caCertificatePath();
    demo::DemoVendorServer server(std::move(data));
    const QByteArray archive = built.archive;
    server.route("GET", packagePath, [archive](const demo::DemoRequest &) {
        return demo::DemoResponse::withBody(200, archive, "application/octet-stream");
    });
    server.start();
    const QUrl catalogAddress = server.url(u"/bench/catalog.json"_s);
    const QUrl packageAddress = server.url(QString::fromLatin1(packagePath));

    PublicationModel entry;
    entry.publicationId = description.publicationId;
    entry.workId = description.workId;
    entry.languageCode = description.languageCode;
    entry.title = u"Large"_s;
    entry.version = description.publicationVersion;
    entry.status = PublicationStatus::available;
    entry.downloadUrl = QString::fromLatin1(packagePath);
    entry.fileHash = built.archiveSha256;
    entry.fileSize = built.archive.size();
    entry.manifestVersion = description.schemaVersion;

    test::AccountTestPolicy policy;
    policy.makeCurrent();
    const auto validator = std::make_shared<PublicationPackageValidator>(
        std::make_shared<PublicationPackageSignatureVerifier>([registry] { return bytesTask(registry); }));

    // Each repetition installs into an application folder of its own, made and removed outside the timing;
    // the rounds of the reader and of its two peers alternate, so that a busy moment of the machine
    // falls on all of them alike.
    const QString folder = createPrivateTemporaryDirectory(QString(), u"lunveris-bench-"_s);
    const QString copy = joinPath(folder, u"curl.lunverisbook"_s);
    const QString tools = joinPath(folder, u"tools"_s);
    bool installed = true;
    bool peersRan = true;
    double ours = 1e12;
    double peers = 1e12;
    double toolPeers = 1e12;
    for (int repetition = 0; repetition < repetitions && installed && peersRan; ++repetition) {
        const QString applicationDirectory = joinPath(folder, u"app-"_s + QString::number(repetition));
        {
            PublicationLibrary library(policy.controller(), validator,
                                       fixedDirectoryResolver(applicationDirectory));
            PublicationPackageDownloader downloader(library, validator, defaultHttpClientFactory(),
                                                    policy.controller());
            const SteadyClock::time_point start = SteadyClock::now();
            try {
                const Publication publication =
                    test::runTask(downloader.downloadAndInstall(
                                      catalogAddress,
                                      [&library, entry](QString file) {
                                          return library.installOrReplacePackage(file, entry);
                                      },
                                      entry),
                                  std::chrono::minutes(5));
                installed = publication.bookId() == description.bookId;
            } catch (const std::exception &error) {
                std::fprintf(stderr, "the download failed: %s\n", error.what());
                installed = false;
            }
            ours = std::min(ours, bench::millisecondsSince(start));
        }
        removeTreeInsideRoot(QDir::tempPath(), applicationDirectory);

        SteadyClock::time_point start = SteadyClock::now();
        peersRan =
            bench::runPeer(u"curl"_s, {u"--silent"_s, u"--show-error"_s, u"--fail"_s, u"--cacert"_s,
                                       caCertificate, u"--output"_s, copy, packageAddress.toString()}) &&
            bench::runPeer(u"sha256sum"_s, {copy});
        peers = std::min(peers, bench::millisecondsSince(start));
        if (entryType(copy) != FileEntryType::missing) {
            removeFile(copy);
        }

        QDir().mkpath(tools);
        start = SteadyClock::now();
        peersRan =
            bench::installWithStandardTools({packageAddress.toString()}, caCertificate, tools) && peersRan;
        toolPeers = std::min(toolPeers, bench::millisecondsSince(start));
        removeTreeInsideRoot(QDir::tempPath(), tools);
    }
    server.stop();
    removeTreeInsideRoot(QDir::tempPath(), folder);
    if (!installed || !peersRan) {
        std::fprintf(stderr, installed ? "a peer's tool failed\n" : "the package was not installed\n");
        return 1;
    }

    const double ratio = ours / peers;
    const double toolRatio = ours / toolPeers;
    std::printf(
        "package of %.2f MB: download and install %8.2f ms   curl plus sha256sum %8.2f ms   ratio %.2f\n",
        double(built.archive.size()) / 1e6, ours, peers, ratio);
    std::printf("   curl, sha256sum, unzip -d, sync, sha256sum of every file %8.2f ms   ratio %.2f\n",
                toolPeers, toolRatio);
    std::printf("goal (within 1.2x of curl plus sha256sum): %s\n", ratio <= 1.2 ? "met" : "missed");
    std::printf("goal (within 1.0x of the standard tools' install): %s\n",
                toolRatio <= 1.0 ? "met" : "missed");
    return 0;
}
