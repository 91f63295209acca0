#pragma once

#include "publications/publication.h"
#include "publications/publication_model.h"
#include "reading/publication_chapter_reader_commands.h"
#include "reading/reading_appearance_settings.h"
#include "reading/reading_control.h"
#include "ui/pending_result.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QPropertyAnimation;

namespace lunveris {

class PublicationChapterReaderScreen;
class PublicationChapterReaderSearch;
class ReadingPageShortcuts;
class ReadingSearchBar;
class ReadingSettingsSheet;
class TimerFactory;

/// The commands of one chapter reader page: its shortcuts and keyboard scrolling, the zoom and the
/// reading settings, the search bar, the go-to dialog, the more sheet, adding a study marker and the
/// switch to another reading language (with a download first). The rules come from
/// PublicationChapterReaderCommands and the page's model; this part shows the dialogs and sheets and
/// applies their outcome to the page, which owns it.
class ReaderPageCommands : public QObject {
    Q_OBJECT

public:
    ReaderPageCommands(PublicationChapterReaderScreen &page, std::shared_ptr<TimerFactory> timers);
    ~ReaderPageCommands() override;

    // ----- keyboard

    bool runShortcut(ReaderPageShortcut shortcut);
    bool runContentKey(ReaderContentKey key);
    /// The reading view whose keys scroll it (after it was built).
    void watchReadingView(QWidget *view);
    void scrollReaderBy(double delta);
    double readerPageStep() const;
    void jumpReaderTo(double offset);
    void jumpReaderToEnd();
    /// No duration while the platform asks applications to disable animations.
    static int motionDuration(int milliseconds);

    // ----- zoom and settings

    void increaseFontSize() { changeFontSize(PublicationChapterReaderCommands::fontSizeStep); }
    void decreaseFontSize() { changeFontSize(-PublicationChapterReaderCommands::fontSizeStep); }
    void resetFontSize();
    void changeFontSize(double delta);
    /// Applies settings to the page, refreshes an open settings sheet and saves them without waiting.
    void set(const ReadingAppearanceSettings &settings);
    void openSettings();

    // ----- search

    bool isSearchOpen() const;
    ReadingSearchBar *searchBar() const;
    PublicationChapterReaderSearch *search() const { return _search; }
    void openSearch();
    /// Closes the bar; the results and the highlight stay.
    void closeSearch();
    void moveSearch(int delta);
    /// The counter follows the active match.
    void refreshSearchCounter();
    /// Escape: closes the search bar and hides the table of contents; false when neither was open.
    bool closeTransientReadingControls();

    // ----- dialogs, sheets and moves

    void goTo();
    /// The go-to target: the page is replaced at percentage of the chapter (its start without one);
    /// nothing without the chapter or its content in the reading language.
    void openGoTo(const QString &chapterId, std::optional<double> percentage);
    void openReadingControls();
    /// Whether the more sheet offers control now; study markers wait for their list.
    bool isReadingControlEnabled(ReadingControl control) const;
    void runReadingControl(ReadingControl control);
    QCoro::Task<void> addBookmark();
    QCoro::Task<void> selectPublication(PublicationModel model,
                                        std::optional<QList<Publication>> localPublications = std::nullopt,
                                        bool forceReload = false);
    QCoro::Task<void> downloadAndSelectPublication(PublicationModel model);
    void openInterfaceLanguage();

private:
    bool pageShown() const;

    PublicationChapterReaderScreen &_page;
    std::shared_ptr<TimerFactory> _timers;
    ReadingPageShortcuts *_shortcuts = nullptr;
    QPointer<ReadingSearchBar> _searchBar;
    PublicationChapterReaderSearch *_search = nullptr;
    QPointer<ReadingSettingsSheet> _settingsSheet;
    QPointer<QPropertyAnimation> _scrollAnimation;
    std::optional<UtcInstant> _lastMarkerInstant;
    /// Done once the marker being added (dialog and store) has ended; a switch of edition waits for it.
    std::optional<PendingResult<bool>> _markerAdding;
};

} // namespace lunveris
