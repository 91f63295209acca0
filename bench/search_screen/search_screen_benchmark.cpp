// Searches a generated publication language of about 10 MB (or the megabytes given as the first argument)
// for a word that occurs 10,000 times, on the search page offscreen: from the debounce firing to the
// result list's first painted frame. It compares that, in the same run, with searchPublicationAsync on the
// same built index followed by a bare column of labels painting the same first rows (each result's chapter
// title and excerpt) in a window of the same size. The goal: the page within 1.5x of that peer.

#include "i18n/central_translation_provider.h"
#include "i18n/reader_localizations.h"
#include "platform/application_directory.h"
#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/resource_asset_reader.h"
#include "publications/publication.h"
#include "publications/publication_search.h"
#include "publications/publication_search_controller.h"
#include "publications/views/publication_search_result_list.h"
#include "reading/reading_ribbon_store.h"
#include "screens/publication_search_screen.h"
#include "support/fake_timer_factory.h"
#include "support/run_task.h"
#include "support/size_argument.h"
#include "ui/page_navigator.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using namespace lunveris;
using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

constexpr qint64 defaultMegabytes = 10;
constexpr int hits = 10'000;
constexpr int chapters = 100;
constexpr int repetitions = 10;
const QSize windowSize(1000, 800);
const QString query = u"quillwort"_s;

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

/// Chapters of filler sentences with the query word spread evenly, hits times in all.
Publication generate(qint64 megabytes)
{
    const qint64 chapterUnits = megabytes * 1024 * 1024 / 2 / chapters;
    const int perChapter = hits / chapters;
    const QString filler = u"The harbour lamps burned low while the boats came home one after another. "_s;
    JsonArray chapterArray;
    for (int chapter = 1; chapter <= chapters; ++chapter) {
        QString text;
        text.reserve(chapterUnits + filler.size());
        const qint64 spacing = chapterUnits / perChapter;
        for (int hit = 0; hit < perChapter; ++hit) {
            while (text.size() < hit * spacing) {
                text += filler;
            }
            text += query + u' ';
        }
        while (text.size() < chapterUnits) {
            text += filler;
        }
        const QString title = u"Chapter %1"_s.arg(chapter);
        chapterArray.append(JsonObject{{u"chapter_id"_s, u"ch-%1"_s.arg(chapter)},
                                       {u"order"_s, chapter},
                                       {u"languages"_s, JsonArray{JsonObject{{u"language_code"_s, u"en"_s},
                                                                             {u"title"_s, title},
                                                                             {u"content"_s, text},
                                                                             {u"blocks"_s, JsonArray{}},
                                                                             {u"figures"_s, JsonArray{}}}}}});
    }
    const JsonObject publication{
        {u"book_id"_s, u"search-screen-bench"_s},
        {u"default_title"_s, u"Bench"_s},
        {u"localized_titles"_s, JsonObject{{u"en"_s, u"Bench"_s}}},
        {u"available_languages"_s,
         JsonArray{JsonObject{{u"language_code"_s, u"en"_s}, {u"title"_s, u"English"_s}}}},
        {u"chapters"_s, chapterArray},
    };
    return Publication::fromJson(publication, QDir::tempPath());
}

/// searchPublicationAsync alone, on the built index; gives the number of results.
double bareSearch(const Publication &publication, qsizetype &count)
{
    const Clock::time_point start = Clock::now();
    const QList<PublicationSearchResult> results =
        test::runTask(searchPublicationAsync(publication, u"en"_s, query));
    const double elapsed = milliseconds(Clock::now() - start);
    count = results.size();
    return elapsed;
}

/// The peer: searchPublicationAsync, then a bare column of plain labels with the first rows' chapter titles
/// and excerpts, laid out and painted once in a window of the page's size.
double bareSearchAndList(const Publication &publication, qsizetype rows)
{
    const Clock::time_point start = Clock::now();
    const QList<PublicationSearchResult> results =
        test::runTask(searchPublicationAsync(publication, u"en"_s, query));
    QWidget window;
    window.resize(windowSize);
    auto *column = new QVBoxLayout(&window);
    for (qsizetype index = 0; index < std::min<qsizetype>(rows, results.size()); ++index) {
        const PublicationSearchResult &result = results.at(index);
        for (const QString &text : {result.chapterContent().title(), result.excerpt()}) {
            auto *label = new QLabel(text, &window);
            label->setTextFormat(Qt::PlainText);
            column->addWidget(label);
        }
    }
    column->addStretch();
    window.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QImage frame(windowSize, QImage::Format_ARGB32_Premultiplied);
    window.render(&frame);
    return milliseconds(Clock::now() - start);
}

/// The page with the query typed: from its debounce firing to the first frame that shows the results.
/// Where the page's time went: until the results were taken, the layout, the painting.
struct Phases {
    double search = 0;
    double layout = 0;
    double paint = 0;
};

double searchPage(const Publication &publication, const QString &folder, qsizetype &built, Phases &phases)
{
    static const std::shared_ptr<const CentralTranslationProvider> translations =
        CentralTranslationProvider::fromArtifact(
            parseJson(ResourceAssetReader().readBytes(CentralTranslationProvider::assetPath.toString()))
                .toObject());
    ReadingRibbonStore ribbons(fixedDirectoryResolver(folder));
    auto timers = std::make_shared<test::FakeTimerFactory>();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new PageNavigator(&window);
    layout->addWidget(navigator);
    new ReaderLocalizations(
        translations, u"en"_s, u"en"_s, [](QString) -> QCoro::Task<void> { co_return; }, &window);
    window.resize(windowSize);
    PublicationSearchScreen::Options options;
    options.timers = timers;
    auto page = std::make_unique<PublicationSearchScreen>(publication, u"en"_s, ribbons, options);
    PublicationSearchScreen *screen = page.get();
    (void)navigator->push(std::move(page));
    window.show();
    QApplication::processEvents();
    screen->field()->setText(query);
    QImage frame(windowSize, QImage::Format_ARGB32_Premultiplied);
    window.render(&frame);

    const Clock::time_point start = Clock::now();
    timers->fireNext();
    while (screen->controller().isSearching()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const Clock::time_point shown = Clock::now();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const Clock::time_point laidOut = Clock::now();
    window.render(&frame);
    phases = {milliseconds(shown - start), milliseconds(laidOut - shown),
              milliseconds(Clock::now() - laidOut)};
    const double elapsed = milliseconds(Clock::now() - start);
    built = screen->resultList()->builtCount();
    if (screen->resultList()->count() != hits) {
        std::fprintf(stderr, "the page shows %lld results\n",
                     static_cast<long long>(screen->resultList()->count()));
    }
    return elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const qint64 megabytes = bench::sizeArgument(argc, argv, 1, "megabytes", defaultMegabytes, 1000);
    QTemporaryDir folder;
    const Publication publication = generate(megabytes);
    // Both sides search the index built here.
    (void)test::runTask(searchPublicationAsync(publication, u"en"_s, u" "_s));

    double page = 1e300;
    double bare = 1e300;
    double peer = 1e300;
    qsizetype count = 0;
    qsizetype built = 0;
    Phases best;
    for (int round = 0; round < repetitions; ++round) {
        bare = std::min(bare, bareSearch(publication, count));
        Phases phases;
        const double elapsed = searchPage(publication, folder.path(), built, phases);
        if (elapsed < page) {
            page = elapsed;
            best = phases;
        }
        peer = std::min(peer, bareSearchAndList(publication, built));
    }
    std::printf("%lld MB: %lld results, %lld rows made for the first frame\n",
                static_cast<long long>(megabytes), static_cast<long long>(count),
                static_cast<long long>(built));
    std::printf("%lld MB: searchPublicationAsync alone: %.1f ms\n", static_cast<long long>(megabytes), bare);
    std::printf("%lld MB: search page, debounce to first painted frame: %.1f ms\n",
                static_cast<long long>(megabytes), page);
    std::printf("%lld MB: of which search and results taken %.1f ms, layout %.1f ms, painting %.1f ms\n",
                static_cast<long long>(megabytes), best.search, best.layout, best.paint);
    std::printf("%lld MB: searchPublicationAsync and a bare list painting the same first rows: %.1f ms\n",
                static_cast<long long>(megabytes), peer);
    std::printf(
        "%lld MB: ratio to the bare search and list: %.2f (goal at most 1.5), to the bare search alone: "
        "%.2f\n",
        static_cast<long long>(megabytes), page / peer, page / bare);
    return 0;
}
