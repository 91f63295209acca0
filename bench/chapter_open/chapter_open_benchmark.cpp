// Opens a chapter of about 2 MB of text (2,000,000 characters, or as many as the first argument gives;
// paragraphs of one text piece, no blocks) in the chapter reader,
// offscreen, until its first frame is painted, and compares it in the same run with laying out the same
// text in a bare QTextDocument at the same width and painting its first screen. It then scrolls the
// reader through the chapter and checks that no text is laid out again. The goal: opening within 1.5
// times the bare document's time.
//
// Memory: each side runs again in a process of its own, which reports its peak resident set size after
// the first frame; the same run with a chapter of one paragraph is its baseline. The goal: the reader's
// peak above its baseline within 2 times the bare document's.

#include "design/views/lunveris_reading_typography.h"
#include "platform/application_directory.h"
#include "platform/json_value.h"
#include "publications/publication.h"
#include "reading/views/reading_text_piece.h"
#include "screens/publication_chapter_reader_screen.h"
#include "support/generated_chapter.h"
#include "support/reader_bench_window.h"
#include "support/size_argument.h"
#include "ui/page_navigator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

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

/// Shows the reader in a fresh window and paints its first frame.
double openReader(const Publication &publication, const QString &folder, int &layoutsWhileScrolling)
{
    ReaderBenchWindow host(folder, windowSize);
    QWidget &window = host.window;

    const Clock::time_point start = Clock::now();
    auto page = std::make_unique<PublicationChapterReaderScreen>(
        publication.chapters().first(), std::nullopt, u"en"_s, publication, host.ribbons, host.options);
    PublicationChapterReaderScreen *reader = page.get();
    (void)host.navigator->push(std::move(page));
    window.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QImage frame(windowSize, QImage::Format_ARGB32_Premultiplied);
    window.render(&frame);
    const double elapsed = milliseconds(Clock::now() - start);

    QApplication::processEvents();
    auto *piece = reader->findChild<ReadingTextPiece *>();
    const int before = piece ? piece->layoutCount() : 0;
    QScrollBar *bar = reader->scrollBar();
    for (int step = 0; step <= 20; ++step) {
        bar->setValue(bar->maximum() * step / 20);
        window.render(&frame);
    }
    layoutsWhileScrolling = piece ? piece->layoutCount() - before : -1;
    QApplication::processEvents();
    return elapsed;
}

/// The process's peak resident set size in kibibytes so far, or -1.
qint64 peakResidentKibibytes()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').front().toLongLong();
        }
    }
    return -1;
}

/// The environment variable that makes the benchmark a child measuring one side's memory.
constexpr const char *peakVariable = "LUNVERIS_BENCH_CHAPTER_PEAK";

/// Runs this program as a child that opens the reader or lays out the document once, for a chapter of
/// characters, and returns the peak it reports, in kibibytes, or -1.
qint64 childPeak(const char *side, qint64 characters)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(peakVariable), QString::fromLatin1(side));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QString::number(characters)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        return -1;
    }
    bool ok = false;
    const qint64 peak = child.readAllStandardOutput().trimmed().toLongLong(&ok);
    return ok ? peak : -1;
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
    const QFont font = LunverisReadingTypography::style(Qt::black, nullptr, u"en", 18, 1.6).font;

    if (const QByteArray side = qgetenv(peakVariable); !side.isEmpty()) {
        int layouts = 0;
        if (side == "reader") {
            (void)openReader(publication, folder.path(), layouts);
        } else {
            (void)bench::layOutBareDocument(text, font, 760, windowSize);
        }
        std::printf("%lld\n", static_cast<long long>(peakResidentKibibytes()));
        return 0;
    }

    double reader = 1e300;
    double document = 1e300;
    int layoutsWhileScrolling = 0;
    for (int round = 0; round < repetitions; ++round) {
        reader = std::min(reader, openReader(publication, folder.path(), layoutsWhileScrolling));
        document = std::min(document, bench::layOutBareDocument(text, font, 760, windowSize));
    }
    const long long size = static_cast<long long>(text.size());
    std::printf("chapter of %lld UTF-16 code units\n", size);
    std::printf("%lld code units: reader, first painted frame: %.1f ms\n", size, reader);
    std::printf("%lld code units: bare QTextDocument layout and first screen: %.1f ms\n", size, document);
    std::printf("%lld code units: ratio: %.2f (goal at most 1.5)\n", size, reader / document);
    std::printf("%lld code units: layouts while scrolling through the chapter: %d (goal 0)\n", size,
                layoutsWhileScrolling);

    const qint64 readerPeak = childPeak("reader", characters) - childPeak("reader", 1);
    const qint64 documentPeak = childPeak("document", characters) - childPeak("document", 1);
    std::printf("%lld code units: reader, peak memory above its baseline: %.1f MiB\n", size,
                readerPeak / 1024.0);
    std::printf("%lld code units: bare QTextDocument, peak memory above its baseline: %.1f MiB\n", size,
                documentPeak / 1024.0);
    std::printf("%lld code units: memory ratio: %.2f (goal at most 2)\n", size,
                double(readerPeak) / double(std::max<qint64>(documentPeak, 1)));
    return 0;
}
