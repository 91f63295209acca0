#pragma once

#include "publications/publication.h"
#include "reading/publication_chapter_reader_stores.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedLayout;
class QVBoxLayout;

namespace lunveris {

class CircularProgressIndicator;
class IconTextButton;
class PlainTextLabel;
class PublicationSearchController;
class PublicationSearchResult;
class PublicationSearchResultList;
class ReadingRibbonStore;
class TimerFactory;

/// The optional inputs of the search page.
struct PublicationSearchScreenOptions {
    /// The key of the work's reading state, under which the readers it opens save; default: the
    /// publication's book id.
    std::optional<QString> stateBookId;
    /// The debounce timers; Qt's when none are given.
    std::shared_ptr<TimerFactory> timers;
    /// The stores of the readers it opens (required for them).
    PublicationChapterReaderStores readerStores;
};

/// The page that searches one installed publication in one language and opens the chapter reader at
/// a hit, above itself.
///
/// Element keys: "publication-search" (the page), "publication-search-back", "publication-search-title",
/// "publication-search-field", "publication-search-progress", "publication-search-no-results",
/// "publication-search-results" with the rows "publication-search-result-<index>".
class PublicationSearchScreen : public QWidget {
    Q_OBJECT

public:
    using Options = PublicationSearchScreenOptions;

    /// ribbonStore must outlive the page.
    PublicationSearchScreen(Publication publication, QString languageCode, ReadingRibbonStore &ribbonStore,
                            Options options = {}, QWidget *parent = nullptr);
    ~PublicationSearchScreen() override;

    const QString &stateBookId() const { return _stateBookId; }
    PublicationSearchController &controller() const { return *_controller; }
    QLineEdit *field() const { return _field; }
    PublicationSearchResultList *resultList() const { return _results; }

    /// Opens the chapter reader above the page at result.
    void openResult(const PublicationSearchResult &result);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void retranslate();
    /// The side padding follows the window's width.
    void applyPadding();
    void showState();
    void close();

    Publication _publication;
    QString _languageCode;
    ReadingRibbonStore &_ribbonStore;
    QString _stateBookId;
    PublicationChapterReaderStores _readerStores;
    std::unique_ptr<PublicationSearchController> _controller;
    bool _shown = false;

    IconTextButton *_back = nullptr;
    PlainTextLabel *_title = nullptr;
    QLineEdit *_field = nullptr;
    QVBoxLayout *_body = nullptr;
    QStackedLayout *_states = nullptr;
    CircularProgressIndicator *_progress = nullptr;
    QLabel *_noResults = nullptr;
    PublicationSearchResultList *_results = nullptr;
    QWidget *_resultsPage = nullptr;
    QWidget *_progressPage = nullptr;
};

} // namespace lunveris
