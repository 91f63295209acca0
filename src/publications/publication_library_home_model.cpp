/*
 * Builds the library home screen from one input snapshot: the account state, the installed
 * publications, the catalog, reading ribbons, download states and the action callbacks. The
 * constructor indexes, once, the first position of each book id, work id and ribbon key, and the
 * lookups rely on those positions. view() puts together the banner flag, two status messages, the
 * recent cards and one work card per item of workItems(), which groups entitled installed
 * publications by work and adds the account's works that have none installed. Each work card
 * chooses an edition through the selection and the ribbons, and languageActions() builds its
 * language rows with their download states and actions.
 */
#include "publications/publication_library_home_model.h"

#include "account/reader_account_controller.h"
#include "i18n/reader_localizations.h"
#include "publications/publication_language_availability.h"
#include "publications/publication_language_label.h"
#include "publications/publication_work_selection.h"
#include "reading/reading_state_book_id.h"

#include <QHash>

#include <algorithm>

namespace lunveris {

namespace {

using Stage = ReaderPublicationDownloadStage;

// The return after the switch is reached only for a value outside the three listed enumerators,
// and it falls back to the download state.
LunverisLibraryLanguageState languageState(PublicationLanguageAvailability availability)
{
    switch (availability) {
    case PublicationLanguageAvailability::installed:
        return LunverisLibraryLanguageState::installed;
    case PublicationLanguageAvailability::available:
        return LunverisLibraryLanguageState::availableToDownload;
    case PublicationLanguageAvailability::updateAvailable:
        return LunverisLibraryLanguageState::updateAvailable;
    }
    return LunverisLibraryLanguageState::availableToDownload;
}

// Text ids for the three availabilities; a value outside them gets the download text, like
// languageState.
QStringView availabilityTextId(PublicationLanguageAvailability availability)
{
    switch (availability) {
    case PublicationLanguageAvailability::installed:
        return u"reader.installed_on_device";
    case PublicationLanguageAvailability::available:
        return u"reader.available_to_download";
    case PublicationLanguageAvailability::updateAvailable:
        return u"reader.update_available";
    }
    return u"reader.available_to_download";
}

/// The language a publication's title and chapter count are read in when the card has none: its first
/// available language.
std::optional<QString> firstAvailableLanguage(const Publication &publication)
{
    // With no languages the caller reads the title in "en" and the chapter count with an empty
    // language code.
    if (publication.availableLanguages().isEmpty()) {
        return std::nullopt;
    }
    return publication.availableLanguages().constFirst().languageCode;
}

} // namespace

// The model reads the account only through these three values, so a later change of the controller
// is seen only by a new snapshot.
PublicationLibraryAccountSnapshot
PublicationLibraryAccountSnapshot::of(const ReaderAccountController &controller)
{
    return {controller.status(), controller.workLibraryStatus(), controller.entitledWorkIds()};
}

// The entitled ids become a set so that isEntitledWork tests membership without scanning the list.
PublicationLibraryHomeModel::PublicationLibraryHomeModel(Input input)
    : _input(std::move(input))
    , _entitledWorkIds(_input.account.entitledWorkIds.cbegin(), _input.account.entitledWorkIds.cend())
{
    // Only the first position of each book id and work id is kept, so lookups return the earliest
    // entry: publications [A (book x), B (book x)] map x to 0.
    for (qsizetype position = 0; position < _input.publications.size(); ++position) {
        const Publication &publication = _input.publications.at(position);
        if (!_publicationPositionForBookId.contains(publication.bookId())) {
            _publicationPositionForBookId.insert(publication.bookId(), position);
        }
        // The owner is found by legacy id first, then by publication id, the same order as
        // workForPublication.
        const std::optional<WorkModel> owner = workForPublication(publication);
        if (owner && !_publicationPositionForWorkId.contains(owner->workId)) {
            _publicationPositionForWorkId.insert(owner->workId, position);
        }
    }
    const ReadingRibbonSnapshot &ribbons = _input.dashboard.ribbons;
    // The latest ribbon of each state book id is the first one listed under its key.
    for (qsizetype position = 0; position < ribbons.ribbons().size(); ++position) {
        const QString &key = ribbons.ribbons().at(position).key;
        if (!_latestRibbonPosition.contains(key)) {
            _latestRibbonPosition.insert(key, position);
        }
    }
    // Each language-ribbon entry pairs a state book id with its ribbons; the first entry per key
    // wins, as for the latest ribbons.
    for (qsizetype position = 0; position < ribbons.languageRibbons().size(); ++position) {
        const QString &key = ribbons.languageRibbons().at(position).first;
        if (!_languageRibbonsPosition.contains(key)) {
            _languageRibbonsPosition.insert(key, position);
        }
    }
}

std::optional<ReadingRibbon> PublicationLibraryHomeModel::latestRibbon(const QString &stateBookId) const
{
    // The stored position is an index into the snapshot's ribbon list, which the model never
    // changes after construction.
    const auto found = _latestRibbonPosition.constFind(stateBookId);
    if (found == _latestRibbonPosition.cend()) {
        return std::nullopt;
    }
    return _input.dashboard.ribbons.ribbons().at(*found);
}

std::optional<ReadingRibbon> PublicationLibraryHomeModel::languageRibbon(const QString &stateBookId,
                                                                         const QString &languageCode) const
{
    // Finds the key's group, then returns its first ribbon in languageCode; nothing when the group
    // is absent or none matches.
    const auto found = _languageRibbonsPosition.constFind(stateBookId);
    if (found == _languageRibbonsPosition.cend()) {
        return std::nullopt;
    }
    for (const ReadingRibbon &ribbon : _input.dashboard.ribbons.languageRibbons().at(*found).second) {
        if (ribbon.selectedLanguage == languageCode) {
            return ribbon;
        }
    }
    return std::nullopt;
}

QString PublicationLibraryHomeModel::text(QStringView identifier) const
{
    return readerText(_input.textContext, identifier);
}

PublicationLibraryHomeView PublicationLibraryHomeModel::view() const
{
    PublicationLibraryHomeView view;
    // The banner shows when at least one security event is counted, whatever the events are.
    view.showsSecurityBanner = _input.securityEventCount > 0;
    view.synchronizationMessage = synchronizationMessage();
    view.accountLibraryMessage = accountLibraryMessage();
    view.recentCards = recentCards();
    // Work cards follow the order of workItems.
    const QList<PublicationLibraryWorkItem> items = workItems();
    view.workCards.reserve(items.size());
    for (const PublicationLibraryWorkItem &item : items) {
        view.workCards.append(workCard(item));
    }
    return view;
}

std::optional<PublicationLibraryStatusMessage> PublicationLibraryHomeModel::synchronizationMessage() const
{
    using SyncStage = ReaderLibrarySynchronizationStage;
    // Every message takes the input's synchronizing flag as its last field.
    const auto message = [this](QStringView identifier, PublicationLibraryStatusIcon icon,
                                PublicationLibraryStatusColor color) {
        return PublicationLibraryStatusMessage{text(identifier), icon, color, _input.synchronizing};
    };
    const auto syncing = PublicationLibraryStatusIcon::sync;
    const auto accent = PublicationLibraryStatusColor::accent;
    switch (_input.synchronizationStage) {
    // Idle and signed-out stages show no message at all.
    case SyncStage::idle:
    case SyncStage::signedOut:
        return std::nullopt;
    case SyncStage::started:
        return message(u"reader.synchronization_started", syncing, accent);
    case SyncStage::refreshingAccountLibrary:
        return message(u"reader.synchronization_refreshing_account", syncing, accent);
    case SyncStage::refreshingCatalog:
        return message(u"reader.synchronization_refreshing_catalog", syncing, accent);
    case SyncStage::reconciling:
        return message(u"reader.synchronization_reconciling", syncing, accent);
    case SyncStage::completed:
        return message(u"reader.synchronization_complete", PublicationLibraryStatusIcon::checkCircle,
                       PublicationLibraryStatusColor::success);
    // An unavailable synchronization keeps the sync icon and accent colour of the running stages;
    // only completion uses the check icon and the success colour.
    case SyncStage::unavailable:
        return message(u"reader.synchronization_unavailable", syncing, accent);
    }
    return std::nullopt;
}

std::optional<PublicationLibraryStatusMessage> PublicationLibraryHomeModel::accountLibraryMessage() const
{
    const PublicationLibraryAccountSnapshot &account = _input.account;
    // Built up front because both a signed-out account and an unavailable work library show it.
    const PublicationLibraryStatusMessage noAccess{text(u"reader.publications_require_active_access"),
                                                   PublicationLibraryStatusIcon::cloudOff,
                                                   PublicationLibraryStatusColor::textMuted, false};
    if (account.status == ReaderAccountStatus::signedOut) {
        return noAccess;
    }
    // Any status other than signed in or signed out shows nothing.
    if (account.status != ReaderAccountStatus::signedIn) {
        return std::nullopt;
    }
    switch (account.workLibraryStatus) {
    case ReaderWorkLibraryStatus::loading:
        // Loading is the only account message whose last field is true.
        return PublicationLibraryStatusMessage{text(u"reader.loading_account_library"),
                                               PublicationLibraryStatusIcon::sync,
                                               PublicationLibraryStatusColor::accent, true};
    case ReaderWorkLibraryStatus::unavailable:
        return noAccess;
    case ReaderWorkLibraryStatus::available:
        // An available but empty work library gets its own message; a non-empty one needs none.
        if (account.entitledWorkIds.isEmpty()) {
            return PublicationLibraryStatusMessage{text(u"reader.empty_account_library"),
                                                   PublicationLibraryStatusIcon::books,
                                                   PublicationLibraryStatusColor::accent, false};
        }
        return std::nullopt;
    case ReaderWorkLibraryStatus::idle:
        return std::nullopt;
    }
    return std::nullopt;
}

bool PublicationLibraryHomeModel::isEntitledWork(const std::optional<WorkModel> &work) const
{
    const PublicationLibraryAccountSnapshot &account = _input.account;
    // All four conditions must hold: while the work library loads or failed, no work is entitled,
    // so no installed publication appears on the home.
    return work && account.status == ReaderAccountStatus::signedIn &&
           account.workLibraryStatus == ReaderWorkLibraryStatus::available &&
           _entitledWorkIds.contains(work->workId);
}

std::optional<WorkModel> PublicationLibraryHomeModel::workForPublication(const Publication &publication) const
{
    // A book id that is a legacy id of a work maps to that work even if it is also some work's
    // publication id.
    if (std::optional<WorkModel> work = _input.catalog.workForLegacyBookId(publication.bookId())) {
        return work;
    }
    return _input.catalog.workForPublicationId(publication.bookId());
}

// Items are ordered first by the first entitled installed publication of each work, then by the
// account's remaining work ids in account order; for example, publications [p1 of W1, p2 of W2, p3
// of W1] with entitlements W1, W2, W3 give W1 [p1, p3], W2 [p2], W3 [].
QList<PublicationLibraryWorkItem> PublicationLibraryHomeModel::workItems() const
{
    QList<PublicationLibraryWorkItem> items;
    QHash<QString, qsizetype> indexOf;
    for (const Publication &publication : _input.publications) {
        std::optional<WorkModel> work = workForPublication(publication);
        if (!isEntitledWork(work)) {
            continue;
        }
        auto found = indexOf.constFind(work->workId);
        if (found == indexOf.cend()) {
            const QString key = work->workId;
            // An installed work's title is the catalog's canonical title, or the first
            // publication's default title when that is empty.
            QString title =
                work->canonicalTitle.isEmpty() ? publication.defaultTitle() : work->canonicalTitle;
            found = indexOf.insert(key, items.size());
            items.append(PublicationLibraryWorkItem{key, std::move(title), std::move(work), {}, false});
        }
        // Publications keep the order in which they were installed in the input list.
        items[*found].publications.append(publication);
    }
    // Only a work library that is there names what may be downloaded: while it loads, or after a failed
    // refresh, the ids of an earlier refresh would offer works the account may have lost.
    const PublicationLibraryAccountSnapshot &account = _input.account;
    if (account.status == ReaderAccountStatus::signedIn &&
        account.workLibraryStatus == ReaderWorkLibraryStatus::available) {
        for (const QString &workId : account.entitledWorkIds) {
            auto found = indexOf.constFind(workId);
            if (found == indexOf.cend()) {
                std::optional<WorkModel> work = _input.catalog.workForId(workId);
                // A work not in the catalog, or with an empty canonical title, is titled by its
                // work id.
                QString title = work && !work->canonicalTitle.isEmpty() ? work->canonicalTitle : workId;
                found = indexOf.insert(workId, items.size());
                items.append(
                    PublicationLibraryWorkItem{workId, std::move(title), std::move(work), {}, false});
            }
            // Set for every account work, installed or not; languageActions offers downloads only
            // for items marked so.
            items[*found].fromAccount = true;
        }
    }
    return items;
}

PublicationLibraryWorkCard PublicationLibraryHomeModel::workCard(const PublicationLibraryWorkItem &item) const
{
    // The first installed publication stands in for the work's reading state, its chapters and the
    // default card publication.
    const std::optional<Publication> first = item.publications.isEmpty()
                                                 ? std::nullopt
                                                 : std::optional<Publication>(item.publications.constFirst());
    const std::optional<QString> stateBookId =
        first ? std::optional<QString>(readingStateBookId(first->bookId(), _input.catalog)) : std::nullopt;
    const std::optional<ReadingRibbon> latest = stateBookId ? latestRibbon(*stateBookId) : std::nullopt;

    std::optional<PublicationModel> selected;
    if (item.work && !item.work->availablePublications().isEmpty()) {
        // The selection gets the latest ribbon's language as a preference, and is asked only when
        // the work has editions to choose from.
        selected = _input.selection.selectedFor(
            *item.work, latest ? std::optional<QString>(latest->selectedLanguage) : std::nullopt);
    }
    // The card language is the selected edition's, otherwise the latest ribbon's, otherwise none.
    std::optional<QString> language;
    if (selected) {
        language = selected->languageCode;
    } else if (latest) {
        language = latest->selectedLanguage;
    }

    std::optional<ReadingRibbon> ribbon;
    // Progress prefers the ribbon kept for that language; the latest ribbon counts only when it is
    // in the same language, so with latest "de" and a selected "fr" edition without its own
    // ribbon, no progress shows.
    if (stateBookId && language) {
        ribbon = languageRibbon(*stateBookId, *language);
    }
    if (!ribbon && latest && language && latest->selectedLanguage == *language) {
        ribbon = latest;
    }

    // With a selected edition only a readable local copy of it is used, which may be none; without
    // one the first installed publication is used.
    const std::optional<Publication> publication =
        selected ? readableLocalPublicationForCatalog(*selected, item.publications) : first;
    // Availability is computed for a selected edition, is installed when there is only a local
    // publication, and is available otherwise; only available blocks opening.
    PublicationLanguageAvailability availability = PublicationLanguageAvailability::available;
    if (selected) {
        availability = publicationLanguageAvailability(*selected, publication);
    } else if (first) {
        availability = PublicationLanguageAvailability::installed;
    }
    const bool canOpen = availability != PublicationLanguageAvailability::available;

    // The language the publication's own texts are read in.
    std::optional<QString> textLanguage = language;
    if (!textLanguage && publication) {
        textLanguage = firstAvailableLanguage(*publication);
    }

    LunverisLibraryWorkCardContent content;
    if (publication) {
        // Without a text language the title is asked for in "en".
        content.title = publication->titleForLanguage(textLanguage.value_or(QStringLiteral("en")));
    }
    // An empty title falls back to the selected edition's catalog title, then to the item's title.
    if (content.title.isEmpty()) {
        content.title = selected ? selected->title : item.title;
    }

    if (publication) {
        const std::optional<qint64> count =
            publication->semanticChapterCountForLanguage(textLanguage.value_or(QString()));
        // One chapter uses the singular text with number 1, any other count shows "chapters: N",
        // and an unknown count shows nothing.
        if (count && *count == 1) {
            content.chapterCountText = readerText(_input.textContext, u"reader.chapter",
                                                  {{QStringLiteral("number"), QStringLiteral("1")}});
        } else if (count) {
            content.chapterCountText =
                text(u"reader.chapters") + QStringLiteral(": ") + QString::number(*count);
        }
    }

    if (ribbon) {
        // The ribbon fraction is clamped, so 1.3 shows as 1.0 and -0.2 as 0.0.
        content.progress = std::clamp(ribbon->scrollFraction, 0.0, 1.0);
        content.progressLabel = text(u"reader.progress");
    }

    if (ribbon && first) {
        // The chapter is looked up in the first installed publication in the ribbon's language;
        // its title is shown only when it differs from the card title, so a one-chapter book does
        // not repeat it.
        if (const std::optional<PublicationChapter> chapter = first->chapterForId(ribbon->chapterId)) {
            if (const std::optional<PublicationChapterContent> chapterContent =
                    chapter->contentForLanguage(ribbon->selectedLanguage)) {
                if (chapterContent->title() != content.title) {
                    content.chapterTitle = chapterContent->title();
                }
            }
        }
    }

    content.state = languageState(availability);
    content.stateText = text(availabilityTextId(availability));
    content.languagesLabel = text(u"reader.available_languages");
    content.languageRows = languageActions(item, selected);

    // Continue shows only for an openable publication; without an opener it is shown disabled.
    if (publication && canOpen) {
        content.continueLabel = text(u"reader.continue_reading");
        const PublicationOpener &open = _input.actions.openPublication;
        content.continueEnabled = static_cast<bool>(open);
        if (open) {
            // The closure holds its own copies of the opener, publication, ribbon and language, so
            // it does not refer back to the model.
            content.onContinue = [open, publication = *publication, ribbon, language] {
                open(publication, ribbon, language);
            };
        }
    }

    PublicationLibraryWorkCard card;
    card.key = item.key;
    // A card without a publication has no cover publication or cover language.
    if (publication) {
        card.coverPublication = publication;
        card.coverLanguageCode = language;
    }
    card.content = std::move(content);
    return card;
}

QList<LunverisLibraryLanguageAction>
PublicationLibraryHomeModel::languageActions(const PublicationLibraryWorkItem &item,
                                             const std::optional<PublicationModel> &selected) const
{
    QList<LunverisLibraryLanguageAction> rows;
    // A catalog-less item has no editions and so no rows.
    if (!item.work) {
        return rows;
    }
    for (const PublicationModel &model : item.work->availablePublications()) {
        const std::optional<Publication> local = readableLocalPublicationForCatalog(model, item.publications);
        // For a work not from the account only locally installed editions get a row; account works
        // list every available edition.
        if (!item.fromAccount && !local) {
            continue;
        }
        rows.append(
            languageAction(item, model, local, selected && selected->publicationId == model.publicationId));
    }
    return rows;
}

LunverisLibraryLanguageAction
PublicationLibraryHomeModel::languageAction(const PublicationLibraryWorkItem &item,
                                            const PublicationModel &model,
                                            const std::optional<Publication> &local, bool selected) const
{
    const PublicationLanguageAvailability availability = publicationLanguageAvailability(model, local);
    // Without a download-state provider every row is treated as idle.
    const ReaderPublicationDownloadState download =
        _input.downloadState ? _input.downloadState(model.publicationId) : ReaderPublicationDownloadState();
    const Stage stage = download.stage;
    // These four stages are in progress; cancelled, failed, idle and completed are not.
    const bool busy = stage == Stage::preparing || stage == Stage::downloading ||
                      stage == Stage::validating || stage == Stage::installing;
    // An edition is selectable when the account owns the work or a local copy can be opened.
    const bool selectable = item.fromAccount || availability != PublicationLanguageAvailability::available;
    const bool downloadable = item.fromAccount && availability != PublicationLanguageAvailability::installed;
    // Cancel appears only on the selected row and only while preparing or downloading, not while
    // validating or installing.
    const bool showsCancel = selected && (stage == Stage::preparing || stage == Stage::downloading);
    const bool showsDownload = selected && downloadable && !busy;

    LunverisLibraryLanguageAction row;
    row.languageCode = model.languageCode;
    row.label = publicationLanguageLabel(_input.textContext, PublicationLanguage{model.languageCode}, false);
    row.state = languageState(availability);
    // Idle and completed rows show the availability text; any other stage shows the download
    // label.
    row.stateText = stage == Stage::idle || stage == Stage::completed ? text(availabilityTextId(availability))
                                                                      : downloadStateLabel(download);
    row.selected = selected;
    if (selected) {
        row.versionText = text(u"reader.publication_version") + QStringLiteral(": ") + model.version;
    }
    // A reported percentage becomes a fraction, so 45 becomes 0.45; without one the row keeps its
    // default progress.
    if (const std::optional<int> percent = download.progressPercent()) {
        row.progress = *percent / 100.0;
    }
    const PublicationLibraryHomeActions &actions = _input.actions;
    if (selectable && actions.selectEdition) {
        // The closure copies the work and the publication id it selects.
        row.onSelect = [select = actions.selectEdition, work = *item.work, id = model.publicationId] {
            select(work, id);
        };
    }
    // Cancel takes precedence, so a row never shows both actions.
    if (showsCancel) {
        row.actionLabel = text(u"reader.cancel");
        if (actions.cancelDownload) {
            row.onAction = [cancel = actions.cancelDownload, id = model.publicationId] { cancel(id); };
        }
    } else if (showsDownload) {
        // An update is labelled as such; a new download reads "download and install".
        row.actionLabel = text(availability == PublicationLanguageAvailability::updateAvailable
                                   ? u"reader.update_publication"
                                   : u"reader.download_and_install");
        if (actions.downloadAndInstall) {
            row.onAction = [download = actions.downloadAndInstall, model] { download(model); };
        }
    }
    return row;
}

QString PublicationLibraryHomeModel::downloadStateLabel(const ReaderPublicationDownloadState &download) const
{
    // Failed keeps the default text unless the failure is authentication or entitlement; idle and
    // completed also leave it, though languageAction does not ask for them.
    QStringView identifier = u"reader.download_failed";
    switch (download.stage) {
    case Stage::preparing:
        identifier = u"reader.preparing_download";
        break;
    case Stage::downloading:
        identifier = u"reader.downloading_publication";
        break;
    case Stage::validating:
        identifier = u"reader.validating_publication";
        break;
    case Stage::installing:
        identifier = u"reader.installing_publication";
        break;
    case Stage::cancelled:
        identifier = u"reader.download_cancelled";
        break;
    case Stage::failed:
        if (download.failure == ReaderPublicationDownloadFailure::authentication) {
            identifier = u"reader.session_invalid";
        } else if (download.failure == ReaderPublicationDownloadFailure::entitlement) {
            identifier = u"reader.download_entitlement_denied";
        }
        break;
    case Stage::idle:
    case Stage::completed:
        break;
    }
    // The progress parameter is 0 when the state reports no percentage.
    return readerText(
        _input.textContext, identifier,
        {{QStringLiteral("progress"), QString::number(download.progressPercent().value_or(0))}});
}

QList<PublicationLibraryRecentCard> PublicationLibraryHomeModel::recentCards() const
{
    QList<PublicationLibraryRecentCard> cards;
    // The book read last stays on the shelf, first: the home has no row of its own that continues it.
    for (const RecentPublication &recent : _input.dashboard.recentPublications) {
        std::optional<Publication> publication = publicationForId(recent.bookId);
        if (!publication) {
            continue;
        }
        PublicationLibraryRecentCard card{*publication, std::nullopt,
                                          QString(),    text(u"reader.continue_reading"),
                                          {},           static_cast<bool>(_input.actions.openPublication)};
        // The card's language comes from the latest ribbon of the publication's reading-state id;
        // without one the title is read in "en".
        if (const std::optional<ReadingRibbon> latest =
                latestRibbon(readingStateBookId(publication->bookId(), _input.catalog))) {
            card.languageCode = latest->selectedLanguage;
        }
        card.title = publication->titleForLanguage(card.languageCode.value_or(QStringLiteral("en")));
        if (const PublicationOpener &open = _input.actions.openPublication) {
            // Continuing a recent card opens it without a ribbon or language.
            card.onContinue = [open, publication = *publication] {
                open(publication, std::nullopt, std::nullopt);
            };
        }
        cards.append(std::move(card));
    }
    return cards;
}

std::optional<Publication> PublicationLibraryHomeModel::publicationForId(const QString &bookId) const
{
    // The public lookup follows legacy book ids.
    return publicationForId(bookId, true);
}

std::optional<Publication> PublicationLibraryHomeModel::publicationForId(const QString &bookId,
                                                                         bool followLegacyBookIds) const
{
    // The work, and so the entitlement, follows from the book id alone: the first publication with the
    // id stands for all of them.
    if (const auto found = _publicationPositionForBookId.constFind(bookId);
        found != _publicationPositionForBookId.cend()) {
        const Publication &publication = _input.publications.at(*found);
        // The first publication with the id decides entitlement for all of them; an unentitled
        // match falls through to the legacy lookup.
        if (isEntitledWork(workForPublication(publication))) {
            return publication;
        }
    }
    if (!followLegacyBookIds) {
        return std::nullopt;
    }
    // A legacy id resolves to its work, which must be entitled before a local publication is
    // chosen for it.
    const std::optional<WorkModel> work = _input.catalog.workForLegacyBookId(bookId);
    if (!isEntitledWork(work)) {
        return std::nullopt;
    }
    return localPublicationForWork(*work);
}

std::optional<Publication> PublicationLibraryHomeModel::localPublicationForWork(const WorkModel &work) const
{
    if (!work.availablePublications().isEmpty()) {
        // The selected edition's id may itself be another work's legacy id; it is not followed again.
        if (std::optional<Publication> local =
                publicationForId(_input.selection.selectedFor(work).publicationId, false)) {
            return local;
        }
    }
    // Otherwise the first installed publication of the work, by input position, is used; with
    // none, nothing.
    if (const auto found = _publicationPositionForWorkId.constFind(work.workId);
        found != _publicationPositionForWorkId.cend()) {
        return _input.publications.at(*found);
    }
    return std::nullopt;
}

} // namespace lunveris
