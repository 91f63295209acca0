#pragma once

#include "reading/publication_chapter_reader_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class QWidget;

namespace lunveris {

class PublicationChapterReaderScreen;
class ReadingTableOfContentsPanel;

/// The table of contents of one chapter reader page: the side panel at the start of its body (window at
/// least 1100 wide) or, narrower, the sheet over the text. What is shown and stored comes from the page's
/// model; this part builds the panel and the sheet, follows the window's width and moves the view to the
/// entry opened within the chapter. The page owns it.
class ReaderPageTableOfContents : public QObject {
    Q_OBJECT

public:
    explicit ReaderPageTableOfContents(PublicationChapterReaderScreen &page);

    /// The side panel shown, if any.
    QWidget *panel() const { return _panel; }
    /// Shows the change: the panel built again, the visibility stored, the sheet opened or closed.
    void apply(const PublicationChapterReaderTocChange &change);
    /// Builds the side panel (or none) and the open sheet's contents again.
    void rebuild();
    /// Builds again when the window crossed the side panel's width.
    void followWidth();
    /// Shows the visibility stored for the book, unless the page has gone or been hidden meanwhile.
    QCoro::Task<void> restoreVisibility();
    /// Moves the view to the entry revealed once the text is laid out, then ends the entry's navigation.
    void revealActiveEntryAfterLayout();

private:
    QCoro::Task<void> showSheet();
    void fillSheet();
    /// Gives the open sheet's row of the current entry the focus.
    void focusCurrentRow();
    std::unique_ptr<ReadingTableOfContentsPanel> buildPanel();
    void revealActiveEntry();

    PublicationChapterReaderScreen &_page;
    QWidget *_panel = nullptr;
    QPointer<QWidget> _sheet;
    QPointer<ReadingTableOfContentsPanel> _sheetPanel;
    bool _sideLayout = false;
};

} // namespace lunveris
