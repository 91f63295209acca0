/*
 * Wraps one child page and shows it only while allowsAccess() holds. recompute() runs again on
 * each change signal from the account controller. When access is lost, the child is hidden at once
 * and closeGuardedPage is queued. That queued call checks access again and then removes every page
 * above the guard, followed by the guard itself, from the navigator. of() finds a widget's
 * enclosing guard, and handedOn() wraps a replacement page in a new guard for the same account and
 * work.
 */
#include "screens/publication_access_guard.h"

#include "account/reader_account_controller.h"
#include "ui/page_navigator.h"

#include <QMetaObject>
#include <QVBoxLayout>

namespace lunveris {

// The child is released from its unique_ptr into the layout, which makes it a Qt child of the
// guard. _child is a QPointer, so it becomes null if the child is deleted.
PublicationAccessGuard::PublicationAccessGuard(ReaderAccountController &accountController, QString workId,
                                               std::unique_ptr<QWidget> child, QWidget *parent)
    : QWidget(parent)
    , _accountController(accountController)
    , _workId(std::move(workId))
    , _child(child.release())
{
    setObjectName(QStringLiteral("publication-access-guard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_child);
    // The focus proxy passes focus given to the guard on to the guarded page.
    setFocusProxy(_child);
    connect(&_accountController, &ReaderAccountController::changed, this, &PublicationAccessGuard::recompute);
    // The first check runs right away, so a page without access is hidden from the start.
    recompute();
}

bool PublicationAccessGuard::allowsAccess() const
{
    // Any status other than signed in denies access before the library is looked at.
    if (_accountController.status() != ReaderAccountStatus::signedIn) {
        return false;
    }
    // Idle means no library has been given yet, so there are no ids to check and access is denied.
    switch (_accountController.workLibraryStatus()) {
    case ReaderWorkLibraryStatus::available:
    case ReaderWorkLibraryStatus::loading:
    case ReaderWorkLibraryStatus::unavailable:
        // A refresh under way, or one that failed, keeps the ids the last library gave: the work is
        // withdrawn only when a library arrives without it.
        return _accountController.entitledWorkIds().contains(_workId);
    case ReaderWorkLibraryStatus::idle:
        break;
    }
    return false;
}

PublicationAccessGuard *PublicationAccessGuard::of(const QWidget *widget)
{
    // The walk starts at widget itself, so a guard passed in finds itself; it then follows
    // parentWidget() up to the top.
    for (const QWidget *current = widget; current != nullptr; current = current->parentWidget()) {
        // qobject_cast on a const pointer would give a const result, so constness is cast away to
        // return a usable guard.
        if (auto *guard = qobject_cast<PublicationAccessGuard *>(const_cast<QWidget *>(current))) {
            return guard;
        }
    }
    return nullptr;
}

std::unique_ptr<QWidget> PublicationAccessGuard::handedOn(const QWidget *page,
                                                          std::unique_ptr<QWidget> successor)
{
    if (PublicationAccessGuard *guard = of(page)) {
        // The new guard is created without a parent; the caller places it, for example through the
        // navigator's replacement push.
        return std::make_unique<PublicationAccessGuard>(guard->accountController(), guard->workId(),
                                                        std::move(successor));
    }
    return successor;
}

void PublicationAccessGuard::recompute()
{
    // With no child left there is nothing to show, hide or close.
    if (_child == nullptr) {
        return;
    }
    if (allowsAccess()) {
        _child->show();
        return;
    }
    _child->hide();
    // _closing keeps a second change that arrives before the queued call from queueing another
    // close.
    if (_closing) {
        return;
    }
    _closing = true;
    // After the current frame, so that the notification that got here finishes first.
    QMetaObject::invokeMethod(this, &PublicationAccessGuard::closeGuardedPage, Qt::QueuedConnection);
}

void PublicationAccessGuard::closeGuardedPage()
{
    _closing = false;
    // Access may have returned before the queued call ran, for example after a loading refresh.
    // The child is then shown again and nothing is removed.
    if (allowsAccess()) {
        if (_child) {
            _child->show();
        }
        return;
    }
    PageNavigator *navigator = PageNavigator::of(this);
    // Without a navigator, or when it cannot pop, nothing is removed and the child stays hidden.
    if (navigator == nullptr || !navigator->canPop()) {
        return;
    }
    const QList<QWidget *> pages = navigator->pages();
    const qsizetype index = pages.indexOf(this);
    // An index of 0 means the guard is the bottom page, and -1 means it is not in the list; in
    // both cases nothing is removed.
    if (index <= 0) {
        return;
    }
    // The pages above first, then the guarded page itself.
    for (qsizetype above = pages.size() - 1; above > index; --above) {
        // For pages [home, guard, reader, search] the index is 1, so search (3) and reader (2) are
        // removed, then the guard itself.
        navigator->remove(pages.at(above));
    }
    navigator->remove(this);
}

} // namespace lunveris
