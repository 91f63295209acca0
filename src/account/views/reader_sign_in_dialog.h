#pragma once

#include "design/lunveris_visual_mode.h"
#include "ui/pending_result.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lunveris {

class ReaderAccountController;
class ReaderLocalizations;

/// The sign-in form over a ReaderAccountController: e-mail address and password, validated when
/// submitted, with the failure of the last attempt.
///
/// It is shown as a modal dialog that a tap outside dismisses, and closes itself (with true) after a
/// successful sign-in. A field that is empty (the address after trimming; a password of spaces counts)
/// shows "reader.sign_in_instructions" below it and nothing is sent. The failure text follows the
/// controller at every notification: "reader.authentication_failed" after refused credentials,
/// "reader.account_closed" for a closed account, "reader.account_unavailable" when the account cannot be
/// reached. While signing in, fields and actions are disabled and the sign-in button reads
/// "reader.signing_in". The address stays across failed attempts; the password is cleared after every
/// attempt that completed, and kept when the runtime policy refused it.
///
/// Element keys: "lunveris-sign-in-dialog", "lunveris-sign-in-email", "lunveris-sign-in-password",
/// "lunveris-sign-in-show-password", "lunveris-sign-in-email-error", "lunveris-sign-in-password-error",
/// "lunveris-sign-in-failure", "lunveris-sign-in-cancel", "lunveris-sign-in-submit".
class ReaderSignInDialog : public QWidget {
    Q_OBJECT

public:
    /// The content is at most this wide.
    static constexpr int maximumContentWidth = 440;

    /// Both are borrowed; the dialog does nothing more once either is gone. It carries the design in
    /// the given variant.
    ReaderSignInDialog(ReaderAccountController &controller, ReaderLocalizations &localizations,
                       LunverisVisualMode mode = LunverisVisualMode::dark, QWidget *parent = nullptr);
    ~ReaderSignInDialog() override;

    /// Shows a new dialog over the window of opener, in opener's design variant; true once signed in,
    /// nothing when dismissed or cancelled. opener's window must have an overlay host.
    static PendingResult<bool> open(QWidget *opener, ReaderAccountController &controller,
                                    ReaderLocalizations &localizations);

    QLineEdit *emailField() const { return _email; }
    QLineEdit *passwordField() const { return _password; }
    QPushButton *showPasswordButton() const { return _showPasswordButton; }
    QPushButton *cancelButton() const { return _cancel; }
    QPushButton *submitButton() const { return _submit; }
    /// The failure of the last attempt as shown, empty when there is none.
    QString failureText() const;
    /// The validation messages below the fields, empty when the field passed (or was not checked yet).
    QString emailError() const;
    QString passwordError() const;
    bool showsPassword() const { return _showPassword; }

    /// Validates the form and, when it passes, signs in and waits for the attempt.
    QCoro::Task<void> submit();

    QSize sizeHint() const override;

private:
    void refresh();
    bool isBusy() const;

    QPointer<ReaderAccountController> _controller;
    QPointer<ReaderLocalizations> _localizations;
    QLabel *_title = nullptr;
    QLabel *_instructions = nullptr;
    QLabel *_emailLabel = nullptr;
    QLineEdit *_email = nullptr;
    QLabel *_emailError = nullptr;
    QLabel *_passwordLabel = nullptr;
    QLineEdit *_password = nullptr;
    QPushButton *_showPasswordButton = nullptr;
    QLabel *_passwordError = nullptr;
    QWidget *_failureGap = nullptr;
    QLabel *_failure = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_submit = nullptr;
    QString _emailBaseSheet;
    QString _passwordBaseSheet;
    bool _showPassword = false;
    /// Set by the last validation; both pass until the form is first submitted.
    bool _emailInvalid = false;
    bool _passwordInvalid = false;
    bool _submitting = false;
};

} // namespace lunveris
