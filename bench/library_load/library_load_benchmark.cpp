// Loads a library of 200 (or the first argument's number of) installed publications of about 2 MB each as
// the reader's start does, in a fresh process, and again warm in this one, and, over the same folders in
// the same run, times OpenSSL's SHA-256 (`openssl dgst -sha256`) of every file, split over as many
// processes as the load has workers, and in one: the load re-validates every byte of every folder, so
// hashing them once is the floor. The rounds of the four alternate. Prints the times and the ratios to
// the parallel floor; the goals are a first load within 2x of it and a warm load within 1.5x.

#include "package-tools/installed_publication.h"
#include "package-tools/package_builder.h"
#include "platform/application_directory.h"
#include "platform/file_system.h"
#include "publications/publication_library.h"
#include "publications/publication_package_signature_verifier.h"
#include "publications/publication_package_validator.h"
#include "support/run_task.h"
#include "support/size_argument.h"
#include "updates/reader_runtime_policy_controller.h"

#include "account/account_test_policy.h"
#include "support/peer_process.h"
#include "support/random_bytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using namespace lunveris;
using bench::randomBytes;
using namespace Qt::StringLiterals;
using SteadyClock = std::chrono::steady_clock;

constexpr const char *loadOnceOption = "--load-once";

constexpr int repetitions = 3;
constexpr qint64 defaultPublicationCount = 200;
constexpr int figuresPerPublication = 4;
constexpr qsizetype figureBytes = 450 * 1000;

QCoro::Task<QByteArray> bytesTask(QByteArray bytes)
{
    co_return bytes;
}

// About 1.8 MB of figures that do not compress and a chapter text of some 200 kB.
test::PackageDescription publication(std::mt19937_64 &random, int index)
{
    test::PackageDescription description;
    description.bookId = u"bench.book-"_s + QString::number(index);
    description.publicationId = description.bookId;
    description.figures.clear();
    for (int figure = 0; figure < figuresPerPublication; ++figure) {
        description.figures.append(test::PackageFigure{randomBytes(random, figureBytes), u"jpg"_s,
                                                       figure * 10, u"fig-"_s + QString::number(figure)});
    }
    description.firstChapterText =
        u"Chapter one\n"_s +
        u"The reader keeps every passage where the study marker left it. "_s.repeated(3200);
    return description;
}

PublicationLibrary makeLibrary(test::AccountTestPolicy &policy, const QByteArray &registry,
                               const QString &applicationDirectory)
{
    return PublicationLibrary(
        policy.controller(),
        std::make_shared<PublicationPackageValidator>(std::make_shared<PublicationPackageSignatureVerifier>(
            [registry] { return bytesTask(registry); })),
        fixedDirectoryResolver(applicationDirectory));
}

bool loadsCompletely(PublicationLibrary &publications, qint64 publicationCount)
{
    return test::runTask(publications.load(), std::chrono::minutes(10)).size() == publicationCount &&
           publications.takeSecurityEvents().isEmpty();
}

// The fresh process: the library made and loaded once, as at the reader's start; prints the milliseconds.
int loadOnce(const QString &applicationDirectory, const QString &registryFile, qint64 publicationCount)
{
    QFile file(registryFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return 1;
    }
    const QByteArray registry = file.readAll();
    test::AccountTestPolicy policy;
    policy.makeCurrent();
    const SteadyClock::time_point start = SteadyClock::now();
    PublicationLibrary publications = makeLibrary(policy, registry, applicationDirectory);
    if (!loadsCompletely(publications, publicationCount)) {
        return 1;
    }
    const double elapsed = bench::millisecondsSince(start);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto milliseconds = [](const timeval &time) {
        return double(time.tv_sec) * 1e3 + time.tv_usec / 1e3;
    };
    std::printf("%.3f %.3f %.3f\n", elapsed, milliseconds(usage.ru_utime), milliseconds(usage.ru_stime));
    return 0;
}

/// What a fresh process spent on its load: its wall time and the whole process's user and system CPU time.
struct FreshLoad {
    double wall = -1;
    double user = 0;
    double system = 0;
};

/// The milliseconds a fresh process of this benchmark took to load the library; a negative wall time when
/// it failed.
FreshLoad loadInFreshProcess(const QString &applicationDirectory, const QString &registryFile,
                             qint64 publicationCount)
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(),
                  {QString::fromLatin1(loadOnceOption), applicationDirectory, registryFile,
                   QString::number(publicationCount)});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return {};
    }
    const QList<QByteArray> figures = process.readAllStandardOutput().trimmed().split(' ');
    bool parsed = figures.size() == 3;
    FreshLoad load;
    for (qsizetype index = 0; parsed && index < 3; ++index) {
        (index == 0 ? load.wall : index == 1 ? load.user : load.system) = figures.at(index).toDouble(&parsed);
    }
    return parsed ? load : FreshLoad{};
}

/// The files split into count consecutive runs of about equal length, each the arguments of one digest.
QList<QStringList> digestArguments(const QStringList &files, qsizetype count)
{
    QList<QStringList> lists;
    for (qsizetype index = 0; index < count; ++index) {
        const qsizetype first = files.size() * index / count;
        const qsizetype end = files.size() * (index + 1) / count;
        lists.append(QStringList{u"dgst"_s, u"-sha256"_s, u"-r"_s} + files.sliced(first, end - first));
    }
    return lists;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], loadOnceOption) == 0) {
        return loadOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                        QByteArray(argv[4]).toLongLong());
    }
    const qint64 publicationCount =
        bench::sizeArgument(argc, argv, 1, "publications", defaultPublicationCount, 100'000);
    const test::PublisherKey key = test::PublisherKey::generate(u"bench-publisher"_s);
    const QByteArray registry = test::trustRegistryJson({{key.keyId, key.publicKey}});

    const QString folder = createPrivateTemporaryDirectory(QString(), u"lunveris-bench-"_s);
    const QString applicationDirectory = joinPath(folder, u"app"_s);
    const QString library = joinPath(applicationDirectory, u"Library"_s);
    QDir().mkpath(library);
    const QString registryFile = joinPath(folder, u"registry.json"_s);
    writeFileFlushed(registryFile, registry);
    std::mt19937_64 random(20261215);
    QStringList files;
    qint64 bytes = 0;
    for (int index = 0; index < publicationCount; ++index) {
        const test::InstalledPublication installed =
            test::writeInstalledPublication(library, publication(random, index), key);
        bytes += installed.package.archive.size();
        for (const FileEntry &entry : listRecursively(installed.folder)) {
            if (entry.type == FileEntryType::file) {
                files.append(entry.path);
            }
        }
    }
    const int workers = QThread::idealThreadCount();
    std::printf("library: %lld publications, %.2f MB of packages, %lld files; %d workers\n",
                static_cast<long long>(publicationCount), double(bytes) / 1e6,
                static_cast<long long>(files.size()), workers);

    test::AccountTestPolicy policy;
    policy.makeCurrent();
    PublicationLibrary publications = makeLibrary(policy, registry, applicationDirectory);
    // Once untimed, so that the warm rounds find this process's allocations and the files' pages made.
    bool complete = loadsCompletely(publications, publicationCount);
    bool peersRan = true;
    double fresh = 1e12;
    FreshLoad freshCpu;
    double warm = 1e12;
    double parallelFloor = 1e12;
    double singleFloor = 1e12;
    const QString openssl = u"openssl"_s;
    for (int repetition = 0; repetition < repetitions && complete && peersRan; ++repetition) {
        const FreshLoad freshRound = loadInFreshProcess(applicationDirectory, registryFile, publicationCount);
        complete = freshRound.wall >= 0;
        if (complete && freshRound.wall < fresh) {
            fresh = freshRound.wall;
            freshCpu = freshRound;
        }

        SteadyClock::time_point start = SteadyClock::now();
        complete = complete && loadsCompletely(publications, publicationCount);
        warm = std::min(warm, bench::millisecondsSince(start));

        start = SteadyClock::now();
        peersRan = bench::runPeersTogether(openssl, digestArguments(files, workers));
        parallelFloor = std::min(parallelFloor, bench::millisecondsSince(start));

        start = SteadyClock::now();
        peersRan = bench::runPeersTogether(openssl, digestArguments(files, 1)) && peersRan;
        singleFloor = std::min(singleFloor, bench::millisecondsSince(start));
    }
    removeTreeInsideRoot(QDir::tempPath(), folder);
    if (!complete || !peersRan) {
        std::fprintf(stderr, complete ? "openssl failed\n" : "the library did not load completely\n");
        return 1;
    }

    std::printf("%lld publications: first load (fresh process) %8.2f ms   warm load %8.2f ms\n",
                static_cast<long long>(publicationCount), fresh, warm);
    std::printf("   the fresh process's CPU: user %8.2f ms   system %8.2f ms\n", freshCpu.user,
                freshCpu.system);
    std::printf("floor: openssl SHA-256 of every file in %d processes %8.2f ms   in one %8.2f ms\n", workers,
                parallelFloor, singleFloor);
    std::printf("ratios to the parallel floor: first %.2f   warm %.2f   (to one process: first %.2f   warm "
                "%.2f)\n",
                fresh / parallelFloor, warm / parallelFloor, fresh / singleFloor, warm / singleFloor);
    std::printf("goal (first load within 2x of the parallel floor): %s\n",
                fresh <= 2 * parallelFloor ? "met" : "missed");
    std::printf("goal (warm load within 1.5x of the parallel floor): %s\n",
                warm <= 1.5 * parallelFloor ? "met" : "missed");
    return 0;
}
