/*
 * Opens a publication from the library home as a coroutine and computes, as a pure function, the
 * chapter and ribbon a reader starts from. openPublication checks the runtime policy, validates
 * the installed copy, waits for pending ribbon writes, checks entitlement, picks the edition and
 * language, loads a ribbon and passes it to publicationOpeningPlace. It then pushes a guarded
 * reader or chapter list above the navigator page that holds home. A ReadingEndWatch, made before
 * that push, completes when that page is on top again and every page pushed over it is destroyed.
 * After that, the stores are flushed and the dashboard is reloaded.
 */
#include "screens/publication_opening.h"

#include "account/reader_account_controller.h"
#include "publications/publication_language_availability.h"
#include "publications/publication_library.h"
#include "publications/publication_work_selection.h"
#include "reading/reading_ribbon_store.h"
#include "reading/reading_state_book_id.h"
#include "reading/recent_publications_store.h"
#include "screens/publication_access_guard.h"
#include "screens/publication_chapter_list_screen.h"
#include "screens/publication_chapter_reader_screen.h"
#include "ui/page_navigator.h"
#include "updates/reader_runtime_policy_controller.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace lunveris {

using namespace Qt::StringLiterals;

namespace {

// True only when signed in, the work library is available and workId is among the entitled works.
bool isEntitled(const ReaderAccountController &account, const QString &workId)
{
    return account.status() == ReaderAccountStatus::signedIn &&
           account.workLibraryStatus() == ReaderWorkLibraryStatus::available &&
           account.entitledWorkIds().contains(workId);
}

/// Waits for the end of a reading: for the navigator's page that holds the home to be its top page again
/// and for every page that stood above it meanwhile to be destroyed. The reader replaces its page at
/// every move to another chapter, so no one page's result marks the end; and a page saves its last
/// position as it is destroyed, after it has left the navigator. Dismissed when the navigator or that
/// page goes first.
class ReadingEndWatch final : public QObject {
public:
    // Parented to the navigator, so it is destroyed with it; every page in the navigator at this
    // point, other than base, is tracked at once.
    ReadingEndWatch(PageNavigator &navigator, QWidget *base)
        : QObject(&navigator), _navigator(&navigator), _base(base)
    {
        for (QWidget *page : navigator.pages()) {
            track(page);
        }
        // Each new top page is tracked before check runs, so the page just pushed counts as above
        // base.
        connect(&navigator, &PageNavigator::topPageChanged, this, [this](QWidget *page) {
            track(page);
            check();
        });
    }
    // A watch destroyed before finishing leaves its result dismissed rather than pending.
    ~ReadingEndWatch() override { _ended.dismiss(); }

    PendingResult<bool> ended() const { return _ended.result(); }

private:
    void track(QWidget *page)
    {
        // Null, base and already tracked pages are skipped, so each page connects its destroyed
        // signal only once.
        if (page == nullptr || page == _base || _above.contains(page)) {
            return;
        }
        _above.insert(page);
        connect(page, &QObject::destroyed, this, [this](QObject *gone) {
            // Pages are removed by pointer only; gone is never dereferenced.
            _above.remove(gone);
            check();
        });
    }

    void check()
    {
        // Once completed or dismissed, later signals change nothing; deleteLater has already been
        // scheduled.
        if (_ended.isDone()) {
            return;
        }
        // The QPointer reads null once base is destroyed, which dismisses the wait.
        if (!_base) {
            _ended.dismiss();
        } else if (_navigator->top() == _base && _above.isEmpty()) {
            _ended.complete(true);
        } else {
            return;
        }
        // deleteLater rather than delete, because check runs inside a signal from the navigator or
        // a page.
        deleteLater();
    }

    QPointer<PageNavigator> _navigator;
    QPointer<QWidget> _base;
    QSet<QObject *> _above;
    PendingResultSource<bool> _ended;
};

} // namespace

PublicationOpeningPlace publicationOpeningPlace(const Publication &publication, const QString &stateBookId,
                                                const std::optional<QString> &languageCode,
                                                const std::optional<ReadingRibbon> &restoredRibbon)
{
    PublicationOpeningPlace place;
    // Without a language, both chapter and initialRibbon stay empty.
    if (!languageCode) {
        return place;
    }
    if (restoredRibbon) {
        // The restored ribbon's chapter is kept only if it has content in the chosen language;
        // otherwise the search below runs.
        const std::optional<PublicationChapter> chapter = publication.chapterForId(restoredRibbon->chapterId);
        if (chapter && chapter->contentForLanguage(*languageCode)) {
            place.chapter = chapter;
        }
    }
    if (!place.chapter) {
        QList<PublicationChapter> chapters = publication.chapters();
        // stable_sort keeps the publication's own order among chapters with equal order values.
        std::stable_sort(chapters.begin(), chapters.end(),
                         [](const PublicationChapter &left, const PublicationChapter &right) {
                             return left.order() < right.order();
                         });
        for (const PublicationChapter &chapter : chapters) {
            if (chapter.contentForLanguage(*languageCode)) {
                place.chapter = chapter;
                break;
            }
        }
    }
    // With no ribbon, or a ribbon of another chapter, only the chapter is returned.
    if (!place.chapter || !restoredRibbon || restoredRibbon->chapterId != place.chapter->chapterId()) {
        return place;
    }
    if (restoredRibbon->selectedLanguage == *languageCode) {
        place.initialRibbon = restoredRibbon;
        return place;
    }
    // Another language edition of the same chapter: the same share of its text, without anchors.
    const qint64 length = place.chapter->contentForLanguage(*languageCode)->content().size();
    ReadingRibbon ribbon;
    ribbon.key = stateBookId;
    ribbon.selectedLanguage = *languageCode;
    ribbon.chapterId = place.chapter->chapterId();
    ribbon.scrollFraction = restoredRibbon->scrollFraction;
    // For example, length 1000 and fraction 0.25 give offset 250; a fraction above 1 clamps to
    // 1000 and a negative one clamps to 0.
    ribbon.characterOffset =
        std::clamp<qint64>(std::llround(length * restoredRibbon->scrollFraction), 0, length);
    place.initialRibbon = ribbon;
    return place;
}

QCoro::Task<void> openPublication(QPointer<QWidget> home, PublicationOpeningContext context,
                                  Publication publication, std::optional<ReadingRibbon> ribbon,
                                  std::optional<QString> preferredLanguageCode)
{
    ReaderRuntimePolicyController &policy = context.runtimePolicyController;
    // The first gate check; a refusal ends the opening here.
    policy.require(ReaderProtectedOperation::openPublication);
    // Kept for the second require, which runs after the awaits below.
    const qint64 generation = policy.generation();

    QCoro::Task<bool> validating =
        context.library.validateInstalledPublication(publication.bookId(), bindingCatalog(context.catalog));
    const bool valid = co_await std::move(validating);
    if (!valid) {
        // An invalid publication opens nothing; the library reload runs only when one is given.
        if (context.reloadAfterInstall) {
            QCoro::Task<void> reloading = context.reloadAfterInstall();
            co_await std::move(reloading);
        }
        co_return;
    }
    // Pending ribbon writes finish first, so the ribbons loaded below include what earlier pages
    // saved.
    QCoro::Task<void> waitingForRibbons = context.ribbonStore.waitForPendingWrites();
    co_await std::move(waitingForRibbons);
    policy.require(ReaderProtectedOperation::openPublication, generation);

    const std::optional<WorkModel> work = context.catalog.workForBookId(publication.bookId());
    // A book missing from the catalog or a work the account is not entitled to ends the opening
    // silently.
    if (!work || !isEntitled(context.accountController, work->workId)) {
        co_return;
    }

    std::optional<PublicationModel> selected;
    if (!work->availablePublications().isEmpty()) {
        // Preference order: the explicit language code, then the ribbon's language, then none.
        const std::optional<QString> preferred =
            preferredLanguageCode
                ? preferredLanguageCode
                : (ribbon ? std::optional<QString>(ribbon->selectedLanguage) : std::nullopt);
        selected = context.publicationSelection.selectedFor(*work, preferred);
    }
    QList<Publication> workPublications;
    // Every installed publication whose catalog work is this work, found by looking each one up by
    // book id.
    for (const Publication &installed : context.installedPublications) {
        const std::optional<WorkModel> installedWork = context.catalog.workForBookId(installed.bookId());
        if (installedWork && installedWork->workId == work->workId) {
            workPublications.append(installed);
        }
    }
    // The selected edition's readable local copy replaces the given publication; without one, the
    // given publication stays.
    if (selected) {
        if (const std::optional<Publication> local =
                readableLocalPublicationForCatalog(*selected, workPublications)) {
            publication = *local;
        }
    }
    // Computed after that replacement, so reading state belongs to the publication actually
    // opened.
    const QString stateBookId = readingStateBookId(publication.bookId(), context.catalog);
    QCoro::Task<void> recording = context.recentStore.recordOpened(stateBookId);
    co_await std::move(recording);

    std::optional<QString> language;
    // Language order: the selected edition's, then the ribbon's, then the publication's first
    // available language, else none.
    if (selected) {
        language = selected->languageCode;
    } else if (ribbon) {
        language = ribbon->selectedLanguage;
    } else if (!publication.availableLanguages().isEmpty()) {
        language = publication.availableLanguages().first().languageCode;
    }

    std::optional<ReadingRibbon> restored;
    // Ribbon order: the stored ribbon for that language, then the ribbon passed in, then any
    // stored ribbon of the book.
    if (language) {
        QCoro::Task<std::optional<ReadingRibbon>> loadingRibbon =
            context.ribbonStore.loadRibbon(stateBookId, *language);
        restored = co_await std::move(loadingRibbon);
    }
    if (!restored) {
        restored = ribbon;
    }
    if (!restored) {
        QCoro::Task<std::optional<ReadingRibbon>> loadingRibbon = context.ribbonStore.loadRibbon(stateBookId);
        restored = co_await std::move(loadingRibbon);
    }
    const PublicationOpeningPlace place =
        publicationOpeningPlace(publication, stateBookId, language, restored);

    // After the awaits, a home that is gone or hidden means nothing is pushed.
    if (!home || !home->isVisible()) {
        co_return;
    }
    PageNavigator *navigator = PageNavigator::of(home);
    if (navigator == nullptr) {
        co_return;
    }
    QWidget *base = nullptr;
    // base is the last listed page that is home or contains it.
    for (QWidget *page : navigator->pages()) {
        if (page == home || page->isAncestorOf(home)) {
            base = page;
        }
    }
    if (base == nullptr) {
        co_return;
    }
    std::unique_ptr<QWidget> page;
    // The chapter list stands in whenever no chapter or no language could be chosen.
    if (!place.chapter || !language) {
        PublicationChapterListScreen::Options options;
        options.downloadController = context.downloadController;
        options.library = &context.library;
        options.packageDownloader = context.packageDownloader;
        options.catalogUri = context.catalogAddress;
        options.workPublications = workPublications;
        options.initialRibbon = place.initialRibbon;
        options.readerStores = context.readerStores;
        page = std::make_unique<PublicationChapterListScreen>(
            publication, *work, &context.publicationSelection, context.ribbonStore, stateBookId,
            std::move(options));
    } else {
        PublicationChapterReaderScreen::Options options;
        options.workModel = work;
        options.publicationSelection = &context.publicationSelection;
        options.library = &context.library;
        options.downloadController = context.downloadController;
        options.workPublications = workPublications;
        options.stateBookId = stateBookId;
        options.setStores(context.readerStores);
        page = std::make_unique<PublicationChapterReaderScreen>(*place.chapter, place.initialRibbon,
                                                                *language, publication, context.ribbonStore,
                                                                std::move(options));
    }
    auto guard =
        std::make_unique<PublicationAccessGuard>(context.accountController, work->workId, std::move(page));
    // The watch is made before the push, so the push's topPageChanged tracks the guard.
    const PendingResult<bool> ended = (new ReadingEndWatch(*navigator, base))->ended();
    (void)navigator->push(std::move(guard));
    co_await ended;

    // Pages save their last position as they are destroyed, so these writes are awaited before the
    // dashboard reloads.
    QCoro::Task<void> savingRibbons = context.ribbonStore.waitForPendingWrites();
    co_await std::move(savingRibbons);
    QCoro::Task<void> waitingForRecent = context.recentStore.waitForPendingWrites();
    co_await std::move(waitingForRecent);
    // The dashboard reloads only when home is still shown and a reload is given.
    if (home && home->isVisible() && context.reloadDashboard) {
        QCoro::Task<void> reloading = context.reloadDashboard();
        co_await std::move(reloading);
    }
}

} // namespace lunveris
