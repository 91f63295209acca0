// Validates one generated package of about 50 MB (chapter text of a few MB, deflated, and figure images that
// do not compress, one megabyte each, 50 of them or as many as the first argument gives) and, on the same
// file in the same run, times `sha256sum` and `unzip -tqq`: reading the file once for its digest and once
// inflating every entry with its CRC check is the least any validation must do. Prints the times and the
// ratio; the goal is a validation within 1.5x of the two peers together.

#include "package-tools/package_builder.h"
#include "platform/file_system.h"
#include "publications/publication_package_signature_verifier.h"
#include "publications/publication_package_validator.h"
#include "support/peer_process.h"
#include "support/random_bytes.h"
#include "support/run_task.h"
#include "support/size_argument.h"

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

constexpr int repetitions = 5;
constexpr qint64 defaultFigureMegabytes = 50;
constexpr qsizetype figureBytes = 1000 * 1000;
constexpr int chapterCount = 40;

QCoro::Task<QByteArray> bytesTask(QByteArray bytes)
{
    co_return bytes;
}

// Chapters of plain sentences, each opened by a heading block; the figures sit in the first chapter.
test::PackageDescription largePackage(qint64 figureCount)
{
    std::mt19937_64 random(20261215);
    test::PackageDescription description;
    description.figures.clear();
    for (int index = 0; index < figureCount; ++index) {
        description.figures.append(test::PackageFigure{randomBytes(random, figureBytes), u"jpg"_s, index * 10,
                                                       u"fig-"_s + QString::number(index)});
    }
    const QString sentence = u"The reader keeps every passage where the study marker left it. "_s;
    JsonArray chapters;
    for (int index = 0; index < chapterCount; ++index) {
        const QString heading = u"Chapter "_s + QString::number(index + 1);
        const QString text = heading + u'\n' + sentence.repeated(1600);
        JsonArray figures;
        if (index == 0) {
            for (const test::PackageFigure &figure : description.figures) {
                figures.append(figure.placement());
            }
        }
        const JsonObject content{
            {u"language_code"_s, u"en"_s},
            {u"title"_s, heading},
            {u"content"_s, text},
            {u"blocks"_s,
             JsonArray{JsonObject{{u"content_offset"_s, 0}, {u"text"_s, heading}, {u"heading_level"_s, 1}}}},
            {u"figures"_s, figures}};
        chapters.append(JsonObject{{u"chapter_id"_s, u"ch-"_s + QString::number(index + 1)},
                                   {u"order"_s, index + 1},
                                   {u"languages"_s, JsonArray{content}}});
    }
    const JsonObject publication{
        {u"book_id"_s, description.bookId},
        {u"default_title"_s, u"Large"_s},
        {u"available_languages"_s,
         JsonArray{JsonObject{{u"language_code"_s, u"en"_s}, {u"title"_s, u"English"_s}}}},
        {u"chapters"_s, chapters}};
    description.publicationDocument =
        JsonObject{{u"read_only"_s, true}, {u"publications"_s, JsonArray{publication}}};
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
    const qint64 figureCount =
        bench::sizeArgument(argc, argv, 1, "megabytes of figures", defaultFigureMegabytes, 2000);
    const test::PublisherKey key = test::PublisherKey::generate(u"bench-publisher"_s);
    const QByteArray registry = test::trustRegistryJson({{key.keyId, key.publicKey}});
    const test::BuiltPackage built = test::buildPackage(largePackage(figureCount), key);

    const QString folder = createPrivateTemporaryDirectory(QString(), u"lunveris-bench-"_s);
    const QString file = joinPath(folder, u"large.lunverisbook"_s);
    writeFileFlushed(file, built.archive);
    std::printf("package: %.2f MB\n", double(built.archive.size()) / 1e6);

    const PublicationPackageValidator validator(
        std::make_shared<PublicationPackageSignatureVerifier>([registry] { return bytesTask(registry); }));
    bool valid = true;
    const double ours = fastestMilliseconds([&] {
        valid = valid && test::runTask(validator.validate(file), std::chrono::minutes(5)).packageSha256 ==
                             built.archiveSha256;
    });
    bool peersRan = true;
    const double digest =
        fastestMilliseconds([&] { peersRan = bench::runPeer(u"sha256sum"_s, {file}) && peersRan; });
    const double inflate = fastestMilliseconds([&] {
        peersRan = bench::runPeer(u"unzip"_s, {u"-tqq"_s, file}) && peersRan;
    });
    removeTreeInsideRoot(QDir::tempPath(), folder);
    if (!valid || !peersRan) {
        std::fprintf(stderr, valid ? "sha256sum or unzip failed\n" : "the package did not validate\n");
        return 1;
    }

    const double ratio = ours / (digest + inflate);
    std::printf(
        "package of %.2f MB: validate %8.2f ms   sha256sum %8.2f ms   unzip -t %8.2f ms   ratio %.2f\n",
        double(built.archive.size()) / 1e6, ours, digest, inflate, ratio);
    std::printf("goal (within 1.5x of sha256sum plus unzip -t): %s\n", ratio <= 1.5 ? "met" : "missed");
    return 0;
}
