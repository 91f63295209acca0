/*
 * A sign-in form shown as an overlay dialog. The constructor builds a title, instructions, e-mail
 * and password fields with error labels, a failure line and cancel and submit buttons; refresh
 * then sets every text, error mark and enabled state from the controller and the two invalid
 * flags. refresh runs on every controller or language change, so it rewrites everything each time
 * and resets a field's style sheet only when it differs. submit validates both fields, awaits the
 * controller's signIn with _submitting set, then closes the overlay with true once signed in, or
 * refreshes to show the failure. open builds the dialog in the opener's visual mode and focuses
 * the e-mail field.
 */
#include "account/views/reader_sign_in_dialog.h"

#include "account/reader_account_controller.h"
#include "design/lunveris_metrics.h"
#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "i18n/reader_localizations.h"
#include "platform/detach.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "ui/overlay_host.h"
#include "updates/reader_access_blocked.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lunveris {

namespace {

constexpr int padding = LunverisMetrics::pagePadding;

/// The error colour of the toolkit's standard theme, which the design leaves as it is.
QColor errorColour(LunverisVisualMode mode)
{
    return mode == LunverisVisualMode::light ? QColor(0xB3, 0x26, 0x1E) : QColor(0xF2, 0xB8, 0xB5);
}

// An empty key leaves the object name unset; plain text keeps server or user texts from being read
// as rich text, and the colour set as WindowText is what refresh reads back from _emailError.
QLabel *makeLabel(QWidget *parent, const QString &key, LunverisTextRole role, const QColor &colour, bool wrap)
{
    auto *label = new QLabel(parent);
    if (!key.isEmpty()) {
        label->setObjectName(key);
    }
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setFont(LunverisReaderDesign::theme().font(role, label->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

/// Gives a field the body font as its own: a font it only inherits from the dialog can be lost when its
/// style sheet is set again, and the field then falls back to the toolkit's default font and a lower
/// height.
void setFieldFont(QLineEdit *field)
{
    field->setFont(LunverisReaderDesign::theme().font(LunverisTextRole::mediumBody, field->font()));
}

/// Sets sheet on field only when it changes; every refresh would otherwise polish the field anew.
void setFieldStyleSheet(QLineEdit *field, const QString &sheet)
{
    if (field->styleSheet() != sheet) {
        field->setStyleSheet(sheet);
    }
}

QString cssColour(const QColor &colour)
{
    // "#rrggbb"; any alpha of the colour is dropped.
    return colour.name(QColor::HexRgb);
}

} // namespace

ReaderSignInDialog::ReaderSignInDialog(ReaderAccountController &controller,
                                       ReaderLocalizations &localizations, LunverisVisualMode mode,
                                       QWidget *parent)
    : QWidget(parent), _controller(&controller), _localizations(&localizations)
{
    setObjectName(QStringLiteral("lunveris-sign-in-dialog"));
    applyLunverisReaderDesign(this, mode);
    const LunverisSemanticColors &colours = lunverisColors(this);
    // The overlay paints the dialog's rounded surface from its Window and Mid colours.
    QPalette surface = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        surface.setColor(group, QPalette::Window, colours.raisedSurface);
    }
    setPalette(surface);
    setAutoFillBackground(false);
    // The dialog's width cap, which sizeHint also uses as its width.
    setMaximumWidth(maximumContentWidth + 2 * padding);
    // One colour for both field errors and the failure line, chosen by visual mode.
    const QColor error = errorColour(mode);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    // No default spacing; every gap below is an explicit addSpacing or the hideable _failureGap.
    column->setSpacing(0);

    _title = makeLabel(this, QStringLiteral("lunveris-sign-in-title"), LunverisTextRole::largeTitle,
                       colours.textPrimary, true);
    column->addWidget(_title);
    column->addSpacing(16);
    _instructions = makeLabel(this, QStringLiteral("lunveris-sign-in-instructions"),
                              LunverisTextRole::mediumBody, colours.textPrimary, true);
    column->addWidget(_instructions);
    column->addSpacing(16);

    _emailLabel = makeLabel(this, {}, LunverisTextRole::largeLabel, colours.textMuted, false);
    column->addWidget(_emailLabel);
    column->addSpacing(6);
    _email = new QLineEdit(this);
    _email->setObjectName(QStringLiteral("lunveris-sign-in-email"));
    _email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                Qt::ImhNoPredictiveText);
    setFieldFont(_email);
    styleLunverisControl(_email);
    // Taken after styleLunverisControl, so refresh can append the error border to it and drop the
    // border by restoring it.
    _emailBaseSheet = _email->styleSheet();
    // The label's mnemonic focuses the field.
    _emailLabel->setBuddy(_email);
    column->addWidget(_email);
    _emailError = makeLabel(this, QStringLiteral("lunveris-sign-in-email-error"), LunverisTextRole::smallBody,
                            error, true);
    _emailError->setContentsMargins(0, 4, 0, 0);
    column->addWidget(_emailError);
    column->addSpacing(12);

    _passwordLabel = makeLabel(this, {}, LunverisTextRole::largeLabel, colours.textMuted, false);
    column->addWidget(_passwordLabel);
    column->addSpacing(6);
    _password = new QLineEdit(this);
    _password->setObjectName(QStringLiteral("lunveris-sign-in-password"));
    // Starts hidden; refresh switches the echo mode from _showPassword.
    _password->setEchoMode(QLineEdit::Password);
    _password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    setFieldFont(_password);
    styleLunverisControl(_password);
    _passwordBaseSheet = _password->styleSheet();
    _passwordLabel->setBuddy(_password);
    // The show-password button sits inside the field, at its end.
    auto *fieldRow = new QHBoxLayout(_password);
    // A layout on the field itself: the stretch pushes the button to the end side, 4 in from the
    // edge.
    fieldRow->setContentsMargins(0, 0, 4, 0);
    fieldRow->addStretch(1);
    _showPasswordButton = new QPushButton(_password);
    _showPasswordButton->setObjectName(QStringLiteral("lunveris-sign-in-show-password"));
    _showPasswordButton->setCursor(Qt::ArrowCursor);
    _showPasswordButton->setFont(LunverisReaderDesign::theme().font(LunverisTextRole::largeLabel));
    // Accent text with a transparent 2-wide border that turns accent on focus, an accent hover
    // fill at alpha 31 of 255, and muted text when disabled.
    _showPasswordButton->setStyleSheet(
        QStringLiteral("QPushButton { background-color: transparent; color: %1; border: 2px solid "
                       "transparent; outline: none;"
                       " border-radius: 6px; padding: 2px 8px; }"
                       " QPushButton:hover { background-color: rgba(%2, %3, %4, 31); }"
                       " QPushButton:focus { border-color: %1; }"
                       " QPushButton:disabled { color: %5; }")
            .arg(cssColour(colours.accent))
            .arg(colours.accent.red())
            .arg(colours.accent.green())
            .arg(colours.accent.blue())
            .arg(cssColour(colours.textMuted)));
    fieldRow->addWidget(_showPasswordButton, 0, Qt::AlignVCenter);
    column->addWidget(_password);
    _passwordError = makeLabel(this, QStringLiteral("lunveris-sign-in-password-error"),
                               LunverisTextRole::smallBody, error, true);
    _passwordError->setContentsMargins(0, 4, 0, 0);
    column->addWidget(_passwordError);

    // A widget rather than spacing, so the gap hides together with the failure line.
    _failureGap = new QWidget(this);
    _failureGap->setFixedHeight(12);
    column->addWidget(_failureGap);
    _failure = makeLabel(this, QStringLiteral("lunveris-sign-in-failure"), LunverisTextRole::mediumBody,
                         error, true);
    column->addWidget(_failure);
    column->addSpacing(LunverisMetrics::spaceExtraLarge);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    _cancel = new QPushButton(this);
    _cancel->setObjectName(QStringLiteral("lunveris-sign-in-cancel"));
    _cancel->setProperty("lunverisButton", QStringLiteral("text"));
    styleLunverisControl(_cancel);
    actions->addWidget(_cancel);
    _submit = new QPushButton(this);
    _submit->setObjectName(QStringLiteral("lunveris-sign-in-submit"));
    _submit->setProperty("lunverisButton", QStringLiteral("filled"));
    // The default button also answers Return where no field handles it.
    _submit->setDefault(true);
    styleLunverisControl(_submit);
    actions->addWidget(_submit);
    column->addLayout(actions);

    // Return in the e-mail field moves on to the password; Return in the password submits unless a
    // sign-in runs.
    connect(_email, &QLineEdit::returnPressed, this, [this] { _password->setFocus(Qt::TabFocusReason); });
    connect(_password, &QLineEdit::returnPressed, this, [this] {
        if (!isBusy()) {
            detach(submit(), QStringLiteral("sign-in"));
        }
    });
    // refresh applies the toggle to the button text and the echo mode.
    connect(_showPasswordButton, &QPushButton::clicked, this, [this] {
        _showPassword = !_showPassword;
        refresh();
    });
    // Dismissed, unlike the successful close in submit that gives true.
    connect(_cancel, &QPushButton::clicked, this, [this] {
        if (OverlayHost *host = OverlayHost::of(this)) {
            host->dismissOverlay(this);
        }
    });
    connect(_submit, &QPushButton::clicked, this, [this] { detach(submit(), QStringLiteral("sign-in")); });
    // Every controller change refreshes, so the busy state and the failure line follow the sign-in
    // as it runs.
    connect(_controller, &ReaderAccountController::changed, this, &ReaderSignInDialog::refresh);
    connect(_localizations, &ReaderLocalizations::changed, this, &ReaderSignInDialog::refresh);
    refresh();
}

ReaderSignInDialog::~ReaderSignInDialog() = default;

PendingResult<bool> ReaderSignInDialog::open(QWidget *opener, ReaderAccountController &controller,
                                             ReaderLocalizations &localizations)
{
    // Throws before anything is built when the opener is null or has no overlay host.
    OverlayHost *host = opener != nullptr ? OverlayHost::of(opener) : nullptr;
    if (host == nullptr) {
        throw StateError(QStringLiteral("The sign-in dialog needs a window with an overlay host."));
    }
    auto dialog = std::make_unique<ReaderSignInDialog>(
        controller, localizations, lunverisVisualModeOf(opener).value_or(LunverisVisualMode::dark));
    ReaderSignInDialog *shown = dialog.get();
    PendingResult<bool> result = host->showDialog<bool>(std::move(dialog), DialogOptions{true});
    // Focused after showDialog, once the dialog is in the host.
    shown->_email->setFocus(Qt::PopupFocusReason);
    return result;
}

QSize ReaderSignInDialog::sizeHint() const
{
    // Height from heightForWidth, since the wrapping labels grow taller at a narrower width.
    const int width = maximumWidth();
    return {width, heightForWidth(width)};
}

bool ReaderSignInDialog::isBusy() const
{
    // True only while the controller reports signingIn; _submitting covers submit's own window
    // separately.
    return _controller && _controller->status() == ReaderAccountStatus::signingIn;
}

QString ReaderSignInDialog::failureText() const
{
    // A hidden label reads as no text, whatever it still holds.
    return _failure->isHidden() ? QString() : _failure->text();
}

QString ReaderSignInDialog::emailError() const
{
    return _emailError->isHidden() ? QString() : _emailError->text();
}

QString ReaderSignInDialog::passwordError() const
{
    return _passwordError->isHidden() ? QString() : _passwordError->text();
}

void ReaderSignInDialog::refresh()
{
    if (!_controller || !_localizations) {
        return;
    }
    const ReaderLocalizations *localizations = _localizations;
    const auto text = [localizations](QStringView identifier) {
        return readerText(localizations, identifier);
    };
    const ReaderAccountController &controller = *_controller;

    _title->setText(text(u"reader.sign_in"));
    _instructions->setText(text(u"reader.sign_in_instructions"));
    _emailLabel->setText(text(u"reader.email_address"));
    _email->setAccessibleName(_emailLabel->text());
    _passwordLabel->setText(text(u"reader.password"));
    _password->setAccessibleName(_passwordLabel->text());

    _showPasswordButton->setText(_showPassword ? text(u"reader.hide_password")
                                               : text(u"reader.show_password"));
    _password->setEchoMode(_showPassword ? QLineEdit::Normal : QLineEdit::Password);
    // Room for the button at the field's end, so that the text never runs below it.
    const int room = _showPasswordButton->sizeHint().width() + 8;
    // The margin goes on the end side: the right in a left-to-right layout, the left in a
    // right-to-left one.
    _password->setTextMargins(isRightToLeft() ? room : 0, 0, isRightToLeft() ? 0 : room, 0);

    const QString invalid = text(u"reader.sign_in_instructions");
    const QColor error = _emailError->palette().color(QPalette::WindowText);
    // Appended after the base sheet, so this 2-wide border in the error colour wins over the base
    // rules for the field, focused or not.
    const QString errorBorder =
        QStringLiteral("\nQLineEdit, QLineEdit:focus { border: 2px solid %1; padding: 8px 10px; }")
            .arg(cssColour(error));
    // The error labels are hidden unless their flag is set, which submit alone sets.
    _emailError->setText(invalid);
    _emailError->setVisible(_emailInvalid);
    setFieldStyleSheet(_email, _emailInvalid ? _emailBaseSheet + errorBorder : _emailBaseSheet);
    _email->setAccessibleDescription(_emailInvalid ? invalid : QString());
    _passwordError->setText(invalid);
    _passwordError->setVisible(_passwordInvalid);
    setFieldStyleSheet(_password, _passwordInvalid ? _passwordBaseSheet + errorBorder : _passwordBaseSheet);
    _password->setAccessibleDescription(_passwordInvalid ? invalid : QString());

    QString failure;
    // authenticationFailed comes first, then the accountClosed issue under any status, then
    // accountUnavailable; otherwise the line and its gap are hidden.
    if (controller.status() == ReaderAccountStatus::authenticationFailed) {
        failure = text(u"reader.authentication_failed");
    } else if (controller.issue() == ReaderAccountIssue::accountClosed) {
        failure = text(u"reader.account_closed");
    } else if (controller.status() == ReaderAccountStatus::accountUnavailable) {
        failure = text(u"reader.account_unavailable");
    }
    _failure->setText(failure);
    _failure->setVisible(!failure.isEmpty());
    _failureGap->setVisible(!failure.isEmpty());

    // While busy, both fields, the toggle and both buttons are disabled, cancel included, and
    // submit shows the signing-in text.
    const bool busy = isBusy();
    _email->setEnabled(!busy);
    _password->setEnabled(!busy);
    _showPasswordButton->setEnabled(!busy);
    _cancel->setEnabled(!busy);
    _submit->setEnabled(!busy);
    _cancel->setText(text(u"reader.cancel"));
    _submit->setText(busy ? text(u"reader.signing_in") : text(u"reader.sign_in"));
    // Texts and visible labels change the dialog's height, so the layout is asked to measure
    // again.
    updateGeometry();
}

QCoro::Task<void> ReaderSignInDialog::submit()
{
    // _submitting blocks a second submit before the controller reports signingIn, for instance a
    // click and a Return together.
    if (!_controller || isBusy() || _submitting) {
        co_return;
    }
    _emailInvalid = !isNonEmptyText(_email->text());
    // Only an empty password counts as invalid; it is checked as typed, without trimming.
    _passwordInvalid = _password->text().isEmpty();
    refresh();
    if (_emailInvalid || _passwordInvalid) {
        (_emailInvalid ? _email : _password)->setFocus(Qt::OtherFocusReason);
        co_return;
    }

    // Either the dialog or the controller may be destroyed while signIn is awaited; both are
    // checked afterwards.
    QPointer<ReaderSignInDialog> self(this);
    QPointer<ReaderAccountController> controller = _controller;
    _submitting = true;
    try {
        // Both texts are read once here; the fields are disabled while the controller reports
        // signingIn.
        QCoro::Task<void> signingIn = controller->signIn(_email->text(), _password->text());
        co_await std::move(signingIn);
    } catch (const ReaderAccessBlocked &) {
        // Refused by the runtime policy: the form stays as it was, the password included.
        if (self) {
            _submitting = false;
            refresh();
        }
        co_return;
    }
    // Nothing more is done on a destroyed dialog.
    if (!self) {
        co_return;
    }
    _submitting = false;
    // After any completed attempt, successful or not, the password is cleared.
    _password->clear();
    if (controller && controller->status() == ReaderAccountStatus::signedIn) {
        if (OverlayHost *host = OverlayHost::of(this)) {
            // Closes the dialog's overlay with true.
            host->closeOverlay(this, true);
        }
        co_return;
    }
    // Not signed in: refresh shows the failure and focus returns to the emptied password for
    // another try.
    refresh();
    _password->setFocus(Qt::OtherFocusReason);
}

} // namespace lunveris
