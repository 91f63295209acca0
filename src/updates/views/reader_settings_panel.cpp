/*
 * Builds the settings panel's content and opens it over a window in one of two forms.
 * ReaderSettingsPanel keeps a title and one ReaderUpdateCard in a scrolling column, and swaps the
 * card for a new one whenever its scope reports a change, unless the card has been used.
 * openReaderSettingsPanel wraps the panel in an anchored SettingsPopup or a bottom
 * ReaderSettingsSheet, chosen by the adaptive layout's compactness, and hands ownership to the
 * overlay host. It then sets a dismissal check that keeps the panel open during an installation,
 * focuses the card, and awaits the close.
 */
#include "updates/views/reader_settings_panel.h"

#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "design/views/reader_adaptive_layout.h"
#include "i18n/reader_localizations.h"
#include "platform/errors.h"
#include "ui/overlay_host.h"
#include "ui/plain_text_label.h"
#include "ui/retranslator.h"
#include "updates/reader_access_decision.h"
#include "updates/reader_build_info.h"
#include "updates/views/reader_runtime_policy_scope.h"
#include "updates/views/reader_update_card.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace lunveris {

namespace {

// The anchored form: the panel's own size inside its item, and the most the popup may take.
constexpr QSize popupPanelSize(348, 396);
// The popup's hint of the panel plus padding equals this maximum exactly: 348 + 2·12 = 372 and 396
// + 2·12 = 420.
constexpr QSize popupMaximumSize(372, 420);
constexpr int popupPadding = 12;
// Passed as SheetOptions::heightFactor for the compact form.
constexpr double sheetHeightFactor = 0.54;
constexpr qreal sheetCornerRadius = 18.0;

// Works on a copy and sets Window and Mid in all three colour groups, so the raised surface and
// the outline hold whether the window is active, inactive or disabled.
QPalette surfacePalette(QPalette palette, const LunverisSemanticColors &colors)
{
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, colors.raisedSurface);
        palette.setColor(group, QPalette::Mid, colors.outline);
    }
    return palette;
}

/// The wide form's popup: the panel at its own size on the raised surface, outlined by the host.
class SettingsPopup final : public QWidget {
public:
    // Takes ownership of panel; release hands it to the layout, which reparents it into the popup,
    // so the unique_ptr no longer deletes it.
    SettingsPopup(std::unique_ptr<ReaderSettingsPanel> panel, const QPalette &palette,
                  const LunverisSemanticColors &colors)
    {
        setObjectName(QStringLiteral("lunveris-reader-settings-popup"));
        setPalette(surfacePalette(palette, colors));
        setMaximumSize(popupMaximumSize);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(popupPadding, popupPadding, popupPadding, popupPadding);
        panel->setFixedSize(popupPanelSize);
        layout->addWidget(panel.release());
    }

    // The layout's own hint is not used: the fixed panel size plus 12 pixels of padding on each
    // side gives 372 by 420.
    QSize sizeHint() const override { return popupPanelSize + QSize(2 * popupPadding, 2 * popupPadding); }
};

/// The narrow form's frame: a raised box with an outline whose top corners are rounded.
class ReaderSettingsSheet final : public QWidget {
public:
    // The fill and outline colours are copied at construction, so paintEvent does not follow later
    // palette changes.
    ReaderSettingsSheet(std::unique_ptr<ReaderSettingsPanel> panel, const QPalette &palette,
                        const LunverisSemanticColors &colors)
        : _fill(colors.raisedSurface), _border(colors.outline)
    {
        setObjectName(QStringLiteral("lunveris-reader-settings-sheet"));
        // The overlay paints its surface in the content's Window and Mid colours: transparent here,
        // since the box paints its own.
        QPalette transparent = surfacePalette(palette, colors);
        transparent.setColor(QPalette::Window, Qt::transparent);
        transparent.setColor(QPalette::Mid, Qt::transparent);
        setPalette(transparent);
        auto *layout = new QVBoxLayout(this);
        // There is no bottom margin, so the panel runs down to the sheet's lower edge.
        layout->setContentsMargins(16, 16, 16, 0);
        layout->addWidget(panel.release());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1-pixel outline on pixel centres at the top, left and
        // right; the bottom is left as it is, since it is never drawn.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0.0);
        // The bottom corners lie beyond the window's edge.
        QPainterPath path;
        // The box is lengthened by radius + 1 below, here 19 pixels, so its rounded lower corners
        // and bottom outline fall outside the widget and are clipped away.
        path.addRoundedRect(box.adjusted(0.0, 0.0, 0.0, sheetCornerRadius + 1.0), sheetCornerRadius,
                            sheetCornerRadius);
        painter.setPen(QPen(_border, 1.0));
        painter.setBrush(_fill);
        painter.drawPath(path);
    }

private:
    QColor _fill;
    QColor _border;
};

} // namespace

// The title is the column's first item and a stretch its last, so rebuild can insert the card at
// index 1 between them.
ReaderSettingsPanel::ReaderSettingsPanel(ReaderRuntimePolicyScope *scope, QWidget *parent)
    : QWidget(parent), _scope(scope)
{
    setObjectName(QStringLiteral("lunveris-reader-settings-panel"));
    applyLunverisReaderDesign(this);
    const LunverisReaderDesign design = LunverisReaderDesign::theme();
    // The popup and the sheet paint the raised surface below; the panel lies on it.
    setAutoFillBackground(false);
    // Window and Mid are set to the raised surface and outline colours of this panel's own design
    // context.
    setPalette(surfacePalette(palette(), lunverisColors(this)));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("lunveris-reader-settings-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAutoFillBackground(false);
    // The page follows the viewport's width, and with horizontal scrolling off, long text wraps
    // instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    _column = new QVBoxLayout(page);
    _column->setContentsMargins(4, 4, 4, 4);
    _column->setSpacing(16);
    _title = new PlainTextLabel(page);
    _title->setObjectName(QStringLiteral("lunveris-reader-settings-title"));
    _title->setWordWrap(true);
    _title->setFont(design.font(LunverisTextRole::mediumTitle, font()));
    _column->addWidget(_title);
    _column->addStretch(1);
    scroll->setWidget(page);
    // The first card is built before the changed connection is made, so updateCard is never null
    // once the constructor returns.
    rebuild();
    if (_scope) {
        // _scope is a QPointer: after the scope is destroyed, later rebuilds read it as null and
        // build a card with no client and no release.
        connect(_scope, &ReaderRuntimePolicyScope::changed, this, &ReaderSettingsPanel::rebuild);
    }
    new Retranslator(this, [this] { retranslate(); });
}

// Builds a fresh card from the scope's current release and client, or from neither when there is
// no scope, and puts it in the old card's place in the column.
void ReaderSettingsPanel::rebuild()
{
    // A card in use keeps its state: a new decision must not end a check or an installation.
    if (_card != nullptr && !_card->isPristine()) {
        return;
    }
    std::optional<ReaderReleaseManifest> release;
    std::shared_ptr<ReaderUpdateClient> client;
    if (_scope) {
        release = _scope->decision().release();
        client = _scope->updateClient();
    }
    // The installed version and build number come from ReaderBuildInfo, so a card always compares
    // releases against the running build.
    auto *card = new ReaderUpdateCard(std::move(client), ReaderBuildInfo::version.toString(),
                                      ReaderBuildInfo::buildNumber.toString(), std::move(release));
    if (_card != nullptr) {
        // replaceWidget returns the layout item that held the old card, and deleting it frees only
        // that item; the old card itself is deleted two lines on.
        delete _column->replaceWidget(_card, card);
        // Focus is tested while the old card still exists, so a keyboard user inside it moves to
        // the new card instead of losing focus.
        const bool hadFocus = _card->isAncestorOf(QApplication::focusWidget());
        delete _card;
        _card = card;
        if (hadFocus) {
            _card->setFocus(Qt::OtherFocusReason);
        }
    } else {
        // Index 1 places the first card after the title and before the stretch.
        _column->insertWidget(1, card);
        _card = card;
    }
}

void ReaderSettingsPanel::retranslate()
{
    // The title's text is set only here, so it follows the current language through the
    // Retranslator.
    _title->setText(readerText(this, u"reader.settings"));
}

QCoro::Task<void> openReaderSettingsPanel(QWidget *control)
{
    // Both checks throw before anything is built or shown.
    if (control == nullptr) {
        throw StateError(QStringLiteral("The settings panel needs the control that opens it."));
    }
    OverlayHost *host = OverlayHost::of(control);
    if (host == nullptr) {
        throw StateError(QStringLiteral("The control's window has no overlay host."));
    }
    const LunverisSemanticColors &colors = lunverisColors(control);
    // A control outside every scope gets a panel whose card has no client and no release.
    auto panel = std::make_unique<ReaderSettingsPanel>(ReaderRuntimePolicyScope::maybeOf(control));
    // The raw card pointer is taken before the panel is moved into the popup or sheet, since panel
    // is empty afterwards.
    ReaderUpdateCard *card = panel->updateCard();
    // An installation stays in view: neither a tap outside nor Escape closes the panel while it runs.
    const QPointer<ReaderSettingsPanel> shownPanel(panel.get());
    // The check reads the panel through a QPointer and allows dismissal once the panel or its card
    // is gone, or while the card is not installing.
    const OverlayDismissalCheck idle = [shownPanel] {
        return shownPanel.isNull() || shownPanel->updateCard() == nullptr ||
               !shownPanel->updateCard()->isInstalling();
    };
    // The wide form returns from its own branch; the sheet path below runs only when the layout is
    // compact.
    if (!ReaderAdaptiveLayout::isCompact(control)) {
        PendingResult<bool> closed =
            host->showAnchored(std::make_unique<SettingsPopup>(std::move(panel), control->palette(), colors),
                               control, AnchoredOptions::panel());
        // The check and focus are applied after showAnchored, to a card the host now owns.
        host->setDismissalCheck(card, idle);
        card->focusFirstAction();
        // Suspends until the overlay closes; the bool result is not used.
        co_await closed;
        co_return;
    }
    SheetOptions options;
    // A SheetOptions value is built only for the sheet path; the popup uses
    // AnchoredOptions::panel().
    options.heightFactor = sheetHeightFactor;
    PendingResult<bool> closed = host->showSheet(
        std::make_unique<ReaderSettingsSheet>(std::move(panel), control->palette(), colors), options);
    // The sheet path repeats the same steps as the popup: dismissal check, focus, then await.
    host->setDismissalCheck(card, idle);
    card->focusFirstAction();
    co_await closed;
}

} // namespace lunveris
