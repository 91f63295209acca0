/*
 * Moves a chapter reader page on the navigator's stack: replacing it with a new reader page,
 * withdrawing it with the pages above it, pushing the bookmark list, or going back to the first
 * page. It works on the page's own state and options. The flags _replaced and _withdrawn make
 * replacing and withdrawing one-time and exclusive; ReaderPageCommands reads them to tell whether
 * the page still counts as shown. The work selection is borrowed from the page's options or
 * created here on first use and handed to the pages that follow.
 */
#include "screens/reader_page_moves.h"

#include "publications/publication_work_selection.h"
#include "screens/bookmark_list_screen.h"
#include "screens/publication_access_guard.h"
#include "screens/publication_chapter_reader_screen.h"
#include "ui/page_navigator.h"

#include <algorithm>

namespace lunveris {

ReaderPageMoves::ReaderPageMoves(PublicationChapterReaderScreen &page)
    : QObject(&page), _page(page), _selection(page._options.publicationSelection)
{
}

ReaderPageMoves::~ReaderPageMoves() = default;

PublicationWorkSelection &ReaderPageMoves::selection()
{
    // Created once on first use; later calls return the same selection.
    if (!_selection) {
        if (!_ownSelection) {
            _ownSelection = std::make_unique<PublicationWorkSelection>();
        }
        _selection = _ownSelection.get();
    }
    return *_selection;
}

void ReaderPageMoves::replaceWith(const PublicationChapter &chapter, std::optional<ReadingRibbon> ribbon,
                                  bool handOnToc)
{
    const PublicationChapterReaderModel &model = _page._model;
    // Without handOnToc no visibility is passed, so the new page uses the stored one.
    replaceWithPage(model.publication(), model.languageCode(), chapter, std::move(ribbon),
                    _page._workPublications,
                    handOnToc ? std::optional<bool>(model.tocVisible()) : std::nullopt);
}

void ReaderPageMoves::replaceWithEdition(const Publication &publication, const QString &languageCode,
                                         const PublicationChapter &chapter,
                                         std::optional<ReadingRibbon> ribbon,
                                         const QList<Publication> &workPublications)
{
    // An edition switch always hands on the current contents visibility.
    replaceWithPage(publication, languageCode, chapter, std::move(ribbon), workPublications,
                    _page._model.tocVisible());
}

void ReaderPageMoves::replaceWithPage(const Publication &publication, const QString &languageCode,
                                      const PublicationChapter &chapter, std::optional<ReadingRibbon> ribbon,
                                      const QList<Publication> &workPublications,
                                      std::optional<bool> tocVisible)
{
    PageNavigator *navigator = PageNavigator::of(&_page);
    // Nothing happens without a navigator or once the page was replaced or withdrawn, so a page is
    // replaced at most once.
    if (navigator == nullptr || _replaced || _withdrawn) {
        return;
    }
    const PublicationChapterReaderScreen::Options &current = _page._options;
    PublicationChapterReaderScreen::Options options;
    options.workModel = _page._workModel;
    options.publicationSelection = &selection();
    options.library = current.library;
    options.downloadController = current.downloadController;
    options.workPublications = workPublications;
    options.stateBookId = _page._model.stateBookId();
    options.bookmarkStore = _page._bookmarkStore;
    options.appearanceStore = _page._appearanceStore;
    // One visibility store for the pages that replace each other, so that two never write the file at
    // once; without a visibility handed on, the stored one applies.
    options.tocVisibilityStore = _page._tocVisibilityStore;
    options.initialTocVisible = tocVisible;
    options.saveRestoredPosition = true;
    options.timers = current.timers;
    auto page = std::make_unique<PublicationChapterReaderScreen>(
        chapter, std::move(ribbon), languageCode, publication, _page._ribbonStore, std::move(options));
    QWidget *shown = page.get();
    // The new page goes through the access guard, which returns the widget actually pushed; shown
    // keeps the reader itself for the signal.
    std::unique_ptr<QWidget> replacement = PublicationAccessGuard::handedOn(&_page, std::move(page));
    _replaced = true;
    // Our own selection must outlive this page when the next one uses it.
    if (_ownSelection) {
        // Released and reparented, so the next page's deletion takes the selection along with it.
        _ownSelection.release()->setParent(shown);
    }
    (void)navigator->pushReplacement(std::move(replacement));
    emit _page.replacedBy(shown);
}

void ReaderPageMoves::withdraw()
{
    // Withdraws at most once, and never after a replacement.
    if (_withdrawn || _replaced) {
        return;
    }
    _withdrawn = true;
    // After the current frame: the notice reaches the page from the middle of a library load.
    QMetaObject::invokeMethod(this, &ReaderPageMoves::leaveWithPagesAbove, Qt::QueuedConnection);
}

void ReaderPageMoves::leaveWithPagesAbove()
{
    PageNavigator *navigator = PageNavigator::of(&_page);
    if (navigator == nullptr) {
        return;
    }
    // The page on the stack is the reader itself or the access guard around it; never the first page.
    const QList<QWidget *> pages = navigator->pages();
    const auto held = std::find_if(pages.cbegin(), pages.cend(), [this](const QWidget *page) {
        return page == &_page || page->isAncestorOf(&_page);
    });
    // An index equal to the size means the page was not found; index 0 is excluded so the first
    // page is never removed.
    const qsizetype index = held - pages.cbegin();
    if (index <= 0 || index >= pages.size()) {
        return;
    }
    // Pages above go first, from the top, then the page itself. Example: library, A, reader, B, C
    // gives index 2 and removes C, B, then the reader.
    for (qsizetype above = pages.size() - 1; above > index; --above) {
        navigator->remove(pages.at(above));
    }
    navigator->remove(pages.at(index));
}

void ReaderPageMoves::openBookmarks()
{
    PageNavigator *navigator = PageNavigator::of(&_page);
    if (navigator == nullptr || _withdrawn) {
        return;
    }
    BookmarkListScreen::Options options;
    options.stateBookId = _page._model.stateBookId();
    options.workPublications = _page._workPublications;
    options.workModel = _page._workModel;
    options.publicationSelection = &selection();
    options.library = _page._options.library;
    options.downloadController = _page._options.downloadController;
    // The list gets the page's stores and work data, so readers opened from it share them.
    options.stores = {_page._bookmarkStore, _page._appearanceStore, _page._tocVisibilityStore};
    (void)navigator->push(std::make_unique<BookmarkListScreen>(_page._model.publication(), _page._ribbonStore,
                                                               std::move(options)));
}

void ReaderPageMoves::backToLibrary()
{
    // Without a navigator nothing happens.
    if (PageNavigator *navigator = PageNavigator::of(&_page)) {
        navigator->popUntilFirst();
    }
}

} // namespace lunveris
