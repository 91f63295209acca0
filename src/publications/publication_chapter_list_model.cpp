/*
 * Builds the chapter list of a publication and the language choices of its work. The constructor
 * turns each available edition of the work into an option, marked installed when any installed
 * publication of the work lists that edition's language. initialLanguage, title and choose look
 * options up by exact language code. rows orders chapters for a language, and choose decides
 * whether picking a language keeps, replaces or downloads. downloadBlock maps a download state to
 * what the list shows, and withInstalled updates the installed list after an install.
 */
#include "publications/publication_chapter_list_model.h"

#include <algorithm>
#include <utility>

namespace lunveris {

namespace {

bool listsLanguage(const Publication &publication, QStringView languageCode)
{
    const QList<PublicationLanguage> &languages = publication.availableLanguages();
    return std::any_of(languages.begin(), languages.end(),
                       [languageCode](const PublicationLanguage &language) {
                           return language.languageCode == languageCode;
                       });
}

} // namespace

// All three are needed; an edition with a link but no hash or size cannot be downloaded.
bool PublicationLanguageOption::downloadable() const
{
    return publication.downloadUrl.has_value() && publication.fileHash.has_value() &&
           publication.fileSize.has_value();
}

PublicationChapterListModel::PublicationChapterListModel(Publication publication, WorkModel work,
                                                         QList<Publication> workPublications)
    : _publication(std::move(publication))
    , _work(std::move(work))
    , _workPublications(std::move(workPublications))
{
    // Options follow the order of availablePublications. An edition counts as installed by
    // language alone, even when the installed publication that lists the language has another id.
    for (const PublicationModel &edition : _work.availablePublications()) {
        const bool installed =
            std::any_of(_workPublications.begin(), _workPublications.end(),
                        [&edition](const Publication &p) { return listsLanguage(p, edition.languageCode); });
        _options.append(
            PublicationLanguageOption{edition, PublicationLanguage{edition.languageCode}, installed});
    }
}

std::optional<PublicationLanguageOption> PublicationChapterListModel::option(QStringView languageCode) const
{
    for (const PublicationLanguageOption &option : _options) {
        if (option.language.languageCode == languageCode) {
            return option;
        }
    }
    return std::nullopt;
}

std::optional<QString>
PublicationChapterListModel::initialLanguage(const std::optional<QString> &selectedLanguageCode) const
{
    const auto installedWith = [this](QStringView code) {
        return std::any_of(_options.begin(), _options.end(), [code](const PublicationLanguageOption &option) {
            return option.installed && option.language.languageCode == code;
        });
    };
    // A selected language is kept only if it is installed; otherwise the first installed option
    // wins, then the publication's own first language even without an option, and nothing when it
    // lists no language.
    if (selectedLanguageCode && installedWith(*selectedLanguageCode)) {
        return selectedLanguageCode;
    }
    for (const PublicationLanguageOption &option : _options) {
        if (option.installed) {
            return option.language.languageCode;
        }
    }
    if (!_publication.availableLanguages().isEmpty()) {
        return _publication.availableLanguages().first().languageCode;
    }
    return std::nullopt;
}

QString PublicationChapterListModel::title(QStringView languageCode) const
{
    // The catalog edition's title wins; the publication's own title serves languages without an
    // option.
    if (const std::optional<PublicationLanguageOption> found = option(languageCode)) {
        return found->publication.title;
    }
    return _publication.titleForLanguage(languageCode);
}

QList<PublicationChapterListRow> PublicationChapterListModel::rows(QStringView languageCode) const
{
    QList<PublicationChapter> chapters = _publication.chapters();
    // The chapters are copied before sorting, so the publication keeps its order; the stable sort
    // keeps document order among chapters of equal order.
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const PublicationChapter &left, const PublicationChapter &right) {
                         return left.order() < right.order();
                     });
    QList<PublicationChapterListRow> rows;
    rows.reserve(chapters.size());
    for (const PublicationChapter &chapter : std::as_const(chapters)) {
        const std::optional<PublicationChapterContent> content = chapter.contentForLanguage(languageCode);
        // A chapter with no content in the language is listed under its chapter id.
        rows.append(PublicationChapterListRow{chapter, content ? content->title() : chapter.chapterId(),
                                              chapter.order()});
    }
    return rows;
}

PublicationChapterListChoice PublicationChapterListModel::choose(QStringView languageCode) const
{
    using Kind = PublicationChapterListChoice::Kind;
    PublicationChapterListChoice choice;
    choice.option = option(languageCode);
    // With no option for the language, the choice returns without an option and with its kind left
    // at its default.
    if (!choice.option) {
        return choice;
    }
    // An installed option is kept unless an installed publication carries the edition's id and
    // that id is not the current publication's, which gives replace with it. An edition installed
    // only by language stays keep.
    if (choice.option->installed) {
        choice.kind = Kind::keep;
        const QString &bookId = choice.option->publication.publicationId;
        for (const Publication &installed : _workPublications) {
            if (installed.bookId() == bookId) {
                if (bookId != _publication.bookId()) {
                    choice.kind = Kind::replace;
                    choice.publication = installed;
                }
                break;
            }
        }
        return choice;
    }
    // An option that is neither installed nor downloadable leaves the kind at its default.
    if (choice.option->downloadable()) {
        choice.kind = Kind::download;
    }
    return choice;
}

PublicationChapterListDownloadBlock
PublicationChapterListModel::downloadBlock(const ReaderPublicationDownloadState &state)
{
    using Stage = ReaderPublicationDownloadStage;
    using Action = PublicationChapterListDownloadAction;
    const std::optional<int> percent = state.progressPercent();
    PublicationChapterListDownloadBlock block;
    // A missing percent shows 0, and progress stays unset below.
    block.progressPercent = percent.value_or(0);
    switch (state.stage) {
    case Stage::idle:
        // Idle shares the preparing text but offers no cancel.
        block.textId = u"reader.preparing_download";
        break;
    case Stage::preparing:
        block.textId = u"reader.preparing_download";
        block.action = Action::cancel;
        break;
    case Stage::downloading:
        block.textId = u"reader.downloading_publication";
        block.showsProgressBar = true;
        if (percent) {
            // For example, 45 percent gives a progress of 0.45.
            block.progress = *percent / 100.0;
        }
        block.action = Action::cancel;
        break;
    case Stage::validating:
        block.textId = u"reader.validating_publication";
        break;
    case Stage::installing:
        block.textId = u"reader.installing_publication";
        break;
    case Stage::completed:
        block.textId = u"reader.download_complete";
        break;
    case Stage::cancelled:
        block.textId = u"reader.download_cancelled";
        // Only cancelled and failed offer retry; validating, installing and completed offer no
        // action.
        block.action = Action::retry;
        break;
    case Stage::failed:
        block.textId = u"reader.download_failed";
        block.action = Action::retry;
        break;
    }
    return block;
}

// Drops every earlier publication with the installed one's book id, then appends it last, so a
// reinstall moves it to the end and leaves no duplicate.
QList<Publication> PublicationChapterListModel::withInstalled(const QList<Publication> &previous,
                                                              const Publication &installed)
{
    QList<Publication> publications;
    for (const Publication &publication : previous) {
        if (publication.bookId() != installed.bookId()) {
            publications.append(publication);
        }
    }
    publications.append(installed);
    return publications;
}

} // namespace lunveris
