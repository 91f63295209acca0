#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace lunveris {

class ReaderAccountController;
class ReaderLocalizations;
enum class LunverisIconGlyph;

/// The account element of the app shell's header: the account state of a ReaderAccountController in
/// little space, rebuilt whenever the controller notifies or the language changes.
///
/// Signed out, and after a refused sign-in or an invalid session, a sign-in button
/// ("lunveris-sign-in-control", with the issue as tooltip) that opens the sign-in dialog; while
/// restoring, signing in or signing out, a progress line announced to assistive technology; signed in,
/// a menu button ("lunveris-account-menu-button") with the first name (else the e-mail address) whose
/// menu ("lunveris-account-menu") synchronises the library or signs out; with the account unavailable or
/// closed, a menu button whose menu retries (unless closed) and signs in or out. The control is at most
/// 184 wide and carries the element key "lunveris-account-control".
class ReaderAccountControl : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumContentWidth = 184;

    /// The menu items' element keys.
    static const QString signInItemKey;
    static const QString refreshItemKey;
    static const QString retryItemKey;
    static const QString signOutItemKey;

    /// Both are borrowed and must outlive the control. onSynchronizeLibrary is what the menu's
    /// synchronise item runs (the item is disabled without it); isSynchronizing tells the menu that a
    /// synchronisation is running.
    ReaderAccountControl(ReaderAccountController &controller, ReaderLocalizations &localizations,
                         std::function<void()> onSynchronizeLibrary = {}, bool isSynchronizing = false,
                         QWidget *parent = nullptr);
    ~ReaderAccountControl() override;

    void setOnSynchronizeLibrary(std::function<void()> onSynchronizeLibrary);
    bool isSynchronizing() const { return _synchronizing; }
    void setSynchronizing(bool synchronizing);

    /// What the control shows now: the sign-in button, the progress line or the menu button.
    QWidget *content() const { return _content; }

    /// Opens the account menu at the menu button and runs the chosen item; completes when the menu has
    /// closed. Does nothing unless the menu button is shown.
    QCoro::Task<void> openMenu();

    /// Opens the sign-in dialog over the window.
    void openSignInDialog();

private:
    /// Builds the content anew when what it shows changed, or always when forced (a new language).
    void rebuild(bool force);
    QWidget *buildSignInButton(const QString &issue);
    QWidget *buildProgress(const QString &text);
    QWidget *buildMenuButton(LunverisIconGlyph glyph, const QString &label, const QString &tooltip);
    void choose(const QString &key);

    QPointer<ReaderAccountController> _controller;
    QPointer<ReaderLocalizations> _localizations;
    std::function<void()> _onSynchronizeLibrary;
    bool _synchronizing = false;
    QWidget *_content = nullptr;
    /// What the content shows: status, issue, name, address and whether a token is held.
    QString _shownState;
};

} // namespace lunveris
