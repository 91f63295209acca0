// Builds the library home's view model and its work list for 500 entitled works of 4 language editions
// each (every other work with an installed edition and a reading position, so half the cards show progress
// and a continue button), shown in a scroll area at a desktop size and laid out, and, in the same run, a
// bare column of plain labels (one per edition) shown and laid out the same way. The list builds the
// cards of the first screen and of one screen below it, as the home does when a user first sees it (the
// rest are built as the view reaches them); the count is printed. Prints both times and the ratio; the
// goal is within 3x.
//
// The cards shown stay few however large the library, so the model, which works out every card, is also
// timed alone for 1,000 and for 8,000 works: its cost must grow with the library, the larger within 9x of
// the smaller (9/8 of the ratio of the sizes).
//
// Arguments: the number of works for the home (500), then the two numbers of works for the model (1000
// and 8000).

#include "design/views/lunveris_design_context.h"
#include "publications/publication_library_home_model.h"
#include "publications/publication_work_selection.h"
#include "publications/views/lunveris_library_work_list.h"
#include "screens/library_home_fixtures.h"
#include "support/size_argument.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

using namespace lunveris;
using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

constexpr int repetitions = 3;
constexpr qint64 defaultWorkCount = 500;
constexpr qint64 defaultModelWorkCounts[] = {1000, 8000};
constexpr int editionsPerWork = 4;
constexpr int width = 1200;
constexpr int height = 800;
/// The home's padding around its content.
constexpr int padding = 24;
const QStringList languages{u"en"_s, u"de"_s, u"fr"_s, u"es"_s};

struct Library {
    PublicationCatalog catalog;
    QList<Publication> publications;
    PublicationLibraryAccountSnapshot account;
    PublicationLibraryDashboard dashboard{ReadingRibbonSnapshot::empty(), {}};
};

Library makeLibrary(qint64 workCount)
{
    Library library;
    QList<WorkModel> works;
    ReadingRibbonSnapshot ribbons = ReadingRibbonSnapshot::empty();
    for (int index = 0; index < workCount; ++index) {
        const QString workId = u"work-"_s + QString::number(index);
        const QString title = u"The Work Number "_s + QString::number(index);
        WorkModel work{workId, title, {}, {}};
        for (const QString &language : languages) {
            work.publications.append(
                test::home::edition(workId, language, title + u' ' + language, u"1.0"_s));
        }
        works.append(work);
        library.account.entitledWorkIds.append(workId);
        if (index % 2 == 0) {
            const QString bookId = workId + u".en"_s;
            library.publications.append(test::home::installedPublication(bookId, u"en"_s, title, u"1.0"_s));
            ribbons = ribbons.withSaved(test::home::ribbon(bookId, u"en"_s, u"ch-2"_s, 0.4));
        }
    }
    library.catalog = PublicationCatalog(UtcInstant::fromCivil(2025, 6, 1), works);
    library.account.status = ReaderAccountStatus::signedIn;
    library.account.workLibraryStatus = ReaderWorkLibraryStatus::available;
    library.dashboard.ribbons = ribbons;
    return library;
}

/// A page of the reader's design holding a scroll area at the desktop size, whose content is a column, as
/// the home's content is.
struct Page {
    std::unique_ptr<QWidget> root;
    QScrollArea *scroll = nullptr;
    QVBoxLayout *column = nullptr;
};

Page page()
{
    Page page;
    page.root = std::make_unique<QWidget>();
    applyLunverisReaderDesign(page.root.get());
    auto *layout = new QVBoxLayout(page.root.get());
    layout->setContentsMargins(0, 0, 0, 0);
    page.scroll = new QScrollArea(page.root.get());
    page.scroll->setFrameShape(QFrame::NoFrame);
    page.scroll->setWidgetResizable(true);
    page.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(page.scroll);
    auto *content = new QWidget;
    page.column = new QVBoxLayout(content);
    page.column->setContentsMargins(padding, padding, padding, padding);
    page.column->setSpacing(24);
    page.scroll->setWidget(content);
    return page;
}

/// Shows root and lays it out until it is settled (a layout pass may ask for another).
void show(QWidget &root)
{
    root.resize(width, height);
    root.show();
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

/// The home's view, worked out by its model as the screen does on every rebuild.
PublicationLibraryHomeView homeView(const Library &library, const ReaderLocalizations &localizations)
{
    PublicationWorkSelection selection;
    const PublicationLibraryHomeActions actions{
        [](const PublicationModel &) {}, [](const QString &) {}, [](const WorkModel &, const QString &) {},
        [](const Publication &, const std::optional<ReadingRibbon> &, const std::optional<QString> &) {}};
    const PublicationLibraryHomeModel model({
        .publications = library.publications,
        .catalog = library.catalog,
        .account = library.account,
        .dashboard = library.dashboard,
        .selection = selection,
        .downloadState = [](const QString &) { return ReaderPublicationDownloadState(); },
        .actions = actions,
        .textContext = &localizations,
    });
    return model.view();
}

qsizetype buildHome(const Library &library, const ReaderLocalizations &localizations)
{
    Page home = page();
    const PublicationLibraryHomeView view = homeView(library, localizations);
    auto *works = new LunverisLibraryWorkList;
    works->setScrollArea(home.scroll);
    home.column->addWidget(works);
    works->setCards(view.workCards, width - 2 * padding);
    show(*home.root);
    return works->builtCount();
}

void buildLabels(const Library &library)
{
    Page labels = page();
    QWidget *parent = labels.column->parentWidget();
    for (const WorkModel &work : library.catalog.works()) {
        for (const PublicationModel &edition : work.publications) {
            labels.column->addWidget(new QLabel(edition.title, parent));
        }
    }
    show(*labels.root);
}

double bestSeconds(const std::function<void()> &run)
{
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
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const qint64 workCount = bench::sizeArgument(argc, argv, 1, "works", defaultWorkCount);
    const qint64 modelWorkCounts[] = {
        bench::sizeArgument(argc, argv, 2, "works", defaultModelWorkCounts[0]),
        bench::sizeArgument(argc, argv, 3, "works", defaultModelWorkCounts[1]),
    };
    const Library library = makeLibrary(workCount);
    const std::unique_ptr<ReaderLocalizations> localizations = test::home::shippedLocalizations();
    // Once each beforehand, so that fonts, styles and translations are loaded before anything is timed.
    const qsizetype built = buildHome(library, *localizations);
    buildLabels(library);

    const double home = bestSeconds([&] { buildHome(library, *localizations); });
    const double labels = bestSeconds([&] { buildLabels(library); });
    std::printf(
        "home (%lld works x %d editions; the model, and the %lld cards of the first two screens): %.1f ms\n",
        static_cast<long long>(workCount), editionsPerWork, static_cast<long long>(built), home * 1000);
    std::printf("bare list (%lld labels): %.1f ms\n", static_cast<long long>(workCount * editionsPerWork),
                labels * 1000);
    std::printf("%lld works: ratio: %.2fx (goal: within 3x)\n", static_cast<long long>(workCount),
                home / labels);

    double modelSeconds[2] = {};
    for (int size = 0; size < 2; ++size) {
        const Library larger = makeLibrary(modelWorkCounts[size]);
        (void)homeView(larger, *localizations);
        modelSeconds[size] = bestSeconds([&] { (void)homeView(larger, *localizations); });
        std::printf("model alone (%lld works x %d editions, %lld installed): %.1f ms\n",
                    static_cast<long long>(modelWorkCounts[size]), editionsPerWork,
                    static_cast<long long>(larger.publications.size()), modelSeconds[size] * 1000);
    }
    const double sizeRatio = double(modelWorkCounts[1]) / double(modelWorkCounts[0]);
    const double timeRatio = modelSeconds[1] / modelSeconds[0];
    std::printf(
        "model growth from %lld to %lld works (%.1fx the works): %.2fx the time (goal: within %.1fx)\n",
        static_cast<long long>(modelWorkCounts[0]), static_cast<long long>(modelWorkCounts[1]), sizeRatio,
        timeRatio, sizeRatio * 9 / 8);
    return 0;
}
