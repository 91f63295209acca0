// The whole reader's window against the local vendor server, as a user meets it.

#include "app/reader_app_window.h"

#include "account/account_test_vendor.h"
#include "account/reader_account_controller.h"
#include "app/app_test_environment.h"
#include "app/reader_app_services.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"
#include "ui/overlay_host.h"
#include "ui/page_navigator.h"
#include "ui/widget_test_window.h"

#include "screens/publication_library_loader.h"

#include "demo_account_api.h"
#include "demo_vendor_server.h"
#include "screens/reader_policy_blocking_screen.h"
#include "screens/reader_runtime_policy_shell.h"
#include "updates/reader_runtime_policy_controller.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace std::chrono_literals;

// Drives the whole reader window against the local vendor server through three journeys: a first
// start that ends with a sign-in from the shell, a second start that restores the session, and a
// mandatory update that blocks until a retry succeeds. start() builds each window from the shared
// test environment with the library home page and shows it at 1100x720, keeping it in _window.
// loader() finds the PublicationLibraryLoader at the bottom of the navigator, and TearDown waits
// on it and on the policy refresh before destroying the window. Each test serves a release before
// start(), so the window's policy check has a release to read.
class ReaderAppStartTest : public test::TemporaryDirectoryTest {
protected:
    void TearDown() override
    {
        // A test that fails before start() leaves _window null, and then there is nothing to wait
        // for.
        if (_window) {
            // Polls until the runtime policy refresh and any library load are idle, so the window
            // is not destroyed while either is still running.
            ASSERT_TRUE(test::eventually([&] {
                return !_window->services().runtimePolicyController().isRefreshing() && !isLibraryLoading();
            }));
        }
        _window.reset();
        // The layout direction is application-wide, so it is reset here to keep a right-to-left
        // direction from carrying into the next test.
        QApplication::setLayoutDirection(Qt::LeftToRight);
        // Lets queued events from the destroyed window run before the base class removes the
        // temporary directory.
        test::processEventsFor(20ms);
        test::TemporaryDirectoryTest::TearDown();
    }

    // Calling start() twice in one test, as the restore test does, replaces the first run with a
    // second that reads the same root directory.
    ReaderAppWindow &start(QStringList systemLocales = {QStringLiteral("en-US")})
    {
        // The old window is destroyed before the new one is made, so two windows never work on the
        // same root at once.
        _window.reset();
        _window = std::make_unique<ReaderAppWindow>(
            _environment.make(root(), std::move(systemLocales), ReaderAppEnvironment::libraryHomePage()));
        test::showActiveWindow(*_window, QSize(1100, 720));
        return *_window;
    }

    // Returns null when there is no navigator yet (as under a blocking policy) or its stack is
    // empty, and qobject_cast also gives null when the bottom page is of another type.
    PublicationLibraryLoader *loader() const
    {
        PageNavigator *navigator = _window->navigator();
        return navigator != nullptr && navigator->depth() > 0
                   ? qobject_cast<PublicationLibraryLoader *>(navigator->pages().first())
                   : nullptr;
    }

    // Each call to loader() reads the navigator again, so the result follows page changes.
    bool isLibraryLoading() const { return loader() != nullptr && loader()->isLoading(); }

    // Searches the window's descendants by object name and returns null when nothing of type T
    // carries that name.
    template <typename T> T *find(const char *key) const
    {
        return _window->findChild<T *>(QString::fromLatin1(key));
    }

    test::AppTestEnvironment _environment;
    // Empty until start() runs; TearDown uses it to decide whether to wait.
    std::unique_ptr<ReaderAppWindow> _window;
};

TEST_F(ReaderAppStartTest, ANewUserSeesTheVerificationThenTheShellAndSignsIn)
{
    _environment.serveRelease();
    ReaderAppWindow &window = start();
    // The translations are there at once; the first decision is still being made.
    ASSERT_TRUE(test::eventually([&] { return window.isLoaded(); }));
    ASSERT_TRUE(test::eventually([&] { return window.navigator() != nullptr; }));
    // No blocking screen means the first policy decision let the pages through.
    EXPECT_EQ(window.policyShell()->blockingScreen(), nullptr);
    // The home route loads the library, then shows the home in the app shell.
    QWidget *home = window.navigator()->top();
    ASSERT_NE(loader(), nullptr);
    // The loader is the home route's page itself, not a page pushed above it.
    EXPECT_EQ(home, loader());
    ASSERT_TRUE(test::eventually([&] { return loader()->page() == PublicationLibraryLoader::Page::home; }));
    EXPECT_NE(find<QWidget>("lunveris-app-shell"), nullptr);
    // The sign-in control is checked only after any account restore has ended, so the click meets
    // a settled signed-out state.
    ASSERT_TRUE(test::eventually([&] { return !window.services().isRestoringAccount(); }));

    auto *signIn = find<QAbstractButton>("lunveris-sign-in-control");
    ASSERT_NE(signIn, nullptr);
    QTest::mouseClick(signIn, Qt::LeftButton);
    // The email field exists only once the click has opened the sign-in form.
    ASSERT_TRUE(test::eventually([&] { return find<QLineEdit>("lunveris-sign-in-email") != nullptr; }));
    const demo::DemoAccount &reader = _environment.vendor().reader();
    QTest::keyClicks(find<QLineEdit>("lunveris-sign-in-email"), reader.email);
    QTest::keyClicks(find<QLineEdit>("lunveris-sign-in-password"), reader.password);
    QTest::mouseClick(find<QPushButton>("lunveris-sign-in-submit"), Qt::LeftButton);

    ReaderAccountController &account = window.services().accountController();
    ASSERT_TRUE(test::eventually([&] { return account.status() == ReaderAccountStatus::signedIn; }));
    // The sign-in form closes after success, leaving no overlays.
    ASSERT_TRUE(test::eventually([&] { return window.overlayHost()->overlayCount() == 0; }));
    ASSERT_TRUE(test::eventually([&] { return find<QWidget>("lunveris-account-menu-button") != nullptr; }));
    // Once signed in, the account menu button replaces the sign-in control in the shell.
    EXPECT_EQ(find<QAbstractButton>("lunveris-sign-in-control"), nullptr);
    // The same page throughout.
    EXPECT_EQ(window.navigator()->top(), home);
}

TEST_F(ReaderAppStartTest, TheNextStartRestoresTheSessionBehindTheStoredPolicy)
{
    _environment.serveRelease();
    start();
    ASSERT_TRUE(test::eventually([&] { return _window->navigator() != nullptr; }));
    // Signs in through the controller rather than the form; runTask drives the task to its end, so
    // the status can be checked right after.
    test::runTask(_window->services().accountController().signIn(_environment.vendor().reader().email,
                                                                 _environment.vendor().reader().password));
    ASSERT_EQ(_window->services().accountController().status(), ReaderAccountStatus::signedIn);
    // Waits for the first run's policy refresh to end before start() replaces that window.
    ASSERT_TRUE(
        test::eventually([&] { return !_window->services().runtimePolicyController().isRefreshing(); }));

    // Served again for the second run.
    _environment.serveRelease();
    ReaderAppWindow &window = start();
    ASSERT_TRUE(test::eventually([&] { return window.navigator() != nullptr; }));
    ASSERT_TRUE(test::eventually([&] {
        return !window.services().isRestoringAccount() &&
               !window.services().runtimePolicyController().isRefreshing();
    }));
    // Nobody signed in during this run, so the signed-in status can only come from what the first
    // run stored under the same root.
    EXPECT_EQ(window.services().accountController().status(), ReaderAccountStatus::signedIn);
    EXPECT_NE(find<QWidget>("lunveris-account-menu-button"), nullptr);
}

TEST_F(ReaderAppStartTest, AMandatoryUpdateBlocksAndARetryAfterTheUpdateLetsThePagesShow)
{
    // With these release options the policy reaches mandatoryUpdate, as the wait below expects.
    _environment.serveRelease([](demo::DemoReleaseOptions &options) {
        options.latestVersion = QStringLiteral("1.1.25.3");
        options.minimumSupportedVersion = QStringLiteral("1.1.25.0");
    });
    ReaderAppWindow &window = start();
    ASSERT_TRUE(test::eventually([&] {
        return window.services().runtimePolicyController().decision().state() ==
               ReaderAccessState::mandatoryUpdate;
    }));
    ASSERT_TRUE(window.isLoaded());
    // The window counts as loaded, yet under the blocking decision it builds no navigator.
    EXPECT_EQ(window.navigator(), nullptr);
    ASSERT_NE(window.policyShell()->blockingScreen(), nullptr);
    EXPECT_TRUE(window.policyShell()->blockingScreen()->isVisible());
    // No restore under a blocking decision.
    EXPECT_EQ(window.services().accountController().status(), ReaderAccountStatus::signedOut);
    // A request count of zero on the current-account path shows that no account restore was
    // attempted.
    EXPECT_EQ(_environment.vendor().server().requestCount(demo::DemoAccountApi::currentAccountPath), 0);

    // The default release is served before the retry, so the next policy check lets the pages
    // show.
    _environment.serveRelease();
    QTest::mouseClick(find<QPushButton>("reader-policy-retry"), Qt::LeftButton);
    ASSERT_TRUE(test::eventually([&] { return window.navigator() != nullptr; }));
    ASSERT_NE(loader(), nullptr);
    ASSERT_TRUE(test::eventually([&] { return loader()->page() == PublicationLibraryLoader::Page::home; }));
}

} // namespace
} // namespace lunveris
