/*
 * Works out how the reading-language control presents a work read in one language: as the bare
 * code, as a plain label, or as a menu with one entry per available edition. `of` finds the
 * current edition, then pairs each available edition with a readable installed publication and
 * derives from it the entry's availability, download state, selectability, check mark, second-line
 * label and download action. `stateLabelFor` picks that label, and a download stage can override
 * the availability.
 */
#include "publications/publication_reading_language_choices.h"

#include "publications/publication.h"
#include "publications/work_model.h"

namespace lunveris {

using namespace Qt::StringLiterals;

QString PublicationReadingLanguageChoices::stateLabelFor(
    PublicationLanguageAvailability availability,
    const std::optional<ReaderPublicationDownloadState> &download)
{
    // Only preparing, downloading, validating, installing and cancelled name the label. Idle,
    // completed and failed fall through to the availability, so a failed download of an
    // update-available edition shows "reader.update_available".
    if (download) {
        switch (download->stage) {
        case ReaderPublicationDownloadStage::preparing:
            return u"reader.preparing_download"_s;
        case ReaderPublicationDownloadStage::downloading:
            return u"reader.downloading_publication"_s;
        case ReaderPublicationDownloadStage::validating:
            return u"reader.validating_publication"_s;
        case ReaderPublicationDownloadStage::installing:
            return u"reader.installing_publication"_s;
        case ReaderPublicationDownloadStage::cancelled:
            return u"reader.download_cancelled"_s;
        case ReaderPublicationDownloadStage::idle:
        case ReaderPublicationDownloadStage::completed:
        case ReaderPublicationDownloadStage::failed:
            break;
        }
    }
    switch (availability) {
    case PublicationLanguageAvailability::updateAvailable:
        return u"reader.update_available"_s;
    case PublicationLanguageAvailability::available:
        return u"reader.available_to_download"_s;
    case PublicationLanguageAvailability::installed:
        break;
    }
    // Reached for installed editions.
    return u"reader.installed_on_device"_s;
}

PublicationReadingLanguageChoices
PublicationReadingLanguageChoices::of(const WorkModel &workModel, const QString &selectedLanguageCode,
                                      const QList<Publication> &installedPublications,
                                      const DownloadStates &downloadStates, bool canDownload,
                                      const std::optional<QString> &runningDownload)
{
    PublicationReadingLanguageChoices choices;
    choices.current = workModel.publicationForLanguage(selectedLanguageCode);
    // No edition in the selected language leaves the form at bareCode and the entries empty.
    if (!choices.current) {
        return choices;
    }
    const QList<PublicationModel> available = workModel.availablePublications();
    // With fewer than two editions there is nothing to switch to: current is kept, but no entries
    // are built.
    if (available.size() < 2) {
        choices.form = Form::plainLabel;
        return choices;
    }
    choices.form = Form::menu;
    for (const PublicationModel &model : available) {
        const std::optional<Publication> local =
            readableLocalPublicationForCatalog(model, installedPublications);
        Entry entry;
        entry.model = model;
        entry.availability = publicationLanguageAvailability(model, local);
        // An empty DownloadStates is not called, since calling an empty std::function throws;
        // download stays nothing.
        if (downloadStates) {
            entry.download = downloadStates(model.publicationId);
        }
        // Follows only whether a readable local publication was found, whatever the availability.
        entry.selectable = local.has_value();
        entry.selected = model.languageCode == selectedLanguageCode;
        entry.stateLabel = stateLabelFor(entry.availability, entry.download);
        // Installed entries keep Action::none with the action disabled.
        if (entry.availability != PublicationLanguageAvailability::installed) {
            const ReaderPublicationDownloadStage stage =
                entry.download ? entry.download->stage : ReaderPublicationDownloadStage::idle;
            // A download being prepared or fetched can always be cancelled, even when downloading
            // is not offered or another download runs.
            if (stage == ReaderPublicationDownloadStage::preparing ||
                stage == ReaderPublicationDownloadStage::downloading) {
                entry.action = Action::cancel;
                entry.actionEnabled = true;
            } else {
                entry.action = entry.availability == PublicationLanguageAvailability::updateAvailable
                                   ? Action::update
                                   : Action::download;
                // Needs downloading to be offered, no validation or installation under way, and
                // either no running download or this edition's own. For example, while another
                // id's download runs, an idle edition's download is disabled.
                entry.actionEnabled = canDownload && stage != ReaderPublicationDownloadStage::validating &&
                                      stage != ReaderPublicationDownloadStage::installing &&
                                      (!runningDownload || *runningDownload == model.publicationId);
            }
        }
        choices.entries.append(entry);
    }
    return choices;
}

} // namespace lunveris
