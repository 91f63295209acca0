// Loads a library of 200 (or the first argument's number of) installed publications of about 2 MB each and,
// over the same folders in the same run, times `sha256sum` of every file: the load re-validates every byte of
// every folder, so hashing them once is the floor. Prints the times and the ratio; the goal is a load
// within 1.5x of sha256sum.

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
#include "support/random_bytes.h"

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
using bench::randomBytes;
using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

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

template <typename F> double fastestMilliseconds(F run)
{
    std::vector<double> times;
    for (int repetition = 0; repetition < repetitions; ++repetition) {
        const Clock::time_point start = Clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return *std::min_element(times.begin(), times.end());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const qint64 publicationCount =
        bench::sizeArgument(argc, argv, 1, "publications", defaultPublicationCount, 100'000);
    const test::PublisherKey key = test::PublisherKey::generate(u"bench-publisher"_s);
    const QByteArray registry = test::trustRegistryJson({{key.keyId, key.publicKey}});

    const QString applicationDirectory = createPrivateTemporaryDirectory(QString(), u"lunveris-bench-"_s);
    const QString library = joinPath(applicationDirectory, u"Library"_s);
    QDir().mkpath(library);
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
    std::printf("library: %lld publications, %.2f MB of packages\n", static_cast<long long>(publicationCount),
                double(bytes) / 1e6);

    test::AccountTestPolicy policy;
    policy.makeCurrent();
    PublicationLibrary publications(
        policy.controller(),
        std::make_shared<PublicationPackageValidator>(std::make_shared<PublicationPackageSignatureVerifier>(
            [registry] { return bytesTask(registry); })),
        fixedDirectoryResolver(applicationDirectory));
    bool complete = true;
    const double ours = fastestMilliseconds([&] {
        complete = complete &&
                   test::runTask(publications.load(), std::chrono::minutes(10)).size() == publicationCount &&
                   publications.takeSecurityEvents().isEmpty();
    });
    bool peerRan = true;
    const double digest = fastestMilliseconds([&] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(u"sha256sum"_s, files);
        peerRan = process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
                  process.exitCode() == 0 && peerRan;
    });
    removeTreeInsideRoot(QDir::tempPath(), applicationDirectory);
    if (!complete || !peerRan) {
        std::fprintf(stderr, complete ? "sha256sum failed\n" : "the library did not load completely\n");
        return 1;
    }

    const double ratio = ours / digest;
    std::printf("%lld publications: load %8.2f ms   sha256sum %8.2f ms   ratio %.2f\n",
                static_cast<long long>(publicationCount), ours, digest, ratio);
    std::printf("goal (within 1.5x of sha256sum): %s\n", ratio <= 1.5 ? "met" : "missed");
    return 0;
}
