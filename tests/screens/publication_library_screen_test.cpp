// The library home in the whole reader's window, against the local vendor server, as a user meets it.

#include "screens/publication_library_screen.h"

#include "account/account_test_vendor.h"
#include "account/reader_account_controller.h"
#include "app/app_test_environment.h"
#include "app/reader_app_services.h"
#include "app/reader_app_window.h"
#include "publications/publication_library.h"
#include "publications/reader_publication_download_controller.h"
#include "publications/views/lunveris_library_work_card.h"
#include "reading/reading_ribbon_store.h"
#include "screens/library_home_fixtures.h"
#include "screens/publication_access_guard.h"
#include "screens/publication_chapter_reader_screen.h"
#include "screens/publication_library_loader.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"
#include "ui/page_navigator.h"
#include "ui/widget_test_window.h"
#include "updates/reader_runtime_policy_controller.h"
#include "updates/views/reader_runtime_policy_scope.h"
#include "updates/views/reader_settings_panel.h"
#include "updates/views/reader_update_card.h"

#include "demo_account_api.h"
#include "demo_catalog_route.h"
#include "demo_works.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// The work id that the cards are keyed by; english is the book id of its English edition, the id
// the download controller and the recent shelf use.
const QString lanternKeeper = u"lantern-keeper"_s;
const QString english = u"lantern-keeper.en"_s;

// Each test builds one ReaderAppWindow in the temporary directory against the environment's local
// vendor; start must run before any helper that dereferences _window.
class PublicationLibraryScreenTest : public test::TemporaryDirectoryTest {
protected:
    void TearDown() override
    {
        // Waits for any policy refresh and library load to finish, so the window is not destroyed
        // while one is still running.
        if (_window) {
            ASSERT_TRUE(test::eventually([&] {
                return !_window->services().runtimePolicyController().isRefreshing() &&
                       (loader() == nullptr || !loader()->isLoading());
            }));
        }
        // The window goes before the vendor is reset, and queued events get 20 ms to run before
        // the base class removes the temporary directory.
        _window.reset();
        _environment.vendor().reset();
        // The layout direction is process-wide, so it is put back to left-to-right for the next
        // test.
        QApplication::setLayoutDirection(Qt::LeftToRight);
        test::processEventsFor(20ms);
        test::TemporaryDirectoryTest::TearDown();
    }

    // Serves a release, builds the window on the library home with the en-US locale and shows it
    // at the given size. It returns once the library screen exists and account restoration is
    // over; these checks are EXPECTs, so a slow start is reported but the test goes on.
    ReaderAppWindow &start(QSize size = QSize(1100, 800))
    {
        _environment.serveRelease();
        _window = std::make_unique<ReaderAppWindow>(
            _environment.make(root(), {u"en-US"_s}, ReaderAppEnvironment::libraryHomePage()));
        test::showActiveWindow(*_window, size);
        // screen() stays null until the navigator holds the loader as its first page and the
        // loader has a home.
        EXPECT_TRUE(test::eventually([&] { return screen() != nullptr; }));
        EXPECT_TRUE(test::eventually([&] { return !_window->services().isRestoringAccount(); }));
        return *_window;
    }

    PublicationLibraryLoader *loader() const
    {
        // Null before start, after the window is reset, on an empty navigator, or when the bottom
        // page is not a PublicationLibraryLoader.
        PageNavigator *navigator = _window ? _window->navigator() : nullptr;
        return navigator != nullptr && navigator->depth() > 0
                   ? qobject_cast<PublicationLibraryLoader *>(navigator->pages().first())
                   : nullptr;
    }

    PublicationLibraryScreen *screen() const
    {
        // Null while the loader's home is not a PublicationLibraryScreen.
        return loader() != nullptr ? qobject_cast<PublicationLibraryScreen *>(loader()->home()) : nullptr;
    }

    template <typename T = QWidget> T *find(const QString &key, QWidget *within = nullptr) const
    {
        // findChild searches recursively by object name and type, under within or else the whole
        // window, and yields null when nothing matches.
        return (within != nullptr ? within : static_cast<QWidget *>(_window.get()))->findChild<T *>(key);
    }

    // Used both to match status texts with contains and as a readable failure message; labels "A",
    // "" and "B" give "A | B".
    QString labelTexts(QWidget *within) const
    {
        QStringList texts;
        for (QLabel *label : within->findChildren<QLabel *>()) {
            if (!label->text().isEmpty()) {
                texts.append(label->text());
            }
        }
        return texts.join(u" | "_s);
    }

    void signIn()
    {
        // The vendor's demo reader account, signed in by running the task to completion.
        const demo::DemoAccount &reader = _environment.vendor().reader();
        test::runTask(_window->services().accountController().signIn(reader.email, reader.password));
        // A failed ASSERT here returns only from this helper, so callers that must stop wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(_window->services().accountController().status(), ReaderAccountStatus::signedIn);
    }

    /// Presses the selected row's action of a work's card and waits for the download to end.
    void pressAction(const QString &workId, const QString &languageCode)
    {
        // Lets pending events run, so the card and its buttons match the latest state before the
        // lookup.
        test::flushEvents();
        LunverisLibraryWorkCard *card = screen()->workCard(workId);
        ASSERT_NE(card, nullptr);
        // Action buttons are named by language code, for example lunveris-publication-action-en;
        // only the selected row has one, as SelectingARowSwitchesTheCardAtOnce shows.
        auto *action = find<QAbstractButton>(u"lunveris-publication-action-"_s + languageCode, card);
        // On failure the card's label texts show what it displays instead.
        ASSERT_NE(action, nullptr) << labelTexts(card).toStdString();
        ASSERT_TRUE(action->isVisible());
        QTest::mouseClick(action, Qt::LeftButton);
    }

    /// The chapter reader on top of the navigator, or nullptr.
    PublicationChapterReaderScreen *reader() const
    {
        // The reader sits inside a PublicationAccessGuard on top of the navigator; any other top
        // page, or a guard holding something else, gives null.
        auto *guard = qobject_cast<PublicationAccessGuard *>(_window->navigator()->top());
        return guard != nullptr ? qobject_cast<PublicationChapterReaderScreen *>(guard->child()) : nullptr;
    }

    /// Waits until the reader shows chapterId, then clicks its control key.
    void pressInReader(const QString &chapterId, const QString &key)
    {
        // reader() is looked up again on each poll, since the top page can change from one chapter
        // to the next.
        ASSERT_TRUE(test::eventually(
            [&] { return reader() != nullptr && reader()->activeChapter().chapterId() == chapterId; }));
        test::flushEvents();
        // The search is limited to the reader's own widgets.
        auto *control = find<QAbstractButton>(key, reader());
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(control->isVisible());
        QTest::mouseClick(control, Qt::LeftButton);
    }

    /// Whether the home shows the second chapter of the English edition at its start, and that edition
    /// first on the shelf of recent publications.
    bool showsTheSecondChapterReadLast() const
    {
        // Progress 0.0 together with a progress label is the start of a chapter, and the find
        // checks that the shelf entry was built as a widget and not only in the view data.
        const PublicationLibraryHomeView &view = screen()->view();
        LunverisLibraryWorkCard *card = screen()->workCard(lanternKeeper);
        return card != nullptr && card->content().chapterTitle == u"The Storm"_s &&
               card->content().progress == 0.0 && card->content().progressLabel.has_value() &&
               !view.recentCards.isEmpty() && view.recentCards.first().publication.bookId() == english &&
               find(u"lunveris-recent-publication-"_s + english) != nullptr;
    }

    void waitUntilIdle()
    {
        // The same condition as TearDown, for tests that destroy the window themselves.
        ASSERT_TRUE(test::eventually([&] {
            return !_window->services().runtimePolicyController().isRefreshing() &&
                   (loader() == nullptr || !loader()->isLoading());
        }));
    }

    // Declared before _window, so even without TearDown the window is destroyed before the
    // environment it came from.
    test::AppTestEnvironment _environment;
    std::unique_ptr<ReaderAppWindow> _window;
};

TEST_F(PublicationLibraryScreenTest, SignedOutShowsTheAccessStatusAndTheEmptyLibrary)
{
    // Signed out, the library shows the access status text, a visible empty-library placeholder
    // and no work cards.
    start();
    auto *status = find(u"lunveris-account-library-status"_s);
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(labelTexts(status).contains(u"active access to your account"_s));
    ASSERT_NE(find(u"lunveris-empty-library"_s), nullptr);
    EXPECT_TRUE(find(u"lunveris-empty-library"_s)->isVisible());
    EXPECT_TRUE(screen()->view().workCards.isEmpty());
}

TEST_F(PublicationLibraryScreenTest, ANewUserDownloadsAnEditionAndUpdatesItKeepingTheReadingPosition)
{
    ReaderAppWindow &window = start();
    signIn();
    // Every demo work the account is entitled to, with its language rows.
    ASSERT_TRUE(test::eventually([&] { return screen()->workCard(lanternKeeper) != nullptr; }));
    EXPECT_NE(screen()->workCard(u"salt-road"_s), nullptr);
    EXPECT_NE(screen()->workCard(u"winter-orchard"_s), nullptr);
    LunverisLibraryWorkCard *card = screen()->workCard(lanternKeeper);
    // Before any download the card as a whole reads as available.
    EXPECT_EQ(card->content().stateText, u"Available to download"_s);
    EXPECT_NE(find(u"lunveris-publication-language-de"_s, card), nullptr);
    EXPECT_NE(find(u"lunveris-publication-language-fr"_s, card), nullptr);

    // The package request waits, so that the card shows the running download with its action.
    const QByteArray packagePath = demo::DemoAccountApi::packagePath(lanternKeeper, english);
    // The vendor keeps the next request for this package path until releaseHeld.
    _environment.vendor().api().holdNext(packagePath);
    pressAction(lanternKeeper, u"en"_s);
    // One held request proves the client reached the package download; on failure the stage and
    // error code of the English edition's state are printed.
    ASSERT_TRUE(test::eventually([&] { return _environment.vendor().api().heldCount() == 1; }))
        << int(loader()->downloadController().stateFor(english).stage) << " "
        << loader()->downloadController().stateFor(english).code.value_or(u"-"_s).toStdString();
    ASSERT_TRUE(test::eventually([&] {
        LunverisLibraryWorkCard *running = screen()->workCard(lanternKeeper);
        // QList::value returns an empty row when the index is missing, so the check fails instead
        // of reading out of range; row 0 is the English row.
        return running != nullptr && running->content().languageRows.value(0).actionLabel == u"Cancel"_s;
    }));
    EXPECT_TRUE(screen()
                    ->workCard(lanternKeeper)
                    ->content()
                    .languageRows.value(0)
                    .stateText.startsWith(u"Downloading"_s));
    // Without the release the download would stay running and the waits below would time out.
    _environment.vendor().api().releaseHeld();

    ReaderPublicationDownloadController &downloads = loader()->downloadController();
    // Both the controller's stage and the card text are awaited, since the card can show the new
    // state later than the controller.
    ASSERT_TRUE(test::eventually([&] {
        return downloads.stateFor(english).stage == ReaderPublicationDownloadStage::completed &&
               screen()->workCard(lanternKeeper)->content().stateText == u"Installed on this device"_s;
    }));
    card = screen()->workCard(lanternKeeper);
    // 1.10 is the version the vendor serves before its catalog changes.
    EXPECT_EQ(card->content().languageRows.value(0).versionText, u"Version: 1.10"_s);
    EXPECT_EQ(card->content().continueLabel, u"Continue reading"_s);
    EXPECT_NE(find(u"lunveris-work-continue"_s, card), nullptr);

    // A reading position in the installed edition, kept under the work's legacy book id.
    test::runTask(window.services().ribbonStore()->save(
        test::home::ribbon(u"the-lantern-keeper"_s, u"en"_s, u"ch-2"_s, 0.4)));
    test::runTask(screen()->reloadDashboard());
    EXPECT_EQ(screen()->workCard(lanternKeeper)->content().progress, 0.4);

    // The vendor publishes a newer version; synchronising fetches the catalog again.
    _environment.vendor().catalog().setBehaviour(demo::DemoCatalogRoute::Behaviour::newer);
    test::runTask(loader()->synchronizeLibrary());
    ASSERT_TRUE(test::eventually(
        [&] { return screen()->workCard(lanternKeeper)->content().stateText == u"Update available"_s; }));
    // The expected version comes from the first demo work's first edition, and the test needs it
    // to differ from 1.10 to tell the old package from the new.
    const QString newer =
        demo::demoEditionVersion(demo::demoWorks().first().editions.first(), demo::DemoCatalogEdition::newer);
    ASSERT_NE(newer, u"1.10"_s);
    card = screen()->workCard(lanternKeeper);
    EXPECT_EQ(card->content().languageRows.value(0).actionLabel, u"Update"_s);
    EXPECT_EQ(card->content().languageRows.value(0).versionText, u"Version: "_s + newer);

    // With an update offered, the same row action runs the update.
    pressAction(lanternKeeper, u"en"_s);
    ASSERT_TRUE(test::eventually([&] {
        return screen()->workCard(lanternKeeper)->content().stateText == u"Installed on this device"_s;
    }));
    // The newer package is installed in place and the reading position stays.
    const QList<Publication> &installed = loader()->libraryState()->publications;
    const auto updated =
        std::find_if(installed.cbegin(), installed.cend(),
                     [](const Publication &publication) { return publication.bookId() == english; });
    ASSERT_NE(updated, installed.cend());
    EXPECT_EQ(updated->catalogVersion(), newer);
    // Reads ch-2's English text from the installed package and expects a phrase from the newer
    // edition.
    EXPECT_TRUE(updated->chapterForId(u"ch-2"_s)->contentForLanguage(u"en"_s)->content().contains(
        u"sheltering each match inside her coat"_s));
    EXPECT_EQ(screen()->workCard(lanternKeeper)->content().progress, 0.4);
    // The stored ribbon under the legacy id still points at ch-2 after the update.
    EXPECT_EQ(test::runTask(window.services().ribbonStore()->loadRibbon(u"the-lantern-keeper"_s, u"en"_s))
                  ->chapterId,
              u"ch-2"_s);
}

// In the offline grace period the gate refuses downloads before they start, which leaves the download
// controller's state as it was: the row's action was offered and did nothing visible.
TEST_F(PublicationLibraryScreenTest, InTheOfflineGracePeriodARefusedDownloadShowsAsFailedOnItsRow)
{
    start();
    signIn();
    ASSERT_TRUE(test::eventually([&] { return screen()->workCard(lanternKeeper) != nullptr; }));
    // A day and an hour later, without the vendor: the stored policy has expired into the grace period.
    _environment.clock()->advance(25h);
    // With no release answers the refresh cannot renew the stored policy, so the decision comes
    // from the expired one.
    _environment.stopAnsweringReleases();
    test::runTask(_window->services().runtimePolicyController().refresh());
    ASSERT_EQ(_window->services().runtimePolicyController().decision().state(),
              ReaderAccessState::offlineGrace);
    // Screen and card are looked up again after the refresh rather than trusted from before it.
    ASSERT_TRUE(test::eventually([&] { return screen() != nullptr && screen()->workCard(lanternKeeper); }));
    ASSERT_EQ(screen()->workCard(lanternKeeper)->content().languageRows.value(0).actionLabel,
              u"Download and install"_s);

    // Stops the test when an assertion inside pressAction failed, since those only return from the
    // helper.
    ASSERT_NO_FATAL_FAILURE(pressAction(lanternKeeper, u"en"_s));
    ASSERT_TRUE(test::eventually([&] {
        return screen()->workCard(lanternKeeper)->content().languageRows.value(0).stateText ==
               u"Download failed"_s;
    })) << screen()->workCard(lanternKeeper)->content().languageRows.value(0).stateText.toStdString();
    // An idle stage shows that the refusal came before the download controller began.
    EXPECT_EQ(loader()->downloadController().stateFor(english).stage, ReaderPublicationDownloadStage::idle);
    // Nothing runs, so the action is offered again, and the card as a whole still reads as available.
    EXPECT_EQ(screen()->workCard(lanternKeeper)->content().languageRows.value(0).actionLabel,
              u"Download and install"_s);
    EXPECT_EQ(screen()->workCard(lanternKeeper)->content().stateText, u"Available to download"_s);
}

// The outcome of a synchronisation stayed above the library after signing out, and so greeted the next
// account that signed in, which had synchronised nothing.
TEST_F(PublicationLibraryScreenTest, SigningOutTakesTheSynchronisationOutcomeAway)
{
    start();
    signIn();
    ASSERT_TRUE(test::eventually([&] { return screen()->workCard(lanternKeeper) != nullptr; }));
    test::runTask(loader()->synchronizeLibrary());
    // An absent status widget and one without text both read as no outcome.
    const auto outcome = [&] {
        QWidget *status = find(u"lunveris-synchronization-status"_s);
        return status != nullptr ? labelTexts(status) : QString();
    };
    ASSERT_TRUE(test::eventually([&] { return outcome() == u"Your library is up to date."_s; }))
        << outcome().toStdString();

    test::runTask(_window->services().accountController().signOut());
    // After signing out no outcome is shown at all.
    EXPECT_TRUE(test::eventually([&] { return outcome().isEmpty(); })) << outcome().toStdString();
    signIn();
    ASSERT_TRUE(test::eventually([&] { return screen()->workCard(lanternKeeper) != nullptr; }));
    // The check below is a single EXPECT, so pending events run first.
    test::flushEvents();
    EXPECT_TRUE(outcome().isEmpty()) << outcome().toStdString();

    // The next synchronisation of this session shows its own outcome.
    test::runTask(loader()->synchronizeLibrary());
    EXPECT_TRUE(test::eventually([&] { return outcome() == u"Your library is up to date."_s; }))
        << outcome().toStdString();
}

// Guards the road back from the reader: the home showed the position, the chapter and the recent entry
// only at the next start, because it reloaded its dashboard while the reader, which replaces its page
// at every chapter, was still open; and its shelf left out the book read last.
TEST_F(PublicationLibraryScreenTest, BackFromTheReaderTheHomeShowsWhereTheReadingStoppedAndSoDoesTheNextStart)
{
    start();
    signIn();
    ASSERT_TRUE(test::eventually([&] { return screen()->workCard(lanternKeeper) != nullptr; }));
    // Installs the English edition; the wait below ends when the card offers to continue reading.
    pressAction(lanternKeeper, u"en"_s);
    ASSERT_TRUE(test::eventually([&] {
        LunverisLibraryWorkCard *card = screen()->workCard(lanternKeeper);
        return card != nullptr && find(u"lunveris-work-continue"_s, card) != nullptr;
    }));
    // Before any reading there is no recent entry and no chapter title on the card.
    EXPECT_TRUE(screen()->view().recentCards.isEmpty());
    EXPECT_FALSE(screen()->workCard(lanternKeeper)->content().chapterTitle.has_value());

    // Continue opens the reader, at ch-1 as the next wait requires.
    QTest::mouseClick(find(u"lunveris-work-continue"_s, screen()->workCard(lanternKeeper)), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(pressInReader(u"ch-1"_s, u"reading-next-chapter"_s));
    ASSERT_NO_FATAL_FAILURE(pressInReader(u"ch-2"_s, u"reading-library-action"_s));
    // A depth of 1 means only the loader is left on the navigator.
    ASSERT_TRUE(test::eventually([&] { return _window->navigator()->depth() == 1; }));
    EXPECT_TRUE(test::eventually([&] { return showsTheSecondChapterReadLast(); }));

    // After the background work ends the window is destroyed and start builds a new one in the
    // same root, so the second check reads only what was stored.
    waitUntilIdle();
    _window.reset();
    start();
    EXPECT_TRUE(test::eventually([&] { return showsTheSecondChapterReadLast(); }));
}

// Guards the card a user installs from the bottom of the list: its work moved up among the installed
// ones while the view stayed where it was, so the card left the view, and the focus fell to the start
// of the window with the action that ended.
TEST_F(PublicationLibraryScreenTest, AnInstalledCardStaysInViewWithTheFocusOnItsEdition)
{
    // At 560 pixels high the list of cards is taller than the viewport, which the scroll check
    // below requires.
    start(QSize(1100, 560));
    signIn();
    ASSERT_TRUE(test::eventually([&] { return screen()->view().workCards.size() >= 3; }));
    // A copy, so its key and rows hold while the view reorders the cards.
    const PublicationLibraryWorkCard last = screen()->view().workCards.last();
    QString languageCode;
    // Takes the language of the selected row; with several selected, the last one wins.
    for (const LunverisLibraryLanguageAction &row : last.content.languageRows) {
        if (row.selected) {
            languageCode = row.languageCode;
        }
    }
    ASSERT_FALSE(languageCode.isEmpty());
    auto *content = find<QScrollArea>(u"lunveris-library-content"_s);
    ASSERT_NE(content, nullptr);
    LunverisLibraryWorkCard *card = screen()->workCard(last.key);
    ASSERT_NE(card, nullptr);
    test::flushEvents();
    // Scrolls to the bottom so the last card is in view when its action is pressed.
    content->verticalScrollBar()->setValue(content->verticalScrollBar()->maximum());
    test::flushEvents();
    ASSERT_GT(content->verticalScrollBar()->value(), 0) << "the list is taller than the window";
    ASSERT_NO_FATAL_FAILURE(pressAction(last.key, languageCode));

    // The installed work moves to the first position of the list.
    ASSERT_TRUE(test::eventually([&] {
        return screen()->view().workCards.first().key == last.key &&
               screen()->workCard(last.key)->content().stateText == u"Installed on this device"_s;
    }));
    test::flushEvents();
    // The same widget pointer means the card was moved and kept, not rebuilt.
    EXPECT_EQ(screen()->workCard(last.key), card);
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // On failure the focused widget's name is printed.
    EXPECT_TRUE(card->isAncestorOf(focus)) << focus->objectName().toStdString();
    EXPECT_EQ(focus->objectName(), u"lunveris-publication-language-"_s + languageCode);
    QWidget *viewport = content->viewport();
    // The card's top must not be above the viewport, and the focused row must lie fully inside it.
    EXPECT_GE(card->mapTo(viewport, QPoint()).y(), 0);
    EXPECT_TRUE(viewport->rect().contains(QRect(focus->mapTo(viewport, QPoint()), focus->size())));
}

TEST_F(PublicationLibraryScreenTest, SelectingARowSwitchesTheCardAtOnce)
{
    start();
    signIn();
    ASSERT_TRUE(test::eventually([&] { return screen()->workCard(lanternKeeper) != nullptr; }));
    // Clicking the German row switches the title to the German edition's and leaves only the
    // German action.
    QTest::mouseClick(find(u"lunveris-publication-language-de"_s, screen()->workCard(lanternKeeper)),
                      Qt::LeftButton);
    ASSERT_TRUE(test::eventually(
        [&] { return screen()->workCard(lanternKeeper)->content().title == u"Die Laternenwärterin"_s; }));
    EXPECT_NE(find(u"lunveris-publication-action-de"_s, screen()->workCard(lanternKeeper)), nullptr);
    EXPECT_EQ(find(u"lunveris-publication-action-en"_s, screen()->workCard(lanternKeeper)), nullptr);
}

TEST_F(PublicationLibraryScreenTest, TheContentPaddingAndCardsFollowTheWidth)
{
    start(QSize(560, 800));
    signIn();
    ASSERT_TRUE(test::eventually([&] { return screen()->workCard(lanternKeeper) != nullptr; }));
    test::flushEvents();
    // At 560 pixels wide the card uses its compact composition.
    EXPECT_EQ(screen()->workCard(lanternKeeper)->composition(),
              LunverisLibraryWorkCard::Composition::compact);
    const auto *content = find<QScrollArea>(u"lunveris-library-content"_s);
    ASSERT_NE(content, nullptr);
    // The narrow layout pads 16 pixels on each side of the viewport.
    EXPECT_EQ(screen()->contentWidth(), content->viewport()->width() - 2 * 16);
    _window->resize(1400, 800);
    test::flushEvents();
    ASSERT_TRUE(test::eventually([&] {
        return screen()->workCard(lanternKeeper)->composition() == LunverisLibraryWorkCard::Composition::wide;
    }));
    // The wide layout pads 24 pixels on each side and caps the width at 1280; were the viewport
    // 1400 wide, 1400 - 48 = 1352 would be capped to 1280.
    EXPECT_EQ(screen()->contentWidth(), std::min(1280, content->viewport()->width() - 2 * 24));
}

// The first Tab stopped at the scrolling content itself, which shows no focus.
TEST_F(PublicationLibraryScreenTest, TheFirstTabReachesTheFirstControlOfTheHeader)
{
    start();
    signIn();
    ASSERT_TRUE(test::eventually([&] { return screen()->workCard(lanternKeeper) != nullptr; }));
    test::flushEvents();
    // The Tab goes to whatever has focus after sign-in, and its first stop must be the interface
    // language control.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), u"lunveris-interface-language-control"_s);
}

TEST_F(PublicationLibraryScreenTest, TheSettingsControlOpensTheSettingsPanelWithTheRunsUpdateClient)
{
    // No sign-in is needed for the settings control.
    start();
    auto *control = find<QAbstractButton>(u"lunveris-reader-settings-control"_s);
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->isEnabled());

    QTest::mouseClick(control, Qt::LeftButton);
    test::flushEvents();

    auto *panel = find<ReaderSettingsPanel>(u"lunveris-reader-settings-panel"_s);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // The scope is found from the control, and the panel's update card must use the same update
    // client.
    ReaderRuntimePolicyScope *scope = ReaderRuntimePolicyScope::maybeOf(control);
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(panel->updateCard()->updateClient(), scope->updateClient());
    // Escape removes the panel from the window altogether; it is not merely hidden.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    test::flushEvents();
    EXPECT_EQ(find<ReaderSettingsPanel>(u"lunveris-reader-settings-panel"_s), nullptr);
}

} // namespace
} // namespace lunveris
