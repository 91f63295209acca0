#pragma once

#include "publications/publication.h"
#include "publications/publication_model.h"
#include "publications/reader_publication_download_state.h"
#include "publications/work_model.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace lunveris {

/// One entry of the chapter list's language chooser: an available catalog edition of the work.
struct PublicationLanguageOption {
    PublicationModel publication;
    PublicationLanguage language;
    /// Some installed publication of the work lists the edition's language.
    bool installed = false;

    /// The catalog entry names a download address, a file hash and a file size.
    bool downloadable() const;
    /// Whether the chooser offers it.
    bool enabled() const { return installed || downloadable(); }
};

/// One row of the chapter list.
struct PublicationChapterListRow {
    PublicationChapter chapter;
    /// The chapter's title in the shown language, or its chapter id when it has no content there.
    QString title;
    /// The chapter's order, which the row shows as its number.
    qint64 number = 0;
};

/// What the chapter list's download block offers beside its text.
enum class PublicationChapterListDownloadAction { none, cancel, retry };

/// How the chapter list shows the state of a download it started.
struct PublicationChapterListDownloadBlock {
    /// The resource identifier of the text.
    QStringView textId;
    /// The value of the texts' "progress" placeholder: the percentage, 0 while it is unknown.
    int progressPercent = 0;
    /// Whether a progress bar stands under the text.
    bool showsProgressBar = false;
    /// The bar's fraction done; nothing makes it run without a value.
    std::optional<double> progress;
    PublicationChapterListDownloadAction action = PublicationChapterListDownloadAction::none;

    friend bool operator==(const PublicationChapterListDownloadBlock &,
                           const PublicationChapterListDownloadBlock &) = default;
};

/// What choosing a language in the chapter list does.
struct PublicationChapterListChoice {
    enum class Kind {
        nothing,  ///< no option has the code, or it can be neither read nor downloaded
        keep,     ///< an installed edition that the page already shows, or that has no folder of its own
        replace,  ///< show the installed publication of the edition instead
        download, ///< download and install the edition first
    };
    Kind kind = Kind::nothing;
    std::optional<PublicationLanguageOption> option;
    /// The publication to show, for replace.
    std::optional<Publication> publication;
};

/// The widget-free logic of the chapter list: one installed edition of a work, its language options
/// and its chapters, and how the page answers a language choice and a download's state.
class PublicationChapterListModel {
public:
    PublicationChapterListModel(Publication publication, WorkModel work, QList<Publication> workPublications);

    const Publication &publication() const { return _publication; }
    const WorkModel &work() const { return _work; }
    const QList<Publication> &workPublications() const { return _workPublications; }

    /// One option per available edition of the work, in catalog order.
    const QList<PublicationLanguageOption> &languageOptions() const { return _options; }
    /// The first option of languageCode.
    std::optional<PublicationLanguageOption> option(QStringView languageCode) const;

    /// The language shown first: selectedLanguageCode (the selection's edition for the work) when an
    /// installed option has it, else the first installed option's, else the publication's first
    /// language; nothing when the publication lists none.
    std::optional<QString> initialLanguage(const std::optional<QString> &selectedLanguageCode) const;

    /// The catalog title of the shown language's option, else the publication's title in it.
    QString title(QStringView languageCode) const;

    /// Every chapter by ascending order.
    QList<PublicationChapterListRow> rows(QStringView languageCode) const;

    /// What choosing languageCode does on the page of the model's publication.
    PublicationChapterListChoice choose(QStringView languageCode) const;

    /// The block for a download's state.
    static PublicationChapterListDownloadBlock downloadBlock(const ReaderPublicationDownloadState &state);

    /// previous without any publication of installed's book id, with installed at the end.
    static QList<Publication> withInstalled(const QList<Publication> &previous, const Publication &installed);

private:
    Publication _publication;
    WorkModel _work;
    QList<Publication> _workPublications;
    QList<PublicationLanguageOption> _options;
};

} // namespace lunveris
