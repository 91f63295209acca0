/*
 * Shows a publication's chapter list: a cover, the reading language as a label or a selector, a
 * download status block, and one row button per chapter. build() tears down and rebuilds all of
 * this on first show and on each localization change. Choosing a language goes through
 * _model.choose, which leads to one of four outcomes: do nothing, keep this page, replace it with
 * another installed edition, or download an edition. A download is awaited through the controller,
 * then the library is reloaded and the page is replaced with the new edition. Replacement goes
 * through the navigator and keeps any access guard via handedOn. An edition that arrives while the
 * page is covered waits in _arrivedEdition until showEvent finds the page on top again.
 */
#include "screens/publication_chapter_list_screen.h"

#include "design/lunveris_metrics.h"
#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "design/views/reader_adaptive_layout.h"
#include "i18n/reader_localizations.h"
#include "platform/detach.h"
#include "platform/errors.h"
#include "publications/publication_language_label.h"
#include "publications/publication_library.h"
#include "publications/publication_work_selection.h"
#include "publications/reader_publication_download_controller.h"
#include "publications/views/publication_cover.h"
#include "screens/publication_access_guard.h"
#include "screens/publication_chapter_reader_screen.h"
#include "screens/publication_search_screen.h"
#include "ui/announce.h"
#include "ui/page_navigator.h"
#include "ui/pending_result.h"
#include "ui/plain_text_label.h"
#include "ui/run_after_layout.h"
#include "updates/reader_access_blocked.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace lunveris {

using namespace Qt::StringLiterals;

namespace {

constexpr int chapterListAppBarHeight = 56;
constexpr int libraryButtonWidth = 96;
constexpr int chapterListColumnWidth = 640;
constexpr int coverGap = LunverisMetrics::spaceExtraLarge;
constexpr int headingGap = LunverisMetrics::spaceSmall;
// The top margin of the download block that separates it from the language control above.
constexpr int downloadGap = 12;
constexpr int sectionGap = LunverisMetrics::spaceExtraLarge;
// The action row's top margin is downloadActionGap minus headingGap. The block's own spacing adds
// headingGap, so the total gap between progress and actions is downloadActionGap; with both equal
// to spaceSmall, the extra margin is 0.
constexpr int downloadActionGap = LunverisMetrics::spaceSmall;
constexpr int chapterRowPadding = 16;
constexpr int chapterRowCorner = LunverisMetrics::controlRadius;
constexpr int languageSelectorMinimumWidth = 240;

// Section headings use the light theme's medium title font and wrap. The key doubles as the object
// name.
PlainTextLabel *headingLabel(const QString &key)
{
    auto *label = new PlainTextLabel;
    label->setObjectName(key);
    label->setFont(LunverisReaderDesign::theme(LunverisVisualMode::light)
                       .font(LunverisTextRole::mediumTitle, label->font()));
    label->setWordWrap(true);
    label->alignToLayoutStart(Qt::AlignVCenter);
    return label;
}

/// Whether a download in this stage has not ended yet.
bool isRunning(ReaderPublicationDownloadStage stage)
{
    using Stage = ReaderPublicationDownloadStage;
    // Only these four stages count as running. Every other stage, idle and completed included,
    // counts as ended for the waits in selectLanguage.
    return stage == Stage::preparing || stage == Stage::downloading || stage == Stage::validating ||
           stage == Stage::installing;
}

/// The end of a download that another page started, awaited by the chapter list.
struct ChapterListDownloadWait {
    // The destructor dismisses the source. When its last shared owner goes, the awaiting coroutine
    // therefore resumes with an empty result instead of staying suspended.
    PendingResultSource<bool> ended;
    ~ChapterListDownloadWait() { ended.dismiss(); }
};

QPushButton *textButton(const QString &key, const char *kind)
{
    auto *button = new QPushButton;
    button->setObjectName(key);
    // The kind ("text" or "filled") is stored as a dynamic property next to the object name, and
    // is applied once styleLunverisControl runs in build().
    button->setProperty("lunverisButton", QString::fromLatin1(kind));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

/// One chapter: its title over "Chapter n", the whole row one button.
class ChapterListRowButton final : public QAbstractButton {
public:
    ChapterListRowButton(const QString &title, const QString &subtitle, const QFont &titleFont)
    {
        // StrongFocus makes the row reachable by both Tab and click. The focus ring in paintEvent
        // depends on it.
        setFocusPolicy(Qt::StrongFocus);
        // WA_Hover is needed for the enter and leave events that repaint the hover tint.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setText(title);
        setAccessibleName(title);
        setAccessibleDescription(subtitle);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(chapterRowPadding, headingGap, chapterRowPadding, headingGap);
        layout->setSpacing(2);
        auto *titleLabel = new PlainTextLabel(title);
        titleLabel->setWordWrap(true);
        titleLabel->alignToLayoutStart(Qt::AlignVCenter);
        titleLabel->setFont(titleFont);
        auto *subtitleLabel = new PlainTextLabel(subtitle);
        subtitleLabel->alignToLayoutStart(Qt::AlignVCenter);
        subtitleLabel->setForegroundRole(QPalette::PlaceholderText);
        for (QLabel *label : {static_cast<QLabel *>(titleLabel), static_cast<QLabel *>(subtitleLabel)}) {
            // The labels ignore the mouse so that presses and hovers reach the button under them,
            // which keeps the whole row clickable.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(label);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = palette().color(QPalette::Highlight);
        // The box is inset by one pixel so that the 2-pixel focus pen is not clipped at the
        // widget's edge.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isDown() || underMouse()) {
            QColor tint = accent;
            // A pressed row uses pressedOpacity, and a hovered row a fainter 0.08 tint of the
            // highlight colour. The focus ring is drawn on top of either.
            tint.setAlphaF(isDown() ? LunverisMetrics::pressedOpacity : 0.08);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint);
            painter.drawRoundedRect(box, chapterRowCorner, chapterRowCorner);
        }
        if (hasFocus()) {
            painter.setPen(QPen(accent, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box, chapterRowCorner, chapterRowCorner);
        }
    }
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        // The hover state changed, so the row is repainted to add or remove the tint.
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }
    // QAbstractButton has no content size of its own, so both size hints come from the layout of
    // the two labels.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
};

} // namespace

PublicationChapterListScreen::PublicationChapterListScreen(
    Publication publication, WorkModel work, QPointer<PublicationWorkSelection> publicationSelection,
    ReadingRibbonStore &ribbonStore, QString stateBookId, Options options, QWidget *parent)
    : QWidget(parent)
    , _model(std::move(publication), std::move(work), options.workPublications)
    , _publicationSelection(std::move(publicationSelection))
    , _ribbonStore(ribbonStore)
    , _stateBookId(std::move(stateBookId))
    , _options(std::move(options))
{
    setObjectName(u"publication-chapter-list"_s);
    // Without a shared selection, the page makes and owns one. replaceWith passes it on to the
    // next page.
    if (!_publicationSelection) {
        _ownSelection = std::make_unique<PublicationWorkSelection>();
        _publicationSelection = _ownSelection.get();
    }
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The shortcut fires while focus is anywhere inside the page, not only on the page widget
    // itself.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &PublicationChapterListScreen::close);
}

PublicationChapterListScreen::~PublicationChapterListScreen() = default;

void PublicationChapterListScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Setup and the first build run only on the first show. Later shows only check for a parked
    // edition.
    if (!_shown) {
        _shown = true;
        firstShown();
    } else if (_arrivedEdition) {
        // Shown again above the page that covered it: after the navigator has settled on this page.
        QPointer<PublicationChapterListScreen> self(this);
        // The deferred call captures a QPointer because the page may be deleted before the layout
        // pass runs.
        runAfterLayout(this, [self] {
            if (self && self->_arrivedEdition && self->isShownOnTop()) {
                // The parked edition is cleared before it is shown, so it is handled once even if
                // showing it leads to another show event.
                const ArrivedEdition arrived = *std::exchange(self->_arrivedEdition, std::nullopt);
                self->showArrivedEdition(arrived);
            }
        });
    }
}

void PublicationChapterListScreen::firstShown()
{
    std::optional<QString> selected;
    // With no language options, selected stays empty and initialLanguage decides on its own.
    if (!_model.languageOptions().isEmpty()) {
        // The initial ribbon's selected language is passed as the preference that selectedFor
        // weighs.
        const std::optional<QString> preferred =
            _options.initialRibbon ? std::optional<QString>(_options.initialRibbon->selectedLanguage)
                                   : std::nullopt;
        selected = _publicationSelection->selectedFor(_model.work(), preferred).languageCode;
    }
    _languageCode = _model.initialLanguage(selected);
    // Without a download controller, the block only ever shows the idle state.
    if (_options.downloadController != nullptr) {
        connect(_options.downloadController, &ReaderPublicationDownloadController::changed, this,
                &PublicationChapterListScreen::updateDownload);
    }
    if (ReaderLocalizations *localizations = ReaderLocalizations::find(this)) {
        // Each localization change rebuilds the whole page, not just its texts, so that labels
        // such as language names are created anew.
        connect(localizations, &ReaderLocalizations::changed, this, &PublicationChapterListScreen::build);
    }
    build();
}

void PublicationChapterListScreen::build()
{
    // Focus is checked before the children are deleted, so that it can be given back to the new
    // library button.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    // The old layout and all direct children go first. Pointers to controls that only some builds
    // create are then nulled, so later null checks stay correct.
    delete layout();
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    _languageLabel = nullptr;
    _languageSelector = nullptr;
    _downloadBlock = nullptr;
    _downloadText = nullptr;
    _downloadProgress = nullptr;
    _cancel = nullptr;
    _retry = nullptr;

    applyLunverisReaderDesign(this, LunverisVisualMode::light);
    // The chapter list is a plain white page rather than the design's paper tone.
    QPalette white = palette();
    // Both Window and Base are set, so that the page and the scroll content are white.
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    setPalette(white);

    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);

    auto *appBar = new QWidget;
    appBar->setObjectName(u"chapter-list-app-bar"_s);
    appBar->setFixedHeight(chapterListAppBarHeight);
    auto *appBarLayout = new QHBoxLayout(appBar);
    appBarLayout->setContentsMargins(8, 0, 16, 0);
    appBarLayout->setSpacing(8);
    _library = textButton(u"chapter-list-library"_s, "text");
    _library->setFixedWidth(libraryButtonWidth);
    connect(_library, &QPushButton::clicked, this, &PublicationChapterListScreen::close);
    appBarLayout->addWidget(_library);
    _title = new PlainTextLabel;
    _title->setObjectName(u"chapter-list-title"_s);
    _title->alignToLayoutStart(Qt::AlignVCenter);
    _title->setFont(LunverisReaderDesign::theme(LunverisVisualMode::light)
                        .font(LunverisTextRole::largeTitle, _title->font()));
    _title->setMinimumWidth(0);
    // With an Ignored horizontal size policy, a long title is cut to the space left instead of
    // widening the app bar.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    appBarLayout->addWidget(_title, 1);
    _search = textButton(u"chapter-list-search"_s, "text");
    // Search needs a language to search in, so it is disabled when no language was chosen.
    _search->setEnabled(_languageCode.has_value());
    connect(_search, &QPushButton::clicked, this, &PublicationChapterListScreen::openSearch);
    appBarLayout->addWidget(_search);
    pageLayout->addWidget(appBar);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    pageLayout->addWidget(divider);

    _scroll = new QScrollArea;
    _scroll->setObjectName(u"chapter-list-body"_s);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    auto *contentLayout = new QHBoxLayout(content);
    _content = contentLayout;
    // applyPadding() works on _content, so it is set just before this call.
    applyPadding();
    contentLayout->setSpacing(0);
    auto *columnWidget = new QWidget;
    columnWidget->setObjectName(u"chapter-list-column"_s);
    columnWidget->setMaximumWidth(chapterListColumnWidth);
    auto *column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The zero-stretch spacers on both sides centre the column once it reaches its maximum width.
    contentLayout->addStretch(0);
    contentLayout->addWidget(columnWidget, 1, Qt::AlignTop);
    contentLayout->addStretch(0);
    _scroll->setWidget(content);
    pageLayout->addWidget(_scroll, 1);

    const Publication &publication = _model.publication();
    auto *cover = new PublicationCover(publication, _languageCode);
    cover->setObjectName(u"chapter-list-cover"_s);
    column->addWidget(cover);
    // The gap below the cover is added only when the publication has a cover image.
    if (publication.coverPath()) {
        column->addSpacing(coverGap);
    }

    const QList<PublicationLanguageOption> &options = _model.languageOptions();
    if (!options.isEmpty()) {
        _languageHeading = headingLabel(u"chapter-list-reading-language"_s);
        column->addWidget(_languageHeading);
        column->addSpacing(headingGap);
        // A single language is shown as plain text. Two or more get a drop-down.
        if (options.size() == 1) {
            _languageLabel = new PlainTextLabel;
            _languageLabel->setObjectName(u"chapter-list-language-label"_s);
            _languageLabel->alignToLayoutStart(Qt::AlignVCenter);
            column->addWidget(_languageLabel);
        } else {
            _languageSelector = new QComboBox;
            _languageSelector->setObjectName(u"chapter-list-language-selector"_s);
            _languageSelector->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            _languageSelector->setMinimumWidth(languageSelectorMinimumWidth);
            auto *items = new QStandardItemModel(_languageSelector);
            for (const PublicationLanguageOption &option : options) {
                auto *item = new QStandardItem(publicationLanguageLabel(this, option.language));
                // Each item stores its language code in UserRole. Both the activated handler and
                // updateDownload's findData look it up there.
                item->setData(option.language.languageCode, Qt::UserRole);
                // Disabled options stay listed but cannot be chosen.
                item->setEnabled(option.enabled());
                items->appendRow(item);
            }
            _languageSelector->setModel(items);
            // activated fires only on a user's choice. The setCurrentIndex in updateDownload
            // therefore does not start a selection.
            connect(_languageSelector, &QComboBox::activated, this, [this](int index) {
                const QString code = _languageSelector->itemData(index, Qt::UserRole).toString();
                // The drop-down keeps showing the language of the page until another page shows another.
                startSelection(code);
            });
            column->addWidget(_languageSelector, 0, Qt::AlignLeading);
        }
        _downloadBlock = new QWidget;
        _downloadBlock->setObjectName(u"chapter-list-download"_s);
        auto *block = new QVBoxLayout(_downloadBlock);
        block->setContentsMargins(0, downloadGap, 0, 0);
        block->setSpacing(headingGap);
        _downloadText = new PlainTextLabel;
        _downloadText->setObjectName(u"chapter-list-download-text"_s);
        _downloadText->setWordWrap(true);
        _downloadText->alignToLayoutStart(Qt::AlignVCenter);
        block->addWidget(_downloadText);
        _downloadProgress = new QProgressBar;
        _downloadProgress->setObjectName(u"chapter-list-download-progress"_s);
        _downloadProgress->setTextVisible(false);
        _downloadProgress->setFixedHeight(6);
        block->addWidget(_downloadProgress);
        auto *actions = new QHBoxLayout;
        actions->setContentsMargins(0, downloadActionGap - headingGap, 0, 0);
        _cancel = textButton(u"chapter-list-download-cancel"_s, "text");
        connect(_cancel, &QPushButton::clicked, this, [this] {
            // Cancel works on the language whose download is shown, and needs a controller to
            // reach.
            if (_downloadLanguageCode && _options.downloadController != nullptr) {
                if (const std::optional<PublicationLanguageOption> option =
                        _model.option(*_downloadLanguageCode)) {
                    _options.downloadController->cancel(option->publication.publicationId);
                }
            }
        });
        _retry = textButton(u"chapter-list-download-retry"_s, "filled");
        connect(_retry, &QPushButton::clicked, this, [this] {
            if (_downloadLanguageCode) {
                // Retry runs the whole selection again for the language that failed.
                startSelection(*_downloadLanguageCode);
            }
        });
        actions->addWidget(_cancel);
        actions->addWidget(_retry);
        actions->addStretch(1);
        block->addLayout(actions);
        column->addWidget(_downloadBlock);
        column->addSpacing(sectionGap);
    }

    _chaptersHeading = headingLabel(u"chapter-list-chapters"_s);
    column->addWidget(_chaptersHeading);
    column->addSpacing(headingGap);
    _rows = new QVBoxLayout;
    _rows->setSpacing(0);
    column->addLayout(_rows);
    if (_languageCode) {
        // Worked out once: a long book has hundreds of chapters.
        const QFont rowTitleFont =
            LunverisReaderDesign::theme(LunverisVisualMode::light).font(LunverisTextRole::largeBody, font());
        // Each row's subtitle is the localized "reader.chapter" text with the chapter number
        // filled in.
        for (const PublicationChapterListRow &row : _model.rows(*_languageCode)) {
            auto *button = new ChapterListRowButton(
                row.title, readerText(this, u"reader.chapter", {{u"number"_s, QString::number(row.number)}}),
                rowTitleFont);
            button->setObjectName(u"chapter-list-chapter-"_s + row.chapter.chapterId());
            connect(button, &QAbstractButton::clicked, this,
                    [this, chapter = row.chapter] { openChapter(chapter); });
            _rows->addWidget(button);
        }
    } else {
        // Without a language there are no rows, only this notice. retranslate() finds it by its
        // object name.
        auto *unavailable = new PlainTextLabel;
        unavailable->setObjectName(u"chapter-list-unavailable"_s);
        unavailable->setWordWrap(true);
        unavailable->alignToLayoutStart(Qt::AlignVCenter);
        _rows->addWidget(unavailable);
    }
    column->addStretch(1);

    // The style sheets take the variant of the page around them, which they have only now.
    for (QWidget *control : std::initializer_list<QWidget *>{_library, _search, _cancel, _retry,
                                                             _downloadProgress, _languageSelector}) {
        // Controls that this build did not create are still null and are skipped.
        if (control != nullptr) {
            styleLunverisControl(control);
        }
    }
    retranslate();
    updateDownload();
    // After a rebuild, focus goes to the library button if the page had it or is visible, so
    // keyboard users are not left on a deleted widget.
    if (hadFocus || isVisible()) {
        _library->setFocus(Qt::OtherFocusReason);
    }
}

void PublicationChapterListScreen::applyPadding()
{
    if (_content != nullptr) {
        // The side padding adapts to the page width. The top and bottom always use the wide
        // padding.
        const int padding = static_cast<int>(ReaderAdaptiveLayout::pagePadding(this));
        _content->setContentsMargins(padding, ReaderAdaptiveLayout::widePagePadding, padding,
                                     ReaderAdaptiveLayout::widePagePadding);
    }
}

void PublicationChapterListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The adaptive padding depends on the width, so it is recomputed on each resize.
    applyPadding();
}

void PublicationChapterListScreen::retranslate()
{
    _library->setText(readerText(this, u"reader.library"));
    _search->setText(readerText(this, u"reader.search"));
    _title->setText(_languageCode ? _model.title(*_languageCode)
                                  : _model.publication().titleForLanguage(u""));
    if (_languageHeading != nullptr) {
        _languageHeading->setText(readerText(this, u"reader.reading_language"));
    }
    if (_languageLabel != nullptr) {
        // This label exists only when there is exactly one option, so first() is that option.
        _languageLabel->setText(publicationLanguageLabel(this, _model.languageOptions().first().language));
    }
    _chaptersHeading->setText(readerText(this, u"reader.chapters"));
    // The unavailable notice has no member pointer, so it is looked up by name; it exists only
    // when no language was chosen.
    if (auto *unavailable = findChild<PlainTextLabel *>(u"chapter-list-unavailable"_s)) {
        unavailable->setText(readerText(this, u"reader.chapter_unavailable"));
    }
    // Retry and cancel are created together in build(), so checking one covers both.
    if (_retry != nullptr) {
        _retry->setText(readerText(this, u"reader.retry"));
        _cancel->setText(readerText(this, u"reader.cancel"));
    }
}

void PublicationChapterListScreen::updateDownload()
{
    if (_downloadBlock == nullptr) {
        return;
    }
    std::optional<PublicationLanguageOption> option;
    if (_downloadLanguageCode) {
        // A download is shown only while a language is being downloaded and the model still knows
        // its option.
        option = _model.option(*_downloadLanguageCode);
    }
    if (_languageSelector != nullptr) {
        // The selector is locked while a download is shown. Its current index follows the page's
        // language, or -1 for none.
        _languageSelector->setEnabled(!option);
        _languageSelector->setCurrentIndex(
            _languageCode ? _languageSelector->findData(*_languageCode, Qt::UserRole) : -1);
    }
    if (!option) {
        // Clearing _announced means the next download announces its first text even if that text
        // matches the last one.
        _downloadBlock->hide();
        _announced.clear();
        return;
    }
    const ReaderPublicationDownloadState state =
        _options.downloadController != nullptr
            ? _options.downloadController->stateFor(option->publication.publicationId)
            : ReaderPublicationDownloadState::idleState();
    // The model turns the controller state into a text id, a progress percentage, whether to show
    // a bar, whether it has a value, and one action.
    const PublicationChapterListDownloadBlock block = PublicationChapterListModel::downloadBlock(state);
    const QString text =
        readerText(this, block.textId, {{u"progress"_s, QString::number(block.progressPercent)}});
    _downloadText->setText(text);
    _downloadProgress->setVisible(block.showsProgressBar);
    if (block.progress) {
        _downloadProgress->setRange(0, 100);
        // For example, a progressPercent of 42 shows a bar filled to 42 of 100.
        _downloadProgress->setValue(block.progressPercent);
    } else {
        // A range of 0..0 makes the bar run without a value.
        _downloadProgress->setRange(0, 0);
    }
    // Whether focus was in the block is recorded before the buttons are hidden or shown, since
    // hiding the focused one moves focus away.
    const bool focusInBlock = _downloadBlock->isAncestorOf(QApplication::focusWidget());
    _cancel->setVisible(block.action == PublicationChapterListDownloadAction::cancel);
    _retry->setVisible(block.action == PublicationChapterListDownloadAction::retry);
    _downloadBlock->show();
    if (focusInBlock && !_downloadBlock->isAncestorOf(QApplication::focusWidget())) {
        // The action that had the focus went with its stage; the one that came keeps the keyboard in place.
        if (_retry->isVisible()) {
            _retry->setFocus(Qt::OtherFocusReason);
        } else if (_cancel->isVisible()) {
            _cancel->setFocus(Qt::OtherFocusReason);
        }
    }
    // The block is a live region: every new text is read out.
    if (text != _announced) {
        // The announced text is remembered so that repeated updates with the same text stay
        // silent.
        _announced = text;
        announce(this, text);
    }
}

void PublicationChapterListScreen::clearDownload()
{
    // Forgetting the download language hides the block and unlocks the selector on the next
    // update.
    _downloadLanguageCode.reset();
    updateDownload();
}

void PublicationChapterListScreen::startSelection(const QString &languageCode)
{
    // The selection awaits a download and a library load, so it runs detached under this label.
    detach(selectLanguage(languageCode), u"chapter list language selection"_s);
}

QCoro::Task<void> PublicationChapterListScreen::selectLanguage(QString languageCode)
{
    using Kind = PublicationChapterListChoice::Kind;
    // The model decides whether this language changes nothing, keeps this page, replaces it with
    // an installed edition, or needs a download.
    const PublicationChapterListChoice choice = _model.choose(languageCode);
    switch (choice.kind) {
    case Kind::nothing:
        // Refreshing puts the selector back on the page's current language.
        updateDownload();
        co_return;
    case Kind::keep:
        // The same edition stays: the choice is recorded and any download block goes away.
        _publicationSelection->select(_model.work(), choice.option->publication.publicationId);
        clearDownload();
        co_return;
    case Kind::replace:
        _publicationSelection->select(_model.work(), choice.option->publication.publicationId);
        // Another installed edition replaces this page and keeps the initial ribbon.
        replaceWith(*choice.publication, _model.workPublications(), _options.initialRibbon);
        co_return;
    case Kind::download:
        break;
    }
    ReaderPublicationDownloadController *downloads = _options.downloadController;
    PublicationLibrary *library = _options.library;
    // Without a controller or a library nothing can be downloaded or loaded, so the selector is
    // just reset.
    if (downloads == nullptr || library == nullptr) {
        updateDownload();
        co_return;
    }
    // The edition is copied out of the choice because it is needed after several suspensions.
    const PublicationModel edition = choice.option->publication;
    // The QPointer lets each resumption tell whether the page has been deleted meanwhile.
    QPointer<PublicationChapterListScreen> self(this);
    // Setting the language before the update shows the block and locks the selector before the
    // download starts.
    _downloadLanguageCode = languageCode;
    updateDownload();
    QPointer<ReaderPublicationDownloadController> controller(downloads);
    try {
        // The controller runs one download at a time and ignores this request while another runs. When
        // the one running is this edition's (started on another page), the page follows it to its end.
        const std::optional<QString> active = downloads->activePublicationId();
        // The active id is read before the request, because the request itself may start a
        // download and change it.
        const bool anotherRuns = active.has_value() && *active != edition.publicationId;
        const bool alreadyRuns = active.has_value() && *active == edition.publicationId;
        QCoro::Task<void> downloading = downloads->downloadAndInstall(edition);
        co_await std::move(downloading);
        // A page or controller deleted during the download ends the coroutine without touching
        // anything.
        if (!self || !controller) {
            co_return;
        }
        // When this edition's download was already running, the request returned at once and the
        // real download may still be going, so the page waits for its end.
        if (alreadyRuns && isRunning(controller->stateFor(edition.publicationId).stage)) {
            // The connection holds the only wait: a page or controller that goes first takes it along,
            // which dismisses the wait instead of leaving this coroutine suspended for ever.
            auto wait = std::make_shared<ChapterListDownloadWait>();
            // The connection's context is this page. Deleting the page or the controller drops the
            // lambda and, with it, the wait.
            const QMetaObject::Connection connection =
                connect(controller.data(), &ReaderPublicationDownloadController::changed, this,
                        [wait, controller, id = edition.publicationId] {
                            if (!controller || !isRunning(controller->stateFor(id).stage)) {
                                wait->ended.complete(true);
                            }
                        });
            const PendingResult<bool> waiting = wait->ended.result();
            // Dropping this reference leaves the lambda as the only owner, as the comment above
            // requires.
            wait.reset();
            // An empty result means the wait was dismissed because its owner went away.
            const std::optional<bool> finished = co_await waiting;
            if (!self || !controller || !finished) {
                co_return;
            }
            // After a normal end the connection is no longer needed, so it is removed here.
            disconnect(connection);
        }
        const ReaderPublicationDownloadStage stage = controller->stateFor(edition.publicationId).stage;
        // When another download ran, this request was ignored. An idle stage means the download
        // was cancelled or never started. Either way the block goes.
        if (anotherRuns || stage == ReaderPublicationDownloadStage::idle) {
            clearDownload();
            co_return;
        }
        if (stage != ReaderPublicationDownloadStage::completed) {
            // The block shows how it ended.
            co_return;
        }
        // A completed download is confirmed by reloading the installed library.
        QCoro::Task<QList<Publication>> loading = library->load();
        const QList<Publication> installed = co_await std::move(loading);
        if (!self) {
            co_return;
        }
        // The new edition is found by matching each installed book id against the downloaded
        // publication id.
        const auto found = std::find_if(installed.begin(), installed.end(), [&edition](const Publication &p) {
            return p.bookId() == edition.publicationId;
        });
        // An edition missing from the reloaded library is dropped quietly, and the list stays as
        // it was.
        if (found == installed.end()) {
            clearDownload();
            co_return;
        }
        if (!isShownOnTop()) {
            // A reader or search page stands above: the list moves on to the new edition once it is shown
            // again (showEvent).
            _arrivedEdition = ArrivedEdition{edition.publicationId, *found};
            co_return;
        }
        // The page is on top, so it moves on to the new edition at once.
        showArrivedEdition(ArrivedEdition{edition.publicationId, *found});
    } catch (const IoError &) {
        // The library could not be read: the block goes, the list stays as it was.
        if (self) {
            // self is checked because the exception may have been thrown after the page was
            // deleted.
            self->clearDownload();
        }
    } catch (const ReaderAccessBlocked &) {
        // The policy refused the load meanwhile; its shell shows why.
        if (self) {
            // Here too the page may already be gone, so it is checked before the block is cleared.
            self->clearDownload();
        }
    } catch (...) {
        // Any other exception is reported under this method's name, then the block is cleared like
        // the known failures.
        reportUnhandledException(u"PublicationChapterListScreen::selectLanguage");
        if (self) {
            self->clearDownload();
        }
    }
}

void PublicationChapterListScreen::showArrivedEdition(const ArrivedEdition &arrived)
{
    // The selection records the new edition. withInstalled adds it to the work's publications, and
    // no initial ribbon is passed on.
    _publicationSelection->select(_model.work(), arrived.publicationId);
    replaceWith(arrived.publication,
                PublicationChapterListModel::withInstalled(_model.workPublications(), arrived.publication),
                std::nullopt);
}

void PublicationChapterListScreen::openChapter(const PublicationChapter &chapter)
{
    PageNavigator *navigator = PageNavigator::of(this);
    // Chapters open only inside a navigator and with a chosen language, since the reader needs
    // both.
    if (navigator == nullptr || !_languageCode) {
        return;
    }
    PublicationChapterReaderScreen::Options options;
    // The reader gets the same work, selection, library, download controller and stores, so it can
    // switch editions the same way this list does.
    options.workModel = _model.work();
    options.publicationSelection = _publicationSelection;
    options.library = _options.library;
    options.downloadController = _options.downloadController;
    options.workPublications = _model.workPublications();
    options.stateBookId = _stateBookId;
    options.setStores(_options.readerStores);
    (void)navigator->push(std::make_unique<PublicationChapterReaderScreen>(
        chapter, _options.initialRibbon, *_languageCode, _model.publication(), _ribbonStore,
        std::move(options)));
}

void PublicationChapterListScreen::openSearch()
{
    PageNavigator *navigator = PageNavigator::of(this);
    // Search also needs a language to search in.
    if (navigator == nullptr || !_languageCode) {
        return;
    }
    PublicationSearchScreen::Options options;
    options.stateBookId = _stateBookId;
    options.timers = _options.searchTimers;
    // Search gets the state book id, its timers and the reader stores from this page's options.
    options.readerStores = _options.readerStores;
    (void)navigator->push(std::make_unique<PublicationSearchScreen>(_model.publication(), *_languageCode,
                                                                    _ribbonStore, std::move(options)));
}

bool PublicationChapterListScreen::isShownOnTop() const
{
    PageNavigator *navigator = PageNavigator::of(this);
    if (navigator == nullptr || !isVisible()) {
        return false;
    }
    QWidget *top = navigator->top();
    // When the page sits inside an access guard, the navigator's top is the guard, so an ancestor
    // on top also counts as this page on top.
    return top == this || (top != nullptr && top->isAncestorOf(this));
}

void PublicationChapterListScreen::close()
{
    if (isShownOnTop()) {
        // Only a page on top pops, so Escape or Library on a covered page does not close the page
        // above it.
        PageNavigator::of(this)->pop();
    }
}

void PublicationChapterListScreen::replaceWith(Publication publication, QList<Publication> workPublications,
                                               std::optional<ReadingRibbon> initialRibbon)
{
    PageNavigator *navigator = PageNavigator::of(this);
    // _replaced stops a second replacement from the same page, and a covered page never replaces
    // the page above it.
    if (navigator == nullptr || _replaced || !isShownOnTop()) {
        return;
    }
    // The options are copied and only the publications and ribbon are changed, so the new page
    // keeps the controller, library and stores.
    Options options = _options;
    options.workPublications = std::move(workPublications);
    options.initialRibbon = std::move(initialRibbon);
    auto page = std::make_unique<PublicationChapterListScreen>(std::move(publication), _model.work(),
                                                               _publicationSelection, _ribbonStore,
                                                               _stateBookId, std::move(options));
    QWidget *shown = page.get();
    // handedOn wraps the new page in a fresh guard only when this page stands inside one. shown
    // still points at the page itself.
    std::unique_ptr<QWidget> replacement = PublicationAccessGuard::handedOn(this, std::move(page));
    _replaced = true;
    // Our own selection must outlive this page when the next one uses it.
    if (_ownSelection) {
        // The owned selection is released and given to the new page as its Qt child, so it lives
        // exactly as long as that page.
        _ownSelection.release()->setParent(shown);
    }
    (void)navigator->pushReplacement(std::move(replacement));
    // Listeners learn which page took this one's place; shown is the page itself, not its guard.
    emit replacedBy(shown);
}

} // namespace lunveris
