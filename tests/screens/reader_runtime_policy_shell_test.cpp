/*
 * Checks how the reader's runtime policy shell switches between a blocking screen and a page
 * navigator as a driven policy state changes. Each test gets a ShellWindow from the fixture, moves
 * the PolicyStateDriver to a state with reach, or edits the next release answer and calls refresh,
 * then flushes events before reading the shell's widgets. Two parameterized suites check the
 * texts, buttons and notices of every blocking and usable state. The other tests cover page
 * survival, overlay closing, the later button, retry, exit, the scope, retranslation and how the
 * update dialog closes.
 */
#include "screens/reader_runtime_policy_shell.h"

#include "account/account_test_vendor.h"
#include "i18n/central_translation_provider.h"
#include "i18n/reader_interface_languages.h"
#include "i18n/reader_localizations.h"
#include "platform/resource_asset_reader.h"
#include "screens/reader_policy_blocking_screen.h"
#include "support/policy_state_driver.h"
#include "support/run_task.h"
#include "support/shipped_translations.h"
#include "ui/banner.h"
#include "ui/overlay_host.h"
#include "ui/page_navigator.h"
#include "ui/widget_test_window.h"
#include "updates/reader_runtime_policy_controller.h"
#include "updates/views/reader_runtime_policy_scope.h"
#include "updates/views/reader_update_card.h"
#include "updates/views/reader_update_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using State = ReaderAccessState;

// Resolves an identifier from the same shipped translations the shell reads, for the English
// locale, so expected texts follow the translation data instead of literal strings.
QString english(QStringView identifier)
{
    return *test::shippedTranslations()->resolve(ReaderInterfaceLanguages::localeFor(QStringLiteral("en")),
                                                 identifier);
}

/// A window as the application builds it: translations, an overlay host and the shell.
class ShellWindow final : public QWidget {
public:
    // Every child is parented to the window, so all of them are destroyed with it. The home page
    // factory counts its calls, which lets tests tell a reused navigator from a rebuilt one.
    explicit ShellWindow(test::PolicyStateDriver &policy)
    {
        localizations = new ReaderLocalizations(test::shippedTranslations(), QStringLiteral("en"),
                                                QStringLiteral("en"), SelectLocaleCallback(), this);
        auto *layout = new QVBoxLayout(this);
        // Zero margins let the shell fill the whole window, so the x and y order checks compare
        // positions laid out inside the shell.
        layout->setContentsMargins(0, 0, 0, 0);
        shell = new ReaderRuntimePolicyShell(
            policy.controller(), policy.updateClient(),
            [this] {
                // Runs each time the shell asks for a home page. Usable-state tests expect one
                // call, and a blocking state followed by a usable one expects two.
                ++homePagesMade;
                auto page = std::make_unique<QWidget>();
                // The object name lets tests recognise the home page when it is the navigator's
                // top page.
                page->setObjectName(QStringLiteral("home"));
                return page;
            },
            this);
        layout->addWidget(shell);
        // Tests open dialogs and anchored popups through this host and expect the shell to close
        // them when a blocking state is reached.
        overlays = new OverlayHost(this);
    }

    ReaderLocalizations *localizations = nullptr;
    ReaderRuntimePolicyShell *shell = nullptr;
    OverlayHost *overlays = nullptr;
    int homePagesMade = 0;
};

class ReaderRuntimePolicyShellTest : public ::testing::Test {
protected:
    // The window is shown active at a fixed size, so isVisible and the geometry comparisons report
    // real values.
    void SetUp() override
    {
        _window = std::make_unique<ShellWindow>(_policy);
        test::showActiveWindow(*_window, QSize(1000, 700));
    }

    void TearDown() override
    {
        // Closes any overlays a test left open and processes pending events before the fixture's
        // members are destroyed.
        _window->overlays->closeAll();
        test::flushEvents();
    }

    ReaderRuntimePolicyShell &shell() { return *_window->shell; }

    // Finds a button by object name under the blocking screen. blockingScreen() is null in usable
    // states, so call this only after reaching a blocking state.
    QPushButton *blockingButton(const char *key) const
    {
        return _window->shell->blockingScreen()->findChild<QPushButton *>(QString::fromLatin1(key));
    }

    // The optional update notice exists in every state, since tests also read its visibility while
    // blocked, but its buttons matter only in optionalUpdate.
    QPushButton *noticeButton(const char *key) const
    {
        return _window->shell->optionalUpdateNotice()->findChild<QPushButton *>(QString::fromLatin1(key));
    }

    // _window is declared after _policy, so it is destroyed first, while the controller and update
    // client the shell was given still exist.
    test::PolicyStateDriver _policy;
    std::unique_ptr<ShellWindow> _window;
};

// One row per blocking state. name becomes the test name suffix, title and message are translation
// identifiers, and updateNow says whether the update-now button is visible.
struct BlockingCase {
    const char *name;
    State state;
    const char *title;
    const char *message;
    bool updateNow;
};

class BlockingScreenTest : public ReaderRuntimePolicyShellTest,
                           public ::testing::WithParamInterface<BlockingCase> {};

TEST_P(BlockingScreenTest, ShowsTheStatesTextsAndButtonsInsteadOfThePages)
{
    const BlockingCase &row = GetParam();
    // reach moves the driver to the row's state. The flush lets the shell finish reacting before
    // its widgets are inspected.
    _policy.reach(row.state);
    test::flushEvents();

    ReaderPolicyBlockingScreen *screen = shell().blockingScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->objectName(), QStringLiteral("reader-policy-blocking-screen"));
    EXPECT_TRUE(screen->isVisible());
    // A blocking state leaves no navigator at all, and both notices are hidden.
    EXPECT_EQ(shell().navigator(), nullptr);
    EXPECT_FALSE(shell().optionalUpdateNotice()->isVisible());
    EXPECT_FALSE(shell().offlineGraceNotice()->isVisible());
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("reader-policy-blocking-title"))->text(),
              english(QString::fromLatin1(row.title)));
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("reader-policy-blocking-message"))->text(),
              english(QString::fromLatin1(row.message)));

    EXPECT_EQ(blockingButton("reader-policy-update-now")->isVisible(), row.updateNow);
    // The update-now label is checked even in rows where the button is hidden.
    EXPECT_EQ(blockingButton("reader-policy-update-now")->text(), english(u"reader.update_now"));
    EXPECT_TRUE(blockingButton("reader-policy-retry")->isVisible());
    EXPECT_EQ(blockingButton("reader-policy-retry")->text(), english(u"reader.retry"));
    EXPECT_TRUE(blockingButton("reader-policy-exit")->isVisible());
    EXPECT_EQ(blockingButton("reader-policy-exit")->text(), english(u"reader.exit_reader"));
    // The buttons stand in this order, left to right.
    if (row.updateNow) {
        EXPECT_LT(blockingButton("reader-policy-update-now")->x(),
                  blockingButton("reader-policy-retry")->x());
    }
    EXPECT_LT(blockingButton("reader-policy-retry")->x(), blockingButton("reader-policy-exit")->x());
}

// Checking and VerificationRequired share a title and message and hide update-now. PolicyExpired
// and ClockRollback reuse the verification title with their own messages and show update-now.
INSTANTIATE_TEST_SUITE_P(
    States, BlockingScreenTest,
    ::testing::Values(
        BlockingCase{"Checking", State::checking, "reader.runtime_verification_required",
                     "reader.runtime_verification_required_message", false},
        BlockingCase{"VerificationRequired", State::verificationRequired,
                     "reader.runtime_verification_required", "reader.runtime_verification_required_message",
                     false},
        BlockingCase{"MandatoryUpdate", State::mandatoryUpdate, "reader.runtime_update_required",
                     "reader.runtime_update_required_message", true},
        BlockingCase{"Revoked", State::revoked, "reader.runtime_version_unsafe",
                     "reader.runtime_version_unsafe_message", true},
        BlockingCase{"PolicyExpired", State::policyExpired, "reader.runtime_verification_required",
                     "reader.runtime_policy_expired_message", true},
        BlockingCase{"ClockRollback", State::clockRollback, "reader.runtime_verification_required",
                     "reader.runtime_clock_check_message", true}),
    [](const ::testing::TestParamInfo<BlockingCase> &info) { return std::string(info.param.name); });

// One row per usable state, saying which of the two notices is visible.
struct UsableCase {
    const char *name;
    State state;
    bool optionalNotice;
    bool offlineNotice;
};

class UsableStateTest : public ReaderRuntimePolicyShellTest,
                        public ::testing::WithParamInterface<UsableCase> {};

TEST_P(UsableStateTest, ShowsThePagesUnderTheStatesBand)
{
    const UsableCase &row = GetParam();
    _policy.reach(row.state);
    test::flushEvents();

    EXPECT_EQ(shell().blockingScreen(), nullptr);
    ASSERT_NE(shell().navigator(), nullptr);
    EXPECT_TRUE(shell().navigator()->isVisible());
    // The navigator starts at the page named home, and the factory has been called exactly once.
    EXPECT_EQ(shell().navigator()->top()->objectName(), QStringLiteral("home"));
    EXPECT_EQ(_window->homePagesMade, 1);
    EXPECT_EQ(shell().optionalUpdateNotice()->isVisible(), row.optionalNotice);
    EXPECT_EQ(shell().offlineGraceNotice()->isVisible(), row.offlineNotice);
    if (row.optionalNotice) {
        EXPECT_EQ(shell().optionalUpdateNotice()->text(), english(u"reader.runtime_update_available_notice"));
        EXPECT_EQ(noticeButton("reader-optional-update-now")->text(), english(u"reader.update_now"));
        EXPECT_TRUE(noticeButton("reader-optional-update-now")->isVisible());
        EXPECT_EQ(noticeButton("reader-optional-update-later")->text(), english(u"reader.later"));
        // Above the pages.
        EXPECT_LT(shell().optionalUpdateNotice()->y(), shell().navigator()->y());
    }
    if (row.offlineNotice) {
        EXPECT_EQ(shell().offlineGraceNotice()->text(),
                  english(u"reader.runtime_verification_offline_grace"));
        // Unlike the optional update band, the offline notice carries no buttons.
        EXPECT_TRUE(shell().offlineGraceNotice()->findChildren<QPushButton *>().isEmpty());
    }
}

// Current shows neither notice, and each of the other two states shows only its own.
INSTANTIATE_TEST_SUITE_P(States, UsableStateTest,
                         ::testing::Values(UsableCase{"Current", State::current, false, false},
                                           UsableCase{"OptionalUpdate", State::optionalUpdate, true, false},
                                           UsableCase{"OfflineGrace", State::offlineGrace, false, true}),
                         [](const ::testing::TestParamInfo<UsableCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(ReaderRuntimePolicyShellTest, ThePagesOutliveEveryChangeBetweenUsableStates)
{
    _policy.reach(State::current);
    PageNavigator *navigator = shell().navigator();
    // pushed is the pending result of the second page. It stays not done while that page remains
    // on the stack.
    auto pushed = navigator->push(std::make_unique<QWidget>());

    // A newer release: optionalUpdate; then offline past the expiry: offlineGrace; then a diagnostic
    // code of its own within that state.
    _policy.answer([](demo::DemoReleaseOptions &options) {
        // The answer now offers a later version under sequence 2, which the assertion below
        // expects to give optionalUpdate.
        options.latestVersion = QStringLiteral("1.1.25.3");
        options.policySequence = 2;
    });
    _policy.refresh();
    ASSERT_EQ(_policy.state(), State::optionalUpdate);
    // Going offline and refreshing moves the state on to offlineGrace.
    _policy.goOffline();
    _policy.refresh();
    test::flushEvents();

    // The same navigator is kept with both pages still on it, and no new home page is built.
    EXPECT_EQ(shell().navigator(), navigator);
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_FALSE(pushed.isDone());
    EXPECT_EQ(_window->homePagesMade, 1);
}

TEST_F(ReaderRuntimePolicyShellTest, ABlockingStateDiscardsThePagesAndClosesEveryOverlay)
{
    _policy.reach(State::current);
    // A QPointer lets the test see that the navigator was deleted without holding a dangling
    // pointer.
    QPointer<PageNavigator> navigator = shell().navigator();
    auto pushed = navigator->push(std::make_unique<QWidget>());
    auto dialog = _window->overlays->showDialog(std::make_unique<QWidget>());
    auto popup = _window->overlays->showAnchored(std::make_unique<QWidget>(), navigator->top());

    _policy.answer([](demo::DemoReleaseOptions &options) {
        options.latestVersion = QStringLiteral("1.1.25.3");
        // A minimum supported version above the installed one turns the same offer into
        // mandatoryUpdate.
        options.minimumSupportedVersion = QStringLiteral("1.1.25.0");
        options.policySequence = 2;
    });
    _policy.refresh();
    ASSERT_EQ(_policy.state(), State::mandatoryUpdate);
    test::flushEvents();

    // Reaching the blocking state closes every overlay and finishes the dialog without a value. It
    // also deletes the navigator and finishes the pending push without a value.
    EXPECT_EQ(_window->overlays->overlayCount(), 0);
    EXPECT_TRUE(dialog.isDone());
    EXPECT_FALSE(dialog.value().has_value());
    EXPECT_TRUE(popup.isDone());
    EXPECT_TRUE(navigator.isNull());
    EXPECT_TRUE(pushed.isDone());
    EXPECT_FALSE(pushed.value().has_value());
    EXPECT_NE(shell().blockingScreen(), nullptr);

    // Usable again: a new navigator at the home route.
    _policy.answer([](demo::DemoReleaseOptions &options) { options.policySequence = 3; });
    _policy.refresh();
    ASSERT_EQ(_policy.state(), State::current);
    test::flushEvents();
    ASSERT_NE(shell().navigator(), nullptr);
    // Depth 1 and a second factory call show that a fresh navigator was built, not the old one
    // restored.
    EXPECT_EQ(shell().navigator()->depth(), 1);
    EXPECT_EQ(_window->homePagesMade, 2);
    EXPECT_EQ(shell().blockingScreen(), nullptr);
}

TEST_F(ReaderRuntimePolicyShellTest, LaterHidesTheBandUntilAnotherSequenceIsOffered)
{
    _policy.reach(State::optionalUpdate);
    // Later hides the band for the sequence currently offered.
    QTest::mouseClick(noticeButton("reader-optional-update-later"), Qt::LeftButton);
    EXPECT_FALSE(shell().optionalUpdateNotice()->isVisible());

    // The same sequence again keeps it hidden; a new one shows it.
    _policy.refresh();
    // The refresh above offered the same sequence again, so the band stays hidden.
    EXPECT_FALSE(shell().optionalUpdateNotice()->isVisible());
    // A later version under a new sequence shows the band again.
    _policy.answer([](demo::DemoReleaseOptions &options) {
        options.latestVersion = QStringLiteral("1.1.25.4");
        options.policySequence = 2;
    });
    _policy.refresh();
    ASSERT_EQ(_policy.state(), State::optionalUpdate);
    EXPECT_TRUE(shell().optionalUpdateNotice()->isVisible());
}

TEST_F(ReaderRuntimePolicyShellTest, RetryRefreshesThePolicy)
{
    _policy.reach(State::verificationRequired);
    // checks counts the policy checks the driver has answered. answer() with no edits sets the
    // next answer, which the assertion below expects to yield current.
    const int before = _policy.checks();
    _policy.answer();
    QTest::mouseClick(blockingButton("reader-policy-retry"), Qt::LeftButton);
    // Retry's refresh is waited for with eventually instead of being assumed to finish inside the
    // click.
    ASSERT_TRUE(test::eventually([&] { return _policy.state() == State::current; }));
    EXPECT_EQ(_policy.checks(), before + 1);
    EXPECT_NE(shell().navigator(), nullptr);
}

TEST_F(ReaderRuntimePolicyShellTest, ExitAsksTheApplicationToQuit)
{
    _policy.reach(State::revoked);
    // The shell only emits exitRequested. Quitting is left to whoever connects to it, so the test
    // counts emissions.
    QSignalSpy exit(shell().blockingScreen(), &ReaderPolicyBlockingScreen::exitRequested);
    QTest::mouseClick(blockingButton("reader-policy-exit"), Qt::LeftButton);
    EXPECT_EQ(exit.count(), 1);
}

TEST_F(ReaderRuntimePolicyShellTest, TheScopeReachesPagesAndOverlays)
{
    _policy.reach(State::current);
    QWidget *home = shell().navigator()->top();
    // maybeOf resolves a widget to the shell's scope, both for pages in the navigator and for
    // content shown through the overlay host. A null widget gives null.
    EXPECT_EQ(ReaderRuntimePolicyScope::maybeOf(home), shell().scope());
    auto content = std::make_unique<QWidget>();
    QWidget *inDialog = content.get();
    auto dialog = _window->overlays->showDialog(std::move(content));
    EXPECT_EQ(ReaderRuntimePolicyScope::maybeOf(inDialog), shell().scope());
    EXPECT_EQ(&shell().scope()->controller(), &_policy.controller());
    EXPECT_EQ(shell().scope()->updateClient(), _policy.updateClient());
    EXPECT_EQ(ReaderRuntimePolicyScope::maybeOf(nullptr), nullptr);

    // A single offline refresh emits changed exactly once.
    QSignalSpy changed(shell().scope(), &ReaderRuntimePolicyScope::changed);
    _policy.goOffline();
    _policy.refresh();
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ReaderRuntimePolicyShellTest, ALanguageChangeRetranslatesInPlace)
{
    _policy.reach(State::mandatoryUpdate);
    ReaderPolicyBlockingScreen *screen = shell().blockingScreen();
    // Switching the localizations to German keeps the same blocking screen object and replaces its
    // title text.
    _window->localizations->update(test::shippedTranslations(), QStringLiteral("de"), QStringLiteral("de"),
                                   {});
    EXPECT_EQ(shell().blockingScreen(), screen);
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("reader-policy-blocking-title"))->text(),
              *test::shippedTranslations()->resolve(ReaderInterfaceLanguages::localeFor(QStringLiteral("de")),
                                                    u"reader.runtime_update_required"));
}

/// The update dialog, opened from the blocking screen or from the band.
class UpdateDialogTest : public ReaderRuntimePolicyShellTest {
protected:
    // Waits until exactly one overlay is open, then casts the top overlay. Returns null on timeout
    // or when that overlay is not a ReaderUpdateDialog.
    ReaderUpdateDialog *openedDialog()
    {
        if (!test::eventually([&] { return _window->overlays->overlayCount() == 1; })) {
            return nullptr;
        }
        return qobject_cast<ReaderUpdateDialog *>(_window->overlays->topOverlay());
    }

    void tapOutside()
    {
        // The click lands near the corner of the top overlay's parent, outside the dialog content.
        QWidget *barrier = _window->overlays->topOverlay()->parentWidget();
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(3, 3));
        test::flushEvents();
    }
};

TEST_F(UpdateDialogTest, FromTheBlockingScreenOnlyEscapeOrItsCloseActionCloseIt)
{
    _policy.reach(State::mandatoryUpdate);
    QTest::mouseClick(blockingButton("reader-policy-update-now"), Qt::LeftButton);
    ReaderUpdateDialog *dialog = openedDialog();
    ASSERT_NE(dialog, nullptr);
    // The dialog carries the offered release. The installed version shown below is the driver's,
    // 1.1.24.27.
    EXPECT_EQ(dialog->release().latestVersion(), QStringLiteral("1.1.25.3"));
    // Its content is the update card for the decision's release, without a title.
    ASSERT_NE(dialog->card(), nullptr);
    EXPECT_EQ(dialog->card()->objectName(), QStringLiteral("reader-update-card"));
    EXPECT_EQ(dialog->card()->updateClient(), _policy.updateClient());
    EXPECT_EQ(dialog->card()->stage(), ReaderUpdateStage::available);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("reader-update-installed-version"))->text(),
              english(u"reader.reader_version") + QStringLiteral(": 1.1.24.27"));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("reader-update-latest-version"))->text(),
              english(u"reader.latest_version") + QStringLiteral(": 1.1.25.3"));
    EXPECT_TRUE(dialog->findChild<QPushButton *>(QStringLiteral("reader-update-install"))->isVisible());
    EXPECT_FALSE(dialog->isInstalling());

    // When opened from the blocking screen, a tap outside leaves the dialog open.
    tapOutside();
    EXPECT_EQ(_window->overlays->overlayCount(), 1);

    // Escape goes to the focused widget and closes the dialog.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    test::flushEvents();
    EXPECT_EQ(_window->overlays->overlayCount(), 0);

    // Again, closed by its close action; retry and exit are reachable again.
    QTest::mouseClick(blockingButton("reader-policy-update-now"), Qt::LeftButton);
    dialog = openedDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("reader-update-dialog-close")),
                      Qt::LeftButton);
    test::flushEvents();
    EXPECT_EQ(_window->overlays->overlayCount(), 0);
}

TEST_F(UpdateDialogTest, FromTheBandATapOutsideClosesIt)
{
    _policy.reach(State::optionalUpdate);
    // When opened from the optional band, the same tap outside does close the dialog.
    QTest::mouseClick(noticeButton("reader-optional-update-now"), Qt::LeftButton);
    ASSERT_NE(openedDialog(), nullptr);
    tapOutside();
    EXPECT_EQ(_window->overlays->overlayCount(), 0);
}

TEST_F(UpdateDialogTest, LeavingTheBlockingStateClosesIt)
{
    _policy.reach(State::mandatoryUpdate);
    QTest::mouseClick(blockingButton("reader-policy-update-now"), Qt::LeftButton);
    ASSERT_NE(openedDialog(), nullptr);
    // Sequence 2 with default options leaves the mandatory state, and leaving it closes the open
    // dialog.
    _policy.answer([](demo::DemoReleaseOptions &options) { options.policySequence = 2; });
    _policy.refresh();
    ASSERT_EQ(_policy.state(), State::current);
    test::flushEvents();
    EXPECT_EQ(_window->overlays->overlayCount(), 0);
    EXPECT_NE(shell().navigator(), nullptr);
}

} // namespace
} // namespace lunveris
