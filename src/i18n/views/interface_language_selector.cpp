#include "i18n/views/interface_language_selector.h"

#include "design/lunveris_metrics.h"
#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "i18n/reader_interface_languages.h"
#include "i18n/reader_localizations.h"
#include "i18n/reader_resource_id.h"
#include "platform/errors.h"
#include "ui/anchored_menu.h"
#include "ui/anchored_menu_item.h"
#include "ui/overlay_host.h"
#include "ui/plain_text_label.h"
#include "ui/retranslator.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace lunveris {

namespace {

const QString listKey = QStringLiteral("lunveris-interface-language-popup");
const QString optionKeyPrefix = QStringLiteral("lunveris-interface-language-");

// Narrower windows get the bottom sheet.
constexpr int wideWindowWidth = LunverisMetrics::compactBreakpoint;
// The anchored form: the list's own size, and the most the menu may take.
constexpr QSize menuListSize(348, 656);
constexpr QSize menuMaximumSize(372, 680);
// The sheet's box is this share of the usual height of a modal bottom sheet.
constexpr double sheetBoxShare = 0.72;
constexpr qreal sheetCornerRadius = LunverisMetrics::cardRadius;

/// The list of choices, shared by both forms: an anchored menu whose size is the picker's own.
class LanguageMenu final : public AnchoredMenu {
public:
    using AnchoredMenu::AnchoredMenu;

    QSize sizeHint() const override { return menuListSize; }
};

/// The narrow form's frame: a raised box with an outline whose top corners are rounded, around the list.
class LanguageSheet final : public QWidget {
public:
    LanguageSheet(std::unique_ptr<LanguageMenu> menu, const LunverisSemanticColors &colors)
        : _menu(menu.get()), _fill(colors.raisedSurface), _border(colors.outline)
    {
        // The overlay paints its surface in the content's Window and Mid colours: transparent here,
        // since the box paints its own.
        QPalette transparent = palette();
        transparent.setColor(QPalette::Window, Qt::transparent);
        transparent.setColor(QPalette::Mid, Qt::transparent);
        setPalette(transparent);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 8, 4, 0);
        layout->addWidget(menu.release());
    }

    LanguageMenu *menu() const { return _menu; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0.0);
        // The bottom corners lie beyond the window's edge.
        QPainterPath path;
        path.addRoundedRect(box.adjusted(0.0, 0.0, 0.0, sheetCornerRadius + 1.0), sheetCornerRadius,
                            sheetCornerRadius);
        painter.setPen(QPen(_border, 1.0));
        painter.setBrush(_fill);
        painter.drawPath(path);
    }

private:
    LanguageMenu *_menu;
    QColor _fill;
    QColor _border;
};

QPalette menuPalette(QPalette palette, const LunverisSemanticColors &colors)
{
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, colors.raisedSurface);
        palette.setColor(group, QPalette::Mid, colors.outline);
        palette.setColor(group, QPalette::WindowText,
                         group == QPalette::Disabled ? colors.textMuted : colors.textPrimary);
        // The selected option is marked in gold: its tint, its border line and its check mark.
        palette.setColor(group, QPalette::Highlight, colors.gold);
        palette.setColor(group, QPalette::HighlightedText, colors.onGold);
    }
    return palette;
}

/// The title and the options in the interface language, the preference checked.
void fillLanguageMenu(LanguageMenu &menu, const ReaderLocalizations &localizations)
{
    menu.setTitle(localizations.text(u"reader.interface_language"));
    for (const QString &preference : ReaderInterfaceLanguages::preferences()) {
        const QString label = preference == ReaderInterfaceLanguages::systemPreference
                                  ? localizations.text(u"reader.system")
                                  : localizations.text(ReaderResourceId::interfaceLanguageName(preference));
        menu.addSelectableItem(optionKeyPrefix + preference, label, preference == localizations.preference());
    }
}

std::unique_ptr<LanguageMenu> languageMenu(const ReaderLocalizations &localizations,
                                           const LunverisSemanticColors &colors)
{
    const LunverisReaderDesign design = LunverisReaderDesign::theme();
    auto menu = std::make_unique<LanguageMenu>();
    menu->setObjectName(listKey);
    menu->setPalette(menuPalette(menu->palette(), colors));
    menu->setFont(design.font(LunverisTextRole::largeLabel, menu->font()));
    fillLanguageMenu(*menu, localizations);
    if (auto *title = menu->findChild<PlainTextLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        title->setFont(design.font(LunverisTextRole::mediumTitle, title->font()));
    }
    // While it is open, the picker follows a change of the interface language, keeping the focused option.
    LanguageMenu *shown = menu.get();
    auto filledIn = std::make_shared<std::pair<QString, QString>>(localizations.languageCode(),
                                                                  localizations.preference());
    new Retranslator(shown, [shown, filledIn] {
        const ReaderLocalizations *current = ReaderLocalizations::find(shown);
        if (current == nullptr ||
            *filledIn == std::pair<QString, QString>(current->languageCode(), current->preference())) {
            return;
        }
        *filledIn = {current->languageCode(), current->preference()};
        const QString focused = shown->clearItems();
        fillLanguageMenu(*shown, *current);
        shown->focusItem(focused);
    });
    return menu;
}

std::optional<QString> preferenceOfKey(const std::optional<QString> &key)
{
    if (!key || !key->startsWith(optionKeyPrefix)) {
        return std::nullopt;
    }
    QString preference = key->mid(optionKeyPrefix.size());
    if (!ReaderInterfaceLanguages::preferences().contains(preference)) {
        return std::nullopt;
    }
    return preference;
}

PendingResult<QString> showSheet(OverlayHost &host, QWidget *control, std::unique_ptr<LanguageMenu> menu,
                                 const LunverisSemanticColors &colors)
{
    // The sheet's box holds the list across its whole width; only the anchored menu is limited.
    auto sheet = std::make_unique<LanguageSheet>(std::move(menu), colors);
    LanguageSheet *shown = sheet.get();
    QObject::connect(shown->menu(), &AnchoredMenu::triggered, shown, [shown](const QString &key) {
        if (OverlayHost *owner = OverlayHost::of(shown)) {
            owner->closeOverlay(shown, key);
        }
    });
    SheetOptions options;
    options.heightFactor *= sheetBoxShare;
    options.openedFrom = control;
    PendingResult<QString> result = host.showSheet<QString>(std::move(sheet), options);
    shown->menu()->focusInitialItem();
    return result;
}

} // namespace

QCoro::Task<void> openInterfaceLanguageSelector(QWidget *control)
{
    if (control == nullptr) {
        throw StateError(QStringLiteral("The language picker needs the control that opens it."));
    }
    OverlayHost *host = OverlayHost::of(control);
    if (host == nullptr) {
        throw StateError(QStringLiteral("The control's window has no overlay host."));
    }
    const ReaderLocalizations *localizations = ReaderLocalizations::of(control);
    const LunverisSemanticColors &colors = lunverisColors(control);
    QPointer<QWidget> opener(control);

    auto menu = languageMenu(*localizations, colors);
    const int windowWidth = control->window()->width();
    // A window that has no width yet counts as wide.
    const bool anchored = windowWidth >= wideWindowWidth || windowWidth <= 0;
    if (anchored) {
        menu->setMaximumSize(menuMaximumSize);
    }
    AnchoredOptions popup = AnchoredOptions::panel();
    popup.shadowOpacity = LunverisMetrics::deepShadowOpacity;
    PendingResult<QString> closed = anchored ? AnchoredMenu::open(std::move(menu), control, std::move(popup))
                                             : showSheet(*host, control, std::move(menu), colors);

    const std::optional<QString> preference = preferenceOfKey(co_await closed);
    if (!preference || opener.isNull()) {
        co_return;
    }
    QCoro::Task<void> selecting = ReaderLocalizations::of(opener.data())->selectLocale(*preference);
    co_await std::move(selecting);
}

} // namespace lunveris
