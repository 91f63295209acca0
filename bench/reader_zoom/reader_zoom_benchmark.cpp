// Opens a chapter of about 2 MB of text (2,000,000 characters, or as many as the first argument gives;
// paragraphs of one text piece, no blocks) in the chapter reader offscreen, then presses Ctrl+= once and
// times the zoom step until the next frame is painted. It compares that in the same run with laying out
// the same text at the new size in a bare QTextDocument at the same width and painting its first
// screen. The goal: one zoom step within 1.5 times the bare document's time.

#include "design/views/lunveris_reading_typography.h"
#include "platform/application_directory.h"
#include "screens/publication_chapter_reader_screen.h"
#include "support/generated_chapter.h"
#include "support/reader_bench_window.h"
#include "support/size_argument.h"
#include "ui/page_navigator.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using namespace lunveris;
using lunveris::bench::ReaderBenchWindow;
using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

constexpr qint64 defaultCharacters = 2 * 1000 * 1000;
constexpr int repetitions = 3;
const QSize windowSize(1200, 900);

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

/// Shows the reader in a fresh window, then times one Ctrl+= until the next frame is painted; the font
/// size the step reached is given in fontSize.
double zoomReader(const Publication &publication, const QString &folder, double &fontSize)
{
    ReaderBenchWindow host(folder, windowSize);
    QWidget &window = host.window;
    auto page = std::make_unique<PublicationChapterReaderScreen>(
        publication.chapters().first(), std::nullopt, u"en"_s, publication, host.ribbons, host.options);
    PublicationChapterReaderScreen *reader = page.get();
    (void)host.navigator->push(std::move(page));
    window.show();
    QImage frame(windowSize, QImage::Format_ARGB32_Premultiplied);
    // The first frame and the appearance load behind it.
    for (int turn = 0; turn < 5; ++turn) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        window.render(&frame);
    }

    QKeyEvent press(QEvent::KeyPress, Qt::Key_Equal, Qt::ControlModifier);
    const Clock::time_point start = Clock::now();
    // Delivered as the window delivers it: through the application's filters to the reading view.
    QApplication::sendEvent(reader->scrollView(), &press);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window.render(&frame);
    const double elapsed = milliseconds(Clock::now() - start);
    fontSize = reader->appearanceSettings().fontSize;
    QApplication::processEvents();
    return elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const qint64 characters =
        bench::sizeArgument(argc, argv, 1, "characters", defaultCharacters, 1'000'000'000);
    QTemporaryDir folder;
    const QString text = bench::generatedChapterText(characters);
    const Publication publication = bench::generatedChapterPublication(text);
    // One step above the reset size of 18.
    const QFont font = LunverisReadingTypography::style(Qt::black, nullptr, u"en", 19, 1.6).font;

    double reader = 1e300;
    double document = 1e300;
    double fontSize = 0;
    for (int round = 0; round < repetitions; ++round) {
        // Each round starts from a fresh folder, so the reader opens at the default size.
        QTemporaryDir roundFolder(folder.path() + u"/round-XXXXXX"_s);
        reader = std::min(reader, zoomReader(publication, roundFolder.path(), fontSize));
        document = std::min(document, bench::layOutBareDocument(text, font, 760, windowSize));
    }
    const long long size = static_cast<long long>(text.size());
    std::printf("chapter of %lld UTF-16 code units\n", size);
    std::printf("%lld code units: reader, one zoom step to %.0f px until the next painted frame: %.1f ms\n",
                size, fontSize, reader);
    std::printf("%lld code units: bare QTextDocument layout at the new size and first screen: %.1f ms\n",
                size, document);
    std::printf("%lld code units: ratio: %.2f (goal at most 1.5)\n", size, reader / document);
    return 0;
}
