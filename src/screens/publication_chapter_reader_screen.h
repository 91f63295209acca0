#pragma once

#include "publications/publication.h"
#include "publications/publication_chapter.h"
#include "publications/publication_search_result.h"
#include "publications/publication_table_of_contents.h"
#include "publications/work_model.h"
#include "reading/publication_chapter_reader_model.h"
#include "reading/publication_chapter_reader_stores.h"
#include "reading/reading_appearance_settings.h"
#include "reading/reading_chapter_composition.h"
#include "reading/reading_ribbon.h"
#include "screens/reading_scroll_view.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QScrollBar;
class QHBoxLayout;
class QVBoxLayout;

namespace lunveris {

class LunverisChapterNavigation;
class LunverisReadingContextBar;
class LunverisReadingProgressBar;
class PublicationLibrary;
class PublicationTocVisibilityStore;
class PublicationWorkSelection;
class ReaderPublicationDownloadController;
class ReadingAppearanceSettingsStore;
class ReadingFigureImageLoader;
class ReadingRibbonStore;
class ReaderPageCommands;
class ReaderPageMoves;
class ReaderPageTableOfContents;
class StudyMarkerStore;
class TimerFactory;
struct LunverisReadingTextStyle;

/// The named, optional inputs of the chapter reader.
struct PublicationChapterReaderOptions {
    std::optional<WorkModel> workModel;
    /// Shared with the page that opened this one; the page makes its own when there is none.
    QPointer<PublicationWorkSelection> publicationSelection;
    PublicationLibrary *library = nullptr;
    ReaderPublicationDownloadController *downloadController = nullptr;
    /// Default: the publication alone.
    std::optional<QList<Publication>> workPublications;
    /// Default: the publication's book id.
    std::optional<QString> stateBookId;
    /// Required: the stores of the run (PublicationChapterReaderStores), handed on to the next page.
    std::shared_ptr<StudyMarkerStore> bookmarkStore;
    std::shared_ptr<ReadingAppearanceSettingsStore> appearanceStore;
    std::shared_ptr<PublicationTocVisibilityStore> tocVisibilityStore;
    /// The visibility carried over from the reader page this one replaces.
    std::optional<bool> initialTocVisible;
    /// The initial ribbon is a place the reader moved to (another chapter, a go-to target, a language, a
    /// marker, a search hit), not the position stored for the book: it is saved once it is restored, so
    /// that the library continues there. A stored position is not written back until the reader scrolls.
    bool saveRestoredPosition = false;
    /// The timers of the delayed search; default: Qt's.
    std::shared_ptr<TimerFactory> timers;

    /// Takes the three stores above from the run's stores.
    void setStores(const PublicationChapterReaderStores &stores)
    {
        bookmarkStore = stores.markers;
        appearanceStore = stores.appearance;
        tocVisibilityStore = stores.tocVisibility;
    }
};

/// The page on which one chapter of one installed language publication is read.
///
/// It restores the position it is given, saves the position as the reader scrolls and once more when it
/// is hidden (covered or taken away), and keeps the appearance and the table-of-contents visibility of the
/// book. Where it goes and what it shows come from its PublicationChapterReaderModel; the page builds the
/// widgets and forwards input. Moving to another chapter replaces the page with a new reader page, which gets
/// the stores and, when this page stands inside an access guard, a guard for the same account and work. When
/// a load of its library quarantines the publication shown, the page writes nothing more for it and closes
/// with the pages above it, back to the library home. The chapter text is never read as rich text.
///
/// Element keys: "lunveris-reading-shell" (the page), "reading-content-scroll-view",
/// "reading-chapter-title", "reading-content-end-clearance", "reading-publication-content",
/// "reading-publication-heading-<offset>", "reading-publication-figure-<stableId>",
/// "reading-publication-figure-canvas-<stableId>", "reading-toc-panel", and those of the shell's bars.
class PublicationChapterReaderScreen : public QWidget {
    Q_OBJECT
public:
    using Options = PublicationChapterReaderOptions;

    /// ribbonStore must outlive the page.
    PublicationChapterReaderScreen(PublicationChapter chapter, std::optional<ReadingRibbon> initialRibbon,
                                   QString languageCode, Publication publication,
                                   ReadingRibbonStore &ribbonStore, Options options = {},
                                   QWidget *parent = nullptr);
    /// Saves the position once more while the page is still shown; a page that was hidden first saved it
    /// then (nothing when it was restored and not scrolled, or when it is the one saved last).
    ~PublicationChapterReaderScreen() override;

    const PublicationChapterReaderModel &model() const { return _model; }
    const Publication &publication() const { return _model.publication(); }
    const PublicationChapter &activeChapter() const { return _model.activeChapter(); }
    const QString &languageCode() const { return _model.languageCode(); }
    const QString &stateBookId() const { return _model.stateBookId(); }
    const std::optional<PublicationChapterContent> &chapterContent() const { return _model.chapterContent(); }
    const std::optional<ReadingRibbon> &initialRibbon() const { return _model.initialRibbon(); }
    const ReadingAppearanceSettings &appearanceSettings() const { return _appearanceSettings; }
    const std::optional<PublicationTableOfContents> &tableOfContents() const
    {
        return _model.tableOfContents();
    }
    double readingProgress() const { return _model.readingProgress(); }
    bool tocVisible() const { return _model.tocVisible(); }
    std::optional<qsizetype> activeTocIndex() const { return _model.activeTocIndex(); }
    /// Whether a restore jump has not yet passed its frame.
    bool isRestoring() const { return _restoreDepth > 0; }
    bool restoredWithoutScroll() const { return _model.restoredWithoutScroll(); }
    ReadingMarkedRange markedRange() const { return _model.markedRange(); }

    QScrollArea *scrollView() const { return _scrollView; }
    QScrollBar *scrollBar() const;
    LunverisReadingContextBar *contextBar() const { return _contextBar; }
    LunverisChapterNavigation *chapterNavigation() const { return _navigation; }
    LunverisReadingProgressBar *progressBar() const { return _progressBar; }
    /// The page's commands: keys, zoom, search, go-to, the more sheet, markers and languages.
    ReaderPageCommands &commands() const { return *_commands; }

    /// The position shown, as a ribbon; nothing without content or while the view is not shown.
    std::optional<ReadingRibbon> currentRibbon() const;

    void restoreProgress();
    void saveProgress();
    void setTocVisibility(bool visible);
    void toggleTableOfContents();
    void openTableOfContentsEntry(const PublicationTableOfContentsEntry &entry,
                                  bool closeTableOfContents = false);
    void openChapter(const PublicationChapter &chapter, std::optional<QString> sectionAnchor = std::nullopt,
                     std::optional<qint64> sectionOffset = std::nullopt);
    void setSearchResults(QList<PublicationSearchResult> results);
    void activateSearchResult(qsizetype index);
    void backToLibrary();
    /// Pushes the study marker list of the book above this page, handed the publication, the work context
    /// and the stores of this page; nothing happens when it closes.
    void openBookmarks();

    /// Whether the table of contents stands beside the text (window at least 1100 wide).
    bool usesSideTableOfContents() const;

signals:
    /// The page moved on to a reader page for another place; the new page is given.
    void replacedBy(QWidget *page);

protected:
    void showEvent(QShowEvent *event) override;
    /// Saves the place the view shows, as the page is covered or taken away.
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    friend class ReaderPageCommands;
    friend class ReaderPageMoves;
    friend class ReaderPageTableOfContents;

    static constexpr int revealDurationMs = 180;

    void firstShown();
    /// Shows settings: the theme, the text and the bars are built again.
    void applyAppearance(const ReadingAppearanceSettings &settings);
    /// Shows bar above the chapter navigation, or none.
    void showSearchBar(QWidget *bar);
    void focusReadingView();
    /// Shows the active search match, which the model moved to from the chapter shownChapterId.
    void showActiveSearchResult(const QString &shownChapterId);
    std::unique_ptr<QWidget> buildLanguageControl();
    QCoro::Task<void> loadAppearance();
    bool viewShown() const;
    void handleReaderScroll();
    /// Saves the position at fraction of the view's range when it changed.
    void saveProgressAt(double fraction);
    void handleScrollRangeChanged();
    void jumpToFraction(double fraction);
    void open(const PublicationChapterReaderTarget &target, bool closeTableOfContents);
    void applyTheme();
    void buildShell();
    void rebuildContextBar();
    /// The context bar's texts in the interface language.
    void retranslateContextBar();
    void rebuildBody();
    void rebuildNavigation();
    /// Chains the Tab order of the page's parts in their order on screen, after one was rebuilt.
    void orderTabStops();
    std::unique_ptr<QWidget> buildPieces(const QList<ReadingChapterPiece> &pieces, const QString &key);
    LunverisReadingTextStyle readingTextStyle() const;

    ReadingRibbonStore &_ribbonStore;
    Options _options;
    PublicationChapterReaderModel _model;
    std::optional<WorkModel> _workModel;
    QList<Publication> _workPublications;
    std::shared_ptr<StudyMarkerStore> _bookmarkStore;
    std::shared_ptr<ReadingAppearanceSettingsStore> _appearanceStore;
    std::shared_ptr<PublicationTocVisibilityStore> _tocVisibilityStore;

    /// The figure images of the chapter shown, decoded within its budget and kept across rebuilds.
    std::shared_ptr<ReadingFigureImageLoader> _figureImages;
    ReadingAppearanceSettings _appearanceSettings;
    QString _activeMatchKey;
    QString _revealKey;
    /// Raised while the page moves the view itself, whose scrolls are then not the reader's.
    int _restoreDepth = 0;
    bool _shown = false;

    LunverisReadingContextBar *_contextBar = nullptr;
    LunverisReadingProgressBar *_progressBar = nullptr;
    QWidget *_bodyArea = nullptr;
    QHBoxLayout *_bodyRow = nullptr;
    ReadingScrollView *_scrollView = nullptr;
    QWidget *_unavailable = nullptr;
    LunverisChapterNavigation *_navigation = nullptr;
    QVBoxLayout *_pageLayout = nullptr;
    QWidget *_searchBar = nullptr;
    ReaderPageMoves *_moves = nullptr;
    ReaderPageTableOfContents *_tableOfContents = nullptr;
    ReaderPageCommands *_commands = nullptr;
};

} // namespace lunveris
