/*
 * Checks when and at what size ReadingFigureView decodes its figure. FigurePage puts the figures
 * in a ReadingColumn inside a QScrollArea, and the PNG files are written under the test's
 * temporary root. One shared ReadingFigureImageLoader decodes the images and counts the bytes it
 * holds. Each test shows the page and polls with eventually until a view reports an image or the
 * placeholder, then reads usedBytes to see what was kept. The unreadable cases build what stands
 * at the figure's path, or on the way to it, before the page is shown.
 */
#include "reading/views/reading_figure_view.h"

#include "reading/reading_figure_image_loader.h"
#include "reading/views/reading_column.h"
#include "support/eventually.h"
#include "support/held_file_operations.h"
#include "support/temporary_directory.h"
#include "support/test_images.h"
#include "ui/widget_test_window.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

using test::hugePngHeader;
using test::png;

// Creates a symbolic link named link that points at destination, using POSIX symlink; the current
// test fails if that call does not return 0.
void makeLink(const QString &destination, const QString &link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(destination).constData(), QFile::encodeName(link).constData()), 0);
}

/// Empty room of a height, as text between figures would take.
class Space final : public QWidget {
public:
    // A zero width with a fixed height lets the column stack this widget as pure vertical room.
    explicit Space(int height) : _height(height) {}
    QSize sizeHint() const override { return {0, _height}; }

private:
    int _height;
};

/// A scroll area of a given size holding a column of figures (and spacers), as the reader's body does.
class FigurePage {
public:
    // The area resizes its widget to fit and has no frame, so the viewport takes the whole given
    // size.
    explicit FigurePage(QSize size = QSize(400, 300))
    {
        _area.setWidgetResizable(true);
        _area.setFrameShape(QFrame::NoFrame);
        // setWidget gives the column to the scroll area, which then owns and deletes it.
        _area.setWidget(_column);
        _area.resize(size);
    }
    ReadingFigureView *add(ReadingFigureView *figure)
    {
        _column->addView(figure, 16, 16);
        return figure;
    }
    void addSpace(int height) { _column->addView(new Space(height)); }
    void show() { test::showActiveWindow(_area, _area.size()); }
    QScrollArea &area() { return _area; }

private:
    QScrollArea _area;
    // Created without a parent; the constructor's setWidget gives it its owner.
    ReadingColumn *_column = new ReadingColumn;
};

// _images is the one loader shared by every figure made through figure(); tests that need a
// different budget or held file operations replace it before making any figure.
class ReadingFigureViewTest : public test::TemporaryDirectoryTest {
protected:
    /// A figure of the package "book" in the library below root(), 240 x 120 points (a 320 x 160 canvas).
    PublicationFigurePlacement placement(const QString &name) const
    {
        PublicationFigurePlacement figure;
        figure.figureId = name;
        figure.stableId = name + u"-1"_s;
        // The asset path points into the temporary root, which writeFigure fills and the
        // unreadable cases change.
        figure.assetPath = path(u"library/book/figures/"_s + name + u".png"_s);
        figure.widthPoints = 240;
        figure.heightPoints = 120;
        return figure;
    }
    void writeFigure(const QString &name, const QByteArray &bytes) const
    {
        writeFile(u"library/book/figures/"_s + name + u".png"_s, bytes);
    }
    ReadingFigureView *figure(const QString &name) const
    {
        return new ReadingFigureView(placement(name), _images);
    }

    std::shared_ptr<ReadingFigureImageLoader> _images = std::make_shared<ReadingFigureImageLoader>();
};

// A 1200 x 600 source is decoded to the 320 x 160 canvas, not at its full size. The loader then
// holds 320 * 160 * 4 = 204800 bytes, four bytes per pixel.
TEST_F(ReadingFigureViewTest, DecodesTheImageOnTheWorkerAtTheSizeShown)
{
    writeFigure(u"a"_s, png(QSize(1200, 600), Qt::darkMagenta));
    FigurePage page;
    ReadingFigureView *view = page.add(figure(u"a"_s));
    // Nothing is decoded until the page is shown.
    EXPECT_FALSE(view->hasImage());
    page.show();

    ASSERT_TRUE(test::eventually([&] { return view->hasImage(); }));
    EXPECT_EQ(view->canvas()->size(), QSize(320, 160));
    EXPECT_EQ(view->image().size(), QSize(320, 160));
    EXPECT_FALSE(view->showsPlaceholder());
    EXPECT_EQ(_images->usedBytes(), 320 * 160 * 4);
}

// Regression: figures were decoded whole, on the interface thread, wherever they stood in the chapter.
TEST_F(ReadingFigureViewTest, OnlyFiguresWithinAScreenOfTheViewAreDecoded)
{
    writeFigure(u"near"_s, png(QSize(640, 320), Qt::darkMagenta));
    writeFigure(u"far"_s, png(QSize(640, 320), Qt::darkMagenta));
    FigurePage page(QSize(400, 300));
    ReadingFigureView *near = page.add(figure(u"near"_s));
    // 2000 points of space push the far figure well below one 300-high screen, so it is neither
    // decoded nor waiting for a decode.
    page.addSpace(2000);
    ReadingFigureView *far = page.add(figure(u"far"_s));
    page.show();

    ASSERT_TRUE(test::eventually([&] { return near->hasImage(); }));
    // Flushing after the near figure has its image gives any request for the far figure the chance
    // to start, so its absence means something.
    test::flushEvents();
    EXPECT_FALSE(far->hasImage());
    EXPECT_FALSE(far->isLoading());
    EXPECT_FALSE(far->showsPlaceholder());

    QScrollBar *bar = page.area().verticalScrollBar();
    // Scrolling to the bottom brings the far figure within reach, which starts its decode at the
    // same canvas size.
    bar->setValue(bar->maximum());
    ASSERT_TRUE(test::eventually([&] { return far->hasImage(); }));
    EXPECT_EQ(far->image().size(), QSize(320, 160));
}

// The budget equals two decoded images: 2 * 204800 = 409600 bytes. In a 1200-high page all four
// figures are near the view, so two of them get images, the other two show the placeholder, and
// usedBytes ends at exactly the budget.
TEST_F(ReadingFigureViewTest, FiguresBeyondTheChaptersBudgetShowThePlaceholder)
{
    _images = std::make_shared<ReadingFigureImageLoader>(2 * 320 * 160 * 4);
    FigurePage page(QSize(400, 1200));
    QList<ReadingFigureView *> views;
    for (int index = 0; index < 4; ++index) {
        const QString name = u"f%1"_s.arg(index);
        writeFigure(name, png(QSize(640, 320), Qt::darkMagenta));
        views.append(page.add(figure(name)));
    }
    page.show();

    // Waits until every figure has ended one way or the other, because decodes finish in any
    // order.
    ASSERT_TRUE(test::eventually([&] {
        return std::all_of(views.begin(), views.end(), [](ReadingFigureView *view) {
            return view->hasImage() || view->showsPlaceholder();
        });
    }));
    EXPECT_EQ(
        std::count_if(views.begin(), views.end(), [](ReadingFigureView *view) { return view->hasImage(); }),
        2);
    EXPECT_EQ(_images->usedBytes(), 2 * 320 * 160 * 4);
}

// At 200 wide the canvas is narrower than 320, and the image matches the canvas. Widening the area
// to 500 lets the canvas reach 320 x 160, and a larger image replaces the small one. usedBytes
// ends at one full image, so the narrow image's bytes are not kept beside it.
TEST_F(ReadingFigureViewTest, AGrownCanvasGetsALargerImage)
{
    writeFigure(u"a"_s, png(QSize(1200, 600), Qt::darkMagenta));
    FigurePage page(QSize(200, 300));
    ReadingFigureView *view = page.add(figure(u"a"_s));
    page.show();
    ASSERT_TRUE(test::eventually([&] { return view->hasImage(); }));
    const QSize narrow = view->image().size();
    EXPECT_EQ(narrow, view->canvas()->size());
    EXPECT_LT(narrow.width(), 320);

    page.area().resize(500, 300);
    ASSERT_TRUE(test::eventually([&] { return view->image().width() == 320; }));
    EXPECT_EQ(view->image().size(), QSize(320, 160));
    EXPECT_EQ(_images->usedBytes(), 320 * 160 * 4);
}

// The held file operations pause the decode inside the loader. The page is destroyed while the
// decode is paused; then the decode is released and the pool is drained, so its result arrives
// when no view is left to receive it.
TEST_F(ReadingFigureViewTest, ADecodeThatEndsAfterThePageClosedTouchesNothing)
{
    writeFigure(u"a"_s, png(QSize(640, 320), Qt::darkMagenta));
    test::HeldFileOperations held;
    _images = std::make_shared<ReadingFigureImageLoader>(ReadingFigureImageLoader::defaultBudgetBytes, held);
    auto page = std::make_unique<FigurePage>();
    ReadingFigureView *view = page->add(figure(u"a"_s));
    page->show();
    // takeEntered turning true shows that the decode is in flight, which is why the view reports
    // loading.
    ASSERT_TRUE(test::eventually([&] { return held.takeEntered(); }));
    EXPECT_TRUE(view->isLoading());

    page.reset();
    held.release();
    // Waiting for the global pool ensures the decode has finished; flushing then delivers anything
    // it queued back to the interface thread.
    QThreadPool::globalInstance()->waitForDone();
    test::flushEvents();
    // The decode ran to its end and stays with the chapter's loader; the view it was for is gone.
    EXPECT_EQ(_images->usedBytes(), 320 * 160 * 4);
}

// One unreadable row: name names the instance and is printed on failure, and make builds the
// file-system state for the case.
struct UnreadableFigureViewCase {
    const char *name;
    /// Makes what stands at the figure "a" of the package below root, or on the way there; a valid image
    /// lies in root/elsewhere/figures/a.png.
    std::function<void(const QString &root)> make;
};

// GoogleTest finds this PrintTo beside the type and uses it to print a parameter, so failure
// output shows the row's name and not its raw bytes.
void PrintTo(const UnreadableFigureViewCase &row, std::ostream *out)
{
    *out << row.name;
}

class UnreadableFigureViewTest : public ReadingFigureViewTest,
                                 public ::testing::WithParamInterface<UnreadableFigureViewCase> {};

// A valid image always exists outside the package, so a view could only show an image by reaching
// it through a link. Every case must end on the placeholder, with nothing held by the loader.
TEST_P(UnreadableFigureViewTest, ShowsThePlaceholder)
{
    writeFile(u"elsewhere/figures/a.png"_s, png(QSize(640, 320), Qt::darkMagenta));
    // The figures folder is created first, so each case only has to place its entry there or
    // replace the package folder.
    ASSERT_TRUE(QDir().mkpath(path(u"library/book/figures"_s)));
    GetParam().make(root());
    FigurePage page;
    ReadingFigureView *view = page.add(figure(u"a"_s));
    page.show();

    ASSERT_TRUE(test::eventually([&] { return view->showsPlaceholder(); }));
    EXPECT_FALSE(view->hasImage());
    EXPECT_EQ(_images->usedBytes(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableFigureViewTest,
    ::testing::Values(
        UnreadableFigureViewCase{"Missing", [](const QString &) {}},
        // Regression: opening a pipe put in the figure's place waited for a writer for ever.
        UnreadableFigureViewCase{"Pipe",
                                 [](const QString &root) {
                                     const QByteArray pipe =
                                         QFile::encodeName(root + u"/library/book/figures/a.png"_s);
                                     // Creates a named pipe at the figure's own path, readable and
                                     // writable by the owner only.
                                     ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
                                 }},
        UnreadableFigureViewCase{
            "Folder",
            [](const QString &root) { ASSERT_TRUE(QDir().mkpath(root + u"/library/book/figures/a.png"_s)); }},
        UnreadableFigureViewCase{"LinkToAnImage",
                                 [](const QString &root) {
                                     // The link leads to a valid image, yet the view must still
                                     // show the placeholder.
                                     makeLink(root + u"/elsewhere/figures/a.png"_s,
                                              root + u"/library/book/figures/a.png"_s);
                                 }},
        // Regression: a package folder swapped for a link showed an image that was never validated.
        UnreadableFigureViewCase{"PackageFolderIsALink",
                                 [](const QString &root) {
                                     // The real package folder is removed first so that the link
                                     // can take its name; through the link, figures/a.png is the
                                     // valid image.
                                     ASSERT_TRUE(QDir(root + u"/library/book"_s).removeRecursively());
                                     makeLink(root + u"/elsewhere"_s, root + u"/library/book"_s);
                                 }},
        UnreadableFigureViewCase{"HeaderClaimingTooManyPixels",
                                 [](const QString &root) {
                                     QFile file(root + u"/library/book/figures/a.png"_s);
                                     ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                                     // Only the header bytes are written; the case name says they
                                     // claim more pixels than are accepted.
                                     file.write(hugePngHeader());
                                 }},
        UnreadableFigureViewCase{"NotAnImage",
                                 [](const QString &root) {
                                     QFile file(root + u"/library/book/figures/a.png"_s);
                                     ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                                     file.write("not an image");
                                 }}),
    [](const ::testing::TestParamInfo<UnreadableFigureViewCase> &info) {
        return std::string(info.param.name);
    });

} // namespace
} // namespace lunveris
