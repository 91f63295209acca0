#pragma once

#include "account/reader_account_status.h"
#include "account/reader_work_library_status.h"
#include "publications/lunveris_library_work_card_content.h"
#include "publications/publication.h"
#include "publications/publication_catalog.h"
#include "publications/publication_model.h"
#include "publications/reader_library_synchronizer.h"
#include "publications/reader_publication_download_state.h"
#include "publications/work_model.h"
#include "reading/reading_ribbon.h"
#include "reading/reading_ribbon_snapshot.h"
#include "reading/recent_publication.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

namespace lunveris {

class PublicationWorkSelection;
class ReaderAccountController;

/// The reading state the home shows: the ribbons and the recently opened publications, newest first.
/// While it loads, or when loading failed, the empty dashboard stands in.
struct PublicationLibraryDashboard {
    ReadingRibbonSnapshot ribbons;
    QList<RecentPublication> recentPublications;
};

/// What the home needs of the account: a value, so that every state can be described in a table.
struct PublicationLibraryAccountSnapshot {
    ReaderAccountStatus status = ReaderAccountStatus::signedOut;
    ReaderWorkLibraryStatus workLibraryStatus = ReaderWorkLibraryStatus::idle;
    QStringList entitledWorkIds;

    static PublicationLibraryAccountSnapshot of(const ReaderAccountController &controller);
};

/// Opens an installed publication for reading, at ribbon and in the preferred language when given.
using PublicationOpener =
    std::function<void(const Publication &publication, const std::optional<ReadingRibbon> &ribbon,
                       const std::optional<QString> &preferredLanguageCode)>;

/// What the home's buttons do; the view model binds them into its cards.
struct PublicationLibraryHomeActions {
    std::function<void(const PublicationModel &publication)> downloadAndInstall;
    std::function<void(const QString &publicationId)> cancelDownload;
    std::function<void(const WorkModel &work, const QString &publicationId)> selectEdition;
    /// Empty while the reader cannot open publications: the continue buttons are then shown disabled.
    PublicationOpener openPublication;
};

/// The glyph of a status line.
enum class PublicationLibraryStatusIcon { sync, checkCircle, cloudOff, books };
/// The palette colour of a status line's glyph.
enum class PublicationLibraryStatusColor { accent, success, textMuted };

/// One status line above the works: its text, and a progress indicator or a glyph in a colour.
struct PublicationLibraryStatusMessage {
    QString text;
    PublicationLibraryStatusIcon icon = PublicationLibraryStatusIcon::sync;
    PublicationLibraryStatusColor color = PublicationLibraryStatusColor::accent;
    bool loading = false;

    friend bool operator==(const PublicationLibraryStatusMessage &,
                           const PublicationLibraryStatusMessage &) = default;
};

/// One work row before it becomes a card: the work and its installed publications.
struct PublicationLibraryWorkItem {
    /// The work id, or the entitled id that the catalog lacks.
    QString key;
    QString title;
    std::optional<WorkModel> work;
    /// In library order.
    QList<Publication> publications;
    /// Whether the work is in the account's entitlement set.
    bool fromAccount = false;
};

/// One work card: the cover to show and everything else the card shows.
struct PublicationLibraryWorkCard {
    QString key;
    /// The publication whose cover is shown, in coverLanguageCode; nothing for the placeholder.
    std::optional<Publication> coverPublication;
    std::optional<QString> coverLanguageCode;
    LunverisLibraryWorkCardContent content;
};

/// One recently opened publication.
struct PublicationLibraryRecentCard {
    Publication publication;
    /// The language of the book's latest ribbon, for its cover and title.
    std::optional<QString> languageCode;
    QString title;
    QString continueLabel;
    /// Opens the publication without a ribbon or a preferred language.
    std::function<void()> onContinue;
    bool continueEnabled = true;
};

/// What the library home shows, top to bottom.
struct PublicationLibraryHomeView {
    /// Publications were removed by the last load's security checks.
    bool showsSecurityBanner = false;
    std::optional<PublicationLibraryStatusMessage> synchronizationMessage;
    std::optional<PublicationLibraryStatusMessage> accountLibraryMessage;
    /// Newest first; the recent section is shown only when there is one.
    QList<PublicationLibraryRecentCard> recentCards;
    /// The empty-library panel stands in their place when there are none.
    QList<PublicationLibraryWorkCard> workCards;
};

/// The library home's data, worked out from one library load, the account, the synchronisation, the
/// downloads, the reading dashboard and the edition selection, without any widget: the works the
/// account may read, each with its language editions, their state and actions, the recently opened
/// publications and the status lines. Texts are looked up through textContext (below a
/// ReaderLocalizations).
///
/// Every argument is borrowed and must outlive the model; the model is cheap and made afresh whenever
/// any of them changes. It indexes the installed publications, the entitled work ids and the dashboard's
/// ribbons once, so that what it works out grows with the library, not with its square.
class PublicationLibraryHomeModel {
public:
    struct Input {
        const QList<Publication> &publications;
        const PublicationCatalog &catalog;
        const PublicationLibraryAccountSnapshot &account;
        ReaderLibrarySynchronizationStage synchronizationStage = ReaderLibrarySynchronizationStage::idle;
        bool synchronizing = false;
        int securityEventCount = 0;
        const PublicationLibraryDashboard &dashboard;
        const PublicationWorkSelection &selection;
        /// The latest download state of a publication id (the idle state for none).
        std::function<ReaderPublicationDownloadState(const QString &publicationId)> downloadState;
        const PublicationLibraryHomeActions &actions;
        const QObject *textContext = nullptr;
    };

    explicit PublicationLibraryHomeModel(Input input);

    PublicationLibraryHomeView view() const;

    std::optional<PublicationLibraryStatusMessage> synchronizationMessage() const;
    std::optional<PublicationLibraryStatusMessage> accountLibraryMessage() const;

    /// Whether the account may read work: signed in, its work library available and the work entitled.
    bool isEntitledWork(const std::optional<WorkModel> &work) const;
    /// The catalog work of an installed publication: the one listing its book id as a legacy book id,
    /// else the one holding a publication with that id.
    std::optional<WorkModel> workForPublication(const Publication &publication) const;

    /// Installed works first, in library order, then entitled works without an installed edition.
    QList<PublicationLibraryWorkItem> workItems() const;
    PublicationLibraryWorkCard workCard(const PublicationLibraryWorkItem &item) const;
    QList<PublicationLibraryRecentCard> recentCards() const;

    /// The installed publication that stands for a book id of the recent list: the installed one with
    /// that id, else the local edition of the work that lists it as a legacy book id. A legacy id is
    /// followed once only, so that works naming each other's editions cannot recurse.
    std::optional<Publication> publicationForId(const QString &bookId) const;

private:
    std::optional<Publication> publicationForId(const QString &bookId, bool followLegacyBookIds) const;
    std::optional<Publication> localPublicationForWork(const WorkModel &work) const;
    QList<LunverisLibraryLanguageAction>
    languageActions(const PublicationLibraryWorkItem &item,
                    const std::optional<PublicationModel> &selected) const;
    LunverisLibraryLanguageAction languageAction(const PublicationLibraryWorkItem &item,
                                                 const PublicationModel &model,
                                                 const std::optional<Publication> &local,
                                                 bool selected) const;
    QString downloadStateLabel(const ReaderPublicationDownloadState &download) const;
    QString text(QStringView identifier) const;
    /// The dashboard's latest ribbon of a state book id, as ReadingRibbonSnapshot::ribbonFor finds it.
    std::optional<ReadingRibbon> latestRibbon(const QString &stateBookId) const;
    /// The dashboard's ribbon of a state book id in a language, as ReadingRibbonSnapshot::languageRibbonFor
    /// finds it.
    std::optional<ReadingRibbon> languageRibbon(const QString &stateBookId,
                                                const QString &languageCode) const;

    Input _input;
    QSet<QString> _entitledWorkIds;
    /// The position in the library of the first installed publication of each book id.
    QHash<QString, qsizetype> _publicationPositionForBookId;
    /// The position in the library of the first installed publication of each catalog work id.
    QHash<QString, qsizetype> _publicationPositionForWorkId;
    /// The positions of each key's first entry among the dashboard's latest and per-language ribbons.
    QHash<QString, qsizetype> _latestRibbonPosition;
    QHash<QString, qsizetype> _languageRibbonsPosition;
};

} // namespace lunveris
