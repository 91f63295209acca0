/*
 * Shows the reading language of a work, either as a muted label or as a compact button that opens
 * an anchored menu of the work's languages. rebuild derives the choices from the work model, the
 * selected code, the installed publications and the download controller's states, then keeps only
 * the widget that form needs. It runs at construction, on every controller change, on a change of
 * interface language, and on a parent change or show until its texts could first be resolved
 * (_built). toggleMenu hands a new menu to the overlay host and keeps only a pointer to it;
 * fillMenu gives every language an entry key and, where a download action applies, a second action
 * key, and chosen splits those keys back into a selection, a download or a cancel.
 */
#include "publications/views/publication_reading_language_selector.h"

#include "design/lunveris_metrics.h"
#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "design/views/lunveris_icons.h"
#include "i18n/reader_localizations.h"
#include "platform/errors.h"
#include "publications/publication_language_label.h"
#include "publications/reader_publication_download_controller.h"
#include "ui/anchored_menu.h"
#include "ui/anchored_menu_item.h"
#include "ui/overlay_host.h"
#include "ui/plain_text_label.h"
#include "ui/retranslator.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace lunveris {

using namespace Qt::StringLiterals;

namespace {

constexpr int selectorMinimumHeight = 32;
constexpr int selectorArrowExtent = 20;
constexpr int selectorPadding = LunverisMetrics::spaceSmall;
constexpr int selectorArrowGap = 2;
constexpr int selectorEntryIconExtent = 20;
// With the frame below, 2 * 12 + 2 * (20 + 12) = 88, every menu entry is at least 88 + 248 = 336
// pixels wide, so entries do not change width as their supporting text changes.
constexpr int selectorEntryContentWidth = 248;
// An entry's padding, icon and check mark around its content (AnchoredMenuItem's geometry).
constexpr int selectorEntryFrame = 2 * 12 + 2 * (selectorEntryIconExtent + 12);

const QString selectorEntryPrefix = u"reading-publication-language-"_s;
// Every action key also starts with the entry prefix, so chosen must test this longer prefix first
// to tell the two apart.
const QString selectorActionPrefix = u"reading-publication-language-action-"_s;

/// The compact text button that opens the menu: the language's name in textMuted and a drop-down
/// arrow at its end.
class LanguageMenuButton final : public QAbstractButton {
public:
    // StrongFocus makes the button reachable by Tab as well as by click; the Maximum policy keeps
    // it at its hint width at most, so a narrow row shrinks it and the text elides.
    explicit LanguageMenuButton(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setObjectName(u"reading-publication-language-selector"_s);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

    // Width is both paddings, the text's advance, one pixel, the gap and the arrow: for a 100
    // pixel advance that is 2 * padding + 123; the height is at least 32, or the font height plus
    // 8 when that is larger.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics = fontMetrics();
        // A pixel more than the rounded advance: eliding measures the fractional width.
        return {2 * selectorPadding + metrics.horizontalAdvance(text()) + 1 + selectorArrowGap +
                    selectorArrowExtent,
                std::max(selectorMinimumHeight, metrics.height() + 8)};
    }
    // Keeps only the paddings and the arrow, so at its narrowest the button shows the arrow and a
    // fully elided text.
    QSize minimumSizeHint() const override
    {
        return {2 * selectorPadding + selectorArrowExtent, sizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const LunverisSemanticColors &colours = lunverisColors(this);
        // The accent tint marks focus, hover or press, but only focus also draws the accent
        // outline; the half-pixel inset puts the one-pixel pen on pixel centres so it is not
        // clipped at the edges.
        if (isEnabled() && (hasFocus() || underMouse() || isDown())) {
            QColor tint = colours.accent;
            tint.setAlphaF(LunverisMetrics::hoverOpacity);
            painter.setPen(hasFocus() ? QPen(colours.accent, 1.0) : Qt::NoPen);
            painter.setBrush(tint);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }
        const Qt::LayoutDirection direction = layoutDirection();
        // Label and arrow are laid out left to right and then mirrored with visualRect, so in a
        // right-to-left layout the arrow sits at the left end.
        const QRect inner = rect().adjusted(selectorPadding, 0, -selectorPadding, 0);
        const QRect arrow(inner.right() + 1 - selectorArrowExtent, (height() - selectorArrowExtent) / 2,
                          selectorArrowExtent, selectorArrowExtent);
        const QRect label(inner.left(), inner.top(), inner.width() - selectorArrowExtent - selectorArrowGap,
                          inner.height());
        painter.setPen(colours.textMuted);
        painter.drawText(QStyle::visualRect(direction, rect(), label),
                         int(QStyle::visualAlignment(direction, Qt::AlignLeft | Qt::AlignVCenter)) |
                             Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, label.width()));
        lunverisIcon(LunverisIconGlyph::expandMore, colours.textMuted)
            .paint(&painter, QStyle::visualRect(direction, rect(), arrow), Qt::AlignCenter,
                   isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
    // Entering and leaving only repaint, so the hover tint follows the mouse.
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
};

// Installed shows a pin, an available update shows sync, and an available language, or any value
// outside these cases, shows the download glyph.
LunverisIconGlyph availabilityGlyph(PublicationLanguageAvailability availability)
{
    switch (availability) {
    case PublicationLanguageAvailability::installed:
        return LunverisIconGlyph::offlinePin;
    case PublicationLanguageAvailability::updateAvailable:
        return LunverisIconGlyph::sync;
    case PublicationLanguageAvailability::available:
        break;
    }
    return LunverisIconGlyph::download;
}

/// The publication whose download runs, until it has reached its outcome: the controller's last notice
/// of a completed download comes before it lets the download go.
std::optional<QString> runningDownload(const ReaderPublicationDownloadController *controller)
{
    // Only the four active stages count as running; idle, completed, failed and cancelled give
    // nothing even while the controller still names an active publication.
    if (controller == nullptr || !controller->activePublicationId()) {
        return std::nullopt;
    }
    switch (controller->stateFor(*controller->activePublicationId()).stage) {
    case ReaderPublicationDownloadStage::preparing:
    case ReaderPublicationDownloadStage::downloading:
    case ReaderPublicationDownloadStage::validating:
    case ReaderPublicationDownloadStage::installing:
        return controller->activePublicationId();
    case ReaderPublicationDownloadStage::idle:
    case ReaderPublicationDownloadStage::completed:
    case ReaderPublicationDownloadStage::failed:
    case ReaderPublicationDownloadStage::cancelled:
        break;
    }
    return std::nullopt;
}

QString selectorLanguageLabel(const QObject *context, const QString &languageCode)
{
    return publicationLanguageLabel(context, PublicationLanguage{languageCode}, false);
}

} // namespace

// The controller may be null; an empty onDownload is passed to the choices as false, which tells
// them downloads cannot be started from here.
PublicationReadingLanguageSelector::PublicationReadingLanguageSelector(
    WorkModel workModel, QString selectedLanguageCode, QList<Publication> installedPublications,
    Action onSelect, ReaderPublicationDownloadController *downloadController, Action onDownload,
    QWidget *parent)
    : QWidget(parent)
    , _workModel(std::move(workModel))
    , _selectedLanguageCode(std::move(selectedLanguageCode))
    , _installedPublications(std::move(installedPublications))
    , _onSelect(std::move(onSelect))
    , _downloadController(downloadController)
    , _onDownload(std::move(onDownload))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (_downloadController) {
        connect(_downloadController, &ReaderPublicationDownloadController::changed, this,
                &PublicationReadingLanguageSelector::rebuild);
    }
    rebuild();
    // The button and an open menu follow a change of the interface language.
    new Retranslator(this, [this] { rebuild(); });
}

// The open menu lives in the overlay host rather than under the selector, so it is dismissed here
// instead of staying open after the selector is gone.
PublicationReadingLanguageSelector::~PublicationReadingLanguageSelector()
{
    if (_menu) {
        if (OverlayHost *host = OverlayHost::of(_menu)) {
            host->dismissOverlay(_menu);
        }
    }
}

AnchoredMenu *PublicationReadingLanguageSelector::menu() const
{
    return _menu;
}

void PublicationReadingLanguageSelector::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Reparenting can bring the selector under the translations it needs, so a rebuild that failed
    // before is tried again; once built, parent changes are ignored.
    if (event->type() == QEvent::ParentChange && !_built) {
        rebuild();
    }
}

void PublicationReadingLanguageSelector::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The texts come from the translations above the selector, found once it is placed.
    if (!_built) {
        rebuild();
    }
}

void PublicationReadingLanguageSelector::rebuild()
{
    // Held weakly: the state function stored in the choices answers nothing once the controller is
    // destroyed instead of calling into it.
    QPointer<ReaderPublicationDownloadController> controller = _downloadController;
    PublicationReadingLanguageChoices::DownloadStates states;
    if (controller) {
        states = [controller](const QString &publicationId) -> std::optional<ReaderPublicationDownloadState> {
            if (!controller) {
                return std::nullopt;
            }
            return controller->stateFor(publicationId);
        };
    }
    _choices = PublicationReadingLanguageChoices::of(
        _workModel, _selectedLanguageCode, _installedPublications, states, static_cast<bool>(_onDownload),
        runningDownload(controller));
    // Texts need the translations above; before the selector is placed it shows nothing yet.
    QString shown;
    // A StateError means the texts cannot be resolved yet; returning leaves _built false and the
    // widgets untouched, so showEvent or changeEvent retries later.
    try {
        if (_choices.form == PublicationReadingLanguageChoices::Form::bareCode) {
            shown = _selectedLanguageCode;
        } else {
            // current is dereferenced only outside the bareCode form, where the choices carry it.
            shown = selectorLanguageLabel(this, _choices.current->languageCode);
        }
    } catch (const StateError &) {
        return;
    }
    _built = true;

    // Switching between the label and the menu forms deletes the widget of the other form, so only
    // one of them is ever in the layout.
    const bool wantsMenu = _choices.form == PublicationReadingLanguageChoices::Form::menu;
    if (wantsMenu && _label != nullptr) {
        delete _label;
        _label = nullptr;
    }
    if (!wantsMenu && _button != nullptr) {
        delete _button;
        _button = nullptr;
    }
    if (wantsMenu) {
        if (_button == nullptr) {
            _button = new LanguageMenuButton(this);
            _button->setFont(
                LunverisReaderDesign::theme(lunverisVisualModeOf(this).value_or(LunverisVisualMode::dark))
                    .font(LunverisTextRole::largeLabel, font()));
            connect(_button, &QAbstractButton::clicked, this,
                    &PublicationReadingLanguageSelector::toggleMenu);
            layout()->addWidget(_button);
        }
        _button->setText(shown);
        _button->setAccessibleName(shown);
        _button->updateGeometry();
        // An open menu is refilled in place, and focus returns to the item whose key had it, so a
        // download's progress updates do not move the keyboard focus.
        if (_menu) {
            const QString focused = _menu->clearItems();
            fillMenu(*_menu);
            _menu->focusItem(focused);
        }
        return;
    }
    // Leaving the menu form closes any menu still open, since nothing would be left to anchor it.
    if (_menu) {
        if (OverlayHost *host = OverlayHost::of(_menu)) {
            host->dismissOverlay(_menu);
        }
    }
    if (_label == nullptr) {
        _label = new PlainTextLabel(this);
        _label->setObjectName(u"reading-publication-language-label"_s);
        layout()->addWidget(_label);
    }
    const LunverisSemanticColors &colours = lunverisColors(this);
    // Font and muted colour are applied on every rebuild, not only when the label is created.
    _label->setFont(LunverisReaderDesign::theme(lunverisVisualModeOf(this).value_or(LunverisVisualMode::dark))
                        .font(LunverisTextRole::smallBody, font()));
    QPalette palette = _label->palette();
    palette.setColor(QPalette::WindowText, colours.textMuted);
    _label->setPalette(palette);
    _label->setText(shown);
}

void PublicationReadingLanguageSelector::fillMenu(AnchoredMenu &menu) const
{
    // Each entry becomes a selectable item keyed by the entry prefix and its code, with its
    // availability icon and a state text that may carry a progress figure; entries with an action
    // get a second item keyed by the action prefix.
    const LunverisVisualMode mode = lunverisVisualModeOf(this).value_or(LunverisVisualMode::dark);
    const LunverisSemanticColors &colours = lunverisColors(this);
    const LunverisReaderDesign design = LunverisReaderDesign::theme(mode);
    const QFont small = design.font(LunverisTextRole::smallBody, menu.font());
    for (const PublicationReadingLanguageChoices::Entry &entry : _choices.entries) {
        const QString code = entry.model.languageCode;
        AnchoredMenuItem *item = menu.addSelectableItem(
            selectorEntryPrefix + code, selectorLanguageLabel(this, code), entry.selected,
            lunverisIcon(availabilityGlyph(entry.availability), colours.textMuted));
        // Without a download, or a download with no known percentage, the progress shown is 0.
        const int progress = entry.download ? entry.download->progressPercent().value_or(0) : 0;
        item->setSupportingText(
            readerText(this, entry.stateLabel, {{u"progress"_s, QString::number(progress)}}));
        item->setSupportingFont(small);
        item->setEnabled(entry.selectable);
        item->setMinimumWidth(selectorEntryFrame + selectorEntryContentWidth);
        if (entry.action == PublicationReadingLanguageChoices::Action::none) {
            continue;
        }
        QString text;
        // The none case never reaches this switch because of the continue above; it is listed with
        // download only to cover every value.
        switch (entry.action) {
        case PublicationReadingLanguageChoices::Action::cancel:
            text = readerText(this, u"reader.cancel");
            break;
        case PublicationReadingLanguageChoices::Action::update:
            text = readerText(this, u"reader.update_publication");
            break;
        case PublicationReadingLanguageChoices::Action::download:
        case PublicationReadingLanguageChoices::Action::none:
            text = readerText(this, u"reader.download_and_install");
            break;
        }
        // Cancel actions also get the download glyph; only an available update shows sync.
        const LunverisIconGlyph glyph = entry.availability == PublicationLanguageAvailability::updateAvailable
                                            ? LunverisIconGlyph::sync
                                            : LunverisIconGlyph::download;
        AnchoredMenuItem *action =
            menu.addItem(selectorActionPrefix + code, text, lunverisIcon(glyph, colours.accent));
        action->setEnabled(entry.actionEnabled);
    }
}

void PublicationReadingLanguageSelector::toggleMenu()
{
    // A second press closes the open menu; if the host refuses to dismiss it, a new menu is opened
    // instead.
    if (_menu) {
        OverlayHost *host = OverlayHost::of(_menu);
        if (host != nullptr && host->dismissOverlay(_menu)) {
            return;
        }
    }
    OverlayHost *host = OverlayHost::of(this);
    // Without an overlay host, or outside the menu form where there is no button to anchor to,
    // nothing opens.
    if (host == nullptr || _button == nullptr) {
        return;
    }
    auto menu = std::make_unique<AnchoredMenu>();
    menu->setObjectName(u"reading-publication-language-menu"_s);
    // The menu lies outside the page: it carries the page's variant, on the raised surface.
    applyLunverisReaderDesign(menu.get(), lunverisVisualModeOf(this).value_or(LunverisVisualMode::dark));
    const LunverisSemanticColors &colours = lunverisColors(this);
    QPalette surface = menu->palette();
    // The raised surface is set for all three colour groups so the menu keeps it when inactive or
    // disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        surface.setColor(group, QPalette::Window, colours.raisedSurface);
    }
    menu->setPalette(surface);
    menu->setAutoFillBackground(false);
    fillMenu(*menu);
    AnchoredMenu *shown = menu.get();
    // Choices arrive through triggered, so the value returned by showAnchored is not needed.
    connect(shown, &AnchoredMenu::triggered, this, &PublicationReadingLanguageSelector::chosen);
    _menu = shown;
    (void)host->showAnchored<QString>(std::move(menu), _button);
    shown->focusInitialItem();
}

void PublicationReadingLanguageSelector::chosen(const QString &key)
{
    // For example, a key with the action prefix followed by fr gives the code fr and an action; an
    // entry key gives fr and a selection.
    const bool isAction = key.startsWith(selectorActionPrefix);
    const QString code = key.mid(isAction ? selectorActionPrefix.size() : selectorEntryPrefix.size());
    const auto found = std::find_if(_choices.entries.cbegin(), _choices.entries.cend(),
                                    [&code](const PublicationReadingLanguageChoices::Entry &entry) {
                                        return entry.model.languageCode == code;
                                    });
    if (found == _choices.entries.cend()) {
        return;
    }
    // Copied out of _choices, which rebuild replaces, before anything outside is called.
    const PublicationReadingLanguageChoices::Entry entry = *found;
    if (!isAction) {
        // Switching closes the menu; the page that holds the selector is replaced afterwards.
        if (_menu) {
            if (OverlayHost *host = OverlayHost::of(_menu)) {
                host->closeOverlay(_menu.data(), key);
            }
        }
        // A disabled entry still closes the menu but selects nothing.
        if (entry.selectable && _onSelect) {
            _onSelect(entry.model);
        }
        return;
    }
    // A download's action leaves the menu open, which then follows the download.
    if (entry.action == PublicationReadingLanguageChoices::Action::cancel) {
        // Cancelling goes straight to the controller; every other action needs the entry's action
        // enabled and an onDownload callback.
        if (_downloadController) {
            _downloadController->cancel(entry.model.publicationId);
        }
    } else if (entry.actionEnabled && _onDownload) {
        _onDownload(entry.model);
    }
}

} // namespace lunveris
