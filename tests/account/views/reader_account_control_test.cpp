/*
 * Checks what the account control shows for each state of the account controller, against the
 * local vendor server. Signed out, it shows a sign-in button with any issue as its tooltip. While
 * a sign-in, restore or sign-out is held at the vendor, it shows a progress line. Signed in, a
 * menu button is labelled with the first name, else the email. Menus are checked per state, and
 * the dialog is driven through to signed in.
 */
#include "account/views/reader_account_control.h"

#include "account/platform_secure_session_store.h"
#include "account/views/account_view_test.h"
#include "account/views/reader_sign_in_dialog.h"
#include "i18n/reader_localizations.h"
#include "platform/utc_instant.h"
#include "support/run_task.h"
#include "ui/anchored_menu.h"
#include "ui/anchored_menu_item.h"
#include "ui/overlay_host.h"
#include "ui/widget_test_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <ostream>

namespace lunveris {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using demo::DemoAccountApi;

class ReaderAccountControlTest : public test::AccountViewTest {
protected:
    void SetUp() override
    {
        AccountViewTest::SetUp();
        // The callback stands in for library synchronisation; the count shows how often the menu
        // asked for one.
        _control = new ReaderAccountControl(*_controller, *_localizations, [this] { ++_synchronizations; });
        _page->layout()->addWidget(_control);
        show();
    }

    QWidget *content() const { return _control->content(); }

    /// Presses the menu button and gives the menu that opened.
    AnchoredMenu *openMenu()
    {
        // content() gives whichever widget the control shows for its current state, so the cast
        // fails unless that is a button.
        auto *button = qobject_cast<QAbstractButton *>(content());
        if (button == nullptr || button->objectName() != u"lunveris-account-menu-button"_s) {
            ADD_FAILURE() << "No menu button is shown.";
            // Returning nullptr lets callers stop with ASSERT_NE once the failure is recorded.
            return nullptr;
        }
        button->click();
        // The menu appears as an overlay only once the click's events are processed.
        test::flushEvents();
        auto *menu = qobject_cast<AnchoredMenu *>(_host->topOverlay());
        EXPECT_NE(menu, nullptr);
        if (menu != nullptr) {
            EXPECT_EQ(menu->objectName(), u"lunveris-account-menu"_s);
        }
        return menu;
    }

    // Item keys in menu order, so tests check both which items appear and their order.
    static QStringList keys(const AnchoredMenu &menu)
    {
        QStringList found;
        for (const AnchoredMenuItem *item : menu.items()) {
            found.append(item->key());
        }
        return found;
    }

    /// A token the demo vendor issued for account, stored as the session's.
    void storeSessionOf(const demo::DemoAccount &account)
    {
        // The token stays valid for 12 hours, so restoring finds a live session unless a test
        // overrides the vendor's answer.
        test::runTask(
            _sessions->writeAccessToken(vendor().api().issueToken(account.email, UtcInstant::now() + 12h)));
    }

    ReaderAccountControl *_control = nullptr;
    int _synchronizations = 0;
};

TEST_F(ReaderAccountControlTest, SignedOutItIsASignInButtonWithoutAnIssue)
{
    EXPECT_EQ(_control->objectName(), u"lunveris-account-control"_s);
    // The signed-out control keeps within 184 pixels wide.
    EXPECT_LE(_control->width(), 184);
    auto *button = qobject_cast<QAbstractButton *>(content());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->objectName(), u"lunveris-sign-in-control"_s);
    EXPECT_EQ(button->text(), text(u"reader.sign_in"));
    EXPECT_TRUE(button->toolTip().isEmpty());
}

TEST_F(ReaderAccountControlTest, AWrongPasswordShowsTheSignInButtonWithTheIssueAsTooltip)
{
    // A wrong password does not sign in; the button comes back with the authentication failure as
    // its tooltip.
    test::runTask(_controller->signIn(vendor().reader().email, u"wrong"_s));
    auto *button = qobject_cast<QAbstractButton *>(content());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->objectName(), u"lunveris-sign-in-control"_s);
    EXPECT_EQ(button->toolTip(), text(u"reader.authentication_failed"));
}

TEST_F(ReaderAccountControlTest, AnInvalidSessionShowsTheSignInButtonWithItsIssue)
{
    storeSessionOf(vendor().reader());
    // Only the next request to the current-account path gets the 401 invalid_token answer, which
    // makes the stored session invalid.
    server().overrideNext(DemoAccountApi::currentAccountPath, problem(401, "invalid_token"));
    test::runTask(_controller->restoreSession());
    ASSERT_EQ(_controller->status(), ReaderAccountStatus::sessionInvalid);
    auto *button = qobject_cast<QAbstractButton *>(content());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->objectName(), u"lunveris-sign-in-control"_s);
    EXPECT_EQ(button->toolTip(), text(u"reader.session_invalid"));
}

// Declared ahead so ProgressCase can take the fixture by reference before the fixture,
// parameterised on ProgressCase, is defined.
class ReaderAccountControlProgressTest;

/// An operation held at the vendor, and the text the control shows meanwhile.
struct ProgressCase {
    const char *name;
    const char *heldPath;
    // Starts the operation and returns its task; the held request keeps that task from finishing
    // while the test inspects the control.
    std::function<QCoro::Task<void>(ReaderAccountControlProgressTest &)> start;
    const char16_t *identifier;
};

void PrintTo(const ProgressCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class ReaderAccountControlProgressTest : public ReaderAccountControlTest,
                                         public testing::WithParamInterface<ProgressCase> {
public:
    using ReaderAccountControlTest::signIn;
    using ReaderAccountControlTest::storeSessionOf;
    // These public members let the table's lambdas, which sit outside the fixture, reach its
    // protected helpers and the controller.
    ReaderAccountController &controller() { return *_controller; }
};

TEST_P(ReaderAccountControlProgressTest, ShowsTheProgressLineWhileTheOperationRuns)
{
    const ProgressCase &row = GetParam();
    // The next request to this path waits at the vendor until released, so the control stays in
    // progress long enough to inspect.
    vendor().api().holdNext(row.heldPath);
    auto running = row.start(*this);
    // Exactly one held request means the operation has reached the vendor.
    ASSERT_TRUE(eventually([] { return vendor().api().heldCount() == 1; }));

    QWidget *progress = content();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->objectName(), u"lunveris-account-progress"_s);
    EXPECT_EQ(progress->accessibleName(), text(row.identifier));
    auto *label = progress->findChild<QLabel *>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), text(row.identifier));

    // Releasing lets the task finish, after which the control must have left the progress line.
    vendor().api().releaseHeld();
    test::runTask(std::move(running));
    EXPECT_NE(content()->objectName(), u"lunveris-account-progress"_s);
}

INSTANTIATE_TEST_SUITE_P(
    States, ReaderAccountControlProgressTest,
    testing::Values(ProgressCase{"SigningIn", DemoAccountApi::loginPath,
                                 [](ReaderAccountControlProgressTest &test) {
                                     return test.controller().signIn(
                                         test::AccountTestVendor::instance().reader().email,
                                         test::AccountTestVendor::instance().reader().password);
                                 },
                                 u"reader.signing_in"},
                    ProgressCase{"Restoring", DemoAccountApi::currentAccountPath,
                                 [](ReaderAccountControlProgressTest &test) {
                                     // The stored session is what restoreSession reads, so its
                                     // current-account request is the one held.
                                     test.storeSessionOf(test::AccountTestVendor::instance().reader());
                                     return test.controller().restoreSession();
                                 },
                                 u"reader.restoring_session"},
                    ProgressCase{"SigningOut", DemoAccountApi::logoutPath,
                                 [](ReaderAccountControlProgressTest &test) {
                                     // Signs in to completion first; the hold is on the logout
                                     // path, so only the sign-out request waits.
                                     test.signIn(test::AccountTestVendor::instance().reader());
                                     return test.controller().signOut();
                                 },
                                 u"reader.sign_out"}),
    [](const testing::TestParamInfo<ProgressCase> &info) { return info.param.name; });

TEST_F(ReaderAccountControlTest, SignedInTheMenuSynchronisesOrSignsOut)
{
    const demo::DemoAccount &reader = vendor().reader();
    signIn(reader);
    auto *button = qobject_cast<QAbstractButton *>(content());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->objectName(), u"lunveris-account-menu-button"_s);
    EXPECT_EQ(button->text(), *reader.firstName);
    EXPECT_EQ(button->toolTip(), reader.email);

    AnchoredMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    // Signed in, the menu offers exactly synchronise, then sign out.
    EXPECT_EQ(keys(*menu),
              (QStringList{ReaderAccountControl::refreshItemKey, ReaderAccountControl::signOutItemKey}));
    AnchoredMenuItem *refresh = menu->item(ReaderAccountControl::refreshItemKey);
    EXPECT_EQ(refresh->text(), text(u"reader.synchronize_library"));
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_FALSE(refresh->isBusy());
    EXPECT_EQ(refresh->height(), 48);
    EXPECT_EQ(menu->item(ReaderAccountControl::signOutItemKey)->text(), text(u"reader.sign_out"));

    refresh->click();
    test::flushEvents();
    EXPECT_EQ(_synchronizations, 1);
    // Choosing synchronise runs the callback once and closes the menu.
    EXPECT_EQ(_host->overlayCount(), 0);
}

TEST_F(ReaderAccountControlTest, WhileSynchronisingTheFirstItemIsDisabledWithTheSpinner)
{
    signIn(vendor().reader());
    // While synchronising, the first item shows the started text with the spinner and cannot be
    // chosen; signing out stays available.
    _control->setSynchronizing(true);
    AnchoredMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    AnchoredMenuItem *refresh = menu->item(ReaderAccountControl::refreshItemKey);
    EXPECT_EQ(refresh->text(), text(u"reader.synchronization_started"));
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_TRUE(refresh->isBusy());
    EXPECT_TRUE(menu->item(ReaderAccountControl::signOutItemKey)->isEnabled());
    // Closes the menu left open so teardown starts with no overlay.
    _host->closeAll();
}

TEST_F(ReaderAccountControlTest, WithoutASynchronisationTheFirstItemIsDisabled)
{
    signIn(vendor().reader());
    // An empty callback leaves nothing to run, so the first item is disabled.
    _control->setOnSynchronizeLibrary({});
    AnchoredMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->item(ReaderAccountControl::refreshItemKey)->isEnabled());
    _host->closeAll();
}

TEST_F(ReaderAccountControlTest, AProfileWithoutAFirstNameIsLabelledWithTheAddress)
{
    const demo::DemoAccount &sampler = vendor().sampler();
    // The sampler account must lack a first name, or the email fallback would go untested.
    ASSERT_FALSE(sampler.firstName);
    signIn(sampler);
    auto *button = qobject_cast<QAbstractButton *>(content());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), sampler.email);
}

TEST_F(ReaderAccountControlTest, AClosedAccountOffersNoRetry)
{
    const demo::DemoAccount &closed = vendor().closed();
    test::runTask(_controller->signIn(closed.email, closed.password));
    // Sign-in ends with the accountClosed issue; the control shows its text as both label and
    // tooltip, and the menu offers only sign-in.
    ASSERT_EQ(_controller->issue(), ReaderAccountIssue::accountClosed);
    auto *button = qobject_cast<QAbstractButton *>(content());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), text(u"reader.account_closed"));
    EXPECT_EQ(button->toolTip(), text(u"reader.account_closed"));
    AnchoredMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(keys(*menu), QStringList{ReaderAccountControl::signInItemKey});
    EXPECT_EQ(menu->item(ReaderAccountControl::signInItemKey)->text(), text(u"reader.sign_in"));

    // Signing in from it opens the dialog.
    menu->item(ReaderAccountControl::signInItemKey)->click();
    test::flushEvents();
    EXPECT_NE(qobject_cast<ReaderSignInDialog *>(_host->topOverlay()), nullptr);
    _host->closeAll();
}

TEST_F(ReaderAccountControlTest, UnavailableWithATokenTheMenuRetriesOrSignsOut)
{
    storeSessionOf(vendor().reader());
    // A 500 on the restore's current-account request leaves the account unavailable while the
    // stored token remains.
    server().overrideNext(DemoAccountApi::currentAccountPath, problem(500, "server_error"));
    test::runTask(_controller->restoreSession());
    ASSERT_EQ(_controller->status(), ReaderAccountStatus::accountUnavailable);
    ASSERT_TRUE(_controller->hasAccessToken());
    auto *button = qobject_cast<QAbstractButton *>(content());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), text(u"reader.account_unavailable"));

    AnchoredMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(keys(*menu),
              (QStringList{ReaderAccountControl::retryItemKey, ReaderAccountControl::signOutItemKey}));
    EXPECT_EQ(menu->item(ReaderAccountControl::retryItemKey)->text(), text(u"reader.retry"));

    menu->item(ReaderAccountControl::retryItemKey)->click();
    // The override covered only one request, so the retry reaches the vendor normally and signs
    // in.
    ASSERT_TRUE(eventually([this] { return _controller->status() == ReaderAccountStatus::signedIn; }));
    EXPECT_EQ(qobject_cast<QAbstractButton *>(content())->text(), *vendor().reader().firstName);
}

TEST_F(ReaderAccountControlTest, UnavailableWithoutATokenTheMenuRetriesOrSignsIn)
{
    // A 503 on login gives unavailable with no token, so the menu offers sign-in where the
    // previous test offered sign-out.
    server().overrideNext(DemoAccountApi::loginPath, problem(503, "unavailable"));
    test::runTask(_controller->signIn(vendor().reader().email, vendor().reader().password));
    ASSERT_EQ(_controller->status(), ReaderAccountStatus::accountUnavailable);
    ASSERT_FALSE(_controller->hasAccessToken());
    AnchoredMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(keys(*menu),
              (QStringList{ReaderAccountControl::retryItemKey, ReaderAccountControl::signInItemKey}));
    _host->closeAll();
}

TEST_F(ReaderAccountControlTest, SigningOutThroughTheMenuEndsTheSessionAtTheVendor)
{
    signIn(vendor().reader());
    // Read before signing out, so the vendor can be asked about this token afterwards.
    const std::optional<QString> token = test::runTask(_sessions->readAccessToken());
    ASSERT_TRUE(token);
    AnchoredMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    menu->item(ReaderAccountControl::signOutItemKey)->click();

    ASSERT_TRUE(eventually([this] { return _controller->status() == ReaderAccountStatus::signedOut; }));
    // Signing out must end the token at the vendor, clear the session store and bring back the
    // sign-in button.
    EXPECT_FALSE(vendor().api().isTokenActive(*token));
    EXPECT_FALSE(test::runTask(_sessions->readAccessToken()));
    EXPECT_EQ(content()->objectName(), u"lunveris-sign-in-control"_s);
}

TEST_F(ReaderAccountControlTest, SigningInThroughTheDialogReachesTheSignedInMenu)
{
    const demo::DemoAccount &reader = vendor().reader();
    // Signed out, the content is the sign-in button, which opens the dialog with focus in the
    // email field.
    qobject_cast<QAbstractButton *>(content())->click();
    test::flushEvents();
    auto *dialog = qobject_cast<ReaderSignInDialog *>(_host->topOverlay());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), dialog->emailField());
    QTest::keyClicks(dialog->emailField(), reader.email);
    QTest::keyClicks(dialog->passwordField(), reader.password);
    // Return in the password field submits the dialog.
    QTest::keyClick(dialog->passwordField(), Qt::Key_Return);

    // The dialog closing marks a finished sign-in; the status, menu button and stored token
    // confirm it.
    ASSERT_TRUE(eventually([this] { return _host->overlayCount() == 0; }));
    EXPECT_EQ(_controller->status(), ReaderAccountStatus::signedIn);
    auto *button = qobject_cast<QAbstractButton *>(content());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->objectName(), u"lunveris-account-menu-button"_s);
    EXPECT_EQ(button->text(), *reader.firstName);
    EXPECT_TRUE(test::runTask(_sessions->readAccessToken()));
}

} // namespace
} // namespace lunveris
