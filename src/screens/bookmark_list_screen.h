#pragma once

#include "publications/publication.h"
#include "publications/work_model.h"
#include "reading/bookmark_list_model.h"
#include "reading/publication_chapter_reader_stores.h"
#include "reading/reader_marker.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace lunveris {

class PublicationLibrary;
class PublicationWorkSelection;
class ReaderPublicationDownloadController;
class ReadingRibbonStore;
class StudyMarkerStore;

/// What the chapter reader hands the study marker list besides its publication and ribbon store.
struct BookmarkListScreenOptions {
    QString stateBookId;
    QList<Publication> workPublications;
    /// Nothing when the reader was opened without work context (no marker is recovered then).
    std::optional<WorkModel> workModel;
    QPointer<PublicationWorkSelection> publicationSelection;
    PublicationLibrary *library = nullptr;
    ReaderPublicationDownloadController *downloadController = nullptr;
    /// The reader's stores, handed on to the readers the list opens; every read and change of the list
    /// goes through their marker store.
    PublicationChapterReaderStores stores;
    /// The system's clock when none is given.
    std::shared_ptr<const Clock> clock;
};

/// The page that lists the study markers of one book, in every language, in the order they were
/// stored, and lets the user open, edit and remove them. It applies no theme of its own.
///
/// A tap highlights a row, a double tap or "reader.go_to" opens the marker: in the chapter reader at its
/// place, or first on a recovery page when its passage changed in the version or language it would be
/// read in (BookmarkListModel decides). The list is loaded when the page is first shown and again after
/// every edit and whenever a reader opened from it has closed. Rows are built a few screens at a time as
/// the view or the keyboard focus reaches them, so that a book with thousands of markers shows at once. A
/// failed read lists nothing and says nothing. Closing the page returns to the reader below, without a
/// result.
///
/// Element keys: "bookmark-list" (the page), "bookmark-list-back", "bookmark-list-title",
/// "bookmark-list-rows", and per marker "bookmark-list-row-<id>", "bookmark-list-go-to-<id>" and
/// "bookmark-list-edit-<id>"; the dialogs' are those of BookmarkEditDialog.
class BookmarkListScreen : public QWidget {
    Q_OBJECT

public:
    using Options = BookmarkListScreenOptions;

    /// ribbonStore must outlive the page and the readers it opens.
    BookmarkListScreen(Publication publication, ReadingRibbonStore &ribbonStore, Options options,
                       QWidget *parent = nullptr);
    ~BookmarkListScreen() override;

    const BookmarkListModel &model() const { return _model; }
    /// The markers shown (empty while the first load runs or after a failed one).
    const QList<ReaderMarker> &markers() const { return _items; }
    const std::optional<QString> &highlightedMarkerId() const { return _highlightedMarkerId; }
    /// Whether a load has completed since the page was shown.
    bool isLoaded() const { return _loaded; }

    /// The dot of a marker colour: the palette's green, blue, red or purple, yellow for any other value.
    static QColor colorDotColor(QStringView color);
    /// The radius of that dot.
    static constexpr int colorDotRadius = 8;

    /// Loads the list again; clears the highlight when its marker is gone.
    QCoro::Task<void> refresh();
    /// Opens marker where BookmarkListModel says, through a recovery page where one is needed.
    QCoro::Task<void> open(ReaderMarker marker);
    /// The edit dialog and, from it, the removal.
    QCoro::Task<void> edit(ReaderMarker marker);
    void highlight(const QString &markerId);

signals:
    /// The list shown changed (after every load).
    void refreshed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool isShownOnNavigator() const;
    /// Whether the list is the page shown (the top of its navigator and visible): only then may a wait
    /// that ends push a page, so that one action opens one page.
    bool isShownOnTop() const;
    void rebuildRows();
    /// Builds up to count more rows after the last one built.
    void buildRows(qsizetype count);
    void buildRowsNearTheView();
    void buildRowsAfterFocus(QWidget *focused);
    void retranslate();
    void updateHighlight();
    QCoro::Task<void> openReader(MarkerOpenTarget target);
    QCoro::Task<void> showRecovery(ReaderMarker marker, ValidatedCrossVersionRecovery recovery);

    Publication _publication;
    ReadingRibbonStore &_ribbonStore;
    Options _options;
    BookmarkListModel _model;

    QList<ReaderMarker> _items;
    std::optional<QString> _highlightedMarkerId;
    bool _loaded = false;
    /// The rows are built from the first, a batch at a time, as the view or the focus reaches them.
    qsizetype _builtCount = 0;
    QPointer<QWidget> _lastTabStop;
    bool _shownOnce = false;

    QToolButton *_back;
    QLabel *_title;
    QScrollArea *_scroll;
    QWidget *_rows;
    QVBoxLayout *_rowLayout;
};

} // namespace lunveris
