#pragma once

#include "publications/publication.h"
#include "publications/publication_chapter.h"
#include "publications/publication_search_result.h"
#include "publications/publication_table_of_contents.h"
#include "reading/canonical_cross_version_recovery_result.h"
#include "reading/canonical_same_package_recovery_evaluator.h"
#include "reading/reading_chapter_composition.h"
#include "reading/reading_ribbon.h"
#include "reading/reading_ribbon_canonical_anchor_resolver.h"

#include <QList>
#include <QString>

#include <optional>

class QObject;

namespace lunveris {

struct CanonicalReadingAnchor;

/// Where a step or a row of the reader goes: an entry of the chapter's printed table of contents, another
/// chapter, or nowhere.
struct PublicationChapterReaderTarget {
    std::optional<PublicationTableOfContentsEntry> entry;
    std::optional<PublicationChapter> chapter;

    bool isSet() const { return entry || chapter; }
};

/// What the chapter navigation below the text shows: the place in the book and where its two buttons go
/// (a button without a target is disabled).
struct PublicationChapterReaderNavigation {
    QString positionLabel;
    PublicationChapterReaderTarget previous;
    PublicationChapterReaderTarget next;
};

/// One row of the table-of-contents panel: a chapter with its number below, or an entry of the printed
/// table with its page number at the end.
struct PublicationChapterReaderTocRow {
    /// The element key: "reading-toc-chapter-<chapterId>" or "reading-toc-entry-<index>".
    QString key;
    QString title;
    QString detail;
    bool detailBelow = false;
    bool selected = false;
    /// The entry the reader is at, drawn in the accent colour.
    bool active = false;
    PublicationChapterReaderTarget target;
};

/// The table-of-contents panel: the chapters of the publication in order, or, when the chapter text opens
/// with a printed table of contents, its heading and entries.
struct PublicationChapterReaderTocPanel {
    std::optional<QString> heading;
    QList<PublicationChapterReaderTocRow> rows;
};

/// Where an entry of the printed table of contents leads when it is not a section of the shown chapter:
/// the chapter whose title it is, at the line that is exactly that title when there is one.
struct PublicationChapterReaderEntryChapter {
    PublicationChapter chapter;
    std::optional<qint64> sectionOffset;
};

/// What a change of the table of contents' visibility asks of the page.
struct PublicationChapterReaderTocChange {
    /// The panel is to be built anew.
    bool rebuild = false;
    /// The visibility to store for the book.
    std::optional<bool> store;

    friend bool operator==(const PublicationChapterReaderTocChange &,
                           const PublicationChapterReaderTocChange &) = default;
};

/// What a scroll of the reading view changed.
struct PublicationChapterReaderScrollChange {
    bool progress = false;
    bool activeEntry = false;
};

/// The chapter reader's positions and navigation, without any widget: the chapter shown and its printed
/// table of contents, where a stored ribbon restores to (by the same-package status of its anchor, an
/// automatic cross-version move into this chapter, the excerpt or the stored offset), the ribbon of a
/// position, the entry the reader is at, the adjacent chapter and entry, the search results and the range
/// marked in the text, and what the context bar, the chapter navigation and the table-of-contents panel
/// show, and whether the table of contents is shown. The page shows what the model says and forwards the
/// reader's input to it.
///
/// Positions are fractions of the reading view's scroll range; offsets are UTF-16 code units into the
/// chapter text. Texts are looked up through a textContext below a ReaderLocalizations.
class PublicationChapterReaderModel {
public:
    PublicationChapterReaderModel(PublicationChapter chapter, QString languageCode, Publication publication,
                                  QString stateBookId, std::optional<ReadingRibbon> initialRibbon,
                                  std::optional<bool> initialTocVisible = std::nullopt);

    const Publication &publication() const { return _publication; }
    const QString &languageCode() const { return _languageCode; }
    const QString &stateBookId() const { return _stateBookId; }
    const std::optional<ReadingRibbon> &initialRibbon() const { return _initialRibbon; }
    const PublicationChapter &activeChapter() const { return _activeChapter; }
    /// Nothing when the chapter has no content in the language.
    const std::optional<PublicationChapterContent> &chapterContent() const { return _chapterContent; }
    const std::optional<PublicationTableOfContents> &tableOfContents() const { return _tableOfContents; }
    /// The entry of the printed table of contents the reader is at.
    std::optional<qsizetype> activeTocIndex() const { return _activeTocIndex; }

    // ----- positions

    /// The excerpt stored with a position: up to 80 code units of text from offset, never splitting a
    /// surrogate pair; nothing when empty.
    static std::optional<QString> contentAnchor(const QString &text, qint64 offset);
    /// The excerpt's first occurrence in text, else the ribbon's offset clamped to the text. An empty
    /// excerpt counts as none.
    static qint64 legacyRestoreCharacterOffset(const ReadingRibbon &ribbon, const QString &text);
    /// Whether anchor names another version or content hash than the publication's catalog evidence;
    /// never without an anchor or without both catalog values.
    bool hasDifferentPackageEvidence(const std::optional<CanonicalReadingAnchor> &anchor) const;
    /// The destination of the automatic cross-version policy for anchor, when it lies in the shown chapter.
    std::optional<CanonicalCrossVersionRecoveryCandidate>
    automaticCrossVersionDestination(const CanonicalReadingAnchor &anchor,
                                     const QString &sourceLanguage) const;
    /// The offset a restore of ribbon jumps to in the shown chapter, which must have content.
    qint64 restoreTargetOffset(const ReadingRibbon &ribbon) const;
    /// The fraction the initial ribbon restores to; nothing without content or when the ribbon belongs to
    /// another book, chapter or language.
    std::optional<double> restoreFraction() const;
    /// The ribbon of the position at fraction of the shown text, with its excerpt and canonical anchor;
    /// nothing without content.
    std::optional<ReadingRibbon> ribbonAt(double fraction) const;

    /// The view jumped to fraction on its own (a restore): until the reader scrolls, the position stays
    /// there and nothing is saved.
    void jumpedTo(double fraction);
    /// The reader scrolled the view, to fraction of its range while it is shown.
    PublicationChapterReaderScrollChange scrolledTo(std::optional<double> fraction);
    /// The fraction a change of the text's height keeps, while the reader has not scrolled since a jump.
    std::optional<double> keptJumpFraction() const;
    /// The position shown, given the view's own fraction: the jump's while the reader has not scrolled.
    double shownFraction(double viewFraction) const;
    /// The ribbon to save for the view's fraction: nothing after a jump the reader has not scrolled from
    /// (unless the restored place is to be saved), or when the chapter and offset are the ones saved last.
    std::optional<ReadingRibbon> ribbonToSave(double viewFraction);
    /// The initial ribbon is a place the reader moved to rather than the stored position: once restored,
    /// it is saved like a position the reader scrolled to.
    void setSavesRestoredPosition(bool saves) { _savesRestoredPosition = saves; }
    double readingProgress() const { return _readingProgress; }
    bool restoredWithoutScroll() const { return _restoredWithoutScroll; }
    /// The reader has scrolled the view (not the page's own jumps).
    bool userScrolled() const { return _userScrolled; }

    // ----- table of contents and chapters

    /// The index of the last entry at or before offset (0 before the first); nothing without entries.
    std::optional<qsizetype> tableOfContentsIndexForOffset(qint64 offset) const;
    /// The offset of the first line of text that is exactly title, or -1.
    static qint64 sectionHeadingOffset(const QString &text, const QString &title);
    /// The chapter before (-1) or after (+1) the shown one among those with content, or nothing; nothing
    /// either while a printed table of contents of more than one entry steps through its entries.
    std::optional<PublicationChapter> adjacentChapter(int delta) const;
    std::optional<PublicationTableOfContentsEntry> adjacentTableOfContentsEntry(int delta) const;
    /// The chapter an entry leads to (see PublicationChapterReaderEntryChapter); nothing when it is a
    /// section of the shown chapter.
    std::optional<PublicationChapterReaderEntryChapter>
    entryChapter(const PublicationTableOfContentsEntry &entry) const;
    /// Marks entry's section in the shown chapter and makes it the active entry; false without content.
    bool revealEntry(const PublicationTableOfContentsEntry &entry);
    /// Marks the section heading at offset in the shown chapter.
    void revealSection(qint64 offset, const QString &anchor);
    /// A move to an entry was revealed; whether one was under way.
    bool finishTocNavigation();
    /// The ribbon that opens chapter at the section heading anchor at offset.
    ReadingRibbon sectionRibbon(const PublicationChapter &chapter, const QString &anchor,
                                qint64 offset) const;

    // ----- whether the table of contents is shown

    /// The book's visibility of the table of contents: beside the text where there is room for it (side),
    /// else only while its sheet is open over the text.
    bool tocVisible() const { return _tocVisible; }
    bool tocSheetOpen() const { return _tocSheetOpen; }
    bool showsTocPanel(bool side) const { return _tocVisible && (side || _tocSheetOpen); }
    /// The reader shows or hides the table of contents.
    PublicationChapterReaderTocChange setTocVisible(bool visible);
    /// The table-of-contents action: beside the text it shows or hides the panel; without room it opens
    /// or closes the sheet, and the visibility follows the sheet.
    PublicationChapterReaderTocChange toggleTableOfContents(bool side);
    /// The visibility stored for the book, read once the page is shown: it applies unless the reader has
    /// changed it meanwhile or the page was given one. Whether it changed.
    bool applyStoredTocVisibility(bool visible);
    /// An entry chosen in the open sheet closes it and stores the table of contents as hidden.
    PublicationChapterReaderTocChange closeTocSheetAfterEntry(bool side);
    /// Another chapter opens: an open sheet closes first.
    PublicationChapterReaderTocChange closeTocForAnotherChapter();
    /// The sheet closed, in whatever way, while the page is shown: the table of contents is hidden and
    /// stored so.
    PublicationChapterReaderTocChange tocSheetClosed();
    /// Escape: closes the search bar and hides the table of contents (stored hidden when it was shown);
    /// nothing when the search bar is closed and the table of contents hidden.
    std::optional<PublicationChapterReaderTocChange> closeTransientControls(bool searchOpen);
    /// A chapter row of the shown chapter was chosen: the panel or the sheet closes.
    PublicationChapterReaderTocChange closeTocInChapter(bool side);

    // ----- search

    void setSearchResults(QList<PublicationSearchResult> results);
    /// Shows the chapter of the result at index and marks the match; false for an index out of range. A
    /// match in another chapter ends a revealed section, which belonged to the chapter shown before.
    bool activateSearchResult(qsizetype index);
    qsizetype searchResultCount() const { return _searchResults.size(); }
    /// The active match, or -1.
    qsizetype activeSearchIndex() const { return _activeSearchIndex; }
    /// Whether the active match is a chapter title's, which marks nothing in the text.
    bool activeSearchResultIsTitleMatch() const;
    /// One match on (+1) or back (-1), wrapping around at both ends; the first when none is active;
    /// false without results.
    bool moveSearch(int delta);
    /// The search bar's counter: the active position (0 when none is active), " / ", the count.
    QString searchCounter() const;
    /// The active search match (in the shown chapter or not), else the revealed section, else nothing.
    ReadingMarkedRange markedRange() const;
    /// Whether the text shows the printed table of contents: no search match is active and no section
    /// revealed.
    bool showsTableOfContentsView() const;
    /// Where the body after the printed table of contents starts in the chapter text.
    qint64 tableOfContentsBodyStart() const;

    // ----- what the page shows

    QString title() const;
    QString languageLabel(const QObject *textContext) const;
    PublicationChapterReaderNavigation navigation(const QObject *textContext) const;
    PublicationChapterReaderTocPanel tocPanel(const QObject *textContext) const;

private:
    void showChapter(PublicationChapter chapter, std::optional<PublicationChapterContent> content);
    QString chapterLabel(const QObject *textContext, const PublicationChapter &chapter) const;
    PublicationChapterReaderTarget step(int delta) const;
    bool searchMatchActive() const;

    Publication _publication;
    QString _languageCode;
    QString _stateBookId;
    std::optional<ReadingRibbon> _initialRibbon;
    CanonicalSamePackageRecoveryEvaluator _samePackageRecoveryEvaluator;

    PublicationChapter _activeChapter;
    std::optional<PublicationChapterContent> _chapterContent;
    std::optional<PublicationTableOfContents> _tableOfContents;
    std::optional<ReadingRibbonCanonicalAnchorResolver> _canonicalAnchorResolver;
    std::optional<qsizetype> _activeTocIndex;
    /// A move to an entry is being revealed: scrolling does not change the active entry meanwhile.
    bool _tocNavigationPending = false;

    QList<PublicationSearchResult> _searchResults;
    qsizetype _activeSearchIndex = -1;
    std::optional<qint64> _revealOffset;
    std::optional<QString> _revealAnchor;

    std::optional<bool> _initialTocVisible;
    bool _tocVisible = false;
    /// Narrower than the side panel needs: the table of contents was opened over the text.
    bool _tocSheetOpen = false;
    /// The reader changed the visibility, which the stored one then no longer overrides.
    bool _tocVisibilityChanged = false;

    double _readingProgress = 0;
    bool _restoredWithoutScroll = false;
    /// The fraction of the last jump, kept while the reader has not scrolled since.
    std::optional<double> _jumpFraction;
    bool _userScrolled = false;
    bool _savesRestoredPosition = false;
    qint64 _lastSavedCharacterOffset = -1;
    QString _lastSavedChapterId;
};

} // namespace lunveris
