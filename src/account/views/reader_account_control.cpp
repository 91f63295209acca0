/*
 * Shows the account state of a ReaderAccountController as one replaceable child widget in a
 * horizontal layout. rebuild picks a sign-in button, a progress line or a menu button from the
 * controller's status, and swaps it in only when a fingerprint of the shown state has changed or a
 * language change forces it. The menu button starts openMenu, which fills an AnchoredMenu with
 * items that depend on the status and hands the chosen key to choose. choose opens the sign-in
 * dialog, runs the synchronise callback, or detaches a retry or sign-out through
 * runSessionOperation. The controller and localizations are held through QPointer, so each entry
 * point returns early once either is gone.
 */
#include "account/views/reader_account_control.h"

#include "account/reader_account_controller.h"
#include "account/views/reader_sign_in_dialog.h"
#include "design/lunveris_metrics.h"
#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "design/views/lunveris_icons.h"
#include "i18n/reader_localizations.h"
#include "platform/detach.h"
#include "ui/anchored_menu.h"
#include "ui/anchored_menu_item.h"
#include "ui/announce.h"
#include "ui/circular_progress_indicator.h"
#include "ui/icon_text_button.h"
#include "ui/overlay_host.h"
#include "updates/reader_access_blocked.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <optional>

namespace lunveris {

// These keys are passed to AnchoredMenu::addItem and come back from AnchoredMenu::open as the
// chosen item, which choose compares against each of them.
const QString ReaderAccountControl::signInItemKey = QStringLiteral("lunveris-account-menu-sign-in");
const QString ReaderAccountControl::refreshItemKey = QStringLiteral("lunveris-account-menu-refresh");
const QString ReaderAccountControl::retryItemKey = QStringLiteral("lunveris-account-menu-retry");
const QString ReaderAccountControl::signOutItemKey = QStringLiteral("lunveris-account-menu-sign-out");

namespace {

// Object names of the widgets; openMenu recognises the menu button in _content by menuButtonKey
// alone.
const QString controlKey = QStringLiteral("lunveris-account-control");
const QString signInButtonKey = QStringLiteral("lunveris-sign-in-control");
const QString menuButtonKey = QStringLiteral("lunveris-account-menu-button");
const QString progressKey = QStringLiteral("lunveris-account-progress");
const QString menuKey = QStringLiteral("lunveris-account-menu");

// Shared by sizeHint, minimumSizeHint and paintEvent of the menu button, so the measured and the
// painted layout agree.
constexpr int glyphSize = 20;
constexpr int expandMarkSize = 18;
constexpr int menuItemHeight = 48;
// Room for the longer translations of the items' texts.
constexpr int menuMinimumWidth = 240;
constexpr int controlHeight = LunverisMetrics::controlHeight;
constexpr qreal cornerRadius = LunverisMetrics::controlRadius;

/// The face of the account menu: an icon, the label on one line and a mark that the menu opens
/// downwards, in a rounded area that answers the pointer.
class CompactAccountLabel final : public QAbstractButton {
public:
    CompactAccountLabel(LunverisIconGlyph glyph, const QString &label, const LunverisSemanticColors &colours,
                        QWidget *parent)
        : QAbstractButton(parent), _colours(colours)
    {
        setObjectName(menuButtonKey);
        setText(label);
        setAccessibleName(label);
        setIcon(lunverisIcon(glyph, colours.textMuted));
        _expand = lunverisIcon(LunverisIconGlyph::expandMore, colours.textMuted);
        setFont(LunverisReaderDesign::theme().font(LunverisTextRole::largeLabel, font()));
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // Padding on both sides, icon, an 8 gap, the full text, a 4 gap and the mark; a text 100
        // wide gives 8*2 + 20 + 8 + 100 + 4 + 18 = 166, at the fixed control height.
        return {padding * 2 + glyphSize + 8 + fontMetrics().horizontalAdvance(text()) + 4 + expandMarkSize,
                controlHeight};
    }

    QSize minimumSizeHint() const override
    {
        // Same sum with room for about three average characters instead of the text, so a layout
        // can shrink the button and paintEvent elides the rest.
        return {padding * 2 + glyphSize + 8 + fontMetrics().averageCharWidth() * 3 + 4 + expandMarkSize,
                controlHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by one on each side so the 2-wide focus pen stroked on the edge is not clipped.
        const QRectF bounds = QRectF(rect()).adjusted(1, 1, -1, -1);
        // Pressed wins over hover; the focus ring is drawn afterwards, on top of either fill or of
        // none.
        if (isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(_colours.accent, LunverisMetrics::pressedOpacity));
            painter.drawRoundedRect(bounds, cornerRadius, cornerRadius);
        } else if (underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(_colours.accent, LunverisMetrics::hoverOpacity));
            painter.drawRoundedRect(bounds, cornerRadius, cornerRadius);
        }
        if (hasFocus()) {
            painter.setPen(QPen(_colours.accent, 2.0));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(bounds, cornerRadius, cornerRadius);
        }

        const Qt::LayoutDirection direction = layoutDirection();
        // The boxes are laid out left to right and then mirrored with QStyle::visualRect, so in a
        // right-to-left layout the icon sits at the right and the mark at the left.
        const QRect area = rect().adjusted(padding, 0, -padding, 0);
        const QRect iconBox(area.left(), (height() - glyphSize) / 2, glyphSize, glyphSize);
        const QRect expandBox(area.right() + 1 - expandMarkSize, (height() - expandMarkSize) / 2,
                              expandMarkSize, expandMarkSize);
        // The text box starts 8 after the icon and ends 4 before the mark, the same gaps that
        // sizeHint counts.
        QRect textBox(iconBox.right() + 1 + 8, 0, 0, height());
        textBox.setRight(expandBox.left() - 1 - 4);
        icon().paint(&painter, QStyle::visualRect(direction, rect(), iconBox));
        _expand.paint(&painter, QStyle::visualRect(direction, rect(), expandBox));
        painter.setPen(_colours.textPrimary);
        painter.setLayoutDirection(direction);
        const QRect shownText = QStyle::visualRect(direction, rect(), textBox);
        // The text is elided to the mirrored box's width on one line and aligned to the start side
        // of the current direction.
        painter.drawText(shownText,
                         int(QStyle::visualAlignment(direction, Qt::AlignLeft | Qt::AlignVCenter)) |
                             Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, shownText.width()));
    }

private:
    static constexpr int padding = 8;
    LunverisSemanticColors _colours;
    QIcon _expand;
};

/// Runs a session operation that the menu started; a refusal by the runtime policy leaves the
/// account as it was and is not shown.
QCoro::Task<void> runSessionOperation(QCoro::Task<void> operation)
{
    // Only ReaderAccessBlocked is swallowed; any other exception passes on to the caller, here
    // detach.
    try {
        co_await std::move(operation);
    } catch (const ReaderAccessBlocked &) {
    }
}

} // namespace

ReaderAccountControl::ReaderAccountControl(ReaderAccountController &controller,
                                           ReaderLocalizations &localizations,
                                           std::function<void()> onSynchronizeLibrary, bool isSynchronizing,
                                           QWidget *parent)
    : QWidget(parent)
    , _controller(&controller)
    , _localizations(&localizations)
    , _onSynchronizeLibrary(std::move(onSynchronizeLibrary))
    , _synchronizing(isSynchronizing)
{
    setObjectName(controlKey);
    // Caps the control at maximumContentWidth (184); the content may be narrower.
    setMaximumWidth(maximumContentWidth);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The controller also notifies for the work library, which the control does not show.
    connect(_controller, &ReaderAccountController::changed, this, [this] { rebuild(false); });
    // Forced, because the fingerprint holds no translated text and would otherwise match across a
    // language change.
    connect(_localizations, &ReaderLocalizations::changed, this, [this] { rebuild(true); });
    // The first build; _content is still null, so it would build even unforced.
    rebuild(true);
}

ReaderAccountControl::~ReaderAccountControl() = default;

void ReaderAccountControl::setOnSynchronizeLibrary(std::function<void()> onSynchronizeLibrary)
{
    _onSynchronizeLibrary = std::move(onSynchronizeLibrary);
}

void ReaderAccountControl::setSynchronizing(bool synchronizing)
{
    _synchronizing = synchronizing;
}

void ReaderAccountControl::rebuild(bool force)
{
    // The QPointers turn null once the controller or localizations are destroyed; nothing is
    // rebuilt then.
    if (!_controller || !_localizations) {
        return;
    }
    const std::optional<ReaderAccountProfile> &shownProfile = _controller->profile();
    // The fingerprint joins status and issue as numbers, the first name (empty when unset), the
    // address and the token flag with slashes; the two-argument arg fills %3 and %4 together.
    const QString shownState =
        QStringLiteral("%1/%2/%3/%4/%5")
            .arg(static_cast<int>(_controller->status()))
            .arg(static_cast<int>(_controller->issue()))
            .arg(shownProfile ? shownProfile->firstName.value_or(QString()) : QString(),
                 shownProfile ? shownProfile->email : QString())
            .arg(_controller->hasAccessToken());
    // Skipped only when content already exists and every shown part is unchanged, so a
    // notification about the work library alone keeps the current widget and its focus.
    if (!force && _content != nullptr && shownState == _shownState) {
        return;
    }
    _shownState = shownState;
    // Notes whether keyboard focus was on the old content or inside it, so it can be moved to the
    // replacement below.
    const bool hadFocus =
        _content != nullptr && (_content->hasFocus() || _content->isAncestorOf(focusWidget()));
    if (_content != nullptr) {
        layout()->removeWidget(_content);
        // Out of the tree at once, deleted once its own events are done.
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
        // Cleared so that nothing reaches the widget that is waiting for deletion.
        _content = nullptr;
    }

    const ReaderAccountController &controller = *_controller;
    const ReaderLocalizations *localizations = _localizations;
    const auto text = [localizations](QStringView identifier) {
        return readerText(localizations, identifier);
    };
    // Each status maps to exactly one builder; the issue text passed to buildSignInButton becomes
    // its tooltip.
    switch (controller.status()) {
    case ReaderAccountStatus::signedOut:
        // An empty issue gives the plain person icon and no tooltip.
        _content = buildSignInButton({});
        break;
    case ReaderAccountStatus::restoring:
        _content = buildProgress(text(u"reader.restoring_session"));
        break;
    case ReaderAccountStatus::signingIn:
        _content = buildProgress(text(u"reader.signing_in"));
        break;
    case ReaderAccountStatus::signingOut:
        _content = buildProgress(text(u"reader.sign_out"));
        break;
    case ReaderAccountStatus::signedIn: {
        const std::optional<ReaderAccountProfile> &profile = controller.profile();
        const QString email = profile ? profile->email : QString();
        // The first name when the profile has one, else the address, which is also the tooltip.
        const QString name = profile && profile->firstName ? *profile->firstName : email;
        _content = buildMenuButton(LunverisIconGlyph::personCircle, name, email);
        break;
    }
    case ReaderAccountStatus::authenticationFailed:
        _content = buildSignInButton(text(u"reader.authentication_failed"));
        break;
    case ReaderAccountStatus::sessionInvalid:
        _content = buildSignInButton(text(u"reader.session_invalid"));
        break;
    case ReaderAccountStatus::accountUnavailable: {
        // The accountClosed issue picks the blocked glyph and the closed text, any other issue the
        // cloud-off glyph; the label doubles as tooltip.
        const bool closed = controller.issue() == ReaderAccountIssue::accountClosed;
        const QString label = closed ? text(u"reader.account_closed") : text(u"reader.account_unavailable");
        _content =
            buildMenuButton(closed ? LunverisIconGlyph::blocked : LunverisIconGlyph::cloudOff, label, label);
        break;
    }
    }
    layout()->addWidget(_content);
    // A plain QWidget has no focus by default, so the progress line never takes the focus over.
    if (hadFocus && _content->focusPolicy() != Qt::NoFocus) {
        _content->setFocus(Qt::OtherFocusReason);
    }
}

QWidget *ReaderAccountControl::buildSignInButton(const QString &issue)
{
    // Colours of this control's design context, shared with the icon tint below.
    const LunverisSemanticColors &colours = lunverisColors(this);
    auto *button = new IconTextButton(this);
    button->setObjectName(signInButtonKey);
    button->setFont(LunverisReaderDesign::theme().font(LunverisTextRole::largeLabel, button->font()));
    // The error glyph marks a refused sign-in or an invalid session; the label is always the
    // sign-in text.
    button->setIcon(lunverisIcon(issue.isEmpty() ? LunverisIconGlyph::personCircle : LunverisIconGlyph::error,
                                 colours.accent));
    // Read through _localizations, which rebuild has checked before calling here.
    button->setLabel(readerText(_localizations, u"reader.sign_in"));
    if (!issue.isEmpty()) {
        button->setToolTip(issue);
        button->setAccessibleDescription(issue);
    }
    connect(button, &IconTextButton::clicked, this, &ReaderAccountControl::openSignInDialog);
    return button;
}

QWidget *ReaderAccountControl::buildProgress(const QString &text)
{
    // Not focusable, so focus held by a button is not restored onto it by rebuild.
    auto *progress = new QWidget(this);
    progress->setObjectName(progressKey);
    progress->setAccessibleName(text);
    progress->setMinimumHeight(controlHeight);
    auto *row = new QHBoxLayout(progress);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);
    auto *spinner = new CircularProgressIndicator(progress);
    spinner->setFixedSize(glyphSize, glyphSize);
    spinner->setStrokeWidth(2.0);
    row->addWidget(spinner, 0, Qt::AlignVCenter);
    auto *label = new QLabel(text, progress);
    label->setTextFormat(Qt::PlainText);
    label->setFont(LunverisReaderDesign::theme().font(LunverisTextRole::largeLabel, label->font()));
    label->setForegroundRole(QPalette::WindowText);
    row->addWidget(label, 1, Qt::AlignVCenter);
    // A live region: the new state is read out as it appears.
    announce(this, text);
    return progress;
}

QWidget *ReaderAccountControl::buildMenuButton(LunverisIconGlyph glyph, const QString &label,
                                               const QString &tooltip)
{
    // The label's colours are taken now; a change of design mode reaches the button only through
    // the next rebuild.
    auto *button = new CompactAccountLabel(glyph, label, lunverisColors(this), this);
    button->setToolTip(tooltip);
    // Detached, so the click handler returns while the menu stays open.
    connect(button, &QAbstractButton::clicked, this,
            [this] { detach(openMenu(), QStringLiteral("account menu")); });
    return button;
}

QCoro::Task<void> ReaderAccountControl::openMenu()
{
    // Only the menu button can anchor the menu; the menu is shown in the overlay host, so without
    // one nothing opens.
    QWidget *anchor = _content != nullptr && _content->objectName() == menuButtonKey ? _content : nullptr;
    if (anchor == nullptr || !_controller || !_localizations || OverlayHost::of(anchor) == nullptr) {
        co_return;
    }
    const ReaderAccountController &controller = *_controller;
    const ReaderLocalizations *localizations = _localizations;
    const auto text = [localizations](QStringView identifier) {
        return readerText(localizations, identifier);
    };

    auto menu = std::make_unique<AnchoredMenu>();
    menu->setObjectName(menuKey);
    // The menu takes this control's visual mode, dark when none is set.
    applyLunverisReaderDesign(menu.get(), lunverisVisualModeOf(this).value_or(LunverisVisualMode::dark));
    // The overlay paints the menu's rounded surface from its Window and Mid colours.
    const LunverisSemanticColors &colours = lunverisColors(menu.get());
    QPalette palette = menu->palette();
    // All three colour groups get the surface, so it stays the same when the window loses focus or
    // the menu is disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, colours.raisedSurface);
    }
    menu->setPalette(palette);
    menu->setAutoFillBackground(false);
    menu->setFont(LunverisReaderDesign::theme().font(LunverisTextRole::largeLabel, menu->font()));
    menu->setMinimumWidth(menuMinimumWidth);

    // Captures menu by reference; it is only called before menu is moved into AnchoredMenu::open.
    const auto addItem = [&menu, &colours](const QString &key, const QString &label,
                                           LunverisIconGlyph glyph) {
        AnchoredMenuItem *item = menu->addItem(key, label, lunverisIcon(glyph, colours.textPrimary));
        item->setFixedHeight(menuItemHeight);
        return item;
    };
    if (controller.status() == ReaderAccountStatus::signedIn) {
        // While a synchronisation runs, the item shows the started text with a busy mark and
        // cannot be chosen; without a callback it is disabled too.
        AnchoredMenuItem *refresh = addItem(refreshItemKey,
                                            _synchronizing ? text(u"reader.synchronization_started")
                                                           : text(u"reader.synchronize_library"),
                                            LunverisIconGlyph::sync);
        refresh->setBusy(_synchronizing);
        refresh->setEnabled(!_synchronizing && static_cast<bool>(_onSynchronizeLibrary));
        addItem(signOutItemKey, text(u"reader.sign_out"), LunverisIconGlyph::signOut);
    } else if (controller.status() == ReaderAccountStatus::accountUnavailable) {
        // A closed account gets no retry item; a sign-out item only while a token is held, else a
        // sign-in item.
        if (controller.issue() != ReaderAccountIssue::accountClosed) {
            addItem(retryItemKey, text(u"reader.retry"), LunverisIconGlyph::refresh);
        }
        if (controller.hasAccessToken()) {
            addItem(signOutItemKey, text(u"reader.sign_out"), LunverisIconGlyph::signOut);
        } else {
            addItem(signInItemKey, text(u"reader.sign_in"), LunverisIconGlyph::personCircle);
        }
    } else {
        // Any other status has no menu; the built menu is dropped unopened.
        co_return;
    }

    // The control may be destroyed while the menu is awaited, which self detects.
    QPointer<ReaderAccountControl> self(this);
    const std::optional<QString> chosen = co_await AnchoredMenu::open(std::move(menu), anchor);
    // chosen is empty when the menu closed without a choice.
    if (!self || !chosen) {
        co_return;
    }
    choose(*chosen);
}

void ReaderAccountControl::choose(const QString &key)
{
    // Checked again, as the controller may have gone while the menu was open.
    if (!_controller) {
        return;
    }
    if (key == signInItemKey) {
        openSignInDialog();
    } else if (key == refreshItemKey) {
        // The callback may be unset; the item was disabled then, but choose may be called with any
        // key.
        if (_onSynchronizeLibrary) {
            _onSynchronizeLibrary();
        }
    } else if (key == retryItemKey) {
        // Detached so the menu's task ends at once; a refusal by the runtime policy is swallowed
        // by runSessionOperation.
        detach(runSessionOperation(_controller->retrySession()), QStringLiteral("account retry"));
    } else if (key == signOutItemKey) {
        detach(runSessionOperation(_controller->signOut()), QStringLiteral("account sign-out"));
    }
}

void ReaderAccountControl::openSignInDialog()
{
    // ReaderSignInDialog::open throws StateError without an overlay host, so this returns first.
    if (!_controller || !_localizations || OverlayHost::of(this) == nullptr) {
        return;
    }
    // The pending result is dropped; the dialog signs in through the controller, whose change
    // notification rebuilds this control.
    ReaderSignInDialog::open(this, *_controller, *_localizations);
}

} // namespace lunveris
