#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace lunveris {

class ReaderAccountController;

/// Keeps a page open only while the account may read a work: signed in and the work among the ids its
/// last work library gave. A refresh of the library under way (loading) or failed (unavailable) keeps
/// those ids, and the page with them; signing out, a session found invalid, or a library that arrives
/// without the work withdraws it. Then the page is hidden at once and, after the current frame, the
/// guard leaves the navigator together with every page above it (their dialogs and sheets close with
/// them), so that the page below (the library home) shows; it is never left open showing nothing.
///
/// Pages that a guarded page opens are not wrapped again; a reader page that replaces itself wraps
/// its successor in a new guard for the same account and work (see handedOn()).
class PublicationAccessGuard : public QWidget {
    Q_OBJECT
public:
    /// accountController must outlive the guard.
    PublicationAccessGuard(ReaderAccountController &accountController, QString workId,
                           std::unique_ptr<QWidget> child, QWidget *parent = nullptr);

    ReaderAccountController &accountController() const { return _accountController; }
    const QString &workId() const { return _workId; }
    QWidget *child() const { return _child; }
    /// Whether the account may read the work now (also while its work library is being refreshed).
    bool allowsAccess() const;

    /// The guard around widget, or nullptr.
    static PublicationAccessGuard *of(const QWidget *widget);
    /// successor inside a new guard for the same account and work when page stands inside a guard, so
    /// that a page replacing itself never ends the check; else successor itself.
    static std::unique_ptr<QWidget> handedOn(const QWidget *page, std::unique_ptr<QWidget> successor);

private:
    void recompute();
    void closeGuardedPage();

    ReaderAccountController &_accountController;
    QString _workId;
    QPointer<QWidget> _child;
    bool _closing = false;
};

} // namespace lunveris
