#pragma once

#include "publications/publication.h"
#include "publications/publication_model.h"
#include "publications/publication_reading_language_choices.h"
#include "publications/work_model.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace lunveris {

class AnchoredMenu;
class PlainTextLabel;
class ReaderPublicationDownloadController;

/// The reading-language control of the chapter reader: the language being read and, when the work has
/// several available editions, a menu of all of them with their installation and download state, from
/// which the user switches to an installed edition or downloads, updates or cancels one.
///
/// It shows what PublicationReadingLanguageChoices says and is built again at every notification of
/// the download controller; an open menu follows without closing. Element keys:
/// "reading-publication-language-label" (the plain label in both forms),
/// "reading-publication-language-selector" (the menu button), "reading-publication-language-menu",
/// "reading-publication-language-<code>" (an edition) and "reading-publication-language-action-<code>"
/// (its download action).
class PublicationReadingLanguageSelector : public QWidget {
    Q_OBJECT

public:
    using Action = std::function<void(const PublicationModel &)>;

    /// downloadController is borrowed and may be null; onDownload may be empty (downloads disabled).
    PublicationReadingLanguageSelector(WorkModel workModel, QString selectedLanguageCode,
                                       QList<Publication> installedPublications, Action onSelect,
                                       ReaderPublicationDownloadController *downloadController,
                                       Action onDownload, QWidget *parent = nullptr);
    ~PublicationReadingLanguageSelector() override;

    const PublicationReadingLanguageChoices &choices() const { return _choices; }
    /// The plain label, or nullptr while the menu button is shown.
    PlainTextLabel *label() const { return _label; }
    /// The menu button, or nullptr while a plain label is shown.
    QAbstractButton *menuButton() const { return _button; }
    /// The open menu, or nullptr.
    AnchoredMenu *menu() const;

    /// Opens the menu, or closes it when it is open.
    void toggleMenu();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void fillMenu(AnchoredMenu &menu) const;
    void chosen(const QString &key);

    WorkModel _workModel;
    QString _selectedLanguageCode;
    QList<Publication> _installedPublications;
    Action _onSelect;
    QPointer<ReaderPublicationDownloadController> _downloadController;
    Action _onDownload;
    PublicationReadingLanguageChoices _choices;
    PlainTextLabel *_label = nullptr;
    QAbstractButton *_button = nullptr;
    QPointer<AnchoredMenu> _menu;
    /// Whether the texts were found (the selector stands below the translations).
    bool _built = false;
};

} // namespace lunveris
