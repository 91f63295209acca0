#pragma once

#include "publications/publication.h"
#include "publications/publication_chapter.h"
#include "publications/publication_search_result.h"
#include "publications/publication_table_of_contents.h"
#include "publications/work_model.h"
#include "reading/canonical_same_package_recovery_evaluator.h"
#include "reading/reading_appearance_settings.h"
#include "reading/reading_chapter_composition.h"
#include "reading/reading_ribbon.h"
#include "reading/reading_ribbon_canonical_anchor_resolver.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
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
class ReadingColumn;
class ReadingFigureImageLoader;
class ReadingRibbonStore;
class StudyMarkerStore;
struct CanonicalReadingAnchor;
class CanonicalCrossVersionRecoveryCandidate;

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
    /// Default: a store of the page's own over the application directory.
    std::shared_ptr<StudyMarkerStore> bookmarkStore;
    std::shared_ptr<ReadingAppearanceSettingsStore> appearanceStore;
    std::shared_ptr<PublicationTocVisibilityStore> tocVisibilityStore;
    /// The visibility carried over from the reader page this one replaces.
    std::optional<bool> initialTocVisible;
};

/// The page on which one chapter of one installed language publication is read.
///
/// It restores the position it is given (by the same-package status of its anchor, an automatic
/// cross-version move into this chapter, the excerpt or the stored offset), saves the position as the
/// reader scrolls and once more when it goes, and keeps the appearance and the table-of-contents
/// visibility of the book. Moving to another chapter replaces the page with a new reader page, which
/// gets the stores and, when this page stands inside an access guard, a guard for the same account and
/// work. The chapter text is never read as rich text.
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
    /// Saves the position once more (nothing when it was restored and not scrolled).
    ~PublicationChapterReaderScreen() override;

    const Publication &publication() const { return _publication; }
    const PublicationChapter &activeChapter() const { return _activeChapter; }
    const QString &languageCode() const { return _languageCode; }
    const QString &stateBookId() const { return _stateBookId; }
    const std::optional<PublicationChapterContent> &chapterContent() const { return _chapterContent; }
    const std::optional<ReadingRibbon> &initialRibbon() const { return _initialRibbon; }
    const ReadingAppearanceSettings &appearanceSettings() const { return _appearanceSettings; }
    const std::optional<PublicationTableOfContents> &tableOfContents() const
    {
        return _publicationTableOfContents;
    }
    double readingProgress() const { return _readingProgress; }
    bool tocVisible() const { return _tocVisible; }
    std::optional<qsizetype> activeTocIndex() const { return _activeTocIndex; }
    /// Whether a restore jump has not yet passed its frame.
    bool isRestoring() const { return _restoreDepth > 0; }
    bool restoredWithoutScroll() const { return _restoredWithoutScroll; }
    ReadingMarkedRange markedRange() const;

    QScrollArea *scrollView() const { return _scrollView; }
    QScrollBar *scrollBar() const;
    LunverisReadingContextBar *contextBar() const { return _contextBar; }
    LunverisChapterNavigation *chapterNavigation() const { return _navigation; }
    LunverisReadingProgressBar *progressBar() const { return _progressBar; }

    /// The position shown, as a ribbon; nothing without content or before the view has a size.
    std::optional<ReadingRibbon> currentRibbon() const;
    /// The excerpt stored with a position: up to 80 code units of text from offset; nothing when empty.
    static std::optional<QString> contentAnchor(const QString &text, qint64 offset);
    /// The excerpt's first occurrence in text, else the ribbon's offset clamped to the text. An empty
    /// excerpt counts as none.
    static qint64 legacyRestoreCharacterOffset(const ReadingRibbon &ribbon, const QString &text);
    bool hasDifferentPackageEvidence(const std::optional<CanonicalReadingAnchor> &anchor) const;
    /// The offset a restore of ribbon jumps to in the shown chapter.
    qint64 restoreTargetOffset(const ReadingRibbon &ribbon) const;
    /// The index of the last entry at or before offset (0 before the first); nothing without entries.
    std::optional<qsizetype> tableOfContentsIndexForOffset(qint64 offset) const;
    /// The offset of the first line of text that is exactly title, or -1.
    static qint64 sectionHeadingOffset(const QString &text, const QString &title);

    void restoreProgress();
    void saveProgress();
    void setTocVisibility(bool visible);
    void toggleTableOfContents();
    void openTableOfContentsEntry(const PublicationTableOfContentsEntry &entry,
                                  bool closeTableOfContents = false);
    void openChapter(const PublicationChapter &chapter, std::optional<QString> sectionAnchor = std::nullopt,
                     std::optional<qint64> sectionOffset = std::nullopt);
    /// The chapter before (-1) or after (+1) the shown one among those with content, or nothing.
    std::optional<PublicationChapter> adjacentChapter(int delta) const;
    std::optional<PublicationTableOfContentsEntry> adjacentTableOfContentsEntry(int delta) const;
    void setSearchResults(QList<PublicationSearchResult> results);
    void activateSearchResult(qsizetype index);
    void backToLibrary();

    /// Whether the table of contents stands beside the text (window at least 1100 wide).
    bool usesSideTableOfContents() const;

signals:
    /// The page moved on to a reader page for another place; the new page is given.
    void replacedBy(QWidget *page);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void firstShown();
    QCoro::Task<void> restoreTocVisibility();
    QCoro::Task<void> loadAppearance();
    void handleReaderScroll();
    void handleScrollRangeChanged();
    void persistTocVisibility(bool visible);
    void jumpToFraction(double fraction);
    std::optional<CanonicalCrossVersionRecoveryCandidate>
    automaticCrossVersionDestination(const CanonicalReadingAnchor &anchor,
                                     const QString &sourceLanguage) const;
    void replaceWith(const PublicationChapter &chapter, std::optional<ReadingRibbon> ribbon, bool handOnToc);
    void revealActiveTocEntry();
    void revealActiveMatch();
    void scrollToMark(const QString &key, double alignment);
    void applyTheme();
    void buildShell();
    void rebuildContextBar();
    void rebuildBody();
    void rebuildTocPanel();
    void rebuildNavigation();
    /// Chains the Tab order of the page's parts in their order on screen, after one was rebuilt.
    void orderTabStops();
    std::unique_ptr<QWidget> buildChapterText(const ReadingMarkedRange &range, const QString &key);
    std::unique_ptr<QWidget> buildPieces(const QList<ReadingChapterPiece> &pieces, const QString &key);
    std::unique_ptr<QWidget> buildTableOfContentsPanel();
    bool inTableOfContentsView() const;

    Publication _publication;
    PublicationChapter _chapter;
    QString _languageCode;
    ReadingRibbonStore &_ribbonStore;
    std::optional<ReadingRibbon> _initialRibbon;
    Options _options;
    std::optional<WorkModel> _workModel;
    QList<Publication> _workPublications;
    QString _stateBookId;
    std::shared_ptr<StudyMarkerStore> _bookmarkStore;
    std::shared_ptr<ReadingAppearanceSettingsStore> _appearanceStore;
    std::shared_ptr<PublicationTocVisibilityStore> _tocVisibilityStore;
    QPointer<PublicationWorkSelection> _publicationSelection;
    std::unique_ptr<PublicationWorkSelection> _ownSelection;

    PublicationChapter _activeChapter;
    std::optional<PublicationChapterContent> _chapterContent;
    /// The figure images of the chapter shown, decoded within its budget and kept across rebuilds.
    std::shared_ptr<ReadingFigureImageLoader> _figureImages;
    std::optional<PublicationTableOfContents> _publicationTableOfContents;
    std::optional<ReadingRibbonCanonicalAnchorResolver> _canonicalAnchorResolver;
    std::optional<CanonicalSamePackageRecoveryEvaluator> _samePackageRecoveryEvaluator;
    double _readingProgress = 0;
    qint64 _lastSavedCharacterOffset = -1;
    ReadingAppearanceSettings _appearanceSettings;
    bool _tocVisible = false;
    bool _tocVisibilityChanged = false;
    QList<PublicationSearchResult> _searchResults;
    qsizetype _activeSearchIndex = -1;
    QString _activeMatchKey;
    QString _revealKey;
    std::optional<qint64> _revealOffset;
    std::optional<QString> _revealAnchor;
    std::optional<qsizetype> _activeTocIndex;
    bool _tocNavigationPending = false;
    /// Narrower than the side panel needs: the table of contents was opened over the text.
    bool _tocSheetOpen = false;
    int _restoreDepth = 0;
    bool _restoredWithoutScroll = false;
    /// The fraction of the last jump, kept while the reader has not scrolled since.
    std::optional<double> _jumpFraction;
    /// The reader has scrolled the view (not the page's own jumps).
    bool _userScrolled = false;
    bool _shown = false;
    bool _replaced = false;

    LunverisReadingContextBar *_contextBar = nullptr;
    LunverisReadingProgressBar *_progressBar = nullptr;
    QWidget *_bodyArea = nullptr;
    QHBoxLayout *_bodyRow = nullptr;
    QWidget *_tocPanel = nullptr;
    QScrollArea *_scrollView = nullptr;
    QWidget *_unavailable = nullptr;
    LunverisChapterNavigation *_navigation = nullptr;
    QVBoxLayout *_pageLayout = nullptr;
    bool _sideLayout = false;
};

} // namespace lunveris
