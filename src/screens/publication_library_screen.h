#pragma once

#include "design/lunveris_metrics.h"
#include "publications/publication_library_home_model.h"
#include "screens/publication_library_home.h"

#include <QPointer>

#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace lunveris {

class FlowLayout;
class LunverisAppShell;
class LunverisLibraryWorkCard;
class LunverisLibraryWorkList;
class PublicationWorkSelection;
class ReaderAccountControl;

/// The library home: in the app shell, the works the signed-in account may read, each as a work card
/// with its language editions, their installation and download state and the edition selection; above
/// them the recently opened publications and the status lines of the account's work library, the
/// synchronisation and publications removed by the last load. It carries the dark design theme.
///
/// It follows the account controller, the download controller, the synchronizer and its own edition
/// selection as they notify, and keeps its reading dashboard and edition selection across the library
/// states the loader hands it. The dashboard is loaded when the page is first shown and again on
/// reloadDashboard (after a return from a publication); until then, and when loading fails, the empty
/// dashboard stands in. Cards whose content is unchanged are kept as they are, so a running download
/// redraws only its own card; a card is first built when the scrolling content comes near it.
///
/// Element keys: "lunveris-library-content" (the scrolling content), "lunveris-invalid-publication-banner",
/// "lunveris-synchronization-status", "lunveris-account-library-status", "lunveris-recent-publications"
/// (the recent grid), "lunveris-recent-publication-" + book id (a recent card),
/// "lunveris-recent-continue-" + book id (its button), "lunveris-library-works" (the work grid) and
/// "lunveris-empty-library".
class PublicationLibraryScreen : public PublicationLibraryHome {
    Q_OBJECT

public:
    static constexpr int widePaddingWidth = LunverisMetrics::compactBreakpoint;
    static constexpr int maximumContentWidth = 1280;
    static constexpr int twoRecentColumnsWidth = LunverisMetrics::labelsBreakpoint;

    /// openPublication opens a publication for reading; without it the continue buttons are disabled.
    explicit PublicationLibraryScreen(const PublicationLibraryHomeContext &context,
                                      PublicationOpener openPublication = {}, QWidget *parent = nullptr);
    ~PublicationLibraryScreen() override;

    void setLibraryState(const PublicationLibraryState &state) override;
    const PublicationLibraryState &libraryState() const { return _state; }

    /// The edition choices of this home, to be handed to every page opened from it.
    PublicationWorkSelection &publicationSelection() const { return *_selection; }

    /// Loads the reading dashboard afresh (after a return from an opened publication); completes when
    /// it is shown. A failing load keeps the dashboard shown before.
    QCoro::Task<void> reloadDashboard();
    const PublicationLibraryDashboard &dashboard() const { return _dashboard; }

    /// What the page shows now.
    const PublicationLibraryHomeView &view() const { return _view; }
    LunverisAppShell *shell() const { return _shell; }
    /// The card of a work (or entitled id), built now when the view has not yet reached it; nullptr for
    /// a work the page does not show.
    LunverisLibraryWorkCard *workCard(const QString &key) const;

    /// The content width of the scrolling list (inside its padding, at most 1280); nothing before the
    /// page has a width.
    std::optional<int> contentWidth() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// Rebuilds on the next turn of the event loop, once for every notification of this turn.
    void scheduleRebuild();
    void rebuild();
    void rebuildStatus();
    void rebuildRecent();
    void rebuildWorks();
    void applyWidth();
    PublicationLibraryHomeActions actions();
    /// Starts a download; one the policy refuses before it starts is shown on its row as failed.
    QCoro::Task<void> downloadAndInstall(PublicationModel publication);
    /// The download state a row shows: the controller's, or the refusal of the latest request.
    ReaderPublicationDownloadState shownDownloadState(const QString &publicationId) const;

    PublicationLibraryHomeContext _context;
    PublicationOpener _openPublication;
    PublicationLibraryState _state;
    PublicationLibraryDashboard _dashboard;
    PublicationWorkSelection *_selection;
    PublicationLibraryHomeView _view;

    LunverisAppShell *_shell = nullptr;
    ReaderAccountControl *_accountControl = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_content = nullptr;
    QVBoxLayout *_contentLayout = nullptr;
    QWidget *_column = nullptr;
    QVBoxLayout *_statusLayout = nullptr;
    QWidget *_recentSection = nullptr;
    QWidget *_recentGrid = nullptr;
    FlowLayout *_recentLayout = nullptr;
    LunverisLibraryWorkList *_works = nullptr;
    QWidget *_emptyPanel = nullptr;
    /// Publications whose latest download the policy refused before it started, with the controller's
    /// state then: the refusal stands until that state moves on.
    QHash<QString, ReaderPublicationDownloadState> _refusedDownloads;
    /// The synchronisation's outcome belongs to the session it ran in: after a sign-out it is no longer
    /// shown, also to the next account, until the next synchronisation.
    bool _synchronizationOutcomeOutdated = false;
    QString _recentSignature;
    QString _statusSignature;
    bool _rebuildScheduled = false;
    bool _dashboardRequested = false;
    quint64 _dashboardLoads = 0;
};

} // namespace lunveris
