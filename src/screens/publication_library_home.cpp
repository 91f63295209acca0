/*
 * Builds the default factory for the library home: each call makes a PublicationLibraryScreen and
 * gives it an opener for the continue actions. The opener gathers the loader's services and the
 * screen's current catalog, publications and edition choice into an opening context, then starts
 * opening the publication without waiting for it. The screen and its opener know each other only
 * through a shared guarded pointer, which is filled in once the screen exists. So the opener does
 * nothing if it is called before that, or after the screen has been destroyed.
 */
#include "screens/publication_library_home.h"

#include "platform/async.h"
#include "platform/detach.h"
#include "screens/publication_library_screen.h"
#include "screens/publication_opening.h"

#include <QPointer>

namespace lunveris {

PublicationLibraryHomeFactory defaultPublicationLibraryHome()
{
    return [](const PublicationLibraryHomeContext &context) -> std::unique_ptr<PublicationLibraryHome> {
        // The continue actions open the reader above the home, with the home's state and edition choice.
        auto home = std::make_shared<QPointer<PublicationLibraryScreen>>();
        PublicationOpener opener = [home, context](const Publication &publication,
                                                   const std::optional<ReadingRibbon> &ribbon,
                                                   const std::optional<QString> &preferredLanguageCode) {
            PublicationLibraryScreen *screen = *home;
            // Null before the screen has been stored or after it is gone; the open request is then
            // dropped without any effect.
            if (screen == nullptr) {
                return;
            }
            // A separate guard for the dashboard reload, which can run long after this call has
            // returned and the screen has gone.
            QPointer<PublicationLibraryScreen> shown(screen);
            // The catalog, publications and edition choice are read from the screen at the moment
            // of opening, so they follow its latest state.
            PublicationOpeningContext opening{context.runtimePolicyController,
                                              context.accountController,
                                              context.library,
                                              *context.ribbonStore,
                                              *context.recentStore,
                                              context.readerStores,
                                              screen->publicationSelection(),
                                              &context.downloadController,
                                              &context.packageDownloader,
                                              context.catalogAddress,
                                              screen->libraryState().catalog,
                                              screen->libraryState().publications,
                                              context.reloadAfterInstall,
                                              [shown]() -> QCoro::Task<void> {
                                                  // Reloads the dashboard only while the screen still
                                                  // exists; otherwise it returns an already completed
                                                  // task.
                                                  if (shown) {
                                                      return shown->reloadDashboard();
                                                  }
                                                  return completedTask();
                                              }};
            // Not awaited here; the opener returns at once and the labelled task runs on its own.
            detach(openPublication(screen, std::move(opening), publication, ribbon, preferredLanguageCode),
                   QStringLiteral("Opening a publication"));
        };
        auto screen = std::make_unique<PublicationLibraryScreen>(context, std::move(opener));
        *home = screen.get();
        return screen;
    };
}

} // namespace lunveris
