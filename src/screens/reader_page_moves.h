#pragma once

#include "publications/publication.h"
#include "publications/publication_chapter.h"
#include "reading/reading_ribbon.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace lunveris {

class PublicationChapterReaderScreen;
class PublicationWorkSelection;

/// Where one chapter reader page goes: replaced by a reader page of another place or edition, which gets
/// the page's stores and options and, when the page stands inside an access guard, a guard for the same
/// account and work; the study marker list pushed above it; back to the library. The page owns it.
class ReaderPageMoves : public QObject {
    Q_OBJECT

public:
    explicit ReaderPageMoves(PublicationChapterReaderScreen &page);
    ~ReaderPageMoves() override;

    /// Whether the page was replaced; it then goes nowhere else.
    bool replaced() const { return _replaced; }
    /// Whether the page's publication left the library: nothing is written for it any more, and the
    /// page goes nowhere but away.
    bool withdrawn() const { return _withdrawn; }
    /// The publication left the library: from now on nothing is written for it, and after the current
    /// frame the page leaves the navigator with every page above it (their dialogs and sheets close
    /// with them), so that the page below (the library home, with its notice) shows.
    void withdraw();
    /// The selection of editions shared with the pages that replace this one (the page's own when it was
    /// given none).
    PublicationWorkSelection &selection();
    /// Replaces the page by a reader of chapter in the same edition at ribbon, handing the table of
    /// contents' visibility on when handOnToc.
    void replaceWith(const PublicationChapter &chapter, std::optional<ReadingRibbon> ribbon, bool handOnToc);
    /// Replaces the page by a reader of publication in languageCode at ribbon, with workPublications.
    void replaceWithEdition(const Publication &publication, const QString &languageCode,
                            const PublicationChapter &chapter, std::optional<ReadingRibbon> ribbon,
                            const QList<Publication> &workPublications);
    /// Pushes the study marker list of the book above the page.
    void openBookmarks();
    void backToLibrary();

private:
    void leaveWithPagesAbove();
    void replaceWithPage(const Publication &publication, const QString &languageCode,
                         const PublicationChapter &chapter, std::optional<ReadingRibbon> ribbon,
                         const QList<Publication> &workPublications, std::optional<bool> tocVisible);

    PublicationChapterReaderScreen &_page;
    QPointer<PublicationWorkSelection> _selection;
    std::unique_ptr<PublicationWorkSelection> _ownSelection;
    bool _replaced = false;
    bool _withdrawn = false;
};

} // namespace lunveris
