/*
 * Checks the loader that reads figure images through a file-operations object, decodes them scaled
 * down to fit a requested box, and keeps the results within a byte budget. Test doubles count or
 * hold reads to show when a file is read, and usedBytes shows what the cache holds at four bytes
 * per pixel. A request whose requester object is destroyed before its read begins is skipped, and
 * a pending decode outlives the loader. Anything other than a regular image file reached without
 * following links gives a null image.
 */
#include "reading/reading_figure_image_loader.h"

#include "support/eventually.h"
#include "support/forwarding_file_operations.h"
#include "support/held_file_operations.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

#include <atomic>
#include <functional>
#include <ostream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

/// The real operations, counting the figure reads (which happen on the worker).
class CountingFileOperations final : public test::ForwardingFileOperations {
public:
    // Counts the read, then forwards it unchanged, so only the count differs from the real
    // operations.
    QByteArray readFileInsideRoot(const QString &root, const QString &path, qint64 maxBytes) override
    {
        ++reads;
        return real().readFileInsideRoot(root, path, maxBytes);
    }
    // Atomic because the worker increments it while the test thread reads it.
    std::atomic<int> reads = 0;
};

class ReadingFigureImageLoaderTest : public test::TemporaryDirectoryTest {
protected:
    /// The asset path of figure name in the package "book" of the library below root().
    QString figure(const QString &name) const { return path(u"library/book/figures/"_s + name + u".png"_s); }

    // Writes a solid PNG of the given size at the figure's path, creating folders first; an ASSERT
    // failure here only returns from this helper.
    void writeImage(const QString &name, QSize size) const
    {
        ASSERT_TRUE(QDir().mkpath(path(u"library/book/figures"_s)));
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(figure(name), "PNG"));
    }

    // Requests with the fixture's _requester, which lives for the whole test, so no request is
    // skipped for a missing requester.
    QImage load(ReadingFigureImageLoader &loader, const QString &name, QSize box)
    {
        return test::runTask(loader.load(figure(name), box, &_requester));
    }

    CountingFileOperations _operations;
    QObject _requester;
};

TEST_F(ReadingFigureImageLoaderTest, DecodesAFigureScaledDownToItsBox)
{
    writeImage(u"a"_s, QSize(400, 200));
    ReadingFigureImageLoader loader(ReadingFigureImageLoader::defaultBudgetBytes, _operations);

    // Fitting 400x200 into a 100x100 box keeps the 2:1 shape, which gives 100x50 and costs
    // 100*50*4 = 20000 bytes.
    EXPECT_EQ(load(loader, u"a"_s, QSize(100, 100)).size(), QSize(100, 50));
    EXPECT_EQ(loader.usedBytes(), 100 * 50 * 4);
}

TEST_F(ReadingFigureImageLoaderTest, AnImageDecodedBeforeServesABoxItCovers)
{
    writeImage(u"a"_s, QSize(400, 200));
    writeImage(u"small"_s, QSize(40, 20));
    ReadingFigureImageLoader loader(ReadingFigureImageLoader::defaultBudgetBytes, _operations);

    // Once decoded at 200x100, the image answers the smaller 100x100 box as it is, without a new
    // read or a rescale.
    EXPECT_EQ(load(loader, u"a"_s, QSize(200, 200)).size(), QSize(200, 100));
    EXPECT_EQ(load(loader, u"a"_s, QSize(100, 100)).size(), QSize(200, 100));
    // Decoded whole, the small image is all there is for any larger box.
    EXPECT_EQ(load(loader, u"small"_s, QSize(100, 100)).size(), QSize(40, 20));
    EXPECT_EQ(load(loader, u"small"_s, QSize(800, 800)).size(), QSize(40, 20));
    // Two reads for four loads: one per file.
    EXPECT_EQ(_operations.reads, 2);
    // Both cached images count: (20000 + 800) * 4 = 83200 bytes.
    EXPECT_EQ(loader.usedBytes(), (200 * 100 + 40 * 20) * 4);
}

TEST_F(ReadingFigureImageLoaderTest, ALargerBoxDecodesAgainInPlaceOfTheSmallerImage)
{
    writeImage(u"a"_s, QSize(400, 200));
    ReadingFigureImageLoader loader(ReadingFigureImageLoader::defaultBudgetBytes, _operations);

    // A box larger than the cached 100x50 forces a second read, and the 200x100 result replaces
    // the smaller image, so only 80000 bytes are counted.
    EXPECT_EQ(load(loader, u"a"_s, QSize(100, 100)).size(), QSize(100, 50));
    EXPECT_EQ(load(loader, u"a"_s, QSize(200, 200)).size(), QSize(200, 100));
    EXPECT_EQ(_operations.reads, 2);
    EXPECT_EQ(loader.usedBytes(), 200 * 100 * 4);
}

// Regression: every figure of a chapter used to be decoded whole, together, however many there were.
TEST_F(ReadingFigureImageLoaderTest, FiguresBeyondTheChaptersBudgetGetNothing)
{
    for (const QString &name : {u"a"_s, u"b"_s, u"c"_s}) {
        writeImage(name, QSize(400, 200));
    }
    // One 100x50 image costs 20000 bytes; the budget of 50000 fits two and a half of them.
    const qint64 share = 100 * 50 * 4;
    ReadingFigureImageLoader loader(2 * share + share / 2, _operations);

    EXPECT_EQ(load(loader, u"a"_s, QSize(100, 100)).size(), QSize(100, 50));
    EXPECT_EQ(load(loader, u"b"_s, QSize(100, 100)).size(), QSize(100, 50));
    // With 40000 bytes used, c at 100x50 needs 20000, more than the 10000 left, so it gets a null
    // image.
    EXPECT_TRUE(load(loader, u"c"_s, QSize(100, 100)).isNull());
    // At a 20x20 box, c decodes to 20x10, 800 bytes, which fits.
    EXPECT_EQ(load(loader, u"c"_s, QSize(20, 20)).size(), QSize(20, 10));
    // A larger image that no longer fits leaves the smaller one in place.
    EXPECT_EQ(load(loader, u"a"_s, QSize(400, 400)).size(), QSize(100, 50));
    // 2 * 20000 + 800 = 40800 bytes; the refused 400x200 decode added nothing.
    EXPECT_EQ(loader.usedBytes(), 2 * share + 20 * 10 * 4);
}

TEST_F(ReadingFigureImageLoaderTest, ARequesterGoneByItsTurnIsNotRead)
{
    writeImage(u"a"_s, QSize(40, 20));
    writeImage(u"b"_s, QSize(40, 20));
    test::HeldFileOperations held;
    ReadingFigureImageLoader loader(ReadingFigureImageLoader::defaultBudgetBytes, held);
    auto gone = std::make_unique<QObject>();

    // This read is held inside the file operations until release; takeEntered confirms the worker
    // is inside it before the second request is made.
    QCoro::Task<QImage> first = loader.load(figure(u"a"_s), QSize(100, 100), &_requester);
    ASSERT_TRUE(test::eventually([&] { return held.takeEntered(); }));
    QCoro::Task<QImage> second = loader.load(figure(u"b"_s), QSize(100, 100), gone.get());
    // The second requester is destroyed while the first read is still held.
    gone.reset();
    held.release();
    EXPECT_FALSE(test::runTask(std::move(first)).isNull());
    EXPECT_TRUE(test::runTask(std::move(second)).isNull());
    // Only the first file was read.
    EXPECT_EQ(held.reads, 1);
}

TEST_F(ReadingFigureImageLoaderTest, TheLoaderMayGoBeforeItsDecodesEnd)
{
    writeImage(u"a"_s, QSize(400, 200));
    test::HeldFileOperations held;
    auto loader =
        std::make_unique<ReadingFigureImageLoader>(ReadingFigureImageLoader::defaultBudgetBytes, held);

    QCoro::Task<QImage> loading = loader->load(figure(u"a"_s), QSize(100, 100), &_requester);
    ASSERT_TRUE(test::eventually([&] { return held.takeEntered(); }));
    // The loader is destroyed while its read is held.
    loader.reset();
    held.release();
    // The task still completes with the scaled image after the loader is gone.
    EXPECT_EQ(test::runTask(std::move(loading)).size(), QSize(100, 50));
}

struct UnreadableFigureCase {
    const char *name;
    /// Makes what stands at library/book/figures/a.png, or on the way there, below root; a valid image
    /// of the same name lies in root/elsewhere/figures.
    std::function<void(const QString &root)> make;
};

// Prints a case by its name in gtest messages.
void PrintTo(const UnreadableFigureCase &row, std::ostream *out)
{
    *out << row.name;
}

// Creates a symbolic link at link that points to destination; a failure ends only this helper.
void link(const QString &destination, const QString &link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(destination).constData(), QFile::encodeName(link).constData()), 0);
}

class UnreadableFigureTest : public ReadingFigureImageLoaderTest,
                             public ::testing::WithParamInterface<UnreadableFigureCase> {};

// Every case must return without blocking; opening a FIFO for reading with no writer blocks, so
// the Pipe case would hang the test if the loader opened it.
TEST_P(UnreadableFigureTest, GivesNothingWithoutWaiting)
{
    // The link cases point at this valid image, so a null result shows that the links were not
    // followed.
    ASSERT_TRUE(QDir().mkpath(path(u"elsewhere/figures"_s)));
    QImage image(QSize(40, 20), QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path(u"elsewhere/figures/a.png"_s), "PNG"));
    ASSERT_TRUE(QDir().mkpath(path(u"library"_s)));
    GetParam().make(root());
    ReadingFigureImageLoader loader(ReadingFigureImageLoader::defaultBudgetBytes, _operations);

    EXPECT_TRUE(load(loader, u"a"_s, QSize(100, 100)).isNull());
    // Nothing unreadable is cached.
    EXPECT_EQ(loader.usedBytes(), 0);
}

// The cases are: no file, a FIFO, a folder, a link to a valid image, a link in place of the
// figures folder or the package folder, and a file that is not an image.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableFigureTest,
    ::testing::Values(UnreadableFigureCase{"Missing", [](const QString &) {}},
                      UnreadableFigureCase{"Pipe",
                                           [](const QString &root) {
                                               ASSERT_TRUE(QDir().mkpath(root + u"/library/book/figures"_s));
                                               const QByteArray pipe =
                                                   QFile::encodeName(root + u"/library/book/figures/a.png"_s);
                                               ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
                                           }},
                      UnreadableFigureCase{"Folder",
                                           [](const QString &root) {
                                               // A folder stands where the image file should be.
                                               ASSERT_TRUE(
                                                   QDir().mkpath(root + u"/library/book/figures/a.png"_s));
                                           }},
                      UnreadableFigureCase{"LinkToAnImage",
                                           [](const QString &root) {
                                               ASSERT_TRUE(QDir().mkpath(root + u"/library/book/figures"_s));
                                               link(root + u"/elsewhere/figures/a.png"_s,
                                                    root + u"/library/book/figures/a.png"_s);
                                           }},
                      UnreadableFigureCase{"FiguresFolderIsALink",
                                           [](const QString &root) {
                                               ASSERT_TRUE(QDir().mkpath(root + u"/library/book"_s));
                                               link(root + u"/elsewhere/figures"_s,
                                                    root + u"/library/book/figures"_s);
                                           }},
                      UnreadableFigureCase{"PackageFolderIsALink",
                                           [](const QString &root) {
                                               // The whole package folder is a link to elsewhere,
                                               // so the path reaches the valid image only by
                                               // following it.
                                               link(root + u"/elsewhere"_s, root + u"/library/book"_s);
                                           }},
                      UnreadableFigureCase{"NotAnImage",
                                           [](const QString &root) {
                                               ASSERT_TRUE(QDir().mkpath(root + u"/library/book/figures"_s));
                                               QFile file(root + u"/library/book/figures/a.png"_s);
                                               ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                                               // Text bytes that do not decode as any image.
                                               file.write("not an image");
                                           }}),
    [](const ::testing::TestParamInfo<UnreadableFigureCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace lunveris
