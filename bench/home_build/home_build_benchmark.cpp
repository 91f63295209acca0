// Builds the library home's view model and its work cards for 500 entitled works of 4 language editions
// each (every other work with an installed edition and a reading position, so half the cards show progress
// and a continue button), laid out at a desktop width, and, in the same run, a bare column of 2,000 plain
// labels (one per edition) laid out the same way. Prints both times and the ratio; the goal is within 3x.

#include "design/views/lunveris_design_context.h"
#include "publications/publication_work_selection.h"
#include "screens/library_home_fixtures.h"
#include "screens/lunveris_book_cover_placeholder.h"
#include "screens/lunveris_library_work_card.h"
#include "screens/publication_library_home_model.h"

#include <QApplication>
#include <QLabel>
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
constexpr int workCount = 500;
constexpr int editionsPerWork = 4;
constexpr int width = 1200;
const QStringList languages{u"en"_s, u"de"_s, u"fr"_s, u"es"_s};

struct Library {
    PublicationCatalog catalog;
    QList<Publication> publications;
    PublicationLibraryAccountSnapshot account;
    PublicationLibraryDashboard dashboard{ReadingRibbonSnapshot::empty(), {}};
};

Library makeLibrary()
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

/// A page of the reader's design with a column at the desktop width, as the home's content is.
std::unique_ptr<QWidget> page(QVBoxLayout *&column)
{
    auto root = std::make_unique<QWidget>();
    applyLunverisReaderDesign(root.get());
    column = new QVBoxLayout(root.get());
    column->setSpacing(24);
    return root;
}

void layOut(QWidget &root)
{
    root.resize(width, 800);
    root.layout()->activate();
    (void)root.layout()->totalHeightForWidth(width);
}

void buildHome(const Library &library, const ReaderLocalizations &localizations)
{
    QVBoxLayout *column = nullptr;
    std::unique_ptr<QWidget> root = page(column);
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
    const PublicationLibraryHomeView view = model.view();
    for (const PublicationLibraryWorkCard &card : view.workCards) {
        column->addWidget(new LunverisLibraryWorkCard(
            card.content, std::make_unique<LunverisBookCoverPlaceholder>(), width, root.get()));
    }
    layOut(*root);
}

void buildLabels(const Library &library)
{
    QVBoxLayout *column = nullptr;
    std::unique_ptr<QWidget> root = page(column);
    for (const WorkModel &work : library.catalog.works()) {
        for (const PublicationModel &edition : work.publications) {
            column->addWidget(new QLabel(edition.title, root.get()));
        }
    }
    layOut(*root);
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
    const Library library = makeLibrary();
    const std::unique_ptr<ReaderLocalizations> localizations = test::home::shippedLocalizations();
    // Once each beforehand, so that fonts, styles and translations are loaded before anything is timed.
    buildHome(library, *localizations);
    buildLabels(library);

    const double home = bestSeconds([&] { buildHome(library, *localizations); });
    const double labels = bestSeconds([&] { buildLabels(library); });
    std::printf("home (%d works x %d editions, model and cards): %.1f ms\n", workCount, editionsPerWork,
                home * 1000);
    std::printf("bare list (%d labels): %.1f ms\n", workCount * editionsPerWork, labels * 1000);
    std::printf("ratio: %.2fx (goal: within 3x)\n", home / labels);
    return 0;
}
