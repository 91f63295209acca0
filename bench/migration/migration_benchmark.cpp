// Migrates a legacy installation to a work of four language editions of about 25 MB each (one megabyte
// per figure, as many as the first argument gives) from the local vendor server over HTTPS as the reader
// does (the migration coordinator fetching each edition's catalog address into a temporary file of the
// library, checking, validating and staging it, committing the four into the library together and saving
// the journal after every step) and, from the same server in the same run, times `curl` fetching the same
// four files plus `sha256sum` of them: receiving the bytes and hashing them once is the least a migration
// can do; and the same steps by standard tools one after another (curl to files, sha256sum, unzip -d,
// sync, sha256sum of every extracted file). Prints the times and the ratios; the goals are a migration
// within 1.5x of the first peer and within 1.0x of the second.

#include "package-tools/installed_publication.h"
#include "package-tools/package_builder.h"
#include "platform/application_directory.h"
#include "platform/file_system.h"
#include "platform/http_client.h"
#include "publications/publication_catalog.h"
#include "publications/publication_library.h"
#include "publications/publication_migration_coordinator.h"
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
constexpr qint64 defaultFigureMegabytes = 25;
constexpr qsizetype figureBytes = 1000 * 1000;
const QString workId = u"bench.work"_s;
const QString legacyBookId = u"bench-legacy"_s;
const QStringList languages{u"en"_s, u"de"_s, u"fr"_s, u"es"_s};

QCoro::Task<QByteArray> bytesTask(QByteArray bytes)
{
    co_return bytes;
}

// An edition whose figure images do not compress, placed along the first of two chapters.
test::PackageDescription edition(const QString &languageCode, qint64 figureCount, std::mt19937_64 &random)
{
    test::PackageDescription description;
    description.bookId = workId + u'.' + languageCode;
    description.publicationId = description.bookId;
    description.workId = workId;
    description.languageCode = languageCode;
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

QByteArray downloadPath(const QString &publicationId)
{
    return "/bench/downloads/" + publicationId.toLatin1() + ".lunverisbook";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const qint64 figureCount =
        bench::sizeArgument(argc, argv, 1, "megabytes of figures per edition", defaultFigureMegabytes, 500);
    const test::PublisherKey key = test::PublisherKey::generate(u"bench-publisher"_s);
    const QByteArray registry = test::trustRegistryJson({{key.keyId, key.publicKey}});

    demo::DemoVendorData data = demo::DemoVendorData::prepare(demo::DemoVendorData::defaultFolder());
    const QString caCertificate = data.caCertificatePath();
    demo::DemoVendorServer server(std::move(data));
    std::mt19937_64 random(20261216);
    WorkModel work{workId, u"Bench"_s, {legacyBookId}, {}};
    QStringList addresses;
    qint64 totalBytes = 0;
    for (const QString &languageCode : languages) {
        const test::PackageDescription description = edition(languageCode, figureCount, random);
        const test::BuiltPackage built = test::buildPackage(description, key);
        const QByteArray path = downloadPath(description.publicationId);
        const QByteArray archive = built.archive;
        server.route("GET", path, [archive](const demo::DemoRequest &) {
            return demo::DemoResponse::withBody(200, archive, "application/octet-stream");
        });
        PublicationModel entry;
        entry.publicationId = description.publicationId;
        entry.workId = workId;
        entry.languageCode = languageCode;
        entry.title = u"Bench"_s;
        entry.version = description.publicationVersion;
        entry.status = PublicationStatus::available;
        entry.downloadUrl = QString::fromLatin1(path);
        entry.fileHash = built.archiveSha256;
        entry.fileSize = built.archive.size();
        entry.manifestVersion = description.schemaVersion;
        work.publications.append(entry);
        addresses.append(QString::fromLatin1(path));
        totalBytes += built.archive.size();
    }
    std::printf("four editions: %.2f MB in all\n", double(totalBytes) / 1e6);
    server.start();
    const QUrl catalogAddress = server.url(u"/bench/catalog.json"_s);
    const PublicationCatalog catalog(UtcInstant::fromMicroseconds(1'700'000'000'000'000), {work});
    test::PackageDescription legacy;
    legacy.bookId = legacyBookId;
    legacy.publicationId = legacyBookId;
    legacy.workId = workId;

    test::AccountTestPolicy policy;
    policy.makeCurrent();
    const auto validator = std::make_shared<PublicationPackageValidator>(
        std::make_shared<PublicationPackageSignatureVerifier>([registry] { return bytesTask(registry); }));

    // Each repetition migrates in an application folder of its own, made and removed outside the timing;
    // the rounds of the migration and of its two peers alternate.
    const QString folder = createPrivateTemporaryDirectory(QString(), u"lunveris-bench-"_s);
    const QString tools = joinPath(folder, u"tools"_s);
    QStringList urls;
    for (const QString &address : addresses) {
        urls.append(server.url(address).toString());
    }
    bool migrated = true;
    bool peersRan = true;
    double ours = 1e12;
    double peers = 1e12;
    double toolPeers = 1e12;
    for (int repetition = 0; repetition < repetitions && migrated && peersRan; ++repetition) {
        const QString applicationDirectory = joinPath(folder, u"app-"_s + QString::number(repetition));
        {
            const DirectoryResolver directory = fixedDirectoryResolver(applicationDirectory);
            PublicationLibrary library(policy.controller(), validator, directory);
            PublicationPackageDownloader downloader(library, validator, defaultHttpClientFactory(),
                                                    policy.controller());
            PublicationMigrationCoordinator coordinator(catalogAddress, library, downloader, directory);
            try {
                test::writeInstalledPublication(test::runTask(library.resolveLibraryDirectory()), legacy,
                                                key);
                const std::optional<PublicationMigrationJournal> offer =
                    test::runTask(coordinator.prepare(catalog));
                const SteadyClock::time_point start = SteadyClock::now();
                const PublicationMigrationJournal done =
                    test::runTask(coordinator.migrate(catalog, offer), std::chrono::minutes(10));
                ours = std::min(ours, bench::millisecondsSince(start));
                migrated = done.status() == PublicationMigrationStatus::legacyRetained &&
                           done.completedPublicationIds().size() == languages.size();
            } catch (const std::exception &error) {
                std::fprintf(stderr, "the migration failed: %s\n", error.what());
                migrated = false;
            }
        }
        removeTreeInsideRoot(QDir::tempPath(), applicationDirectory);

        QStringList curl{u"--silent"_s, u"--show-error"_s, u"--fail"_s, u"--cacert"_s, caCertificate};
        QStringList copies;
        for (qsizetype index = 0; index < urls.size(); ++index) {
            copies.append(joinPath(folder, u"curl-"_s + QString::number(index) + u".lunverisbook"_s));
            curl << u"--output"_s << copies.last() << urls.at(index);
        }
        SteadyClock::time_point start = SteadyClock::now();
        peersRan = bench::runPeer(u"curl"_s, curl) && bench::runPeer(u"sha256sum"_s, copies);
        peers = std::min(peers, bench::millisecondsSince(start));
        for (const QString &copy : copies) {
            if (entryType(copy) != FileEntryType::missing) {
                removeFile(copy);
            }
        }

        QDir().mkpath(tools);
        start = SteadyClock::now();
        peersRan = bench::installWithStandardTools(urls, caCertificate, tools) && peersRan;
        toolPeers = std::min(toolPeers, bench::millisecondsSince(start));
        removeTreeInsideRoot(QDir::tempPath(), tools);
    }
    server.stop();
    removeTreeInsideRoot(QDir::tempPath(), folder);
    if (!migrated || !peersRan) {
        std::fprintf(stderr, migrated ? "a peer's tool failed\n" : "the migration did not finish\n");
        return 1;
    }

    const double ratio = ours / peers;
    const double toolRatio = ours / toolPeers;
    std::printf("four editions of %lld MB of figures: migration %8.2f ms   curl plus sha256sum %8.2f ms   "
                "ratio %.2f\n",
                static_cast<long long>(figureCount), ours, peers, ratio);
    std::printf("   curl, sha256sum, unzip -d, sync, sha256sum of every file %8.2f ms   ratio %.2f\n",
                toolPeers, toolRatio);
    std::printf("goal (within 1.5x of curl plus sha256sum): %s\n", ratio <= 1.5 ? "met" : "missed");
    std::printf("goal (within 1.0x of the standard tools' install): %s\n",
                toolRatio <= 1.0 ? "met" : "missed");
    return 0;
}
