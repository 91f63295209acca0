#pragma once

#include "publications/publication_library_state.h"
#include "reading/publication_chapter_reader_stores.h"

#include <QCoroTask>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

namespace lunveris {

class PublicationLibrary;
class PublicationPackageDownloader;
class ReaderAccountController;
class ReaderLibrarySynchronizer;
class ReaderLocalizations;
class ReaderPublicationDownloadController;
class ReaderRuntimePolicyController;
class ReadingRibbonStore;
class RecentPublicationsStore;

/// What the library loader lends the home for the home's whole life: the run's services and the
/// loader's own download controller, synchronizer and reload actions. Every reference outlives the
/// home.
struct PublicationLibraryHomeContext {
    ReaderRuntimePolicyController &runtimePolicyController;
    ReaderAccountController &accountController;
    /// The loader's; an installation it finishes reloads the library through the loader.
    ReaderPublicationDownloadController &downloadController;
    PublicationLibrary &library;
    /// The loader's; its stage is the synchronisation status.
    ReaderLibrarySynchronizer &librarySynchronizer;
    /// Reloads the library and completes when the new state has been handed over; fails with the load's
    /// error. Also for an installed publication that fails its validation when it is opened.
    std::function<QCoro::Task<void>()> reloadAfterInstall;
    /// The account menu's synchronise action; ReaderAccessBlocked when refreshing the library is
    /// refused at its start, silent about failures after that. The menu does not wait for it.
    std::function<QCoro::Task<void>()> synchronizeLibrary;
    PublicationPackageDownloader &packageDownloader;
    /// The vendor's catalog document, against which catalog download addresses resolve.
    QUrl catalogAddress;
    std::shared_ptr<RecentPublicationsStore> recentStore;
    std::shared_ptr<ReadingRibbonStore> ribbonStore;
    PublicationChapterReaderStores readerStores;
    ReaderLocalizations &localizations;
};

/// The page the library loader shows once a load has finished: the library home.
///
/// The loader makes it once, at its first result, and hands it every later result through
/// setLibraryState, so that what the home keeps of its own (its reading dashboard, its choice of
/// editions) survives reloads.
class PublicationLibraryHome : public QWidget {
    Q_OBJECT

public:
    explicit PublicationLibraryHome(QWidget *parent = nullptr) : QWidget(parent) {}

    /// The result of the latest load; called at once after the home is made and after every later load.
    virtual void setLibraryState(const PublicationLibraryState &state) = 0;
};

/// Makes the home from what the loader lends it.
using PublicationLibraryHomeFactory =
    std::function<std::unique_ptr<PublicationLibraryHome>(const PublicationLibraryHomeContext &context)>;

/// The reader's library home.
PublicationLibraryHomeFactory defaultPublicationLibraryHome();

} // namespace lunveris
