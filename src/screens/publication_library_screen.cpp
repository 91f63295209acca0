/*
 * Builds and keeps up the library home: a scrolling column, centred and at most 1280 wide, inside
 * the app shell, holding status lines, a recent-publications grid, the work card list and an
 * empty-library panel. Notifications from the account controller, download controller,
 * synchronizer and edition selection only schedule a rebuild, coalesced to one per event-loop
 * turn, while a new library state or language rebuilds at once. Each rebuild turns the current
 * state into a PublicationLibraryHomeModel, takes its view and refreshes status, recent and works
 * before fitting widths. The reading dashboard loads asynchronously, and the newest load wins.
 */
#include "screens/publication_library_screen.h"

#include "account/reader_account_controller.h"
#include "account/views/reader_account_control.h"
#include "design/lunveris_metrics.h"
#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "design/views/lunveris_icons.h"
#include "i18n/reader_localizations.h"
#include "i18n/views/interface_language_selector.h"
#include "platform/detach.h"
#include "publications/publication_work_selection.h"
#include "publications/reader_library_synchronizer.h"
#include "publications/reader_publication_download_controller.h"
#include "publications/views/lunveris_app_shell.h"
#include "publications/views/lunveris_library_work_card.h"
#include "publications/views/lunveris_library_work_list.h"
#include "publications/views/publication_cover.h"
#include "reading/reading_ribbon_store.h"
#include "reading/recent_publications_store.h"
#include "ui/accessible_presentation.h"
#include "ui/banner.h"
#include "ui/circular_progress_indicator.h"
#include "ui/flow_layout.h"
#include "ui/plain_text_label.h"
#include "updates/reader_access_blocked.h"
#include "updates/views/reader_settings_panel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace lunveris {

namespace {

// Vertical space added after the banner and after each status line.
constexpr int statusGap = LunverisMetrics::spaceExtraLarge;
// Fixed size of the rounded cover box in every recent card.
constexpr QSize recentCoverSize(96, 132);

const LunverisReaderDesign &homeDesign()
{
    // A function-local static: the theme is built on the first call and shared by every later
    // call.
    static const LunverisReaderDesign theme = LunverisReaderDesign::theme();
    return theme;
}

// Every home text goes through here: a word-wrapped plain label whose font comes from the design
// role and whose colour is set as the palette's WindowText.
PlainTextLabel *homeLabel(const QString &text, LunverisTextRole role, const QColor &colour, QWidget *parent)
{
    auto *label = new PlainTextLabel(text, parent);
    label->setFont(homeDesign().font(role, label->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setWordWrap(true);
    // The start side of the layout, also for a title in a script of the other direction.
    label->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                        (label->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
    return label;
}

QColor statusColour(PublicationLibraryStatusColor color, const LunverisSemanticColors &colours)
{
    // Maps the model's status colour to the semantic palette.
    switch (color) {
    case PublicationLibraryStatusColor::accent:
        return colours.accent;
    case PublicationLibraryStatusColor::success:
        return colours.success;
    case PublicationLibraryStatusColor::textMuted:
        return colours.textMuted;
    }
    // Reached only for a value outside the listed enumerators; accent is the fallback.
    return colours.accent;
}

LunverisIconGlyph statusGlyph(PublicationLibraryStatusIcon icon)
{
    // Maps the model's status icon to a design glyph; books is drawn with the library glyph.
    switch (icon) {
    case PublicationLibraryStatusIcon::sync:
        return LunverisIconGlyph::sync;
    case PublicationLibraryStatusIcon::checkCircle:
        return LunverisIconGlyph::checkCircle;
    case PublicationLibraryStatusIcon::cloudOff:
        return LunverisIconGlyph::cloudOff;
    case PublicationLibraryStatusIcon::books:
        return LunverisIconGlyph::library;
    }
    // Fallback for a value outside the listed enumerators.
    return LunverisIconGlyph::sync;
}

/// A box filled with one colour and rounded corners.
class RoundedBox : public QWidget {
public:
    RoundedBox(QColor fill, qreal radius, QWidget *parent)
        : QWidget(parent), _fill(std::move(fill)), _radius(radius)
    {
    }

protected:
    // Fills the whole widget rectangle as one antialiased rounded path; children paint over it,
    // and nothing else is drawn.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), _radius, _radius);
        painter.fillPath(shape, _fill);
    }

private:
    QColor _fill;
    qreal _radius;
};

/// A status line: a box in surface with corners of 8, a progress indicator or a glyph, and the text.
QWidget *buildStatus(const QString &key, const PublicationLibraryStatusMessage &message, QWidget *parent)
{
    const LunverisSemanticColors &colours = lunverisColors(parent);
    auto *box = new RoundedBox(colours.surface, 8, parent);
    // The key becomes the object name so the line can be found by its element key, and the message
    // text doubles as the accessible name.
    box->setObjectName(key);
    box->setAccessibleName(message.text);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    // A loading message shows a 20 by 20 spinner in place of the glyph; otherwise the glyph is
    // tinted with the status colour and rendered at the label's device pixel ratio so it stays
    // sharp.
    if (message.loading) {
        auto *progress = new CircularProgressIndicator(box);
        progress->setFixedSize(20, 20);
        progress->setStrokeWidth(2);
        row->addWidget(progress, 0, Qt::AlignVCenter);
    } else {
        auto *icon = new QLabel(box);
        icon->setFixedSize(20, 20);
        icon->setPixmap(lunverisIcon(statusGlyph(message.icon), statusColour(message.color, colours))
                            .pixmap(QSize(20, 20), icon->devicePixelRatioF()));
        setAccessiblePresentation(icon, {QAccessible::Graphic, false, true});
        row->addWidget(icon, 0, Qt::AlignVCenter);
    }
    // Stretch 1 gives the text all the width left after the 20-wide indicator and the 12 spacing.
    row->addWidget(homeLabel(message.text, LunverisTextRole::mediumBody, colours.textPrimary, box), 1);
    return box;
}

/// A recent publication: its cover beside its title and a text button that opens it.
QWidget *buildRecentCard(const PublicationLibraryRecentCard &recent, QWidget *parent)
{
    const LunverisSemanticColors &colours = lunverisColors(parent);
    auto *card = new RoundedBox(colours.raisedSurface, LunverisMetrics::cardRadius, parent);
    // Object names carry the book id, so each recent card and its button can be found per
    // publication.
    card->setObjectName(QStringLiteral("lunveris-recent-publication-") + recent.publication.bookId());
    card->setAccessibleName(recent.title);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(0);
    // The cover sits in a 96 by 132 box in surface colour with corners of 12; the image fills it
    // with no margins.
    auto *cover = new RoundedBox(colours.surface, 12, card);
    cover->setFixedSize(recentCoverSize);
    auto *coverLayout = new QVBoxLayout(cover);
    coverLayout->setContentsMargins(0, 0, 0, 0);
    auto *image = new PublicationCover(recent.publication, recent.languageCode, nullptr, cover);
    coverLayout->addWidget(image);
    row->addWidget(cover, 0, Qt::AlignTop);
    row->addSpacing(16);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(homeLabel(recent.title, LunverisTextRole::mediumTitle, colours.textPrimary, card));
    column->addSpacing(12);
    auto *button = new QPushButton(recent.continueLabel, card);
    button->setObjectName(QStringLiteral("lunveris-recent-continue-") + recent.publication.bookId());
    button->setProperty("lunverisButton", QStringLiteral("text"));
    styleLunverisControl(button);
    // The button is enabled only when the model allows continuing and a callback exists; with an
    // empty callback it stays disabled and nothing is connected.
    button->setEnabled(recent.continueEnabled && static_cast<bool>(recent.onContinue));
    if (recent.onContinue) {
        // The callback is copied into the lambda, and the button is the context object, so the
        // connection ends with the button.
        QObject::connect(button, &QPushButton::clicked, button, [open = recent.onContinue] { open(); });
    }
    column->addWidget(button, 0, Qt::AlignLeading);
    // The stretch keeps title and button at the top when the cover makes the card taller.
    column->addStretch(1);
    row->addLayout(column, 1);
    return card;
}

} // namespace

PublicationLibraryScreen::PublicationLibraryScreen(const PublicationLibraryHomeContext &context,
                                                   PublicationOpener openPublication, QWidget *parent)
    : PublicationLibraryHome(parent)
    , _context(context)
    , _openPublication(std::move(openPublication))
    , _selection(new PublicationWorkSelection(this))
{
    // The constructor builds the widget tree once; later rebuilds only replace the contents of the
    // status and recent sections and hand new cards to the work list.
    setObjectName(QStringLiteral("publication-library-screen"));
    applyLunverisReaderDesign(this);
    ReaderLocalizations &localizations = _context.localizations;
    // The empty dashboard stands in until the first load, started on first show, completes.
    _dashboard.ribbons = ReadingRibbonSnapshot::empty();

    // The synchronise item runs synchronizeLibrary only when the context provides one; detach lets
    // the returned task run without being awaited.
    auto accountControl = std::make_unique<ReaderAccountControl>(
        _context.accountController, localizations,
        [synchronize = _context.synchronizeLibrary] {
            if (synchronize) {
                detach(synchronize(), QStringLiteral("synchronise the library"));
            }
        },
        _context.librarySynchronizer.isSynchronizing());
    // A raw pointer is kept because ownership of the control passes to the shell below.
    _accountControl = accountControl.get();

    auto scroll = std::make_unique<QScrollArea>();
    _scroll = scroll.get();
    _scroll->setObjectName(QStringLiteral("lunveris-library-content"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->viewport()->setAutoFillBackground(false);
    // The filter routes viewport resizes to applyWidth, which refits padding, column and recent
    // card widths.
    _scroll->viewport()->installEventFilter(this);
    // The area itself draws no focus: Tab goes straight to the controls in it, which it scrolls into view.
    _scroll->setFocusPolicy(Qt::NoFocus);

    _content = new QWidget;
    _content->setAutoFillBackground(false);
    _contentLayout = new QVBoxLayout(_content);
    _contentLayout->setSpacing(0);
    _column = new QWidget(_content);
    // The column is capped at maximumContentWidth and centred; the stretch below it keeps it at
    // the top when the content is shorter than the viewport.
    _column->setMaximumWidth(maximumContentWidth);
    _contentLayout->addWidget(_column, 0, Qt::AlignHCenter | Qt::AlignTop);
    _contentLayout->addStretch(1);
    auto *columnLayout = new QVBoxLayout(_column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);

    auto *status = new QWidget(_column);
    _statusLayout = new QVBoxLayout(status);
    _statusLayout->setContentsMargins(0, 0, 0, 0);
    _statusLayout->setSpacing(0);
    columnLayout->addWidget(status);

    _recentSection = new QWidget(_column);
    auto *recentLayout = new QVBoxLayout(_recentSection);
    recentLayout->setContentsMargins(0, 0, 0, 0);
    recentLayout->setSpacing(0);
    columnLayout->addWidget(_recentSection);
    // Hidden until rebuildRecent has cards to show.
    _recentSection->hide();

    _works = new LunverisLibraryWorkList(_column);
    _works->setObjectName(QStringLiteral("lunveris-library-works"));
    // The work list gets the scroll area so it can follow the scrolled position.
    _works->setScrollArea(_scroll);
    columnLayout->addWidget(_works);

    const LunverisSemanticColors &colours = lunverisColors(this);
    _emptyPanel = new RoundedBox(colours.raisedSurface, LunverisMetrics::cardRadius, _column);
    _emptyPanel->setObjectName(QStringLiteral("lunveris-empty-library"));
    auto *emptyLayout = new QVBoxLayout(_emptyPanel);
    emptyLayout->setContentsMargins(32, 40, 32, 40);
    emptyLayout->setSpacing(0);
    auto *books = new QLabel(_emptyPanel);
    books->setFixedSize(56, 56);
    books->setPixmap(
        lunverisIcon(LunverisIconGlyph::library, colours.gold).pixmap(QSize(56, 56), devicePixelRatioF()));
    setAccessiblePresentation(books, {QAccessible::Graphic, false, true});
    emptyLayout->addWidget(books, 0, Qt::AlignHCenter);
    emptyLayout->addSpacing(16);
    // Built empty: rebuildWorks sets the localized text on each rebuild, so a language change
    // reaches it.
    PlainTextLabel *emptyText =
        homeLabel(QString(), LunverisTextRole::mediumBody, colours.textPrimary, _emptyPanel);
    emptyText->setObjectName(QStringLiteral("lunveris-empty-library-text"));
    // Replaces homeLabel's start-side alignment with centring inside the panel.
    emptyText->setAlignment(Qt::AlignHCenter);
    emptyLayout->addWidget(emptyText);
    columnLayout->addWidget(_emptyPanel);
    _emptyPanel->hide();
    columnLayout->addStretch(1);

    _scroll->setWidget(_content);

    auto shell =
        std::make_unique<LunverisAppShell>(localizations, std::move(accountControl), std::move(scroll),
                                           openInterfaceLanguageSelector, openReaderSettingsPanel);
    // release then setParent hands the shell to Qt's parent-child ownership, so it is deleted with
    // this screen.
    _shell = shell.release();
    _shell->setParent(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_shell);

    // Any account status other than signedIn marks the last synchronisation outcome as outdated,
    // so rebuild shows the idle stage until a new run starts.
    connect(&_context.accountController, &ReaderAccountController::changed, this, [this] {
        if (_context.accountController.status() != ReaderAccountStatus::signedIn) {
            _synchronizationOutcomeOutdated = true;
        }
        scheduleRebuild();
    });
    connect(&_context.downloadController, &ReaderPublicationDownloadController::changed, this,
            &PublicationLibraryScreen::scheduleRebuild);
    // A run that reaches the started stage clears the outdated mark, so its own stages show again;
    // the account control's busy state is kept in step on every notification.
    connect(&_context.librarySynchronizer, &ReaderLibrarySynchronizer::changed, this, [this] {
        if (_context.librarySynchronizer.stage() == ReaderLibrarySynchronizationStage::started) {
            _synchronizationOutcomeOutdated = false;
        }
        if (_accountControl) {
            _accountControl->setSynchronizing(_context.librarySynchronizer.isSynchronizing());
        }
        scheduleRebuild();
    });
    connect(_selection, &PublicationWorkSelection::changed, this, &PublicationLibraryScreen::scheduleRebuild);
    // Runs rebuild directly rather than scheduling it, so the new texts appear within this turn.
    connect(&localizations, &ReaderLocalizations::changed, this, [this] {
        // Every text changes: nothing kept can be reused.
        _statusSignature.clear();
        _recentSignature.clear();
        rebuild();
    });
    // Builds the first view from the empty state and dashboard.
    rebuild();
}

PublicationLibraryScreen::~PublicationLibraryScreen() = default;

void PublicationLibraryScreen::setLibraryState(const PublicationLibraryState &state)
{
    // Rebuilds at once; a rebuild already scheduled for this turn then finds its flag cleared and
    // does nothing.
    _state = state;
    rebuild();
}

LunverisLibraryWorkCard *PublicationLibraryScreen::workCard(const QString &key) const
{
    // The work list builds the card now if scrolling has not yet reached it.
    return _works->card(key);
}

std::optional<int> PublicationLibraryScreen::contentWidth() const
{
    // Returns nullopt only while the scroll area is hidden and its viewport has no width yet; a
    // visible zero-width viewport gives 0.
    const int available = _scroll->viewport()->width();
    if (!_scroll->isVisible() && available <= 0) {
        return std::nullopt;
    }
    // Wide viewports get pagePadding on each side, narrower ones spaceLarge; for example a
    // viewport of 1500 with padding P gives min(1280, 1500 − 2P).
    const int padding =
        available >= widePaddingWidth ? LunverisMetrics::pagePadding : LunverisMetrics::spaceLarge;
    return std::min(maximumContentWidth, std::max(0, available - 2 * padding));
}

void PublicationLibraryScreen::showEvent(QShowEvent *event)
{
    PublicationLibraryHome::showEvent(event);
    // Only the first show starts a load; later shows keep the dashboard until reloadDashboard is
    // called.
    if (!_dashboardRequested) {
        _dashboardRequested = true;
        detach(reloadDashboard(), QStringLiteral("load the reading dashboard"));
    }
}

bool PublicationLibraryScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the viewport matter; the event is always passed on, so the viewport still
    // handles it.
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize) {
        applyWidth();
    }
    return PublicationLibraryHome::eventFilter(watched, event);
}

QCoro::Task<void> PublicationLibraryScreen::reloadDashboard()
{
    // self guards the members used after a suspension, because the screen may be destroyed while a
    // load is pending.
    QPointer<PublicationLibraryScreen> self(this);
    // Each call takes a new generation number, compared when the loads finish.
    const quint64 load = ++_dashboardLoads;
    // Shared pointers are copied so the stores stay alive across the suspensions; a missing store
    // leaves its part of the dashboard empty.
    std::shared_ptr<ReadingRibbonStore> ribbonStore = _context.ribbonStore;
    std::shared_ptr<RecentPublicationsStore> recentStore = _context.recentStore;
    // Each load starts from an empty dashboard, so nothing from the shown one is carried into the
    // new result.
    PublicationLibraryDashboard dashboard;
    dashboard.ribbons = ReadingRibbonSnapshot::empty();
    try {
        if (ribbonStore) {
            auto ribbons = ribbonStore->load();
            dashboard.ribbons = co_await std::move(ribbons);
        }
        if (recentStore) {
            auto recent = recentStore->load();
            dashboard.recentPublications = co_await std::move(recent);
        }
    } catch (const std::exception &) {
        // The stores never fail a load by design; should one fail anyway, the dashboard shown stays.
        co_return;
    }
    // A later load wins over an earlier one that finishes after it.
    if (!self || load != self->_dashboardLoads) {
        co_return;
    }
    // Example: loads 1 and 2 start, and 1 finishes last; the counter is then 2, so load 1 is
    // dropped and load 2's dashboard stays.
    self->_dashboard = std::move(dashboard);
    self->rebuild();
}

PublicationLibraryHomeActions PublicationLibraryScreen::actions()
{
    // Each callback holds QPointers, so one that outlives the screen, the download controller or
    // the selection does nothing.
    PublicationLibraryHomeActions actions;
    QPointer<ReaderPublicationDownloadController> downloads(&_context.downloadController);
    QPointer<PublicationLibraryScreen> self(this);
    actions.downloadAndInstall = [self](const PublicationModel &publication) {
        if (self) {
            detach(self->downloadAndInstall(publication), QStringLiteral("download a publication"));
        }
    };
    actions.cancelDownload = [downloads](const QString &publicationId) {
        if (downloads) {
            downloads->cancel(publicationId);
        }
    };
    QPointer<PublicationWorkSelection> selection(_selection);
    actions.selectEdition = [selection](const WorkModel &work, const QString &publicationId) {
        if (selection) {
            selection->select(work, publicationId);
        }
    };
    // Passed through as given; an empty opener leaves the recent continue buttons disabled.
    actions.openPublication = _openPublication;
    return actions;
}

QCoro::Task<void> PublicationLibraryScreen::downloadAndInstall(PublicationModel publication)
{
    QPointer<PublicationLibraryScreen> self(this);
    const QString publicationId = publication.publicationId;
    // A new request clears the previous refusal of this publication before anything else.
    _refusedDownloads.remove(publicationId);
    // The controller's state before the request is kept, so the refusal shows only until that
    // state moves on.
    const ReaderPublicationDownloadState before = _context.downloadController.stateFor(publicationId);
    try {
        // Only ReaderAccessBlocked is caught here; any other exception leaves this task.
        co_await _context.downloadController.downloadAndInstall(std::move(publication));
    } catch (const ReaderAccessBlocked &) {
        // The gate refused before the download began (the offline grace period allows reading only),
        // which leaves the controller's state as it was: without this the button did nothing visible.
        if (self) {
            self->_refusedDownloads.insert(publicationId, before);
            self->scheduleRebuild();
        }
    }
}

ReaderPublicationDownloadState
PublicationLibraryScreen::shownDownloadState(const QString &publicationId) const
{
    // Without a refusal on record the controller's state is shown unchanged.
    if (!_refusedDownloads.contains(publicationId)) {
        return _context.downloadController.stateFor(publicationId);
    }
    // Shown as a refusal while the download runs ends: a failed download.
    ReaderPublicationDownloadState refused;
    // A refusal is presented as a failed download with a validation failure and a fixed code.
    refused.stage = ReaderPublicationDownloadStage::failed;
    refused.failure = ReaderPublicationDownloadFailure::validation;
    refused.code = QStringLiteral("reader_update_required");
    return refused;
}

void PublicationLibraryScreen::scheduleRebuild()
{
    // Any further notifications in the same turn find the flag set and add nothing.
    if (_rebuildScheduled) {
        return;
    }
    _rebuildScheduled = true;
    // The zero-delay timer has this as context, so it is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // A direct rebuild in between has cleared the flag, so the queued call then does nothing.
        if (_rebuildScheduled) {
            rebuild();
        }
    });
}

void PublicationLibraryScreen::rebuild()
{
    // Cleared first, so a scheduled call still pending becomes a no-op.
    _rebuildScheduled = false;
    const PublicationLibraryAccountSnapshot account =
        PublicationLibraryAccountSnapshot::of(_context.accountController);
    // Built anew on each rebuild; the callbacks hold QPointers and not this screen's lifetime.
    const PublicationLibraryHomeActions homeActions = actions();
    // Drops each refusal whose controller state differs from the one recorded at the request, for
    // example once a later download starts; the iterator returned by erase keeps the loop valid.
    for (auto refusal = _refusedDownloads.begin(); refusal != _refusedDownloads.end();) {
        if (_context.downloadController.stateFor(refusal.key()) != refusal.value()) {
            refusal = _refusedDownloads.erase(refusal);
        } else {
            ++refusal;
        }
    }
    const bool synchronizing = _context.librarySynchronizer.isSynchronizing();
    const PublicationLibraryHomeModel model({
        .publications = _state.publications,
        .catalog = _state.catalog,
        .account = account,
        .synchronizationStage = _synchronizationOutcomeOutdated && !synchronizing
                                    ? ReaderLibrarySynchronizationStage::idle
                                    : _context.librarySynchronizer.stage(),
        .synchronizing = synchronizing,
        .securityEventCount = _state.securityEventCount,
        .dashboard = _dashboard,
        .selection = *_selection,
        .downloadState = [this](const QString &publicationId) { return shownDownloadState(publicationId); },
        .actions = homeActions,
        .textContext = &_context.localizations,
    });
    _view = model.view();
    // Painting is suspended while sections are replaced, so no half-built state is drawn.
    setUpdatesEnabled(false);
    rebuildStatus();
    rebuildRecent();
    rebuildWorks();
    // Width fitting runs last, so newly built recent cards get their widths.
    applyWidth();
    setUpdatesEnabled(true);
}

void PublicationLibraryScreen::rebuildStatus()
{
    // The signature is the banner flag followed, for each of the two messages, by its text, icon,
    // colour and loading flag, or by a bare separator when absent; an unchanged signature keeps
    // the existing widgets.
    QString signature = QString::number(_view.showsSecurityBanner);
    for (const auto &message : {_view.synchronizationMessage, _view.accountLibraryMessage}) {
        signature += message ? QStringLiteral("|%1/%2/%3/%4")
                                   .arg(message->text)
                                   .arg(int(message->icon))
                                   .arg(int(message->color))
                                   .arg(message->loading)
                             : QStringLiteral("|");
    }
    if (signature == _statusSignature) {
        return;
    }
    _statusSignature = signature;
    // takeAt also removes the spacings; old widgets are hidden at once and deleted when control
    // returns to the event loop.
    while (QLayoutItem *item = _statusLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    QWidget *parent = _statusLayout->parentWidget();
    // Order from the top: banner, synchronisation status, account library status, each followed by
    // statusGap.
    if (_view.showsSecurityBanner) {
        auto *banner =
            new Banner(readerText(&_context.localizations, u"reader.invalid_publication_removed"), parent);
        banner->setObjectName(QStringLiteral("lunveris-invalid-publication-banner"));
        banner->setIcon(lunverisIcon(LunverisIconGlyph::error, lunverisColors(this).gold));
        banner->setLiveRegion(true);
        _statusLayout->addWidget(banner);
        _statusLayout->addSpacing(statusGap);
    }
    if (_view.synchronizationMessage) {
        _statusLayout->addWidget(buildStatus(QStringLiteral("lunveris-synchronization-status"),
                                             *_view.synchronizationMessage, parent));
        _statusLayout->addSpacing(statusGap);
    }
    if (_view.accountLibraryMessage) {
        _statusLayout->addWidget(buildStatus(QStringLiteral("lunveris-account-library-status"),
                                             *_view.accountLibraryMessage, parent));
        _statusLayout->addSpacing(statusGap);
    }
}

void PublicationLibraryScreen::rebuildRecent()
{
    QString signature;
    for (const PublicationLibraryRecentCard &recent : _view.recentCards) {
        // One line per card of book id, language, title and continue flag; the continue label is
        // not part of it, and a language change clears the signature so new texts are built then.
        signature += recent.publication.bookId() + u'/' + recent.languageCode.value_or(QString()) + u'/' +
                     recent.title + u'/' + QString::number(recent.continueEnabled) + u'\n';
    }
    // Skipped only when the signature matches and the grid exists exactly when there are cards.
    if (signature == _recentSignature && (_recentGrid != nullptr) == !_view.recentCards.isEmpty()) {
        return;
    }
    _recentSignature = signature;
    auto *layout = static_cast<QVBoxLayout *>(_recentSection->layout());
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Reset so applyWidth skips card widths while no grid exists.
    _recentGrid = nullptr;
    _recentLayout = nullptr;
    if (_view.recentCards.isEmpty()) {
        _recentSection->hide();
        return;
    }
    const LunverisSemanticColors &colours = lunverisColors(this);
    // The section also carries the library heading over the works, so that heading shows only when
    // there are recent cards.
    layout->addWidget(homeLabel(readerText(&_context.localizations, u"reader.recent_publications"),
                                LunverisTextRole::largeTitle, colours.textPrimary, _recentSection));
    layout->addSpacing(12);
    _recentGrid = new QWidget(_recentSection);
    _recentGrid->setObjectName(QStringLiteral("lunveris-recent-publications"));
    // A flow layout with equal horizontal and vertical gaps of spaceExtraLarge; applyWidth sets
    // each card's width.
    _recentLayout =
        new FlowLayout(LunverisMetrics::spaceExtraLarge, LunverisMetrics::spaceExtraLarge, _recentGrid);
    _recentLayout->setContentsMargins(0, 0, 0, 0);
    for (const PublicationLibraryRecentCard &recent : _view.recentCards) {
        _recentLayout->addWidget(buildRecentCard(recent, _recentGrid));
    }
    layout->addWidget(_recentGrid);
    layout->addSpacing(32);
    layout->addWidget(homeLabel(readerText(&_context.localizations, u"reader.library"),
                                LunverisTextRole::largeTitle, colours.textPrimary, _recentSection));
    layout->addSpacing(12);
    _recentSection->show();
}

void PublicationLibraryScreen::rebuildWorks()
{
    // contentWidth may be nullopt before the page has a width; the list gets it as it is.
    _works->setCards(_view.workCards, contentWidth());
    const bool empty = _view.workCards.isEmpty();
    _works->setVisible(!empty);
    _emptyPanel->setVisible(empty);
    if (auto *emptyText = _emptyPanel->findChild<QLabel *>(QStringLiteral("lunveris-empty-library-text"))) {
        // The text is set on each rebuild, so it follows the current language.
        emptyText->setText(readerText(&_context.localizations, u"reader.empty_account_library"));
    }
}

void PublicationLibraryScreen::applyWidth()
{
    const int available = _scroll->viewport()->width();
    // Unlike contentWidth, a viewport without width yet takes pagePadding.
    const int padding = available >= widePaddingWidth || available <= 0 ? LunverisMetrics::pagePadding
                                                                        : LunverisMetrics::spaceLarge;
    _contentLayout->setContentsMargins(padding, padding, padding, padding);
    const int content = std::min(maximumContentWidth, std::max(0, available - 2 * padding));
    // The column gets the exact content width, not only a maximum, so the recent grid below wraps
    // at it.
    _column->setFixedWidth(content);
    if (_recentLayout != nullptr) {
        // Below twoRecentColumnsWidth each card takes the whole width; at or above it two cards
        // share it with one gap, for example content 1000 gives (1000 − spaceExtraLarge) / 2 each.
        const int cardWidth =
            content < twoRecentColumnsWidth ? content : (content - LunverisMetrics::spaceExtraLarge) / 2;
        for (int index = 0; index < _recentLayout->count(); ++index) {
            if (QWidget *card = _recentLayout->itemAt(index)->widget()) {
                card->setFixedWidth(std::max(0, cardWidth));
            }
        }
    }
}

} // namespace lunveris
