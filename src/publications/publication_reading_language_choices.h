#pragma once

#include "publications/publication_language_availability.h"
#include "publications/publication_model.h"
#include "publications/reader_publication_download_state.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace lunveris {

class Publication;
struct WorkModel;

/// What the reading-language control shows for a work: which form it takes and, for the menu, its
/// entries. Worked out without widgets so that every combination of availability and download stage
/// can be checked as a table; PublicationReadingLanguageSelector shows it.
struct PublicationReadingLanguageChoices {
    enum class Form {
        bareCode,   ///< the catalog lists no edition in the reading language: the code as plain text
        plainLabel, ///< fewer than two available editions: the language's name as plain text
        menu,       ///< a menu button over the entries
    };

    /// The download action that follows an edition that is not installed.
    enum class Action {
        none,     ///< installed: no action entry
        cancel,   ///< preparing or downloading: "reader.cancel"
        update,   ///< "reader.update_publication"
        download, ///< "reader.download_and_install"
    };

    /// One available edition of the work, in catalog order.
    struct Entry {
        PublicationModel model;
        PublicationLanguageAvailability availability = PublicationLanguageAvailability::available;
        /// The download state, or nothing without a download controller.
        std::optional<ReaderPublicationDownloadState> download;
        /// Whether an installed publication can be read for it: only then can it be chosen.
        bool selectable = false;
        /// Whether it is the language being read (the check mark).
        bool selected = false;
        /// The resource of its second line.
        QString stateLabel;
        Action action = Action::none;
        bool actionEnabled = false;

        friend bool operator==(const Entry &, const Entry &) = default;
    };

    Form form = Form::bareCode;
    /// The catalog's first edition in the reading language (of any status); nothing for bareCode.
    std::optional<PublicationModel> current;
    /// The menu's entries; empty unless the form is menu.
    QList<Entry> entries;

    /// The download state of a publication id, or nothing without a download controller.
    using DownloadStates = std::function<std::optional<ReaderPublicationDownloadState>(const QString &)>;

    /// The choices for workModel read in selectedLanguageCode, given the work's installed publications,
    /// the download states (may be empty: no controller), whether downloading is offered at all and the
    /// publication whose download runs, if any: downloads run one at a time, so while one runs (also
    /// one started elsewhere, from a work card) the download action of every other edition is disabled.
    static PublicationReadingLanguageChoices of(const WorkModel &workModel,
                                                const QString &selectedLanguageCode,
                                                const QList<Publication> &installedPublications,
                                                const DownloadStates &downloadStates, bool canDownload,
                                                const std::optional<QString> &runningDownload = std::nullopt);

    /// The resource of an entry's second line: by the download stage first, else by the availability.
    static QString stateLabelFor(PublicationLanguageAvailability availability,
                                 const std::optional<ReaderPublicationDownloadState> &download);

    friend bool operator==(const PublicationReadingLanguageChoices &,
                           const PublicationReadingLanguageChoices &) = default;
};

} // namespace lunveris
