/*
 * Carries out the chapter reader page's commands by reaching into the owning
 * PublicationChapterReaderScreen's model, scroll view, stores and moves helper, and applies each
 * outcome back to that page. Keys arrive through ReadingPageShortcuts and dispatch to scrolling,
 * zoom, search and dialog methods. Search text flows from the search bar into
 * PublicationChapterReaderSearch, whose results are pushed into the page and shown in the bar's
 * counter. Dialogs, sheets and edition switches run as detached coroutines that hold a QPointer to
 * this object; after each await they check that the object still exists and that the page is still
 * shown. An edition switch saves the current ribbon, loads the target language's ribbon and waits
 * for a study marker being added before ReaderPageMoves replaces the page.
 */
#include "screens/reader_page_commands.h"

#include "i18n/views/interface_language_selector.h"
#include "platform/detach.h"
#include "platform/errors.h"
#include "publications/publication_language_availability.h"
#include "publications/publication_library.h"
#include "publications/publication_work_selection.h"
#include "publications/reader_publication_download_controller.h"
#include "reading/publication_chapter_reader_search.h"
#include "reading/reading_appearance_settings_store.h"
#include "reading/reading_ribbon_store.h"
#include "reading/study_marker.h"
#include "reading/study_marker_store.h"
#include "reading/views/add_study_marker_dialog.h"
#include "reading/views/lunveris_reading_context_bar.h"
#include "reading/views/reading_controls_sheet.h"
#include "reading/views/reading_go_to_dialog.h"
#include "reading/views/reading_search_bar.h"
#include "reading/views/reading_settings_sheet.h"
#include "screens/publication_chapter_reader_screen.h"
#include "screens/reader_page_moves.h"
#include "screens/reader_page_table_of_contents.h"
#include "screens/reading_page_shortcuts.h"
#include "ui/icon_text_button.h"
#include "ui/reduced_motion.h"
#include "ui/run_after_layout.h"

#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace lunveris {

using namespace Qt::StringLiterals;
using Commands = PublicationChapterReaderCommands;

// Parented to the page, so the page deletes it; the page reference is therefore valid for this
// object's whole life.
ReaderPageCommands::ReaderPageCommands(PublicationChapterReaderScreen &page,
                                       std::shared_ptr<TimerFactory> timers)
    : QObject(&page), _page(page), _timers(std::move(timers))
{
    // The shortcut handler reports back through runShortcut, whose result tells whether the key
    // was consumed.
    _shortcuts = new ReadingPageShortcuts(
        &_page, [this](ReaderPageShortcut shortcut) { return runShortcut(shortcut); });
    // One search object per page, bound to the page's publication and reading language and sharing
    // the page's timers.
    _search = new PublicationChapterReaderSearch(_page._model.publication(), _page._model.languageCode(),
                                                 _timers, {}, this);
    // A cleared search empties the page's results, and the counter follows.
    connect(_search, &PublicationChapterReaderSearch::cleared, this, [this] {
        _page.setSearchResults({});
        refreshSearchCounter();
    });
    // New results activate match 0 at once, so the reader moves to the first hit; an empty list
    // leaves the reading position where it was.
    connect(_search, &PublicationChapterReaderSearch::resultsReady, this,
            [this](const QList<PublicationSearchResult> &results) {
                _page.setSearchResults(results);
                if (!results.isEmpty()) {
                    _page.activateSearchResult(0);
                }
                refreshSearchCounter();
            });
}

// Cancels any search still running before this object and its child search go away.
ReaderPageCommands::~ReaderPageCommands()
{
    _search->cancel();
}

// A page that has been replaced or withdrawn counts as not shown even while its widget is still
// visible; coroutines check this after every await before touching the page.
bool ReaderPageCommands::pageShown() const
{
    return !_page._moves->replaced() && !_page._moves->withdrawn() && _page.isVisible();
}

// ----- keyboard

bool ReaderPageCommands::runShortcut(ReaderPageShortcut shortcut)
{
    // True means the key was handled; closeTransientControls passes on the answer of
    // closeTransientReadingControls, so Escape with nothing to close is left to others.
    switch (shortcut) {
    case ReaderPageShortcut::goTo:
        goTo();
        return true;
    case ReaderPageShortcut::increaseFontSize:
        increaseFontSize();
        return true;
    case ReaderPageShortcut::decreaseFontSize:
        decreaseFontSize();
        return true;
    case ReaderPageShortcut::resetFontSize:
        resetFontSize();
        return true;
    case ReaderPageShortcut::openSearch:
        openSearch();
        return true;
    case ReaderPageShortcut::closeTransientControls:
        return closeTransientReadingControls();
    case ReaderPageShortcut::none:
        break;
    }
    return false;
}

// Keys from the reading view itself; swallow consumes a key without any action, while passOn
// returns false so the view handles the key normally.
bool ReaderPageCommands::runContentKey(ReaderContentKey key)
{
    switch (key) {
    case ReaderContentKey::jumpToStart:
        jumpReaderTo(0);
        return true;
    case ReaderContentKey::jumpToEnd:
        jumpReaderToEnd();
        return true;
    case ReaderContentKey::pageUp:
        scrollReaderBy(-readerPageStep());
        return true;
    case ReaderContentKey::pageDown:
        scrollReaderBy(readerPageStep());
        return true;
    case ReaderContentKey::lineUp:
        scrollReaderBy(-Commands::arrowScrollStep);
        return true;
    case ReaderContentKey::lineDown:
        scrollReaderBy(Commands::arrowScrollStep);
        return true;
    case ReaderContentKey::swallow:
        return true;
    case ReaderContentKey::passOn:
        break;
    }
    return false;
}

void ReaderPageCommands::watchReadingView(QWidget *view)
{
    _shortcuts->watchReadingView(view, [this](ReaderContentKey key) { return runContentKey(key); });
}

int ReaderPageCommands::motionDuration(int milliseconds)
{
    return ReducedMotion::enabled() ? 0 : milliseconds;
}

// Zero while no scroll view is visible, so page keys then scroll by nothing; otherwise the step is
// derived from the viewport's height.
double ReaderPageCommands::readerPageStep() const
{
    if (_page._scrollView == nullptr || !_page._scrollView->isVisible()) {
        return 0;
    }
    return Commands::pageStep(_page._scrollView->viewport()->height());
}

// Does nothing without a visible scroll view.
void ReaderPageCommands::scrollReaderBy(double delta)
{
    if (_page._scrollView == nullptr || !_page._scrollView->isVisible()) {
        return;
    }
    QScrollBar *bar = _page._scrollView->verticalScrollBar();
    // A step during a running one goes on from where that one was heading.
    const double from = _scrollAnimation ? _scrollAnimation->endValue().toDouble() : bar->value();
    // The target comes from Commands::scrollTarget with the start, the delta and the bar's
    // maximum, rounded to the bar's integer values. Example: an animation heading for 400 and a
    // page step of 300 start from 400, not from wherever the bar is mid-motion.
    const int target = static_cast<int>(std::lround(Commands::scrollTarget(from, delta, bar->maximum())));
    // The old animation is stopped before a new one starts; it was started with DeleteWhenStopped,
    // so stopping it also deletes it.
    if (_scrollAnimation) {
        _scrollAnimation->stop();
    }
    const int duration = motionDuration(Commands::keyboardScrollDurationMs);
    // With reduced motion the bar is set directly and no animation is kept.
    if (duration == 0) {
        bar->setValue(target);
        return;
    }
    // Parented to the scroll bar so it goes with the bar; it starts at the bar's present value so
    // the motion has no jump.
    auto *animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(duration);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // Remembered so that the next step chains onto this one's end value.
    _scrollAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// A running animation is stopped so that it cannot carry the bar away from the jump target
// afterwards.
void ReaderPageCommands::jumpReaderTo(double offset)
{
    if (_page._scrollView == nullptr || !_page._scrollView->isVisible()) {
        return;
    }
    if (_scrollAnimation) {
        _scrollAnimation->stop();
    }
    QScrollBar *bar = _page._scrollView->verticalScrollBar();
    // A delta of 0 sends the offset through the same target computation as keyboard steps, with
    // the bar's maximum.
    bar->setValue(static_cast<int>(std::lround(Commands::scrollTarget(offset, 0, bar->maximum()))));
}

void ReaderPageCommands::jumpReaderToEnd()
{
    // The end is the bar's maximum at this moment; jumpReaderTo checks visibility again.
    if (_page._scrollView != nullptr) {
        jumpReaderTo(_page._scrollView->verticalScrollBar()->maximum());
    }
}

// ----- zoom and settings

void ReaderPageCommands::changeFontSize(double delta)
{
    set(Commands::changedFontSize(_page._appearanceSettings, delta));
}

void ReaderPageCommands::resetFontSize()
{
    set(Commands::resetFontSize(_page._appearanceSettings));
}

// The page changes first, then an open settings sheet is refreshed to show the new values, then
// the settings are saved without waiting; a failing save is reported under the given tag and does
// not undo the change.
void ReaderPageCommands::set(const ReadingAppearanceSettings &settings)
{
    _page.applyAppearance(settings);
    if (_settingsSheet) {
        _settingsSheet->refresh(settings);
    }
    detach(_page._appearanceStore->save(settings), u"ReaderPageCommands::set"_s);
}

// The sheet reports itself through shown; it is kept in a QPointer, so set can refresh it while it
// is open and the pointer clears when it is destroyed. The callback checks self because the sheet
// may outlive this object.
void ReaderPageCommands::openSettings()
{
    ReadingSettingsSheet *shown = nullptr;
    QPointer<ReaderPageCommands> self(this);
    (void)ReadingSettingsSheet::open(
        &_page, _page._appearanceSettings,
        [self](const ReadingAppearanceSettings &settings) {
            if (self) {
                self->set(settings);
            }
        },
        &shown);
    _settingsSheet = shown;
}

// ----- search

bool ReaderPageCommands::isSearchOpen() const
{
    // The search counts as open exactly while a bar exists; closeSearch clears the pointer.
    return _searchBar != nullptr;
}

ReadingSearchBar *ReaderPageCommands::searchBar() const
{
    return _searchBar;
}

void ReaderPageCommands::openSearch()
{
    // The bar is built only once; calling again while it is open only moves focus back to its
    // field.
    if (_searchBar == nullptr) {
        auto *bar = new ReadingSearchBar(&_page);
        connect(bar, &ReadingSearchBar::textChanged, _search, &PublicationChapterReaderSearch::setText);
        connect(bar, &ReadingSearchBar::stepRequested, this, &ReaderPageCommands::moveSearch);
        connect(bar, &ReadingSearchBar::cancelRequested, this, [this] {
            closeSearch();
            _page.focusReadingView();
        });
        // The text searched last comes back with the bar.
        bar->field()->blockSignals(true);
        bar->field()->setText(_search->text());
        bar->field()->blockSignals(false);
        _searchBar = bar;
        _page.showSearchBar(bar);
        // The counter shows the model's current match at once, before any new search.
        refreshSearchCounter();
    }
    QPointer<ReadingSearchBar> bar = _searchBar;
    // Focus waits for the layout so the bar is in place first; the QPointer skips it when the bar
    // was closed in the meantime.
    runAfterLayout(&_page, [bar] {
        if (bar) {
            bar->field()->setFocus(Qt::ShortcutFocusReason);
        }
    });
}

void ReaderPageCommands::closeSearch()
{
    // Closing twice does nothing.
    if (_searchBar == nullptr) {
        return;
    }
    ReadingSearchBar *bar = _searchBar;
    // The pointer is cleared before the page is told, so isSearchOpen is already false;
    // deleteLater defers the deletion because this runs from the bar's own cancelRequested signal.
    _searchBar = nullptr;
    _page.showSearchBar(nullptr);
    bar->hide();
    bar->deleteLater();
}

void ReaderPageCommands::moveSearch(int delta)
{
    // The chapter shown is read before the step and handed to the page with the new active match;
    // the counter is refreshed even when the model refuses the step.
    const QString shownChapterId = _page._model.activeChapter().chapterId();
    if (_page._model.moveSearch(delta)) {
        _page.showActiveSearchResult(shownChapterId);
    }
    refreshSearchCounter();
}

void ReaderPageCommands::refreshSearchCounter()
{
    if (_searchBar) {
        _searchBar->setCounter(_page._model.searchCounter());
    }
}

bool ReaderPageCommands::closeTransientReadingControls()
{
    // The model decides what to close, told whether the bar is open; no change means nothing was
    // open and the key passes on. Otherwise the bar closes, the contents change applies and focus
    // returns to the reading view.
    const std::optional<PublicationChapterReaderTocChange> change =
        _page._model.closeTransientControls(_searchBar != nullptr);
    if (!change) {
        return false;
    }
    closeSearch();
    _page._tableOfContents->apply(*change);
    _page.focusReadingView();
    return true;
}

// ----- dialogs, sheets and moves

void ReaderPageCommands::goTo()
{
    QPointer<ReaderPageCommands> self(this);
    detach(
        [](QPointer<ReaderPageCommands> self) -> QCoro::Task<void> {
            PendingResult<ReadingGoToTarget> dialog = ReadingGoToDialog::open(
                &self->_page, self->_page._model.publication(), self->_page._model.languageCode(),
                self->_page._model.activeChapter().chapterId());
            const std::optional<ReadingGoToTarget> target = co_await std::move(dialog);
            if (!self || !target || !self->pageShown()) {
                co_return;
            }
            self->openGoTo(target->chapterId, target->percentage);
        }(self),
        u"ReaderPageCommands::goTo"_s);
}

void ReaderPageCommands::openGoTo(const QString &chapterId, std::optional<double> percentage)
{
    // Linear search by chapter id; an unknown id does nothing, as does a ribbon that goToRibbon
    // cannot build.
    const QList<PublicationChapter> chapters = _page._model.publication().chapters();
    const auto found =
        std::find_if(chapters.cbegin(), chapters.cend(), [&chapterId](const PublicationChapter &chapter) {
            return chapter.chapterId() == chapterId;
        });
    if (found == chapters.cend()) {
        return;
    }
    const std::optional<ReadingRibbon> ribbon =
        Commands::goToRibbon(*found, _page._model.languageCode(), _page._model.stateBookId(), percentage);
    if (!ribbon) {
        return;
    }
    // Also the chapter shown: the page opens anew at that place. The stored visibility applies there.
    _page._moves->replaceWith(*found, ribbon, false);
}

bool ReaderPageCommands::isReadingControlEnabled(ReadingControl control) const
{
    // Only adding a study marker depends on state: it needs the model's chapter content. Every
    // other control is always enabled.
    switch (control) {
    case ReadingControl::addStudyMarker:
        return _page._model.chapterContent().has_value();
    case ReadingControl::studyMarkers:
    case ReadingControl::tableOfContents:
    case ReadingControl::search:
    case ReadingControl::goTo:
    case ReadingControl::readingSettings:
    case ReadingControl::interfaceLanguage:
        break;
    }
    return true;
}

void ReaderPageCommands::openReadingControls()
{
    ReadingControlsSheet::Fields fields;
    fields.publicationTitle = _page._model.publication().titleForLanguage(_page._model.languageCode());
    const std::optional<PublicationChapterContent> content =
        _page._model.activeChapter().contentForLanguage(_page._model.languageCode());
    // Without content in the reading language the chapter id stands as the title.
    fields.chapterTitle = content ? content->title() : _page._model.activeChapter().chapterId();
    QPointer<ReaderPageCommands> self(this);
    // Every callback checks self, as the sheet may call it after this object is gone; a disabled
    // answer then follows.
    fields.isEnabled = [self](ReadingControl control) {
        return self && self->isReadingControlEnabled(control);
    };
    fields.onDecreaseFontSize = [self] {
        if (self) {
            self->decreaseFontSize();
        }
    };
    fields.onResetFontSize = [self] {
        if (self) {
            self->resetFontSize();
        }
    };
    fields.onIncreaseFontSize = [self] {
        if (self) {
            self->increaseFontSize();
        }
    };
    detach(
        [](QPointer<ReaderPageCommands> self, ReadingControlsSheet::Fields fields) -> QCoro::Task<void> {
            PendingResult<ReadingControl> sheet = ReadingControlsSheet::open(&self->_page, std::move(fields));
            const std::optional<ReadingControl> chosen = co_await std::move(sheet);
            if (!self || !chosen) {
                co_return;
            }
            // The sheet has closed; the command runs after the next frame while the page is shown.
            const ReadingControl control = *chosen;
            // The control is copied out of the optional so the deferred call does not refer to the
            // coroutine's locals.
            runAfterLayout(&self->_page, [self, control] {
                if (self && self->pageShown()) {
                    self->runReadingControl(control);
                }
            });
        }(self, std::move(fields)),
        u"ReaderPageCommands::openReadingControls"_s);
}

void ReaderPageCommands::runReadingControl(ReadingControl control)
{
    switch (control) {
    case ReadingControl::tableOfContents:
        _page.toggleTableOfContents();
        break;
    case ReadingControl::search:
        openSearch();
        break;
    case ReadingControl::goTo:
        goTo();
        break;
    case ReadingControl::studyMarkers:
        _page.openBookmarks();
        break;
    case ReadingControl::addStudyMarker:
        // The marker coroutine is detached; its failures, including the store's, are reported
        // under this tag.
        detach(addBookmark(), u"ReaderPageCommands::addBookmark"_s);
        break;
    case ReadingControl::readingSettings:
        openSettings();
        break;
    case ReadingControl::interfaceLanguage:
        openInterfaceLanguage();
        break;
    }
}

QCoro::Task<void> ReaderPageCommands::addBookmark()
{
    // Without chapter content nothing starts and no pending marker is recorded.
    if (!_page._model.chapterContent()) {
        co_return;
    }
    QPointer<ReaderPageCommands> self(this);
    // A switch of edition that completes meanwhile (a download from the language menu) replaces the
    // page only once the marker typed here is stored, or the dialog was left without one.
    PendingResultSource<bool> adding;
    // Published before the dialog opens, so a switch of edition that starts meanwhile finds it and
    // waits.
    _markerAdding = adding.result();
    // The guard dismisses the source on every exit of the coroutine, early return, completion or a
    // failing store, which ends the wait in selectPublication.
    const auto ended = qScopeGuard([adding]() mutable { adding.dismiss(); });
    PendingResult<AddStudyMarkerInput> dialog = AddStudyMarkerDialog::open(&_page);
    const std::optional<AddStudyMarkerInput> input = co_await std::move(dialog);
    // Besides the page state, the scroll view and the chapter content are checked again, since the
    // marker reads both.
    if (!self || !input || !self->pageShown() || self->_page._scrollView == nullptr ||
        !self->_page._scrollView->isVisible() || !self->_page._model.chapterContent()) {
        co_return;
    }
    PublicationChapterReaderScreen &page = self->_page;
    const QScrollBar *bar = page._scrollView->verticalScrollBar();
    // The instant is derived from now and the last marker's instant, and remembered for the next
    // marker on this page.
    const UtcInstant createdAt = Commands::markerInstant(UtcInstant::now(), self->_lastMarkerInstant);
    self->_lastMarkerInstant = createdAt;
    // The position is stored as the fraction of the bar's value over its maximum.
    const ReaderMarker marker = Commands::newMarker(
        page._model.stateBookId(), page._model.languageCode(), page._model.activeChapter().chapterId(),
        page._model.chapterContent()->content(), Commands::scrollFraction(bar->value(), bar->maximum()),
        input->color, input->title, input->note, createdAt);
    const StudyMarker study = marker.toStudyMarker().withCanonicalAnchorFor(page._model.publication());
    // The store's failures (a stored id, a failed write verification) go to the caller, not the page.
    const std::shared_ptr<StudyMarkerStore> store = page._bookmarkStore;
    co_await store->create(study);
}

QCoro::Task<void> ReaderPageCommands::selectPublication(PublicationModel model,
                                                        std::optional<QList<Publication>> localPublications,
                                                        bool forceReload)
{
    // No switch for the same language unless forced, without a work model, or once the page is
    // withdrawn.
    if ((model.languageCode == _page._model.languageCode() && !forceReload) || !_page._workModel ||
        _page._moves->withdrawn()) {
        co_return;
    }
    QPointer<ReaderPageCommands> self(this);
    // The current position is saved before anything else; a page with no current ribbon skips the
    // save and later switches at fraction 0.
    const std::optional<ReadingRibbon> current = _page.currentRibbon();
    if (current) {
        // A failing write ends the switch with its error; nothing is replaced.
        QCoro::Task<void> saving = _page._ribbonStore.save(*current);
        co_await std::move(saving);
    }
    if (!self || !self->pageShown()) {
        co_return;
    }
    PublicationChapterReaderScreen &page = self->_page;
    // The given list wins over the page's work publications; a book with the catalog id is
    // preferred, otherwise readableLocalPublicationForCatalog picks one, and none ends the switch.
    const QList<Publication> list = localPublications.value_or(page._workPublications);
    std::optional<Publication> local;
    const auto sameId = std::find_if(list.cbegin(), list.cend(), [&model](const Publication &publication) {
        return publication.bookId() == model.publicationId;
    });
    local = sameId != list.cend() ? std::optional<Publication>(*sameId)
                                  : readableLocalPublicationForCatalog(model, list);
    if (!local) {
        co_return;
    }
    // The ribbon saved for this work's state key in the target language, if any, goes into
    // switchTarget with the current chapter and position.
    QCoro::Task<std::optional<ReadingRibbon>> loading =
        page._ribbonStore.loadRibbon(page._model.stateBookId(), model.languageCode);
    const std::optional<ReadingRibbon> saved = co_await std::move(loading);
    if (!self || !self->pageShown()) {
        co_return;
    }
    const std::optional<Commands::SwitchTarget> target = Commands::switchTarget(
        *local, model.languageCode, self->_page._model.stateBookId(), saved,
        self->_page._model.activeChapter().chapterId(), current ? current->scrollFraction : 0.0);
    if (!target) {
        co_return;
    }
    // A study marker being added on this page is stored before the page is replaced.
    while (self->_markerAdding && !self->_markerAdding->isDone()) {
        const PendingResult<bool> adding = *self->_markerAdding;
        co_await adding;
        if (!self || !self->pageShown()) {
            co_return;
        }
    }
    const QList<PublicationChapter> chapters = local->chapters();
    // The chapter is looked up in the new edition by the target's chapter id.
    const auto chapter =
        std::find_if(chapters.cbegin(), chapters.cend(),
                     [&target](const PublicationChapter &c) { return c.chapterId() == target->chapterId; });
    // The work selection records the chosen publication before the page is replaced, and the next
    // page shares that selection.
    self->_page._moves->selection().select(*self->_page._workModel, model.publicationId);
    self->_page._moves->replaceWithEdition(*local, model.languageCode, *chapter, target->ribbon, list);
}

QCoro::Task<void> ReaderPageCommands::downloadAndSelectPublication(PublicationModel model)
{
    // Without a download controller or a library nothing happens.
    ReaderPublicationDownloadController *controller = _page._options.downloadController;
    PublicationLibrary *library = _page._options.library;
    if (controller == nullptr || library == nullptr) {
        co_return;
    }
    QPointer<ReaderPageCommands> self(this);
    // The controller is guarded separately, since it may be destroyed during the download;
    // anything but a completed stage ends here.
    QPointer<ReaderPublicationDownloadController> downloads(controller);
    co_await controller->downloadAndInstall(model);
    if (!self || !self->pageShown() || !downloads ||
        downloads->stateFor(model.publicationId).stage != ReaderPublicationDownloadStage::completed) {
        co_return;
    }
    const QList<Publication> loaded = co_await library->load();
    if (!self || !self->pageShown()) {
        co_return;
    }
    // The library holds every work's books; the next page is handed only this work's, so that no other
    // work's edition is opened under this work's reading state.
    const QList<Publication> ofWork =
        self->_page._workModel ? self->_page._workModel->installedPublicationsOf(loaded) : loaded;
    // Forced, so the switch goes ahead even when the language equals the page's current one.
    co_await self->selectPublication(model, ofWork, true);
}

void ReaderPageCommands::openInterfaceLanguage()
{
    // The picker opens at the more action, from which it was asked for.
    QWidget *control = _page._contextBar != nullptr ? static_cast<QWidget *>(_page._contextBar->moreAction())
                                                    : static_cast<QWidget *>(&_page);
    // The selector runs detached; its failures are reported under this tag.
    detach(openInterfaceLanguageSelector(control), u"ReaderPageCommands::openInterfaceLanguage"_s);
}

} // namespace lunveris
