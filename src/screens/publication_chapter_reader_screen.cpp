#include "screens/publication_chapter_reader_screen.h"

#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "design/views/lunveris_reading_typography.h"
#include "design/views/reader_adaptive_layout.h"
#include "i18n/reader_localizations.h"
#include "platform/detach.h"
#include "platform/json_value.h"
#include "publications/publication_language_label.h"
#include "publications/publication_work_selection.h"
#include "publications/views/publication_table_of_contents_view.h"
#include "reading/canonical_cross_version_recovery_evaluator.h"
#include "reading/canonical_reading_anchor.h"
#include "reading/publication_toc_visibility_store.h"
#include "reading/reading_appearance_settings_store.h"
#include "reading/reading_figure_image_loader.h"
#include "reading/reading_ribbon_store.h"
#include "reading/study_marker_store.h"
#include "reading/views/lunveris_chapter_navigation.h"
#include "reading/views/lunveris_reading_context_bar.h"
#include "reading/views/lunveris_reading_progress_bar.h"
#include "reading/views/reading_column.h"
#include "reading/views/reading_figure_view.h"
#include "reading/views/reading_text_piece.h"
#include "screens/publication_access_guard.h"
#include "ui/focus_within.h"
#include "ui/icon_text_button.h"
#include "ui/keyboard_focus_ring.h"
#include "ui/page_navigator.h"
#include "ui/plain_text_label.h"
#include "ui/reduced_motion.h"
#include "ui/retranslator.h"
#include "ui/run_after_layout.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lunveris {

using namespace Qt::StringLiterals;

namespace {

constexpr int sideTableOfContentsWidth = 320;
constexpr int titleGap = 24;
constexpr int endClearance = 64;
constexpr int revealDurationMs = 180;
constexpr qint64 excerptLength = 80;

/// round(x), halves away from zero, as every offset worked out from a fraction.
qint64 roundHalfAway(double value)
{
    return static_cast<qint64>(std::llround(value));
}

double clampFraction(double value)
{
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

/// The reading column inside the scroll view: centred, at most the reading width, with the page
/// padding at the sides and 24 (compact) or 32 above and below.
class ReadingPageContent final : public QWidget {
public:
    ReadingPageContent(ReadingColumn *column, double preferredWidth, QWidget *parent = nullptr)
        : QWidget(parent), _column(column), _preferredWidth(preferredWidth)
    {
        _column->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        _column->installEventFilter(this);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return 2 * verticalPadding() + _column->heightForWidth(columnWidth(width));
    }
    QSize sizeHint() const override { return {width(), heightForWidth(width())}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const int column = columnWidth(width());
        _column->setGeometry((width() - column) / 2, verticalPadding(), column,
                             _column->heightForWidth(column));
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == _column && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    int verticalPadding() const { return ReaderAdaptiveLayout::isCompact(this) ? 24 : 32; }
    int columnWidth(int width) const
    {
        const double padding = ReaderAdaptiveLayout::pagePadding(this);
        double reading = ReaderAdaptiveLayout::readingWidth(this, _preferredWidth);
        if (std::isnan(reading)) {
            reading = _preferredWidth;
        }
        const double available = std::max(0.0, width - 2 * padding);
        return static_cast<int>(std::floor(std::max(0.0, std::min(reading, available))));
    }

    ReadingColumn *_column;
    double _preferredWidth;
};

/// One row of the table-of-contents panel: a title with a line below or a page number at the end.
class TableOfContentsRow final : public QAbstractButton {
public:
    TableOfContentsRow(QString title, QString detail, bool detailBelow, bool selected, bool active,
                       QWidget *parent = nullptr)
        : QAbstractButton(parent)
        , _detail(std::move(detail))
        , _detailBelow(detailBelow)
        , _selected(selected)
        , _active(active)
    {
        setText(title);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    bool isSelectedRow() const { return _selected; }
    bool isActiveRow() const { return _active; }
    QSize sizeHint() const override
    {
        const int lines = _detailBelow ? 2 : 1;
        return {sideTableOfContentsWidth, 16 + lines * fontMetrics().lineSpacing() + 4};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const LunverisSemanticColors &colors = lunverisColors(this);
        if (_selected || underMouse() || hasFocus()) {
            QColor tint = colors.accent;
            tint.setAlphaF(_selected ? 0.12 : 0.06);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint);
            painter.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 8, 8);
        }
        const QColor titleColour = _active ? colors.accent : colors.textPrimary;
        const QColor detailColour = _active ? colors.accent : colors.textMuted;
        const QRect inner = rect().adjusted(16, 8, -16, -8);
        const QFontMetrics metrics(font());
        const Qt::LayoutDirection direction = layoutDirection();
        if (_detailBelow) {
            painter.setPen(titleColour);
            const QRect titleBox(inner.left(), inner.top(), inner.width(), metrics.lineSpacing());
            painter.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
                             metrics.elidedText(text(), Qt::ElideRight, inner.width()));
            QFont small = font();
            small.setPixelSize(std::max(10, font().pixelSize() - 2));
            painter.setFont(small);
            painter.setPen(detailColour);
            painter.drawText(QRect(inner.left(), titleBox.bottom() + 2, inner.width(), metrics.lineSpacing()),
                             Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, _detail);
            return;
        }
        const int detailWidth = metrics.horizontalAdvance(_detail) + 8;
        const QRect titleBox(inner.left(), inner.top(), inner.width() - detailWidth, inner.height());
        const QRect detailBox(inner.right() - detailWidth + 1, inner.top(), detailWidth, inner.height());
        painter.setPen(titleColour);
        painter.drawText(QStyle::visualRect(direction, inner, titleBox),
                         Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
                         metrics.elidedText(text(), Qt::ElideRight, titleBox.width()));
        painter.setPen(detailColour);
        painter.drawText(QStyle::visualRect(direction, inner, detailBox),
                         Qt::AlignVCenter | Qt::AlignTrailing | Qt::TextSingleLine, _detail);
    }
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    QString _detail;
    bool _detailBelow;
    bool _selected;
    bool _active;
};

/// A panel of the palette's surface colour.
class SurfacePanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), lunverisColors(this).surface);
    }
};

QString languageLabelOf(const QObject *context, const QString &languageCode)
{
    return publicationLanguageLabel(context, PublicationLanguage{languageCode}, false);
}

} // namespace

PublicationChapterReaderScreen::PublicationChapterReaderScreen(PublicationChapter chapter,
                                                               std::optional<ReadingRibbon> initialRibbon,
                                                               QString languageCode, Publication publication,
                                                               ReadingRibbonStore &ribbonStore,
                                                               Options options, QWidget *parent)
    : QWidget(parent)
    , _publication(std::move(publication))
    , _chapter(std::move(chapter))
    , _languageCode(std::move(languageCode))
    , _ribbonStore(ribbonStore)
    , _initialRibbon(std::move(initialRibbon))
    , _options(std::move(options))
    , _workModel(_options.workModel)
    , _workPublications(_options.workPublications.value_or(QList<Publication>{_publication}))
    , _stateBookId(_options.stateBookId.value_or(_publication.bookId()))
    , _bookmarkStore(_options.bookmarkStore ? _options.bookmarkStore : std::make_shared<StudyMarkerStore>())
    , _appearanceStore(_options.appearanceStore ? _options.appearanceStore
                                                : std::make_shared<ReadingAppearanceSettingsStore>())
    , _tocVisibilityStore(_options.tocVisibilityStore ? _options.tocVisibilityStore
                                                      : std::make_shared<PublicationTocVisibilityStore>())
    , _publicationSelection(_options.publicationSelection)
    , _activeChapter(_chapter)
    , _activeMatchKey(u"reading-active-search-match"_s)
    , _revealKey(u"reading-reveal-mark"_s)
{
    setObjectName(u"lunveris-reading-shell"_s);
    // A click on the page gives the focus to its reading view (focusInEvent). Tab never stops at the page
    // itself, so it carries no focus proxy either: Qt counts a widget with a proxy as a stop of its own.
    setFocusPolicy(Qt::ClickFocus);
    // Steps of the first show that need no view.
    _chapterContent = _activeChapter.contentForLanguage(_languageCode);
    _figureImages = std::make_shared<ReadingFigureImageLoader>();
    _canonicalAnchorResolver.emplace(
        CanonicalReadingAnchorResolver(_activeChapter.chapterId(), _languageCode, _publication));
    _samePackageRecoveryEvaluator.emplace(_activeChapter.chapterId(), _languageCode, _publication);
    if (_chapterContent) {
        _publicationTableOfContents = parsePublicationTableOfContents(_chapterContent->content());
    }
    _tocVisible = _options.initialTocVisible.value_or(false);
    _activeTocIndex = tableOfContentsIndexForOffset(_initialRibbon ? _initialRibbon->characterOffset : 0);
    _readingProgress = _initialRibbon ? clampFraction(_initialRibbon->scrollFraction) : 0.0;
    applyTheme();
    // The texts come from the translations above the page, which it finds once it is placed.
    new Retranslator(this, [this] {
        if (_pageLayout == nullptr) {
            buildShell();
        } else {
            rebuildContextBar();
            rebuildTocPanel();
            rebuildNavigation();
        }
    });
}

PublicationChapterReaderScreen::~PublicationChapterReaderScreen()
{
    _restoreDepth = 0;
    // The view is still there while the page is taken down, so the last position is saved.
    try {
        saveProgress();
    } catch (...) {
        reportUnhandledException(u"PublicationChapterReaderScreen::~PublicationChapterReaderScreen");
    }
    if (_scrollView != nullptr) {
        disconnect(_scrollView->verticalScrollBar(), nullptr, this, nullptr);
    }
}

QScrollBar *PublicationChapterReaderScreen::scrollBar() const
{
    return _scrollView ? _scrollView->verticalScrollBar() : nullptr;
}

bool PublicationChapterReaderScreen::usesSideTableOfContents() const
{
    const std::optional<double> width = ReaderAdaptiveLayout::windowWidth(this);
    return !width || *width >= ReaderAdaptiveLayout::sideTableOfContentsWidth;
}

void PublicationChapterReaderScreen::applyTheme()
{
    LunverisVisualMode mode = LunverisVisualMode::light;
    switch (_appearanceSettings.appearance) {
    case ReadingAppearance::dark:
        mode = LunverisVisualMode::dark;
        break;
    case ReadingAppearance::light:
        mode = LunverisVisualMode::light;
        break;
    case ReadingAppearance::system: {
        // The brightness of the theme around the page.
        const std::optional<LunverisVisualMode> around =
            parentWidget() ? lunverisVisualModeOf(parentWidget()) : std::nullopt;
        if (around) {
            mode = *around;
        } else {
            const QColor window =
                (parentWidget() ? parentWidget()->palette() : palette()).color(QPalette::Window);
            mode = window.lightness() < 128 ? LunverisVisualMode::dark : LunverisVisualMode::light;
        }
        break;
    }
    }
    applyLunverisReaderDesign(this, mode);
}

void PublicationChapterReaderScreen::buildShell()
{
    _pageLayout = new QVBoxLayout(this);
    _pageLayout->setContentsMargins(0, 0, 0, 0);
    _pageLayout->setSpacing(0);

    rebuildContextBar();

    _progressBar = new LunverisReadingProgressBar(readerText(this, u"reader.progress"));
    _progressBar->setProgress(_readingProgress);
    _pageLayout->addWidget(_progressBar);

    _bodyArea = new QWidget;
    _bodyRow = new QHBoxLayout(_bodyArea);
    _bodyRow->setContentsMargins(0, 0, 0, 0);
    _bodyRow->setSpacing(0);
    _pageLayout->addWidget(_bodyArea, 1);

    if (_chapterContent) {
        _scrollView = new QScrollArea;
        _scrollView->setObjectName(u"reading-content-scroll-view"_s);
        _scrollView->setFrameShape(QFrame::NoFrame);
        _scrollView->setWidgetResizable(true);
        _scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scrollView->setFocusPolicy(Qt::StrongFocus);
        // The view shows no focus of its own; Tab to it draws a ring around it.
        new KeyboardFocusRing(_scrollView);
        _scrollView->viewport()->setAutoFillBackground(false);
        _scrollView->setAutoFillBackground(false);
        _bodyRow->addWidget(_scrollView, 1);
        connect(_scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this,
                &PublicationChapterReaderScreen::handleReaderScroll);
        connect(_scrollView->verticalScrollBar(), &QScrollBar::rangeChanged, this,
                &PublicationChapterReaderScreen::handleScrollRangeChanged);
        rebuildBody();
    } else {
        auto *unavailable = new PlainTextLabel(readerText(this, u"reader.chapter_unavailable"));
        unavailable->setAlignment(Qt::AlignCenter);
        unavailable->setWordWrap(true);
        _unavailable = unavailable;
        _bodyRow->addWidget(_unavailable, 1);
    }
    rebuildTocPanel();
    rebuildNavigation();
}

void PublicationChapterReaderScreen::rebuildContextBar()
{
    auto *languageControl = new PlainTextLabel(languageLabelOf(this, _languageCode));
    languageControl->setObjectName(u"reading-publication-language-label"_s);
    LunverisReadingContextBar::Fields fields;
    fields.libraryLabel = readerText(this, u"reader.library");
    fields.title = _publication.titleForLanguage(_languageCode);
    fields.tableOfContentsLabel = readerText(this, u"reader.table_of_contents");
    fields.searchLabel = readerText(this, u"reader.search");
    fields.moreLabel = readerText(this, u"reader.more");
    QPointer<PublicationChapterReaderScreen> self(this);
    fields.onLibrary = [self] {
        if (self) {
            self->backToLibrary();
        }
    };
    fields.onToggleTableOfContents = [self] {
        if (self) {
            self->toggleTableOfContents();
        }
    };
    auto *bar = new LunverisReadingContextBar(std::move(fields), languageControl);
    // The search bar and the more sheet come with the reader's commands.
    bar->searchAction()->setEnabled(false);
    bar->moreAction()->setEnabled(false);
    if (_contextBar != nullptr) {
        _pageLayout->replaceWidget(_contextBar, bar);
        _contextBar->hide();
        _contextBar->deleteLater();
    } else {
        _pageLayout->insertWidget(0, bar);
    }
    _contextBar = bar;
    orderTabStops();
}

// ----- composition of the chapter text

ReadingMarkedRange PublicationChapterReaderScreen::markedRange() const
{
    if (_activeSearchIndex >= 0 && _activeSearchIndex < _searchResults.size()) {
        const PublicationSearchResult &match = _searchResults.at(_activeSearchIndex);
        const bool here = match.chapter().chapterId() == _activeChapter.chapterId();
        return ReadingMarkedRange{here ? match.contentOffset() : -1, match.matchLength(), true};
    }
    if (_revealOffset && _revealAnchor) {
        return ReadingMarkedRange{*_revealOffset, _revealAnchor->size(), false};
    }
    return {};
}

bool PublicationChapterReaderScreen::inTableOfContentsView() const
{
    const bool matchActive = _activeSearchIndex >= 0 && _activeSearchIndex < _searchResults.size();
    return _publicationTableOfContents && !matchActive && !_revealOffset;
}

std::unique_ptr<QWidget> PublicationChapterReaderScreen::buildPieces(const QList<ReadingChapterPiece> &pieces,
                                                                     const QString &key)
{
    const LunverisSemanticColors &colors = lunverisColors(this);
    const LunverisReadingTextStyle content =
        LunverisReadingTypography::style(colors.textPrimary, this, _languageCode,
                                         _appearanceSettings.fontSize, _appearanceSettings.lineHeight);
    auto column = std::make_unique<ReadingColumn>();
    column->setObjectName(u"reading-publication-content"_s);
    const QString &text = _chapterContent->content();
    for (const ReadingChapterPiece &piece : pieces) {
        if (piece.kind == ReadingChapterPiece::Kind::figure) {
            column->addView(
                new ReadingFigureView(_chapterContent->figures().at(piece.figureIndex), _figureImages), 16,
                16);
            continue;
        }
        LunverisReadingTextStyle style = content;
        if (piece.headingLevel) {
            const double scale = *piece.headingLevel == 1 ? 1.5 : *piece.headingLevel == 2 ? 1.28 : 1.12;
            style.fontSize = content.fontSize * scale;
            style.lineHeight = *piece.headingLevel == 1 ? 1.25 : 1.35;
            style.font.setPixelSize(std::max(1, static_cast<int>(std::lround(style.fontSize))));
            style.font.setWeight(QFont::Bold);
        }
        auto *view = new ReadingTextPiece(text.mid(piece.start, piece.end - piece.start), style);
        if (piece.mark != ReadingPieceMark::none) {
            view->setMark(piece.mark, piece.markStart, piece.markEnd, piece.carriesKey ? key : QString());
        }
        if (piece.headingLevel) {
            view->setObjectName(u"reading-publication-heading-"_s + QString::number(piece.start));
            column->addView(view, 24, 16);
        } else if (piece.isBlock) {
            column->addView(view, 0, 12);
        } else {
            column->addView(view);
        }
    }
    return column;
}

std::unique_ptr<QWidget> PublicationChapterReaderScreen::buildChapterText(const ReadingMarkedRange &range,
                                                                          const QString &key)
{
    return buildPieces(composeReadingChapter(*_chapterContent, range), key);
}

void PublicationChapterReaderScreen::rebuildBody()
{
    if (!_scrollView || !_chapterContent) {
        return;
    }
    const int value = _scrollView->verticalScrollBar()->value();
    auto *column = new ReadingColumn;
    auto *title = new PlainTextLabel(_chapterContent->title());
    title->setObjectName(u"reading-chapter-title"_s);
    title->setWordWrap(true);
    title->setFont(LunverisReaderDesign::theme(lunverisVisualModeOf(this).value_or(LunverisVisualMode::dark))
                       .font(LunverisTextRole::mediumHeadline, font()));
    column->addView(title, 0, titleGap);

    std::unique_ptr<QWidget> body;
    if (inTableOfContentsView()) {
        const LunverisReadingTextStyle style =
            LunverisReadingTypography::style(lunverisColors(this).textPrimary, this, _languageCode,
                                             _appearanceSettings.fontSize, _appearanceSettings.lineHeight);
        LunverisTextStyle tocStyle;
        tocStyle.pixelSize = style.font.pixelSize();
        tocStyle.lineHeight = style.lineHeight;
        tocStyle.color = style.colour;
        PublicationTableOfContentsView::BodyBuilder builder;
        if (!_chapterContent->blocks().isEmpty()) {
            const qint64 contentStart =
                _chapterContent->content().size() - _publicationTableOfContents->body().size();
            QPointer<PublicationChapterReaderScreen> self(this);
            builder = [self, contentStart](const QString &) -> std::unique_ptr<QWidget> {
                if (!self) {
                    return nullptr;
                }
                return self->buildPieces(composeReadingChapter(*self->_chapterContent, {}, contentStart),
                                         self->_revealKey);
            };
        }
        body =
            std::make_unique<PublicationTableOfContentsView>(*_publicationTableOfContents, tocStyle, builder);
    } else {
        const ReadingMarkedRange range = markedRange();
        body = buildChapterText(range, range.highlight ? _activeMatchKey : _revealKey);
    }
    column->addView(body.release());
    auto *clearance = new QWidget;
    clearance->setObjectName(u"reading-content-end-clearance"_s);
    clearance->setFixedHeight(endClearance);
    column->addView(clearance);

    auto *content = new ReadingPageContent(column, _appearanceSettings.columnWidth);
    content->setAutoFillBackground(false);
    // The old content goes with the new one in place; the scroll value is kept as far as it fits.
    ++_restoreDepth;
    _scrollView->setWidget(content);
    _scrollView->verticalScrollBar()->setValue(value);
    --_restoreDepth;
}

// ----- first show, restore and save

void PublicationChapterReaderScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!_shown && _pageLayout != nullptr) {
        _shown = true;
        firstShown();
    }
}

void PublicationChapterReaderScreen::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The focus goes on to the reading view once it is shown: a view just added to the shown page
    // appears only on a later turn.
    runAfterLayout(this, [this, reason = event->reason()] {
        if (hasFocus() && _scrollView != nullptr && _scrollView->isVisible()) {
            _scrollView->setFocus(reason);
        }
    });
}

void PublicationChapterReaderScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_shown && usesSideTableOfContents() != _sideLayout) {
        rebuildTocPanel();
    }
}

void PublicationChapterReaderScreen::firstShown()
{
    // The theme around the page is known now.
    applyTheme();
    detach(restoreTocVisibility(), u"PublicationChapterReaderScreen::restoreTocVisibility"_s);
    detach(loadAppearance(), u"PublicationChapterReaderScreen::loadAppearance"_s);
    QPointer<PublicationChapterReaderScreen> self(this);
    runAfterLayout(this, [self] {
        if (self) {
            self->restoreProgress();
            self->saveProgress();
        }
    });
    if (_scrollView) {
        _scrollView->setFocus();
    }
}

QCoro::Task<void> PublicationChapterReaderScreen::restoreTocVisibility()
{
    QPointer<PublicationChapterReaderScreen> self(this);
    const std::shared_ptr<PublicationTocVisibilityStore> store = _tocVisibilityStore;
    QCoro::Task<bool> reading = store->isVisible(_stateBookId);
    const bool visible = co_await std::move(reading);
    if (!self || !self->isVisible() || self->_tocVisibilityChanged || self->_options.initialTocVisible ||
        visible == self->_tocVisible) {
        co_return;
    }
    self->_tocVisible = visible;
    self->rebuildTocPanel();
}

QCoro::Task<void> PublicationChapterReaderScreen::loadAppearance()
{
    QPointer<PublicationChapterReaderScreen> self(this);
    const std::shared_ptr<ReadingAppearanceSettingsStore> store = _appearanceStore;
    QCoro::Task<ReadingAppearanceSettings> loading = store->load();
    const ReadingAppearanceSettings settings = co_await std::move(loading);
    if (!self || !self->isVisible()) {
        co_return;
    }
    const bool changed = !(settings == self->_appearanceSettings);
    self->_appearanceSettings = settings;
    if (changed) {
        self->applyTheme();
        self->rebuildBody();
        self->rebuildTocPanel();
        self->rebuildNavigation();
    }
    runAfterLayout(self, [self] {
        // Only while the reader has not moved the view itself.
        if (self && !self->_userScrolled) {
            self->restoreProgress();
        }
    });
}

std::optional<CanonicalCrossVersionRecoveryCandidate>
PublicationChapterReaderScreen::automaticCrossVersionDestination(const CanonicalReadingAnchor &anchor,
                                                                 const QString &sourceLanguage) const
{
    static const CanonicalCrossVersionRecoveryEvaluator evaluator;
    const CanonicalCrossVersionRecoveryResult result = evaluator.evaluate(
        CanonicalCrossVersionRecoveryInput{anchor, sourceLanguage, _publication, _languageCode});
    if (result.state() != CanonicalCrossVersionRecoveryState::resolved ||
        result.authority() != CanonicalCrossVersionResolutionAuthority::automaticPolicy ||
        !result.candidate() || result.candidate()->chapterId() != _activeChapter.chapterId()) {
        return std::nullopt;
    }
    return result.candidate();
}

bool PublicationChapterReaderScreen::hasDifferentPackageEvidence(
    const std::optional<CanonicalReadingAnchor> &anchor) const
{
    if (!anchor) {
        return false;
    }
    const std::optional<QString> &version = _publication.catalogVersion();
    const std::optional<QString> &hash = _publication.catalogFileHash();
    if (!version || version->isEmpty() || !hash || hash->isEmpty()) {
        return false;
    }
    if (anchor->publicationVersion != *version) {
        return true;
    }
    return anchor->publicationContentHash != *hash;
}

qint64 PublicationChapterReaderScreen::legacyRestoreCharacterOffset(const ReadingRibbon &ribbon,
                                                                    const QString &text)
{
    if (ribbon.contentAnchor && !ribbon.contentAnchor->isEmpty()) {
        const qsizetype found = text.indexOf(*ribbon.contentAnchor);
        if (found >= 0) {
            return found;
        }
    }
    return std::clamp<qint64>(ribbon.characterOffset, 0, text.size());
}

qint64 PublicationChapterReaderScreen::restoreTargetOffset(const ReadingRibbon &ribbon) const
{
    const QString &text = _chapterContent->content();
    const std::optional<CanonicalReadingAnchor> anchor = CanonicalReadingAnchor::fromJson(ribbon.toJson());
    const CanonicalSamePackageRecoveryResult result = _samePackageRecoveryEvaluator->evaluate(
        anchor, ribbon.chapterId, ribbon.characterOffset, ribbon.selectedLanguage);
    qint64 offset = 0;
    switch (result.status) {
    case CanonicalSamePackageRecoveryStatus::exactMatch:
        offset = result.absoluteOffset.value_or(ribbon.characterOffset);
        break;
    case CanonicalSamePackageRecoveryStatus::conflict:
        offset = ribbon.characterOffset;
        break;
    case CanonicalSamePackageRecoveryStatus::notApplicable: {
        std::optional<CanonicalCrossVersionRecoveryCandidate> candidate;
        if (hasDifferentPackageEvidence(anchor)) {
            candidate = automaticCrossVersionDestination(*anchor, ribbon.selectedLanguage);
        }
        offset = candidate ? candidate->startOffset() : legacyRestoreCharacterOffset(ribbon, text);
        break;
    }
    }
    return std::clamp<qint64>(offset, 0, text.size());
}

void PublicationChapterReaderScreen::restoreProgress()
{
    if (!_chapterContent || !_initialRibbon || !_scrollView || !_scrollView->isVisible()) {
        return;
    }
    const ReadingRibbon &ribbon = *_initialRibbon;
    if (ribbon.key != _stateBookId || ribbon.chapterId != _activeChapter.chapterId() ||
        ribbon.selectedLanguage != _languageCode) {
        return;
    }
    const QString &text = _chapterContent->content();
    const qint64 offset = restoreTargetOffset(ribbon);
    const double fraction =
        text.isEmpty() ? ribbon.scrollFraction : static_cast<double>(offset) / text.size();
    jumpToFraction(fraction);
}

void PublicationChapterReaderScreen::jumpToFraction(double fraction)
{
    ++_restoreDepth;
    QScrollBar *bar = _scrollView->verticalScrollBar();
    const double maximum = bar->maximum();
    bar->setValue(static_cast<int>(std::lround(std::clamp(maximum * fraction, 0.0, maximum))));
    _restoredWithoutScroll = true;
    _jumpFraction = fraction;
    _readingProgress = clampFraction(fraction);
    if (_progressBar) {
        _progressBar->setProgress(_readingProgress);
    }
    QPointer<PublicationChapterReaderScreen> self(this);
    // Lowered after the frame whether or not the page is still shown.
    QMetaObject::invokeMethod(
        this,
        [self] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            if (self) {
                self->_restoreDepth = std::max(0, self->_restoreDepth - 1);
            }
        },
        Qt::QueuedConnection);
}

void PublicationChapterReaderScreen::handleScrollRangeChanged()
{
    // While the reader has not scrolled, a change of the text's height keeps the jumped-to place; the
    // integer scroll position alone would drift.
    if (_restoredWithoutScroll && _jumpFraction && _restoreDepth == 0) {
        jumpToFraction(*_jumpFraction);
    }
}

std::optional<QString> PublicationChapterReaderScreen::contentAnchor(const QString &text, qint64 offset)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // Cut on code-point boundaries: half a surrogate pair would never be found again in the text.
    const auto splitsPair = [&text](qint64 position) {
        return position > 0 && position < text.size() && text.at(position - 1).isHighSurrogate() &&
               text.at(position).isLowSurrogate();
    };
    qint64 start = std::clamp<qint64>(offset, 0, text.size());
    if (splitsPair(start)) {
        --start;
    }
    qint64 end = std::min<qint64>(start + excerptLength, text.size());
    if (splitsPair(end)) {
        --end;
    }
    if (end <= start) {
        // The very end of the text: an empty excerpt would find the chapter start.
        return std::nullopt;
    }
    return text.mid(start, end - start);
}

std::optional<ReadingRibbon> PublicationChapterReaderScreen::currentRibbon() const
{
    if (!_chapterContent || !_scrollView || !_scrollView->isVisible()) {
        return std::nullopt;
    }
    const QScrollBar *bar = _scrollView->verticalScrollBar();
    double fraction =
        bar->maximum() <= 0 ? 0.0 : clampFraction(static_cast<double>(bar->value()) / bar->maximum());
    if (_restoredWithoutScroll && _jumpFraction) {
        fraction = clampFraction(*_jumpFraction);
    }
    const QString &text = _chapterContent->content();
    const qint64 offset = std::clamp<qint64>(roundHalfAway(text.size() * fraction), 0, text.size());
    ReadingRibbon ribbon;
    ribbon.key = _stateBookId;
    ribbon.selectedLanguage = _languageCode;
    ribbon.chapterId = _activeChapter.chapterId();
    ribbon.characterOffset = offset;
    ribbon.scrollFraction = fraction;
    ribbon.contentAnchor = contentAnchor(text, offset);
    return _canonicalAnchorResolver->enrich(ribbon);
}

void PublicationChapterReaderScreen::handleReaderScroll()
{
    if (_restoreDepth >= 1) {
        return;
    }
    _restoredWithoutScroll = false;
    _jumpFraction.reset();
    _userScrolled = true;
    if (_scrollView && _scrollView->isVisible()) {
        const QScrollBar *bar = _scrollView->verticalScrollBar();
        const double fraction =
            bar->maximum() <= 0 ? 0.0 : clampFraction(static_cast<double>(bar->value()) / bar->maximum());
        if (std::abs(_readingProgress - fraction) >= 0.001) {
            _readingProgress = fraction;
            if (_progressBar) {
                _progressBar->setProgress(fraction);
            }
        }
        if (_chapterContent && !_tocNavigationPending) {
            const std::optional<qsizetype> index =
                tableOfContentsIndexForOffset(roundHalfAway(_chapterContent->content().size() * fraction));
            if (index != _activeTocIndex) {
                _activeTocIndex = index;
                rebuildTocPanel();
                rebuildNavigation();
            }
        }
    }
    saveProgress();
}

void PublicationChapterReaderScreen::saveProgress()
{
    if (_restoreDepth >= 1 || _restoredWithoutScroll) {
        return;
    }
    const std::optional<ReadingRibbon> ribbon = currentRibbon();
    if (!ribbon || ribbon->characterOffset == _lastSavedCharacterOffset) {
        return;
    }
    _lastSavedCharacterOffset = ribbon->characterOffset;
    detach(_ribbonStore.save(*ribbon), u"PublicationChapterReaderScreen::saveProgress"_s);
}

// ----- table of contents

std::optional<qsizetype> PublicationChapterReaderScreen::tableOfContentsIndexForOffset(qint64 offset) const
{
    if (!_publicationTableOfContents || _publicationTableOfContents->entries().isEmpty()) {
        return std::nullopt;
    }
    // Entries may share an offset, so every one is looked at.
    qsizetype found = 0;
    const QList<PublicationTableOfContentsEntry> &entries = _publicationTableOfContents->entries();
    for (qsizetype index = 0; index < entries.size(); ++index) {
        if (entries.at(index).contentOffset <= offset) {
            found = index;
        }
    }
    return found;
}

qint64 PublicationChapterReaderScreen::sectionHeadingOffset(const QString &text, const QString &title)
{
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        const qsizetype next = end < 0 ? text.size() + 1 : end + 1;
        if (end < 0) {
            end = text.size();
        }
        qsizetype lineEnd = end;
        if (lineEnd > start && text.at(lineEnd - 1) == u'\r' && end < text.size()) {
            --lineEnd;
        }
        if (QStringView(text).mid(start, lineEnd - start) == title) {
            return start;
        }
        start = next;
    }
    return -1;
}

void PublicationChapterReaderScreen::setTocVisibility(bool visible)
{
    if (visible == _tocVisible) {
        return;
    }
    _tocVisible = visible;
    rebuildTocPanel();
    persistTocVisibility(visible);
}

void PublicationChapterReaderScreen::persistTocVisibility(bool visible)
{
    _tocVisibilityChanged = true;
    detach(_tocVisibilityStore->save(_stateBookId, visible),
           u"PublicationChapterReaderScreen::persistTocVisibility"_s);
}

void PublicationChapterReaderScreen::toggleTableOfContents()
{
    if (usesSideTableOfContents()) {
        setTocVisibility(!_tocVisible);
        return;
    }
    // Without room for the side panel the table of contents covers the text while it is open, and
    // closing it stores it as hidden; the bottom sheet comes with the reader's commands.
    _tocSheetOpen = !_tocSheetOpen;
    if (_tocVisible == _tocSheetOpen) {
        rebuildTocPanel();
    }
    setTocVisibility(_tocSheetOpen);
}

void PublicationChapterReaderScreen::openTableOfContentsEntry(const PublicationTableOfContentsEntry &entry,
                                                              bool closeTableOfContents)
{
    qsizetype entryIndex = -1;
    if (_publicationTableOfContents) {
        entryIndex = _publicationTableOfContents->entries().indexOf(entry);
    }
    QList<PublicationChapter> chapters = _publication.chapters();
    for (const PublicationChapter &chapter : chapters) {
        const std::optional<PublicationChapterContent> content = chapter.contentForLanguage(_languageCode);
        if (content && content->title() == entry.title) {
            const qint64 offset = sectionHeadingOffset(content->content(), entry.title);
            if (offset >= 0) {
                openChapter(chapter, entry.title, offset);
            } else {
                openChapter(chapter);
            }
            return;
        }
    }
    if (!_chapterContent) {
        return;
    }
    _revealOffset = entry.contentOffset;
    _revealAnchor = entry.title;
    _activeTocIndex = entryIndex >= 0 ? std::optional<qsizetype>(entryIndex) : std::nullopt;
    _tocNavigationPending = true;
    if (closeTableOfContents && !usesSideTableOfContents() && _tocSheetOpen) {
        _tocSheetOpen = false;
        _tocVisible = false;
        persistTocVisibility(false);
    }
    rebuildBody();
    rebuildTocPanel();
    rebuildNavigation();
    QPointer<PublicationChapterReaderScreen> self(this);
    runAfterLayout(this, [self] {
        if (self) {
            self->revealActiveTocEntry();
        }
    });
}

void PublicationChapterReaderScreen::openChapter(const PublicationChapter &chapter,
                                                 std::optional<QString> sectionAnchor,
                                                 std::optional<qint64> sectionOffset)
{
    if (chapter.chapterId() != _activeChapter.chapterId()) {
        // An open sheet closes first, which stores the table of contents as hidden.
        if (_tocSheetOpen) {
            _tocSheetOpen = false;
            setTocVisibility(false);
        }
        std::optional<ReadingRibbon> ribbon;
        if (sectionAnchor && sectionOffset) {
            ReadingRibbon section;
            section.key = _stateBookId;
            section.selectedLanguage = _languageCode;
            section.chapterId = chapter.chapterId();
            section.characterOffset = *sectionOffset;
            section.scrollFraction = 0;
            section.contentAnchor = *sectionAnchor;
            ribbon = section;
        }
        replaceWith(chapter, ribbon, true);
        return;
    }
    if (sectionOffset && sectionAnchor) {
        _revealOffset = *sectionOffset;
        _revealAnchor = *sectionAnchor;
        rebuildBody();
        QPointer<PublicationChapterReaderScreen> self(this);
        runAfterLayout(this, [self] {
            if (self) {
                self->revealActiveTocEntry();
            }
        });
    }
    if (usesSideTableOfContents() && _tocVisible) {
        setTocVisibility(false);
    } else if (!usesSideTableOfContents() && _tocSheetOpen) {
        _tocSheetOpen = false;
        setTocVisibility(false);
        rebuildTocPanel();
    }
}

void PublicationChapterReaderScreen::replaceWith(const PublicationChapter &chapter,
                                                 std::optional<ReadingRibbon> ribbon, bool handOnToc)
{
    PageNavigator *navigator = PageNavigator::of(this);
    if (navigator == nullptr || _replaced) {
        return;
    }
    if (!_publicationSelection) {
        if (!_ownSelection) {
            _ownSelection = std::make_unique<PublicationWorkSelection>();
        }
        _publicationSelection = _ownSelection.get();
    }
    Options options;
    options.workModel = _workModel;
    options.publicationSelection = _publicationSelection;
    options.library = _options.library;
    options.downloadController = _options.downloadController;
    options.workPublications = _workPublications;
    options.stateBookId = _stateBookId;
    options.bookmarkStore = _bookmarkStore;
    options.appearanceStore = _appearanceStore;
    if (handOnToc) {
        options.tocVisibilityStore = _tocVisibilityStore;
        options.initialTocVisible = _tocVisible;
    }
    auto page = std::make_unique<PublicationChapterReaderScreen>(
        chapter, std::move(ribbon), _languageCode, _publication, _ribbonStore, std::move(options));
    QWidget *shown = page.get();
    std::unique_ptr<QWidget> replacement = std::move(page);
    // A page inside an access guard hands the guard on, so that a move never ends the check.
    if (PublicationAccessGuard *guard = PublicationAccessGuard::of(this)) {
        replacement = std::make_unique<PublicationAccessGuard>(guard->accountController(), guard->workId(),
                                                               std::move(replacement));
    }
    _replaced = true;
    // Our own selection must outlive this page when the next one uses it.
    if (_ownSelection) {
        _ownSelection.release()->setParent(shown);
    }
    (void)navigator->pushReplacement(std::move(replacement));
    emit replacedBy(shown);
}

void PublicationChapterReaderScreen::scrollToMark(const QString &key, double alignment)
{
    if (!_scrollView || !_scrollView->widget()) {
        return;
    }
    QWidget *mark = _scrollView->widget()->findChild<QWidget *>(key);
    if (mark == nullptr) {
        return;
    }
    QScrollBar *bar = _scrollView->verticalScrollBar();
    const int top = mark->mapTo(_scrollView->widget(), QPoint(0, 0)).y();
    const int viewport = _scrollView->viewport()->height();
    const int target = std::clamp(static_cast<int>(std::lround(top - viewport * alignment +
                                                               (alignment > 0.1 ? mark->height() / 2.0 : 0))),
                                  bar->minimum(), bar->maximum());
    if (ReducedMotion::enabled()) {
        bar->setValue(target);
        return;
    }
    auto *animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(revealDurationMs);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PublicationChapterReaderScreen::revealActiveTocEntry()
{
    scrollToMark(_revealKey, 0.02);
    QPointer<PublicationChapterReaderScreen> self(this);
    QTimer::singleShot(ReducedMotion::enabled() ? 0 : revealDurationMs + 20, this, [self] {
        if (self && self->isVisible() && self->_tocNavigationPending) {
            self->_tocNavigationPending = false;
            self->rebuildTocPanel();
        }
    });
}

void PublicationChapterReaderScreen::revealActiveMatch()
{
    scrollToMark(_activeMatchKey, 0.5);
}

void PublicationChapterReaderScreen::setSearchResults(QList<PublicationSearchResult> results)
{
    _searchResults = std::move(results);
    _activeSearchIndex = -1;
    rebuildBody();
}

void PublicationChapterReaderScreen::activateSearchResult(qsizetype index)
{
    if (index < 0 || index >= _searchResults.size()) {
        return;
    }
    const PublicationSearchResult &match = _searchResults.at(index);
    _activeSearchIndex = index;
    if (match.chapter().chapterId() != _activeChapter.chapterId()) {
        _figureImages = std::make_shared<ReadingFigureImageLoader>();
    }
    _activeChapter = match.chapter();
    _chapterContent = match.chapterContent();
    _publicationTableOfContents = parsePublicationTableOfContents(_chapterContent->content());
    _activeTocIndex = tableOfContentsIndexForOffset(match.contentOffset());
    _canonicalAnchorResolver.emplace(
        CanonicalReadingAnchorResolver(_activeChapter.chapterId(), _languageCode, _publication));
    rebuildBody();
    rebuildTocPanel();
    rebuildNavigation();
    QPointer<PublicationChapterReaderScreen> self(this);
    runAfterLayout(this, [self] {
        if (self) {
            self->revealActiveMatch();
        }
    });
}

std::optional<PublicationChapter> PublicationChapterReaderScreen::adjacentChapter(int delta) const
{
    if (_publicationTableOfContents && _publicationTableOfContents->entries().size() > 1) {
        return std::nullopt;
    }
    QList<PublicationChapter> chapters;
    for (const PublicationChapter &chapter : _publication.chapters()) {
        if (chapter.contentForLanguage(_languageCode)) {
            chapters.append(chapter);
        }
    }
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const PublicationChapter &left, const PublicationChapter &right) {
                         return left.order() < right.order();
                     });
    qsizetype position = -1;
    for (qsizetype index = 0; index < chapters.size(); ++index) {
        if (chapters.at(index).chapterId() == _activeChapter.chapterId()) {
            position = index;
            break;
        }
    }
    if (position < 0 || position + delta < 0 || position + delta >= chapters.size()) {
        return std::nullopt;
    }
    return chapters.at(position + delta);
}

std::optional<PublicationTableOfContentsEntry>
PublicationChapterReaderScreen::adjacentTableOfContentsEntry(int delta) const
{
    if (!_publicationTableOfContents || _publicationTableOfContents->entries().size() <= 1) {
        return std::nullopt;
    }
    const qsizetype index = _activeTocIndex.value_or(0) + delta;
    if (index < 0 || index >= _publicationTableOfContents->entries().size()) {
        return std::nullopt;
    }
    return _publicationTableOfContents->entries().at(index);
}

void PublicationChapterReaderScreen::rebuildNavigation()
{
    if (_pageLayout == nullptr) {
        return;
    }
    QPointer<PublicationChapterReaderScreen> self(this);
    const auto actionFor = [this, self](int delta) -> std::function<void()> {
        if (const std::optional<PublicationTableOfContentsEntry> entry =
                adjacentTableOfContentsEntry(delta)) {
            return [self, entry = *entry] {
                if (self) {
                    self->openTableOfContentsEntry(entry);
                }
            };
        }
        if (const std::optional<PublicationChapter> chapter = adjacentChapter(delta)) {
            return [self, chapter = *chapter] {
                if (self) {
                    self->openChapter(chapter);
                }
            };
        }
        return {};
    };
    QString position;
    if (_publicationTableOfContents && _activeTocIndex && *_activeTocIndex >= 0 &&
        *_activeTocIndex < _publicationTableOfContents->entries().size()) {
        position = _publicationTableOfContents->entries().at(*_activeTocIndex).title;
    } else {
        position =
            readerText(this, u"reader.chapter", {{u"number"_s, QString::number(_activeChapter.order())}});
    }
    auto *navigation =
        new LunverisChapterNavigation(readerText(this, u"reader.previous"), readerText(this, u"reader.next"),
                                      position, actionFor(-1), actionFor(+1));
    if (_navigation != nullptr) {
        _pageLayout->replaceWidget(_navigation, navigation);
        _navigation->deleteLater();
        _navigation->hide();
    } else {
        _pageLayout->addWidget(navigation);
    }
    _navigation = navigation;
    orderTabStops();
}

std::unique_ptr<QWidget> PublicationChapterReaderScreen::buildTableOfContentsPanel()
{
    auto panel = std::make_unique<SurfacePanel>();
    panel->setObjectName(u"reading-toc-panel"_s);
    auto *outer = new QVBoxLayout(panel.get());
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Tab goes straight to the entries, which the area scrolls into view; the area shows no focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);
    auto *list = new QWidget;
    list->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(8, 12, 8, 12);
    column->setSpacing(2);
    QPointer<PublicationChapterReaderScreen> self(this);
    const LunverisSemanticColors &colors = lunverisColors(this);
    if (!_publicationTableOfContents) {
        QList<PublicationChapter> chapters = _publication.chapters();
        std::stable_sort(chapters.begin(), chapters.end(),
                         [](const PublicationChapter &left, const PublicationChapter &right) {
                             return left.order() < right.order();
                         });
        for (const PublicationChapter &chapter : chapters) {
            const std::optional<PublicationChapterContent> content =
                chapter.contentForLanguage(_languageCode);
            const QString title = content ? content->title() : chapter.chapterId();
            const bool selected = chapter.chapterId() == _activeChapter.chapterId();
            auto *row = new TableOfContentsRow(
                title, readerText(this, u"reader.chapter", {{u"number"_s, QString::number(chapter.order())}}),
                true, selected, false);
            row->setObjectName(u"reading-toc-chapter-"_s + chapter.chapterId());
            connect(row, &QAbstractButton::clicked, this, [self, chapter] {
                if (self) {
                    self->openChapter(chapter);
                }
            });
            column->addWidget(row);
        }
    } else {
        auto *heading = new PlainTextLabel(_publicationTableOfContents->heading());
        heading->setWordWrap(true);
        heading->setContentsMargins(16, 4, 16, 8);
        heading->setFont(
            LunverisReaderDesign::theme(lunverisVisualModeOf(this).value_or(LunverisVisualMode::dark))
                .font(LunverisTextRole::mediumTitle, font()));
        QPalette palette = heading->palette();
        palette.setColor(QPalette::WindowText, colors.textPrimary);
        heading->setPalette(palette);
        column->addWidget(heading);
        const QList<PublicationTableOfContentsEntry> &entries = _publicationTableOfContents->entries();
        const QString shownTitle = _chapterContent ? _chapterContent->title() : QString();
        for (qsizetype index = 0; index < entries.size(); ++index) {
            const PublicationTableOfContentsEntry &entry = entries.at(index);
            const bool active = _activeTocIndex && *_activeTocIndex == index;
            auto *row = new TableOfContentsRow(entry.title, entry.pageNumber, false,
                                               active || entry.title == shownTitle, active);
            row->setObjectName(u"reading-toc-entry-"_s + QString::number(index));
            connect(row, &QAbstractButton::clicked, this, [self, entry] {
                if (self) {
                    self->openTableOfContentsEntry(entry, true);
                }
            });
            column->addWidget(row);
        }
    }
    column->addStretch(1);
    scroll->setWidget(list);
    return panel;
}

void PublicationChapterReaderScreen::rebuildTocPanel()
{
    if (_bodyRow == nullptr) {
        return;
    }
    _sideLayout = usesSideTableOfContents();
    if (_tocPanel != nullptr) {
        _bodyRow->removeWidget(_tocPanel);
        _tocPanel->hide();
        _tocPanel->deleteLater();
        _tocPanel = nullptr;
    }
    // A stored visibility shows the side panel; narrower, only an open sheet covers the text.
    if (!_tocVisible || (!_sideLayout && !_tocSheetOpen)) {
        if (_scrollView) {
            _scrollView->show();
        }
        return;
    }
    _tocPanel = buildTableOfContentsPanel().release();
    if (_sideLayout) {
        _tocPanel->setFixedWidth(sideTableOfContentsWidth);
        _bodyRow->insertWidget(0, _tocPanel);
        if (_scrollView) {
            _scrollView->show();
        }
    } else {
        // Narrow windows: the panel takes the body's place until it is closed.
        _bodyRow->insertWidget(0, _tocPanel, 1);
        if (_scrollView) {
            _scrollView->hide();
        }
    }
    orderTabStops();
}

void PublicationChapterReaderScreen::orderTabStops()
{
    // Top to bottom as shown: the context bar, the table of contents at the start of the body, the
    // reading view, the chapter navigation.
    QList<QWidget *> stops;
    for (QWidget *part : {static_cast<QWidget *>(_contextBar), _tocPanel, static_cast<QWidget *>(_scrollView),
                          static_cast<QWidget *>(_navigation)}) {
        if (part != nullptr) {
            stops += tabStopsOf(part);
        }
    }
    chainTabOrder(stops);
}

void PublicationChapterReaderScreen::backToLibrary()
{
    if (PageNavigator *navigator = PageNavigator::of(this)) {
        navigator->popUntilFirst();
    }
}

} // namespace lunveris
