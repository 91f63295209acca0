// Shows the study marker list of a book with 2,000 markers, read from a study_markers.json of 10,000
// markers over five books, in a window at a desktop size offscreen, until its first frame is painted; and,
// in the same run, a bare column of 2,000 labels (one per marker title) shown and painted the same way.
// Prints both times and the ratio; the goal is within 3x.
//
// Argument: the number of markers of the book shown (2000); the file holds five times as many.

#include "i18n/reader_localizations.h"
#include "platform/application_directory.h"
#include "platform/file_system.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"
#include "publications/publication_loader.h"
#include "reading/reading_ribbon_store.h"
#include "reading/study_marker.h"
#include "reading/study_marker_store.h"
#include "screens/bookmark_list_screen.h"
#include "support/shipped_translations.h"
#include "support/size_argument.h"
#include "ui/page_navigator.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

using namespace lunveris;
using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

// Times the study marker list screen reading a markers file, listing one book's markers and
// painting its first frame, against a bare scroll column of plain labels with the same titles.
// main writes the file into a temporary folder, builds one publication and one ribbon store shared
// by every round, shows each side once untimed, then keeps the best of three rounds of showList
// and of showLabels. Both sides build their window with window() and finish with showAndPaint, so
// the ratio mostly measures the list screen's own work. The file interleaves five books' markers,
// while the screen is given only book-0.
constexpr int repetitions = 3;
constexpr qint64 defaultMarkerCount = 2000;
constexpr int books = 5;
constexpr int width = 1200;
constexpr int height = 800;

const QString shownBook = u"book-0"_s;

// markerFile passes index / books, so each book's n-th marker shares the title of label n and both
// sides draw the same text; for example, file index 12 belongs to book-2 and gets title number 2.
QString titleOf(qint64 index)
{
    return u"Marker number "_s + QString::number(index) + u" on the harbour passage"_s;
}

/// study_markers.json with markerCount markers of each of the five books, interleaved.
QByteArray markerFile(qint64 markerCount)
{
    JsonArray markers;
    // index % books picks the book, so book-0 gets indices 0, 5, 10 and so on, exactly markerCount
    // of them.
    for (qint64 index = 0; index < markerCount * books; ++index) {
        StudyMarker marker;
        marker.id = u"marker-"_s + QString::number(index);
        marker.bookId = u"book-"_s + QString::number(index % books);
        marker.languageCode = u"en"_s;
        marker.chapterId = u"ch-1"_s;
        marker.color = ReaderMarker::colors().at(index % 5);
        marker.title = titleOf(index / books);
        marker.note =
            index % 2 == 0 ? std::optional(u"A note to read again before the exam"_s) : std::nullopt;
        marker.characterOffset = index % 1000;
        marker.scrollFraction = 0.5;
        marker.createdAt = UtcInstant::fromCivil(2026, 1, 1);
        marker.updatedAt = marker.createdAt;
        markers.append(marker.toJson());
    }
    return writeJson(JsonObject{{u"schema_version"_s, 1}, {u"study_markers"_s, markers}});
}

Publication publication()
{
    const JsonObject document{
        {u"read_only"_s, true},
        {u"publications"_s,
         JsonArray{JsonObject{
             {u"book_id"_s, shownBook},
             {u"default_title"_s, u"The Book"_s},
             {u"localized_titles"_s, JsonObject{{u"en"_s, u"The Book"_s}}},
             {u"available_languages"_s,
              JsonArray{JsonObject{{u"language_code"_s, u"en"_s}, {u"title"_s, u"English"_s}}}},
             {u"chapters"_s,
              JsonArray{JsonObject{
                  {u"chapter_id"_s, u"ch-1"_s},
                  {u"order"_s, 1},
                  {u"languages"_s, JsonArray{JsonObject{{u"language_code"_s, u"en"_s},
                                                        {u"title"_s, u"One"_s},
                                                        {u"content"_s, QString(2000, u'x')}}}}}}}}}}};
    // The publication is parsed from this document rather than built field by field; front() takes
    // its single entry.
    return PublicationLoader::loadDocument(writeJson(document), QDir::tempPath()).front();
}

/// A window with the shipped translations, as the application's is.
std::unique_ptr<QWidget> window()
{
    auto root = std::make_unique<QWidget>();
    // The localizations object is parented to root, so it is destroyed with each window; its
    // language-change callback does nothing.
    new ReaderLocalizations(
        test::shippedTranslations(), u"en"_s, u"en"_s, [](QString) -> QCoro::Task<void> { co_return; },
        root.get());
    auto *layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(0, 0, 0, 0);
    return root;
}

void showAndPaint(QWidget &root)
{
    root.resize(width, height);
    root.show();
    // Each pass delivers pending layout requests, and handling one can post more for nested
    // layouts, so several passes let the layout settle before grab.
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    (void)root.grab();
}

qsizetype showList(const QString &directory, ReadingRibbonStore &ribbons, const Publication &shown)
{
    std::unique_ptr<QWidget> root = window();
    auto *navigator = new PageNavigator(root.get());
    root->layout()->addWidget(navigator);
    BookmarkListScreen::Options options;
    options.stateBookId = shownBook;
    options.workPublications = {shown};
    options.stores = PublicationChapterReaderStores::over(fixedDirectoryResolver(directory));
    auto page = std::make_unique<BookmarkListScreen>(shown, ribbons, std::move(options));
    BookmarkListScreen *list = page.get();
    (void)navigator->push(std::move(page));
    root->resize(width, height);
    root->show();
    // The list loads through the event loop, so this blocks on events until the screen reports it
    // has loaded.
    while (!list->isLoaded()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    showAndPaint(*root);
    // The count the screen holds is printed as the listed markers, so a difference from
    // markerCount shows in the output.
    return list->markers().size();
}

void showLabels(qint64 markerCount)
{
    std::unique_ptr<QWidget> root = window();
    auto *scroll = new QScrollArea(root.get());
    scroll->setWidgetResizable(true);
    root->layout()->addWidget(scroll);
    // content has no parent until setWidget below hands it to the scroll area.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    for (qint64 index = 0; index < markerCount; ++index) {
        column->addWidget(new QLabel(titleOf(index), content));
    }
    scroll->setWidget(content);
    showAndPaint(*root);
}

double bestSeconds(const std::function<void()> &run)
{
    // Each run builds and destroys its own window, because root goes out of scope inside it; the
    // fastest of the three rounds is kept.
    double best = 1e9;
    for (int repetition = 0; repetition < repetitions; ++repetition) {
        const Clock::time_point start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    // A platform set by the caller is kept; otherwise offscreen lets the benchmark run without a
    // display.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const qint64 markerCount = bench::sizeArgument(argc, argv, 1, "markers", defaultMarkerCount);
    QTemporaryDir directory;
    writeFileFlushed(QDir(directory.path()).filePath(u"study_markers.json"_s), markerFile(markerCount));
    ReadingRibbonStore ribbons(fixedDirectoryResolver(directory.path()));
    const Publication shown = publication();
    // Once each beforehand, so that fonts, styles and translations are loaded before anything is timed.
    const qsizetype listed = showList(directory.path(), ribbons, shown);
    showLabels(markerCount);

    const double list = bestSeconds([&] { showList(directory.path(), ribbons, shown); });
    const double labels = bestSeconds([&] { showLabels(markerCount); });
    std::printf("marker list (%lld markers of a file of %lld, read, listed and painted): %.1f ms\n",
                static_cast<long long>(listed), static_cast<long long>(markerCount * books), list * 1000);
    std::printf("bare list (%lld labels): %.1f ms\n", static_cast<long long>(markerCount), labels * 1000);
    // The goal is only reported; the exit code stays 0 whether the ratio is within 3x or not.
    std::printf("%lld markers: ratio: %.2fx (goal: within 3x)\n", static_cast<long long>(markerCount),
                list / labels);
    return 0;
}
