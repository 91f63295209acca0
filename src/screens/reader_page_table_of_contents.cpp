/*
 * Keeps one reader page's table of contents in step with the page's model. apply takes a change
 * from the model and then rebuilds, stores the visibility, or opens or closes the sheet.
 * followWidth and rebuild choose between a fixed-width side panel placed first in the page's body
 * row and a sheet shown through the window's overlay host; both are built by buildPanel, whose
 * rows open a target on the page. The steps that wait (reading the stored visibility, the sheet's
 * closing, the delayed end of a reveal) keep a QPointer to this object and check that the page is
 * still shown before touching it.
 */
#include "screens/reader_page_table_of_contents.h"

#include "design/views/lunveris_design_context.h"
#include "platform/detach.h"
#include "reading/publication_chapter_reader_commands.h"
#include "reading/publication_toc_visibility_store.h"
#include "reading/views/reading_overlay_parts.h"
#include "screens/publication_chapter_reader_screen.h"
#include "screens/reader_page_moves.h"
#include "screens/reading_table_of_contents_panel.h"
#include "screens/table_of_contents_row.h"
#include "ui/overlay_host.h"
#include "ui/reduced_motion.h"
#include "ui/run_after_layout.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace lunveris {

using namespace Qt::StringLiterals;

// Parented to the page, so it is deleted with the page and _page stays valid for as long as this
// object exists.
ReaderPageTableOfContents::ReaderPageTableOfContents(PublicationChapterReaderScreen &page)
    : QObject(&page), _page(page)
{
}

void ReaderPageTableOfContents::apply(const PublicationChapterReaderTocChange &change)
{
    if (change.rebuild) {
        rebuild();
    }
    // Nothing is stored for a publication that left the library.
    if (change.store && !_page._moves->withdrawn()) {
        // The save is not awaited here; apply returns before the store has finished writing.
        detach(_page._tocVisibilityStore->save(_page._model.stateBookId(), *change.store),
               u"ReaderPageTableOfContents::apply"_s);
    }
    // The sheet follows the model: opened by the action, closed with an entry, a chapter or Escape.
    if (_page._model.tocSheetOpen() && !_sheet) {
        // showSheet sets _sheet before its first await, so a second apply while the sheet is open
        // finds it and does not open another; with no overlay host _sheet stays null and nothing
        // opens.
        detach(showSheet(), u"ReaderPageTableOfContents::showSheet"_s);
    } else if (!_page._model.tocSheetOpen() && _sheet) {
        if (OverlayHost *host = OverlayHost::of(_sheet)) {
            // This only asks the host to close the sheet; the rest of the closing runs when
            // showSheet's wait on the sheet ends.
            host->dismissOverlay(_sheet);
        }
    }
}

void ReaderPageTableOfContents::followWidth()
{
    // Only crossing the side panel's width threshold rebuilds; resizes that stay on the same side
    // leave the built panel as it is.
    if (_page.usesSideTableOfContents() != _sideLayout) {
        rebuild();
    }
}

QCoro::Task<void> ReaderPageTableOfContents::restoreVisibility()
{
    QPointer<ReaderPageTableOfContents> self(this);
    // The shared_ptr copy lives in the coroutine frame, so the store survives the await even if
    // the page is destroyed meanwhile.
    const std::shared_ptr<PublicationTocVisibilityStore> store = _page._tocVisibilityStore;
    QCoro::Task<bool> reading = store->isVisible(_page._model.stateBookId());
    const bool visible = co_await std::move(reading);
    // self is checked first, because this object may be gone with its page after the await;
    // rebuild happens only when applyStoredTocVisibility returns true.
    if (self && self->_page.isVisible() && self->_page._model.applyStoredTocVisibility(visible)) {
        self->rebuild();
    }
}

QCoro::Task<void> ReaderPageTableOfContents::showSheet()
{
    OverlayHost *host = OverlayHost::of(&_page);
    if (host == nullptr) {
        co_return;
    }
    // The sheet is owned here until it is handed to the host; _sheet is a QPointer and turns null
    // once the sheet is deleted.
    auto sheet = std::make_unique<QWidget>();
    sheet->setObjectName(u"reading-toc-sheet"_s);
    carryReadingTheme(sheet.get(), &_page, &LunverisSemanticColors::surface);
    new QVBoxLayout(sheet.get());
    sheet->layout()->setContentsMargins(0, 0, 0, 0);
    _sheet = sheet.get();
    // fillSheet needs _sheet already set, otherwise it returns without building the panel.
    fillSheet();
    SheetOptions options;
    options.heightFactor = PublicationChapterReaderCommands::tableOfContentsSheetHeight;
    options.openedFrom = &_page;
    QPointer<ReaderPageTableOfContents> self(this);
    PendingResult<bool> closing = host->showSheet<bool>(std::move(sheet), options);
    // The sheet opens at the entry being read: its row takes the focus from the first one, so that one
    // row alone shows as current.
    focusCurrentRow();
    co_await std::move(closing);
    // Closed in whatever way: while the page is shown, the table of contents is hidden and stored so.
    if (self && self->_page.isVisible() && !self->_page._moves->replaced()) {
        self->apply(self->_page._model.tocSheetClosed());
    }
}

std::unique_ptr<ReadingTableOfContentsPanel> ReaderPageTableOfContents::buildPanel()
{
    // The row callback checks a QPointer to the page, so a click that arrives after the page is
    // deleted does nothing.
    QPointer<PublicationChapterReaderScreen> page(&_page);
    return std::make_unique<ReadingTableOfContentsPanel>(
        _page._model.tocPanel(&_page), &_page, [page](const PublicationChapterReaderTarget &target) {
            if (page) {
                page->open(target, true);
            }
        });
}

void ReaderPageTableOfContents::fillSheet()
{
    if (!_sheet) {
        return;
    }
    QLayout *column = _sheet->layout();
    // Checked before the old panel goes, since hiding a focused widget moves focus elsewhere;
    // focus is given back to the current row only when it was inside the sheet.
    const bool focusInside = _sheet->isAncestorOf(QApplication::focusWidget());
    // Later, not now: the panel may be rebuilt from a click on one of its own rows.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    // addWidget reparents the panel into the sheet, which then owns it; _sheetPanel, a QPointer,
    // follows its deletion.
    _sheetPanel = buildPanel().release();
    column->addWidget(_sheetPanel);
    if (focusInside) {
        focusCurrentRow();
    }
}

void ReaderPageTableOfContents::focusCurrentRow()
{
    if (_sheetPanel && _sheetPanel->currentRow() != nullptr) {
        _sheetPanel->currentRow()->setFocus(Qt::OtherFocusReason);
    }
}

void ReaderPageTableOfContents::rebuild()
{
    QHBoxLayout *body = _page._bodyRow;
    // Without a body row there is no place for a side panel, and the open sheet is not refilled
    // either.
    if (body == nullptr) {
        return;
    }
    // followWidth compares the window's current layout against this recorded value.
    _sideLayout = _page.usesSideTableOfContents();
    if (_panel != nullptr) {
        body->removeWidget(_panel);
        _panel->hide();
        // Deleted later for the same reason as in fillSheet: the rebuild may start from a click on
        // one of this panel's rows.
        _panel->deleteLater();
        _panel = nullptr;
    }
    fillSheet();
    // A stored visibility shows the side panel; narrower, the table of contents opens as a sheet.
    if (_sideLayout && _page._model.showsTocPanel(_sideLayout)) {
        _panel = buildPanel().release();
        _panel->setFixedWidth(TableOfContentsRow::sidePanelWidth);
        body->insertWidget(0, _panel, 0);
        // The new panel is first in the body, so the page orders its tab stops again.
        _page.orderTabStops();
    }
}

void ReaderPageTableOfContents::revealActiveEntryAfterLayout()
{
    QPointer<ReaderPageTableOfContents> self(this);
    // self guards against this object being deleted before the page has been laid out.
    runAfterLayout(&_page, [self] {
        if (self) {
            self->revealActiveEntry();
        }
    });
}

void ReaderPageTableOfContents::revealActiveEntry()
{
    constexpr int revealDurationMs = PublicationChapterReaderScreen::revealDurationMs;
    if (_page._scrollView) {
        _page._scrollView->scrollToMark(_page._revealKey, 0.02, revealDurationMs);
    }
    QPointer<ReaderPageTableOfContents> self(this);
    // The navigation ends once the scroll should be over: at once with reduced motion, otherwise
    // 20 ms after the animation; with a revealDurationMs of 300 the timer fires after 320 ms.
    // Being parented to this, the timer does nothing if this object is gone.
    QTimer::singleShot(ReducedMotion::enabled() ? 0 : revealDurationMs + 20, this, [self] {
        if (self && self->_page.isVisible() && self->_page._model.finishTocNavigation()) {
            self->rebuild();
        }
    });
}

} // namespace lunveris
