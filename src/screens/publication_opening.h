#pragma once

#include "publications/publication.h"
#include "publications/publication_catalog.h"
#include "publications/publication_chapter.h"
#include "publications/work_model.h"
#include "reading/publication_chapter_reader_stores.h"
#include "reading/reading_ribbon.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace lunveris {

class PublicationLibrary;
class PublicationPackageDownloader;
class PublicationWorkSelection;
class ReaderAccountController;
class ReaderPublicationDownloadController;
class ReaderRuntimePolicyController;
class ReadingRibbonStore;
class RecentPublicationsStore;

/// What the library home hands to the opening of a publication; everything outlives the opening.
struct PublicationOpeningContext {
    ReaderRuntimePolicyController &runtimePolicyController;
    ReaderAccountController &accountController;
    PublicationLibrary &library;
    ReadingRibbonStore &ribbonStore;
    RecentPublicationsStore &recentStore;
    /// The stores the reader pages keep the book's other reading state in.
    PublicationChapterReaderStores readerStores;
    /// The home's edition selection.
    PublicationWorkSelection &publicationSelection;
    ReaderPublicationDownloadController *downloadController = nullptr;
    PublicationPackageDownloader *packageDownloader = nullptr;
    QUrl catalogAddress;
    /// The catalog the home shows and the publications it has installed.
    PublicationCatalog catalog;
    QList<Publication> installedPublications;
    /// The loader's reload after an installation, run when the library removed the publication.
    std::function<QCoro::Task<void>()> reloadAfterInstall;
    /// Reloads the home's dashboard once the reading has ended; completes when it is shown.
    std::function<QCoro::Task<void>()> reloadDashboard;
};

/// Where a reader opens: the chapter and the ribbon it starts from.
struct PublicationOpeningPlace {
    std::optional<PublicationChapter> chapter;
    std::optional<ReadingRibbon> initialRibbon;
};

/// The chapter of the restored ribbon when it has content in languageCode, else the first chapter by
/// order that has; the restored ribbon itself when it is of that chapter and language, one made from
/// its scroll fraction for another language, nothing otherwise.
PublicationOpeningPlace publicationOpeningPlace(const Publication &publication, const QString &stateBookId,
                                                const std::optional<QString> &languageCode,
                                                const std::optional<ReadingRibbon> &restoredRibbon);

/// Opens publication from the library home: asks the access gate, validates the installed publication
/// afresh, picks the edition, language, position and chapter, records the publication as opened and
/// pushes the chapter reader, or the chapter list when no chapter or language can be chosen, inside an
/// access guard above home (while home is still shown). Once the
/// reading has ended (home is shown again and every page opened above it has gone, whatever chapters the
/// reader moved through on the way) and the stores have written what the pages saved, it reloads home's
/// dashboard and completes. A refusal of the gate ends it with ReaderAccessBlocked; a publication the
/// library removed reloads the library and opens nothing.
QCoro::Task<void> openPublication(QPointer<QWidget> home, PublicationOpeningContext context,
                                  Publication publication, std::optional<ReadingRibbon> ribbon,
                                  std::optional<QString> preferredLanguageCode = std::nullopt);

} // namespace lunveris
