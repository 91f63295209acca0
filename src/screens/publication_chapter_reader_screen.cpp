/*
 * Shows one chapter of a publication as a page made of a context bar, a progress bar, a body
 * holding either a scrolling reading view or an "unavailable" label, a table of contents, an
 * optional search bar and the chapter navigation. The chapter model holds the reading state, and
 * the moves, table-of-contents and command helpers all act on the page itself. The shell is built
 * on the first retranslation, once the page has found its translations. The first show applies the
 * theme, loads the stored table-of-contents visibility and the appearance, then restores the saved
 * position after layout. Scrolling is reported to the model and the place is saved to the ribbon
 * store, while _restoreDepth keeps programmatic jumps from being taken as the reader's own
 * scrolling or saved.
 */
#include "screens/publication_chapter_reader_screen.h"

#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "design/views/lunveris_reading_typography.h"
#include "design/views/reader_adaptive_layout.h"
#include "i18n/reader_localizations.h"
#include "platform/detach.h"
#include "platform/errors.h"
#include "platform/qt_timer_factory.h"
#include "publications/publication_library.h"
#include "publications/publication_removal_notifier.h"
#include "publications/views/publication_reading_language_selector.h"
#include "publications/views/publication_table_of_contents_view.h"
#include "reading/reading_appearance_settings_store.h"
#include "reading/reading_figure_image_loader.h"
#include "reading/reading_ribbon_store.h"
#include "reading/views/lunveris_chapter_navigation.h"
#include "reading/views/lunveris_reading_context_bar.h"
#include "reading/views/lunveris_reading_progress_bar.h"
#include "reading/views/reading_chapter_column.h"
#include "screens/reader_page_commands.h"
#include "screens/reader_page_moves.h"
#include "screens/reader_page_table_of_contents.h"
#include "screens/reading_page_content.h"
#include "ui/focus_within.h"
#include "ui/plain_text_label.h"
#include "ui/retranslator.h"
#include "ui/run_after_layout.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lunveris {

using namespace Qt::StringLiterals;

// The model's state id falls back to the publication's bookId when the options give none, and the
// work's publications default to a list holding only this publication.
PublicationChapterReaderScreen::PublicationChapterReaderScreen(PublicationChapter chapter,
                                                               std::optional<ReadingRibbon> initialRibbon,
                                                               QString languageCode, Publication publication,
                                                               ReadingRibbonStore &ribbonStore,
                                                               Options options, QWidget *parent)
    : QWidget(parent)
    , _ribbonStore(ribbonStore)
    , _options(std::move(options))
    , _model(std::move(chapter), std::move(languageCode), publication,
             _options.stateBookId.value_or(publication.bookId()), std::move(initialRibbon),
             _options.initialTocVisible)
    , _workModel(_options.workModel)
    , _workPublications(_options.workPublications.value_or(QList<Publication>{publication}))
    , _bookmarkStore(_options.bookmarkStore)
    , _appearanceStore(_options.appearanceStore)
    , _tocVisibilityStore(_options.tocVisibilityStore)
    , _activeMatchKey(u"reading-active-search-match"_s)
    , _revealKey(u"reading-reveal-mark"_s)
{
    // All three stores are required; without them construction throws and the page never exists.
    if (!_bookmarkStore || !_appearanceStore || !_tocVisibilityStore) {
        throw StateError(u"A chapter reader needs the marker, appearance and visibility stores."_s);
    }
    setObjectName(u"lunveris-reading-shell"_s);
    _model.setSavesRestoredPosition(_options.saveRestoredPosition);
    // The helpers take the page itself and call back into it. Commands fall back to Qt's timers
    // when the options give no timer factory.
    _moves = new ReaderPageMoves(*this);
    _tableOfContents = new ReaderPageTableOfContents(*this);
    _commands =
        new ReaderPageCommands(*this, _options.timers ? _options.timers : std::make_shared<QtTimerFactory>());
    // A click on the page gives the focus to its reading view (focusInEvent). Tab never stops at the page
    // itself, so it carries no focus proxy either: Qt counts a widget with a proxy as a stop of its own.
    setFocusPolicy(Qt::ClickFocus);
    // The figure loader is shared with every chapter column built here. A fresh one is made only
    // when a search result moves the page to another chapter.
    _figureImages = std::make_shared<ReadingFigureImageLoader>();
    if (_options.library != nullptr) {
        // A load that quarantines the publication shown: its reading state is about to be removed.
        connect(&_options.library->removals(), &PublicationRemovalNotifier::removed, this,
                [this](const QStringList &publicationIds) {
                    // Ids are matched against the publication's bookId. After withdraw(),
                    // saveProgress and saveProgressAt stop writing, so nothing is saved for state
                    // that is being removed.
                    if (publicationIds.contains(_model.publication().bookId())) {
                        _moves->withdraw();
                    }
                });
    }
    // Before the page is placed there is no parent, so this first pass uses the page's own
    // palette; firstShown applies the theme again.
    applyTheme();
    // The texts come from the translations above the page, which it finds once it is placed.
    new Retranslator(this, [this] {
        // The first call builds the whole shell. Later calls relabel the existing widgets in
        // place, so open menus and the scroll position survive a change of language.
        if (_pageLayout == nullptr) {
            buildShell();
        } else {
            retranslateContextBar();
            _tableOfContents->rebuild();
            rebuildNavigation();
        }
    });
}

PublicationChapterReaderScreen::~PublicationChapterReaderScreen()
{
    // Cleared so that a queued jumpToFraction decrement that will never run cannot make
    // saveProgress skip this last save.
    _restoreDepth = 0;
    // The place shown last was saved when the page was hidden, which the navigator and the access guard
    // do before a page goes; a page still shown (taken down with its window) saves it now.
    try {
        saveProgress();
    } catch (...) {
        // An exception must not leave a destructor, so it is reported instead.
        reportUnhandledException(u"PublicationChapterReaderScreen::~PublicationChapterReaderScreen");
    }
    if (_scrollView != nullptr) {
        // Detached so that scroll-bar changes while the children are torn down no longer reach
        // handleReaderScroll on a page that is being destroyed.
        disconnect(_scrollView->verticalScrollBar(), nullptr, this, nullptr);
    }
}

QScrollBar *PublicationChapterReaderScreen::scrollBar() const
{
    // Null before the shell is built and for a chapter without content.
    return _scrollView ? _scrollView->verticalScrollBar() : nullptr;
}

bool PublicationChapterReaderScreen::usesSideTableOfContents() const
{
    // An unknown width counts as wide. Below sideTableOfContentsWidth the table of contents opens
    // as a sheet instead of a side panel.
    const std::optional<double> width = ReaderAdaptiveLayout::windowWidth(this);
    return !width || *width >= ReaderAdaptiveLayout::sideTableOfContentsWidth;
}

bool PublicationChapterReaderScreen::viewShown() const
{
    // The view exists only for a chapter with content, and it counts as shown only while it is
    // visible, so a hidden page reports false.
    return _scrollView != nullptr && _scrollView->isVisible();
}

void PublicationChapterReaderScreen::applyTheme()
{
    // An explicit light or dark setting wins. For the system setting the mode comes from the
    // parent's visual mode, else from the window colour's lightness: 40 gives dark, 200 gives
    // light.
    if (_appearanceSettings.appearance != ReadingAppearance::system) {
        applyLunverisReaderDesign(this, _appearanceSettings.appearance == ReadingAppearance::dark
                                            ? LunverisVisualMode::dark
                                            : LunverisVisualMode::light);
        return;
    }
    // The brightness of the theme around the page.
    const QWidget *around = parentWidget();
    std::optional<LunverisVisualMode> mode = around ? lunverisVisualModeOf(around) : std::nullopt;
    if (!mode) {
        const QColor window = (around ? around->palette() : palette()).color(QPalette::Window);
        mode = window.lightness() < 128 ? LunverisVisualMode::dark : LunverisVisualMode::light;
    }
    applyLunverisReaderDesign(this, *mode);
}

void PublicationChapterReaderScreen::buildShell()
{
    // The layout is built in order: the context bar at index 0, the progress bar, the body row
    // with stretch 1, and the navigation appended last by rebuildNavigation.
    _pageLayout = new QVBoxLayout(this);
    _pageLayout->setContentsMargins(0, 0, 0, 0);
    _pageLayout->setSpacing(0);

    rebuildContextBar();

    _progressBar = new LunverisReadingProgressBar(readerText(this, u"reader.progress"));
    _progressBar->setProgress(_model.readingProgress());
    _pageLayout->addWidget(_progressBar);

    _bodyArea = new QWidget;
    _bodyRow = new QHBoxLayout(_bodyArea);
    _bodyRow->setContentsMargins(0, 0, 0, 0);
    _bodyRow->setSpacing(0);
    _pageLayout->addWidget(_bodyArea, 1);

    // Only a chapter with content gets a scroll view. Every later step that touches _scrollView
    // depends on this branch.
    if (_model.chapterContent()) {
        _scrollView = new ReadingScrollView;
        _bodyRow->addWidget(_scrollView, 1);
        // Value changes become reader scrolls. Range changes keep a jumped-to fraction when the
        // text's height changes.
        connect(_scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this,
                &PublicationChapterReaderScreen::handleReaderScroll);
        connect(_scrollView->verticalScrollBar(), &QScrollBar::rangeChanged, this,
                &PublicationChapterReaderScreen::handleScrollRangeChanged);
        _commands->watchReadingView(_scrollView);
        // rebuildBody needs _scrollView to be set first, so it runs only after the view exists.
        rebuildBody();
    } else {
        auto *unavailable = new PlainTextLabel(readerText(this, u"reader.chapter_unavailable"));
        unavailable->setAlignment(Qt::AlignCenter);
        unavailable->setWordWrap(true);
        _unavailable = unavailable;
        _bodyRow->addWidget(_unavailable, 1);
    }
    // The table of contents and the navigation are built after the body, so the tab-stop ordering
    // finds every part.
    _tableOfContents->rebuild();
    rebuildNavigation();
}

void PublicationChapterReaderScreen::rebuildContextBar()
{
    LunverisReadingContextBar::Fields fields;
    fields.libraryLabel = readerText(this, u"reader.library");
    fields.title = _model.title();
    fields.tableOfContentsLabel = readerText(this, u"reader.table_of_contents");
    fields.searchLabel = readerText(this, u"reader.search");
    fields.moreLabel = readerText(this, u"reader.more");
    // Every callback holds a QPointer, so a click that arrives after the page is gone does
    // nothing.
    QPointer<PublicationChapterReaderScreen> self(this);
    fields.onLibrary = [self] {
        if (self) {
            self->backToLibrary();
        }
    };
    fields.onToggleTableOfContents = [self] {
        if (self) {
            self->toggleTableOfContents();
        }
    };
    fields.onSearch = [self] {
        if (self) {
            self->_commands->openSearch();
        }
    };
    fields.onMore = [self] {
        if (self) {
            self->_commands->openReadingControls();
        }
    };
    // The language control is released to the new bar, and the bar is created before the old one
    // is replaced.
    auto *bar = new LunverisReadingContextBar(std::move(fields), buildLanguageControl().release());
    if (_contextBar != nullptr) {
        // replaceWidget returns the layout item of the old bar, which is deleted. The old bar
        // itself is hidden at once and deleted only once control returns to the event loop.
        delete _pageLayout->replaceWidget(_contextBar, bar);
        _contextBar->hide();
        _contextBar->deleteLater();
    } else {
        _pageLayout->insertWidget(0, bar);
    }
    _contextBar = bar;
    // A new bar brings new widgets, so the tab chain is rebuilt.
    orderTabStops();
}

void PublicationChapterReaderScreen::retranslateContextBar()
{
    // In place: the more action and the language selector may anchor an open menu or sheet, which
    // follows the language too. The selector retranslates itself.
    _contextBar->setLabels(readerText(this, u"reader.library"), readerText(this, u"reader.table_of_contents"),
                           readerText(this, u"reader.search"), readerText(this, u"reader.more"));
    // Only the plain-label form needs a new text; a selector updates itself.
    if (auto *label = qobject_cast<PlainTextLabel *>(_contextBar->languageControl())) {
        label->setText(_model.languageLabel(this));
    }
}

std::unique_ptr<QWidget> PublicationChapterReaderScreen::buildLanguageControl()
{
    // The selector for a work with an available edition; else the language as plain text.
    if (!_workModel || _workModel->availablePublications().isEmpty()) {
        auto label = std::make_unique<PlainTextLabel>(_model.languageLabel(this));
        label->setObjectName(u"reading-publication-language-label"_s);
        return label;
    }
    QPointer<PublicationChapterReaderScreen> self(this);
    PublicationReadingLanguageSelector::Action download;
    // Downloading is offered only when both the library and the download controller are given;
    // otherwise the selector gets an empty download action.
    if (_options.library != nullptr && _options.downloadController != nullptr) {
        download = [self](const PublicationModel &model) {
            if (self) {
                // The task is started without being awaited and is labelled with the given name.
                detach(self->_commands->downloadAndSelectPublication(model),
                       u"PublicationChapterReaderScreen::downloadAndSelectPublication"_s);
            }
        };
    }
    return std::make_unique<PublicationReadingLanguageSelector>(
        *_workModel, _model.languageCode(), _workPublications,
        [self](const PublicationModel &model) {
            if (self) {
                detach(self->_commands->selectPublication(model),
                       u"PublicationChapterReaderScreen::selectPublication"_s);
            }
        },
        _options.downloadController, download);
}

// ----- composition of the chapter text

std::unique_ptr<QWidget> PublicationChapterReaderScreen::buildPieces(const QList<ReadingChapterPiece> &pieces,
                                                                     const QString &key)
{
    // Dereferences the chapter content unchecked; callers reach it only through rebuildBody or its
    // builder, where content exists.
    return std::make_unique<ReadingChapterColumn>(*_model.chapterContent(), pieces, readingTextStyle(),
                                                  _figureImages, key);
}

LunverisReadingTextStyle PublicationChapterReaderScreen::readingTextStyle() const
{
    // The style is derived from the theme's primary text colour, the model's language, and the
    // stored font size and line height.
    return LunverisReadingTypography::style(lunverisColors(this).textPrimary, this, _model.languageCode(),
                                            _appearanceSettings.fontSize, _appearanceSettings.lineHeight);
}

void PublicationChapterReaderScreen::rebuildBody()
{
    // Does nothing before the shell exists or for an unavailable chapter.
    if (!_scrollView || !_model.chapterContent()) {
        return;
    }
    const PublicationChapterContent &chapter = *_model.chapterContent();
    // The scroll value is captured before the content is swapped, so it can be put back
    // afterwards.
    const int value = _scrollView->verticalScrollBar()->value();
    std::unique_ptr<QWidget> body;
    // In table-of-contents mode the contents are the body. The chapter text under them is composed
    // lazily from tableOfContentsBodyStart, and only when the chapter has blocks.
    if (_model.showsTableOfContentsView()) {
        const LunverisReadingTextStyle style = readingTextStyle();
        LunverisTextStyle tocStyle;
        tocStyle.pixelSize = style.font.pixelSize();
        tocStyle.lineHeight = style.lineHeight;
        tocStyle.color = style.colour;
        PublicationTableOfContentsView::BodyBuilder builder;
        if (!chapter.blocks().isEmpty()) {
            const qint64 contentStart = _model.tableOfContentsBodyStart();
            QPointer<PublicationChapterReaderScreen> self(this);
            builder = [self, contentStart](const QString &) -> std::unique_ptr<QWidget> {
                if (!self) {
                    return nullptr;
                }
                return self->buildPieces(
                    composeReadingChapter(*self->_model.chapterContent(), {}, contentStart),
                    self->_revealKey);
            };
        }
        body = std::make_unique<PublicationTableOfContentsView>(*_model.tableOfContents(), tocStyle, builder);
    } else {
        // A highlighted range is tagged with the active-match key so that showActiveSearchResult
        // can scroll to it; any other range uses the reveal key.
        const ReadingMarkedRange range = _model.markedRange();
        body = buildPieces(composeReadingChapter(chapter, range),
                           range.highlight ? _activeMatchKey : _revealKey);
    }
    auto *content = new ReadingPageContent(
        chapter.title(),
        LunverisReaderDesign::theme(lunverisVisualModeOf(this).value_or(LunverisVisualMode::dark))
            .font(LunverisTextRole::mediumHeadline, font()),
        body.release(), _appearanceSettings.columnWidth);
    content->setAutoFillBackground(false);
    // The old content goes with the new one in place; the scroll value is kept as far as it fits.
    ++_restoreDepth;
    _scrollView->setWidget(content);
    _scrollView->verticalScrollBar()->setValue(value);
    --_restoreDepth;
}

// ----- first show, restore and save

void PublicationChapterReaderScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The page only counts as shown once its shell exists, and _shown is set before firstShown so
    // that a nested show cannot run it twice.
    if (!_shown && _pageLayout != nullptr) {
        _shown = true;
        firstShown();
    }
}

void PublicationChapterReaderScreen::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The focus goes on to the reading view once it is shown: a view just added to the shown page
    // appears only on a later turn.
    runAfterLayout(this, [this, reason = event->reason()] {
        if (hasFocus() && viewShown()) {
            _scrollView->setFocus(reason);
        }
    });
}

void PublicationChapterReaderScreen::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Covered by another page or taken away: the view still holds the place it showed last, which no
    // scroll may have reported (a change of the text's height moves it too).
    if (_scrollView != nullptr && _restoreDepth == 0) {
        saveProgressAt(_scrollView->scrollFraction());
    }
}

void PublicationChapterReaderScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Before the first show the table of contents has not restored its visibility, so width
    // changes are ignored.
    if (_shown) {
        _tableOfContents->followWidth();
    }
}

void PublicationChapterReaderScreen::firstShown()
{
    // The theme around the page is known now.
    applyTheme();
    // Both tasks run concurrently and are not awaited, and either may finish after the layout pass
    // below.
    detach(_tableOfContents->restoreVisibility(), u"PublicationChapterReaderScreen::restoreTocVisibility"_s);
    detach(loadAppearance(), u"PublicationChapterReaderScreen::loadAppearance"_s);
    QPointer<PublicationChapterReaderScreen> self(this);
    // After layout the scroll range reflects the content, so a restored fraction lands correctly;
    // the save then records the restored place.
    runAfterLayout(this, [self] {
        if (self) {
            self->restoreProgress();
            self->saveProgress();
        }
    });
    if (_scrollView) {
        _scrollView->setFocus();
    }
}

QCoro::Task<void> PublicationChapterReaderScreen::loadAppearance()
{
    // The QPointer and the copied shared_ptr cover the suspension: the page may be deleted while
    // the load runs, and the store is kept alive until it completes.
    QPointer<PublicationChapterReaderScreen> self(this);
    const std::shared_ptr<ReadingAppearanceSettingsStore> store = _appearanceStore;
    QCoro::Task<ReadingAppearanceSettings> loading = store->load();
    const ReadingAppearanceSettings settings = co_await std::move(loading);
    // Results are dropped if the page is gone or hidden, because rebuilding and restoring need a
    // shown view.
    if (!self || !self->isVisible()) {
        co_return;
    }
    // The body, theme and navigation are rebuilt only when the settings actually differ.
    const bool changed = !(settings == self->_appearanceSettings);
    self->_appearanceSettings = settings;
    if (changed) {
        self->applyTheme();
        self->rebuildBody();
        self->_tableOfContents->rebuild();
        self->rebuildNavigation();
    }
    // New fonts change the text's height, so the saved place is restored again after layout,
    // unless the reader has already scrolled.
    runAfterLayout(self, [self] {
        // Only while the reader has not moved the view itself.
        if (self && !self->_model.userScrolled()) {
            self->restoreProgress();
        }
    });
}

void PublicationChapterReaderScreen::restoreProgress()
{
    // A hidden page or one without a view has no scroll range to restore into.
    if (!viewShown()) {
        return;
    }
    // The model may have no fraction to restore, in which case the view is left where it is.
    if (const std::optional<double> fraction = _model.restoreFraction()) {
        jumpToFraction(*fraction);
    }
}

void PublicationChapterReaderScreen::jumpToFraction(double fraction)
{
    // Example: with a maximum of 2000, a fraction of 0.25 sets 500, and 1.2 is clamped to 2000.
    // The raised depth keeps the resulting valueChanged from counting as a reader scroll.
    ++_restoreDepth;
    QScrollBar *bar = _scrollView->verticalScrollBar();
    const double maximum = bar->maximum();
    bar->setValue(static_cast<int>(std::lround(std::clamp(maximum * fraction, 0.0, maximum))));
    _model.jumpedTo(fraction);
    if (_progressBar) {
        _progressBar->setProgress(_model.readingProgress());
    }
    QPointer<PublicationChapterReaderScreen> self(this);
    // Lowered after the frame whether or not the page is still shown.
    QMetaObject::invokeMethod(
        this,
        [self] {
            // Pending layouts run first, so any rangeChanged they cause arrives while the depth is
            // still raised and is ignored. The max() guards against the destructor having already
            // zeroed the depth.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            if (self) {
                self->_restoreDepth = std::max(0, self->_restoreDepth - 1);
                // A place the reader moved to is saved once it has been restored.
                if (self->_restoreDepth == 0) {
                    self->saveProgress();
                }
            }
        },
        Qt::QueuedConnection);
}

void PublicationChapterReaderScreen::handleScrollRangeChanged()
{
    // While the reader has not scrolled, a change of the text's height keeps the jumped-to place; the
    // integer scroll position alone would drift.
    if (const std::optional<double> kept = _model.keptJumpFraction(); kept && _restoreDepth == 0) {
        jumpToFraction(*kept);
    }
}

std::optional<ReadingRibbon> PublicationChapterReaderScreen::currentRibbon() const
{
    // Nothing is returned while the view is hidden or absent.
    if (!viewShown()) {
        return std::nullopt;
    }
    return _model.ribbonAt(_model.shownFraction(_scrollView->scrollFraction()));
}

void PublicationChapterReaderScreen::handleReaderScroll()
{
    // Scrolls caused by restoring or swapping content are not the reader's and are ignored.
    if (_restoreDepth >= 1) {
        return;
    }
    // The model receives nothing as the fraction when no view is shown.
    const PublicationChapterReaderScrollChange change =
        _model.scrolledTo(viewShown() ? std::optional(_scrollView->scrollFraction()) : std::nullopt);
    if (change.progress && _progressBar) {
        _progressBar->setProgress(_model.readingProgress());
    }
    if (change.activeEntry) {
        _tableOfContents->rebuild();
        rebuildNavigation();
    }
    saveProgress();
}

void PublicationChapterReaderScreen::saveProgress()
{
    // Skipped during a jump, without a shown view, or after the publication was withdrawn.
    if (_restoreDepth >= 1 || !viewShown() || _moves->withdrawn()) {
        return;
    }
    saveProgressAt(_scrollView->scrollFraction());
}

void PublicationChapterReaderScreen::saveProgressAt(double fraction)
{
    if (_moves->withdrawn()) {
        return;
    }
    // The model decides whether this fraction yields a ribbon worth saving; when it yields none,
    // nothing is written.
    if (const std::optional<ReadingRibbon> ribbon = _model.ribbonToSave(fraction)) {
        detach(_ribbonStore.save(*ribbon), u"PublicationChapterReaderScreen::saveProgress"_s);
    }
}

// ----- table of contents

void PublicationChapterReaderScreen::setTocVisibility(bool visible)
{
    _tableOfContents->apply(_model.setTocVisible(visible));
}

void PublicationChapterReaderScreen::toggleTableOfContents()
{
    // Without room for the side panel the table of contents opens as a sheet over the text.
    _tableOfContents->apply(_model.toggleTableOfContents(usesSideTableOfContents()));
}

void PublicationChapterReaderScreen::openTableOfContentsEntry(const PublicationTableOfContentsEntry &entry,
                                                              bool closeTableOfContents)
{
    // An entry that maps to a chapter, possibly with a section offset, goes through openChapter,
    // which replaces the page for another chapter. Other entries are revealed within the current
    // body.
    if (const std::optional<PublicationChapterReaderEntryChapter> target = _model.entryChapter(entry)) {
        if (target->sectionOffset) {
            openChapter(target->chapter, entry.title, *target->sectionOffset);
        } else {
            openChapter(target->chapter);
        }
        return;
    }
    if (!_model.revealEntry(entry)) {
        return;
    }
    // Navigation actions pass false here, so only a direct table-of-contents choice closes the
    // sheet.
    if (closeTableOfContents) {
        _tableOfContents->apply(_model.closeTocSheetAfterEntry(usesSideTableOfContents()));
    }
    rebuildBody();
    _tableOfContents->rebuild();
    rebuildNavigation();
    _tableOfContents->revealActiveEntryAfterLayout();
}

void PublicationChapterReaderScreen::openChapter(const PublicationChapter &chapter,
                                                 std::optional<QString> sectionAnchor,
                                                 std::optional<qint64> sectionOffset)
{
    // Another chapter replaces the whole page through the moves helper. A section ribbon is made
    // only when both the anchor and the offset are given.
    if (chapter.chapterId() != _model.activeChapter().chapterId()) {
        // An open sheet closes first, which stores the table of contents as hidden.
        _tableOfContents->apply(_model.closeTocForAnotherChapter());
        std::optional<ReadingRibbon> ribbon;
        if (sectionAnchor && sectionOffset) {
            ribbon = _model.sectionRibbon(chapter, *sectionAnchor, *sectionOffset);
        }
        _moves->replaceWith(chapter, ribbon, true);
        return;
    }
    // In the same chapter a section is revealed by rebuilding the body around it; either way the
    // table of contents then closes as fits the width.
    if (sectionOffset && sectionAnchor) {
        _model.revealSection(*sectionOffset, *sectionAnchor);
        rebuildBody();
        _tableOfContents->revealActiveEntryAfterLayout();
    }
    _tableOfContents->apply(_model.closeTocInChapter(usesSideTableOfContents()));
}

void PublicationChapterReaderScreen::applyAppearance(const ReadingAppearanceSettings &settings)
{
    // Unlike loadAppearance, this rebuilds unconditionally, whether or not the settings changed.
    _appearanceSettings = settings;
    applyTheme();
    rebuildBody();
    _tableOfContents->rebuild();
    rebuildNavigation();
}

void PublicationChapterReaderScreen::showSearchBar(QWidget *bar)
{
    // Before the shell exists the bar is ignored and not kept.
    if (_pageLayout == nullptr) {
        return;
    }
    if (_searchBar != nullptr) {
        // The old bar is only taken out of the layout; it isn't deleted here.
        _pageLayout->removeWidget(_searchBar);
    }
    _searchBar = bar;
    if (_searchBar != nullptr) {
        // Above the chapter navigation.
        _pageLayout->insertWidget(_pageLayout->indexOf(_navigation), _searchBar);
        _searchBar->show();
    }
    orderTabStops();
}

void PublicationChapterReaderScreen::focusReadingView()
{
    // Without a shown view the focus falls back to the page itself.
    if (viewShown()) {
        _scrollView->setFocus(Qt::OtherFocusReason);
    } else {
        setFocus(Qt::OtherFocusReason);
    }
}

void PublicationChapterReaderScreen::openBookmarks()
{
    _moves->openBookmarks();
}

void PublicationChapterReaderScreen::setSearchResults(QList<PublicationSearchResult> results)
{
    _model.setSearchResults(std::move(results));
    rebuildBody();
}

void PublicationChapterReaderScreen::activateSearchResult(qsizetype index)
{
    // The shown chapter is captured before activation, so the next step can tell whether the
    // result moved to another chapter.
    const QString shownChapterId = _model.activeChapter().chapterId();
    if (_model.activateSearchResult(index)) {
        showActiveSearchResult(shownChapterId);
    }
}

void PublicationChapterReaderScreen::showActiveSearchResult(const QString &shownChapterId)
{
    if (_model.activeChapter().chapterId() != shownChapterId) {
        // A new chapter gets a fresh figure loader.
        _figureImages = std::make_shared<ReadingFigureImageLoader>();
    }
    rebuildBody();
    _tableOfContents->rebuild();
    rebuildNavigation();
    QPointer<PublicationChapterReaderScreen> self(this);
    const bool titleMatch = _model.activeSearchResultIsTitleMatch();
    // Deferred until layout, so that the mark's position in the rebuilt body is known before
    // scrolling to it.
    runAfterLayout(this, [self, titleMatch] {
        if (!self || !self->_scrollView) {
            return;
        }
        if (titleMatch) {
            // A title match opens its chapter at the start, where the title stands.
            self->_scrollView->verticalScrollBar()->setValue(0);
        } else {
            self->_scrollView->scrollToMark(self->_activeMatchKey, 0.5, revealDurationMs);
        }
    });
}

void PublicationChapterReaderScreen::open(const PublicationChapterReaderTarget &target,
                                          bool closeTableOfContents)
{
    // An entry takes precedence over a chapter; an empty target does nothing.
    if (target.entry) {
        openTableOfContentsEntry(*target.entry, closeTableOfContents);
    } else if (target.chapter) {
        openChapter(*target.chapter);
    }
}

void PublicationChapterReaderScreen::rebuildNavigation()
{
    if (_pageLayout == nullptr) {
        return;
    }
    // The model supplies the position label and the previous and next targets, which may be unset.
    const PublicationChapterReaderNavigation shown = _model.navigation(this);
    QPointer<PublicationChapterReaderScreen> self(this);
    const auto actionFor = [self](const PublicationChapterReaderTarget &target) -> std::function<void()> {
        // An unset target yields an empty action for that button.
        if (!target.isSet()) {
            return {};
        }
        return [self, target] {
            if (self) {
                self->open(target, false);
            }
        };
    };
    auto *navigation =
        new LunverisChapterNavigation(readerText(this, u"reader.previous"), readerText(this, u"reader.next"),
                                      shown.positionLabel, actionFor(shown.previous), actionFor(shown.next));
    if (_navigation != nullptr) {
        // The old navigation's layout item is deleted at once, while the widget itself is deleted
        // only once control returns to the event loop.
        delete _pageLayout->replaceWidget(_navigation, navigation);
        _navigation->deleteLater();
        _navigation->hide();
    } else {
        _pageLayout->addWidget(navigation);
    }
    _navigation = navigation;
    orderTabStops();
}

void PublicationChapterReaderScreen::orderTabStops()
{
    // Top to bottom as shown: the context bar, the table of contents at the start of the body, the
    // reading view, the search bar, the chapter navigation.
    QList<QWidget *> stops;
    // Parts that don't exist are skipped, such as the scroll view of an unavailable chapter or a
    // search bar that isn't shown.
    for (QWidget *part :
         {static_cast<QWidget *>(_contextBar), _tableOfContents->panel(), static_cast<QWidget *>(_scrollView),
          _searchBar, static_cast<QWidget *>(_navigation)}) {
        if (part != nullptr) {
            stops += tabStopsOf(part);
        }
    }
    chainTabOrder(stops);
}

void PublicationChapterReaderScreen::backToLibrary()
{
    // Leaving for the library is handled entirely by the moves helper.
    _moves->backToLibrary();
}

} // namespace lunveris
