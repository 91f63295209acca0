/*
 * Builds a bare library home: the app shell holding the account control and an empty content
 * widget, filling this widget with no margins. The account control's synchronise item runs the
 * context's synchronizeLibrary and detaches the returned task. The control's busy state follows
 * the synchronizer's changed signal. Library states handed in are only stored.
 */
#include "screens/publication_library_placeholder_home.h"

#include "account/views/reader_account_control.h"
#include "platform/detach.h"
#include "publications/reader_library_synchronizer.h"
#include "screens/lunveris_app_shell.h"

#include <QVBoxLayout>

namespace lunveris {

PublicationLibraryPlaceholderHome::PublicationLibraryPlaceholderHome(
    const PublicationLibraryHomeContext &context, QWidget *parent)
    : PublicationLibraryHome(parent)
{
    ReaderLibrarySynchronizer &synchronizer = context.librarySynchronizer;
    auto accountControl = std::make_unique<ReaderAccountControl>(
        context.accountController, context.localizations,
        [synchronize = context.synchronizeLibrary] {
            detach(synchronize(), QStringLiteral("Library synchronisation"));
        },
        synchronizer.isSynchronizing());
    _accountControl = accountControl.get();
    // _accountControl is a QPointer, so it reads null once the control has been destroyed with the
    // shell, and a late notification then does nothing.
    connect(&synchronizer, &ReaderLibrarySynchronizer::changed, this, [this, &synchronizer] {
        if (_accountControl) {
            _accountControl->setSynchronizing(synchronizer.isSynchronizing());
        }
    });
    _shell =
        new LunverisAppShell(context.localizations, std::move(accountControl), std::make_unique<QWidget>());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_shell);
}

PublicationLibraryPlaceholderHome::~PublicationLibraryPlaceholderHome() = default;

void PublicationLibraryPlaceholderHome::setLibraryState(const PublicationLibraryState &state)
{
    _state = state;
}

} // namespace lunveris
