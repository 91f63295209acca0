#pragma once

#include "publications/publication_chapter_list_model.h"
#include "reading/publication_chapter_reader_stores.h"
#include "reading/reading_ribbon.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QHBoxLayout;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace lunveris {

class PlainTextLabel;
class PublicationLibrary;
class PublicationPackageDownloader;
class PublicationWorkSelection;
class ReaderPublicationDownloadController;
class ReadingRibbonStore;
class TimerFactory;

/// The optional inputs of the chapter list.
struct PublicationChapterListOptions {
    /// Without it (or without a library) editions that are not installed cannot be chosen.
    ReaderPublicationDownloadController *downloadController = nullptr;
    PublicationLibrary *library = nullptr;
    /// Only handed on to the pages that replace this one, like the catalog address.
    PublicationPackageDownloader *packageDownloader = nullptr;
    QUrl catalogUri;
    /// The installed publications of the work; the page keeps its own copy.
    QList<Publication> workPublications;
    /// The position handed on to the readers the page opens.
    std::optional<ReadingRibbon> initialRibbon;
    /// The search page's debounce timers; Qt's when none are given.
    std::shared_ptr<TimerFactory> searchTimers;
    /// The stores of the readers the page and its search page open (required for them).
    PublicationChapterReaderStores readerStores;
};

/// The page of one installed language edition of a work: its cover, a chooser of the reading
/// language, which switches to another installed edition or downloads a missing one, and its chapters,
/// each of which opens the chapter reader above the page. Switching editions replaces the page (inside
/// an access guard for the same account and work when it stands in one), so "reader.library" always
/// returns to the page below.
///
/// Element keys: "publication-chapter-list" (the page), "chapter-list-library", "chapter-list-title",
/// "chapter-list-search", "chapter-list-reading-language", "chapter-list-language-label" (one edition)
/// or "chapter-list-language-selector" (several), "chapter-list-download" with
/// "chapter-list-download-text", "chapter-list-download-progress", "chapter-list-download-cancel" and
/// "chapter-list-download-retry", "chapter-list-chapters", "chapter-list-unavailable" and
/// "chapter-list-chapter-<chapterId>".
class PublicationChapterListScreen : public QWidget {
    Q_OBJECT

public:
    using Options = PublicationChapterListOptions;

    /// ribbonStore must outlive the page, and the controllers, library and downloader of options every
    /// page they are handed to.
    PublicationChapterListScreen(Publication publication, WorkModel work,
                                 QPointer<PublicationWorkSelection> publicationSelection,
                                 ReadingRibbonStore &ribbonStore, QString stateBookId, Options options = {},
                                 QWidget *parent = nullptr);
    ~PublicationChapterListScreen() override;

    const PublicationChapterListModel &model() const { return _model; }
    const QString &stateBookId() const { return _stateBookId; }
    const Options &options() const { return _options; }
    /// The language shown; nothing before the page was first shown or when the publication lists none.
    const std::optional<QString> &languageCode() const { return _languageCode; }
    /// The language of the download this page shows.
    const std::optional<QString> &downloadLanguageCode() const { return _downloadLanguageCode; }

    /// Runs the language selection for languageCode: shows an installed edition (replacing the page when
    /// it is another publication) or downloads a missing one, and completes when that has ended.
    QCoro::Task<void> selectLanguage(QString languageCode);
    /// Opens the chapter reader above the page.
    void openChapter(const PublicationChapter &chapter);
    /// Opens the search page above the page.
    void openSearch();

signals:
    /// The page moved on to a chapter list of another edition; the new page is given.
    void replacedBy(QWidget *page);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void firstShown();
    void build();
    /// The body's side padding follows the window's width.
    void applyPadding();
    void retranslate();
    void updateDownload();
    void clearDownload();
    void startSelection(const QString &languageCode);
    void close();
    void replaceWith(Publication publication, QList<Publication> workPublications,
                     std::optional<ReadingRibbon> initialRibbon);
    bool isShownOnTop() const;
    /// An edition whose download started here completed and was loaded from the library.
    struct ArrivedEdition {
        QString publicationId;
        Publication publication;
    };
    /// Records the edition as the work's selection and replaces the page with its chapter list.
    void showArrivedEdition(const ArrivedEdition &arrived);

    PublicationChapterListModel _model;
    QPointer<PublicationWorkSelection> _publicationSelection;
    std::unique_ptr<PublicationWorkSelection> _ownSelection;
    ReadingRibbonStore &_ribbonStore;
    QString _stateBookId;
    Options _options;
    std::optional<QString> _languageCode;
    std::optional<QString> _downloadLanguageCode;
    /// The edition that arrived while another page stood above this one.
    std::optional<ArrivedEdition> _arrivedEdition;
    QString _announced;
    bool _shown = false;
    bool _replaced = false;

    QPushButton *_library = nullptr;
    PlainTextLabel *_title = nullptr;
    QPushButton *_search = nullptr;
    QScrollArea *_scroll = nullptr;
    QHBoxLayout *_content = nullptr;
    PlainTextLabel *_languageHeading = nullptr;
    PlainTextLabel *_languageLabel = nullptr;
    QComboBox *_languageSelector = nullptr;
    QWidget *_downloadBlock = nullptr;
    PlainTextLabel *_downloadText = nullptr;
    QProgressBar *_downloadProgress = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_retry = nullptr;
    PlainTextLabel *_chaptersHeading = nullptr;
    QVBoxLayout *_rows = nullptr;
};

} // namespace lunveris
