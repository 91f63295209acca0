/*
 * Offers a search page over one language edition of a publication. Each edit of the text field
 * goes straight to a PublicationSearchController, and each changed signal from it switches a
 * stacked layout between a progress indicator, a no-results label and a scrolling result list.
 * Activating a result pushes a chapter reader at that result's ribbon; the back button and Escape
 * pop this page when it is on top. Texts and the first focus are set on the first show, and the
 * body padding follows the adaptive page padding at each resize.
 */
#include "screens/publication_search_screen.h"

#include "design/lunveris_metrics.h"
#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "design/views/lunveris_icons.h"
#include "design/views/reader_adaptive_layout.h"
#include "i18n/reader_localizations.h"
#include "publications/publication_search_controller.h"
#include "publications/views/publication_search_result_list.h"
#include "reading/reading_ribbon.h"
#include "screens/publication_chapter_reader_screen.h"
#include "ui/circular_progress_indicator.h"
#include "ui/icon_text_button.h"
#include "ui/page_navigator.h"
#include "ui/plain_text_label.h"
#include "ui/run_after_layout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <utility>

namespace lunveris {

using namespace Qt::StringLiterals;

namespace {

constexpr int searchAppBarHeight = 56;
constexpr int searchFieldGap = LunverisMetrics::spaceSmall;
constexpr int searchProgressSize = 40;

/// The back arrow, pointing to the start side of the page.
QIcon searchBackIcon(const QWidget *widget)
{
    const QIcon back =
        lunverisIcon(LunverisIconGlyph::arrowBack, widget->palette().color(QPalette::WindowText));
    // Left-to-right layouts use the icon as is; right-to-left ones get a 24 by 24 pixmap at the
    // device pixel ratio, mirrored horizontally.
    if (widget->layoutDirection() != Qt::RightToLeft) {
        return back;
    }
    return QIcon(
        back.pixmap(QSize(24, 24), widget->devicePixelRatioF()).transformed(QTransform::fromScale(-1, 1)));
}

} // namespace

PublicationSearchScreen::PublicationSearchScreen(Publication publication, QString languageCode,
                                                 ReadingRibbonStore &ribbonStore, Options options,
                                                 QWidget *parent)
    : QWidget(parent)
    , _publication(std::move(publication))
    , _languageCode(std::move(languageCode))
    , _ribbonStore(ribbonStore)
    , _stateBookId(options.stateBookId.value_or(_publication.bookId()))
    , _readerStores(std::move(options.readerStores))
    , _controller(std::make_unique<PublicationSearchController>(_publication, _languageCode,
                                                                std::move(options.timers)))
{
    setObjectName(u"publication-search"_s);
    applyLunverisReaderDesign(this, LunverisVisualMode::light);
    // A plain white page, as the chapter list below it.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    setPalette(white);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *appBar = new QWidget;
    appBar->setObjectName(u"publication-search-app-bar"_s);
    appBar->setFixedHeight(searchAppBarHeight);
    auto *appBarLayout = new QHBoxLayout(appBar);
    appBarLayout->setContentsMargins(8, 0, 16, 0);
    appBarLayout->setSpacing(8);
    _back = new IconTextButton;
    _back->setObjectName(u"publication-search-back"_s);
    _back->setShowLabel(false);
    // The back button pops this page through close, the same as Escape.
    connect(_back, &QAbstractButton::clicked, this, &PublicationSearchScreen::close);
    appBarLayout->addWidget(_back);
    _title = new PlainTextLabel;
    _title->setObjectName(u"publication-search-title"_s);
    _title->alignToLayoutStart(Qt::AlignVCenter);
    _title->setFont(LunverisReaderDesign::theme(LunverisVisualMode::light)
                        .font(LunverisTextRole::largeTitle, _title->font()));
    appBarLayout->addWidget(_title, 1);
    layout->addWidget(appBar);

    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    _body = bodyLayout;
    // Runs after _body is set, because applyPadding writes its margins.
    applyPadding();
    bodyLayout->setSpacing(searchFieldGap);
    _field = new QLineEdit;
    _field->setObjectName(u"publication-search-field"_s);
    _field->setClearButtonEnabled(true);
    // Every text change, including a clear from the clear button, becomes a new query.
    connect(_field, &QLineEdit::textChanged, _controller.get(), &PublicationSearchController::setQuery);
    bodyLayout->addWidget(_field);

    auto *states = new QWidget;
    _states = new QStackedLayout(states);

    _progressPage = new QWidget;
    auto *progressLayout = new QVBoxLayout(_progressPage);
    _progress = new CircularProgressIndicator;
    _progress->setObjectName(u"publication-search-progress"_s);
    _progress->setFixedSize(searchProgressSize, searchProgressSize);
    progressLayout->addWidget(_progress, 0, Qt::AlignCenter);
    // Stack order: progress page, no-results label, result list.
    _states->addWidget(_progressPage);

    _noResults = new PlainTextLabel;
    _noResults->setObjectName(u"publication-search-no-results"_s);
    _noResults->setAlignment(Qt::AlignCenter);
    _noResults->setWordWrap(true);
    _noResults->setForegroundRole(QPalette::PlaceholderText);
    _states->addWidget(_noResults);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"publication-search-results"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    _results = new PublicationSearchResultList;
    scroll->setWidget(_results);
    _results->setScrollArea(scroll);
    // Indices outside the controller's current results are ignored.
    connect(_results, &PublicationSearchResultList::activated, this, [this](qsizetype index) {
        if (index >= 0 && index < _controller->results().size()) {
            openResult(_controller->results().at(index));
        }
    });
    _resultsPage = scroll;
    _states->addWidget(_resultsPage);
    bodyLayout->addWidget(states, 1);
    layout->addWidget(body, 1);

    connect(_controller.get(), &PublicationSearchController::changed, this,
            &PublicationSearchScreen::showState);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape works while focus is anywhere in this page, the field included.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &PublicationSearchScreen::close);
    // Sets the first state before any search has run.
    showState();
}

// Members such as _controller are destroyed before QWidget's destructor deletes child widgets such
// as _field.
PublicationSearchScreen::~PublicationSearchScreen()
{
    // The field's last change must not reach a controller that is going.
    disconnect(_field, nullptr, _controller.get(), nullptr);
}

void PublicationSearchScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs once; later shows only pass through to QWidget.
    if (_shown) {
        return;
    }
    _shown = true;
    // Without localizations, the texts are still set once but never follow a language change.
    if (ReaderLocalizations *localizations = ReaderLocalizations::find(this)) {
        connect(localizations, &ReaderLocalizations::changed, this, &PublicationSearchScreen::retranslate);
    }
    retranslate();
    // Focus waits for layout, so the field has its final geometry when it takes focus.
    runAfterLayout(this, [this] { _field->setFocus(Qt::OtherFocusReason); });
}

void PublicationSearchScreen::applyPadding()
{
    // The adaptive padding is truncated to whole pixels.
    const int padding = static_cast<int>(ReaderAdaptiveLayout::pagePadding(this));
    // The same padding on both sides, the field gap at the top and none at the bottom.
    _body->setContentsMargins(padding, searchFieldGap, padding, 0);
}

void PublicationSearchScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyPadding();
}

void PublicationSearchScreen::retranslate()
{
    _title->setText(readerText(this, u"reader.search"));
    const QString label = readerText(this, u"reader.search_publication");
    _field->setPlaceholderText(label);
    _field->setAccessibleName(label);
    _noResults->setText(readerText(this, u"reader.no_results"));
    _back->setLabel(readerText(this, u"reader.chapters"));
    // The icon is rebuilt here, so it follows the current palette colour and layout direction.
    _back->setIcon(searchBackIcon(this));
}

void PublicationSearchScreen::showState()
{
    const PublicationSearchController &controller = *_controller;
    // A running search takes precedence over an empty result list.
    if (controller.isSearching()) {
        _states->setCurrentWidget(_progressPage);
    } else if (controller.results().isEmpty()) {
        _states->setCurrentWidget(_noResults);
    } else {
        _states->setCurrentWidget(_resultsPage);
    }
    // Results of an earlier query never stay behind the busy state.
    if (controller.isSearching() || controller.results().isEmpty()) {
        // The list is cleared only when it still holds items, avoiding an empty reset.
        if (_results->count() > 0) {
            _results->setResults({});
        }
    } else {
        _results->setResults(controller.results());
    }
}

void PublicationSearchScreen::openResult(const PublicationSearchResult &result)
{
    PageNavigator *navigator = PageNavigator::of(this);
    // Without a navigator, activating a result does nothing.
    if (navigator == nullptr) {
        return;
    }
    PublicationChapterReaderScreen::Options options;
    options.stateBookId = _stateBookId;
    options.setStores(_readerStores);
    options.saveRestoredPosition = true;
    (void)navigator->push(std::make_unique<PublicationChapterReaderScreen>(
        result.chapter(), PublicationSearchController::ribbonFor(result, _stateBookId, _languageCode),
        _languageCode, _publication, _ribbonStore, std::move(options)));
}

void PublicationSearchScreen::close()
{
    PageNavigator *navigator = PageNavigator::of(this);
    // Pops only when this page is on top, so a close while a reader covers it does nothing.
    if (navigator != nullptr && navigator->top() == this) {
        navigator->pop();
    }
}

} // namespace lunveris
