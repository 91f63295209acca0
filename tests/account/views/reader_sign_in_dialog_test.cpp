/*
 * Tests the reader sign-in dialog that opens as an overlay over a page. The tests cover its
 * localized form, the checks it makes when the form is submitted, failed and refused attempts, its
 * busy state, the password toggle and the ways it closes. The fixture opens the dialog through
 * ReaderSignInDialog::open, keeps the pending boolean result, and finds the dialog as the overlay
 * host's top overlay. Helpers fill both fields, submit and wait for the attempt to end, and count
 * the login requests the demo server recorded. Two parameterized suites run the validation rows
 * and the failure rows, and each row's name becomes the test name.
 */
#include "account/views/reader_sign_in_dialog.h"

#include "account/views/account_view_test.h"
#include "i18n/reader_localizations.h"
#include "support/run_task.h"
#include "ui/overlay_host.h"
#include "ui/widget_test_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <optional>
#include <ostream>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using demo::DemoAccountApi;

class ReaderSignInDialogTest : public test::AccountViewTest {
protected:
    void SetUp() override
    {
        AccountViewTest::SetUp();
        // The test window is shown after the base setup, so every test opens the dialog over a
        // visible page.
        show();
    }

    /// Opens the dialog from the page.
    void open()
    {
        // emplace replaces any earlier result. This lets one test open a second dialog after the
        // first has closed, as the cancel test does.
        _result.emplace(ReaderSignInDialog::open(_page, *_controller, *_localizations));
        test::flushEvents();
        // The dialog is found as the host's top overlay once pending events are processed.
        // qobject_cast gives null if the top overlay is not a ReaderSignInDialog, and the
        // assertion then fails.
        _dialog = qobject_cast<ReaderSignInDialog *>(_host->topOverlay());
        ASSERT_NE(_dialog, nullptr);
    }

    void fill(const QString &email, const QString &password)
    {
        _dialog->emailField()->setText(email);
        _dialog->passwordField()->setText(password);
    }

    /// Submits and waits until the attempt has ended.
    void submit() { test::runTask(_dialog->submit()); }

    // Counts every recorded request to the login path, whatever its answer. Other paths, such as
    // the current-account lookup, are not counted.
    int loginRequests() const
    {
        int count = 0;
        for (const demo::DemoRequest &request : server().requests()) {
            count += request.path == DemoAccountApi::loginPath ? 1 : 0;
        }
        return count;
    }

    // Holds the pending result of the latest open. It is empty until open is first called.
    std::optional<PendingResult<bool>> _result;
    // A QPointer becomes null if the dialog is destroyed, which the failure test checks with
    // isNull before using it.
    QPointer<ReaderSignInDialog> _dialog;
};

TEST_F(ReaderSignInDialogTest, ShowsTheFormInTheWindowsLanguage)
{
    open();
    EXPECT_EQ(_dialog->objectName(), u"lunveris-sign-in-dialog"_s);
    EXPECT_LE(_dialog->width(), 440 + 48);
    // text() resolves a localization identifier through the fixture's localizations, so each check
    // compares against the translation for the window's language.
    EXPECT_EQ(_dialog->findChild<QLabel *>(u"lunveris-sign-in-title"_s)->text(), text(u"reader.sign_in"));
    EXPECT_EQ(_dialog->findChild<QLabel *>(u"lunveris-sign-in-instructions"_s)->text(),
              text(u"reader.sign_in_instructions"));
    EXPECT_EQ(_dialog->emailField()->accessibleName(), text(u"reader.email_address"));
    EXPECT_EQ(_dialog->passwordField()->accessibleName(), text(u"reader.password"));
    EXPECT_EQ(_dialog->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(_dialog->showPasswordButton()->text(), text(u"reader.show_password"));
    EXPECT_EQ(_dialog->cancelButton()->text(), text(u"reader.cancel"));
    EXPECT_EQ(_dialog->submitButton()->text(), text(u"reader.sign_in"));
    // A dialog opened with no earlier attempt on the controller shows no failure and no field
    // errors.
    EXPECT_TRUE(_dialog->failureText().isEmpty());
    EXPECT_TRUE(_dialog->emailError().isEmpty());
    EXPECT_TRUE(_dialog->passwordError().isEmpty());
}

/// What is typed, and which fields the form refuses.
struct ValidationCase {
    const char *name;
    const char16_t *email;
    const char16_t *password;
    // Whether, after submit, the email field shows the instructions text as its error. An accepted
    // field has an empty error.
    bool emailRefused;
    bool passwordRefused;
};

// gtest calls this overload to print a parameter, so a failing row shows its name instead of its
// raw bytes.
void PrintTo(const ValidationCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class ReaderSignInDialogValidationTest : public ReaderSignInDialogTest,
                                         public testing::WithParamInterface<ValidationCase> {};

TEST_P(ReaderSignInDialogValidationTest, ValidatesOnSubmitAndSendsOnlyAValidForm)
{
    const ValidationCase &row = GetParam();
    open();
    fill(QString::fromUtf16(row.email), QString::fromUtf16(row.password));
    // Nothing is checked before the form is submitted.
    EXPECT_TRUE(_dialog->emailError().isEmpty());
    test::flushEvents();
    // The font is read after events settle and before submit, so the assertions below detect any
    // font change caused by marking a field refused.
    const QFont fieldFont = _dialog->emailField()->font();
    submit();
    test::flushEvents();
    // A field marked as refused keeps its font.
    EXPECT_EQ(_dialog->emailField()->font(), fieldFont);
    EXPECT_EQ(_dialog->passwordField()->font(), fieldFont);

    const QString instructions = text(u"reader.sign_in_instructions");
    // A refused field's error is the same instructions text used under the title, not a message of
    // its own.
    EXPECT_EQ(_dialog->emailError(), row.emailRefused ? instructions : QString());
    EXPECT_EQ(_dialog->passwordError(), row.passwordRefused ? instructions : QString());
    // Only a form with both fields accepted reaches the server, exactly once. For example, the
    // AnEmptyAddress row refuses the email, so the expected login count is 0.
    const bool sent = !row.emailRefused && !row.passwordRefused;
    EXPECT_EQ(loginRequests(), sent ? 1 : 0);
}

// The rows show that spaces alone are not an address, while a single-space password counts as
// given. The last argument names each generated test after its row.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReaderSignInDialogValidationTest,
    testing::Values(ValidationCase{"OnlySpacesAndAnEmptyPassword", u"   ", u"", true, true},
                    ValidationCase{"AnEmptyAddress", u"", u"secret", true, false},
                    ValidationCase{"AnEmptyPassword", u"reader@lunveris.example", u"", false, true},
                    ValidationCase{"APasswordOfOneSpaceIsAccepted", u"reader@lunveris.example", u" ", false,
                                   false}),
    [](const testing::TestParamInfo<ValidationCase> &info) { return info.param.name; });

class ReaderSignInDialogFailureTest;

/// An attempt that fails, and the failure text it leaves.
struct FailureCase {
    const char *name;
    // Runs before the account is chosen, to queue a one-off server answer. It does nothing in rows
    // that need none.
    std::function<void()> arrange;
    /// The account signing in, and the password typed (the right one when empty).
    std::function<const demo::DemoAccount &()> account;
    const char16_t *password;
    // Localization identifier of the failure text the dialog must show.
    const char16_t *identifier;
    // Status the controller must report after the attempt.
    ReaderAccountStatus status;
};

void PrintTo(const FailureCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class ReaderSignInDialogFailureTest : public ReaderSignInDialogTest,
                                      public testing::WithParamInterface<FailureCase> {};

TEST_P(ReaderSignInDialogFailureTest, AFailedAttemptKeepsTheAddressAndEmptiesThePassword)
{
    const FailureCase &row = GetParam();
    row.arrange();
    const demo::DemoAccount &account = row.account();
    // An empty password literal has the terminator as its first code unit. Those rows type the
    // account's own password, so the attempt fails for a reason other than the password.
    const QString password = *row.password == 0 ? account.password : QString::fromUtf16(row.password);
    open();
    fill(account.email, password);
    test::flushEvents();
    const QFont emailFont = _dialog->emailField()->font();
    // Font and height are taken before submit so the checks below can compare the field after the
    // attempt.
    const int emailHeight = _dialog->emailField()->height();
    submit();
    test::flushEvents();

    EXPECT_EQ(_controller->status(), row.status);
    // The address field came back from the attempt in the toolkit's default font, and lower.
    EXPECT_EQ(_dialog->emailField()->font(), emailFont);
    EXPECT_EQ(_dialog->emailField()->height(), emailHeight);
    // ASSERT stops the test here if the dialog was destroyed, before any later line dereferences
    // it.
    ASSERT_FALSE(_dialog.isNull());
    // Still being the top overlay shows that a failure keeps the dialog open for another try.
    EXPECT_EQ(_host->topOverlay(), _dialog.data());
    EXPECT_EQ(_dialog->failureText(), text(row.identifier));
    EXPECT_EQ(_dialog->emailField()->text(), account.email);
    EXPECT_TRUE(_dialog->passwordField()->text().isEmpty());
    EXPECT_TRUE(_dialog->submitButton()->isEnabled());
    // A failure does not finish the open call's result.
    EXPECT_FALSE(_result->isDone());
}

INSTANTIATE_TEST_SUITE_P(
    Attempts, ReaderSignInDialogFailureTest,
    testing::Values(
        FailureCase{
            "AWrongPassword", [] {},
            []() -> const demo::DemoAccount & { return test::AccountTestVendor::instance().reader(); },
            u"wrong", u"reader.authentication_failed", ReaderAccountStatus::authenticationFailed},
        FailureCase{
            "AClosedAccount", [] {},
            []() -> const demo::DemoAccount & { return test::AccountTestVendor::instance().closed(); }, u"",
            u"reader.account_closed", ReaderAccountStatus::accountUnavailable},
        FailureCase{
            "AnUnreachableVendor",
            [] {
                // Replaces only the next login answer with a 503 problem. The account is valid,
                // but the vendor looks unavailable.
                test::AccountTestVendor::instance().server().overrideNext(
                    DemoAccountApi::loginPath, test::AccountViewTest::problem(503, "unavailable"));
            },
            []() -> const demo::DemoAccount & { return test::AccountTestVendor::instance().reader(); }, u"",
            u"reader.account_unavailable", ReaderAccountStatus::accountUnavailable},
        FailureCase{
            "AFailingProfile",
            [] {
                // Here the login itself succeeds, but the following current-account lookup fails
                // with 500. The controller also reports this as accountUnavailable.
                test::AccountTestVendor::instance().server().overrideNext(
                    DemoAccountApi::currentAccountPath, test::AccountViewTest::problem(500, "server_error"));
            },
            []() -> const demo::DemoAccount & { return test::AccountTestVendor::instance().reader(); }, u"",
            u"reader.account_unavailable", ReaderAccountStatus::accountUnavailable}),
    [](const testing::TestParamInfo<FailureCase> &info) { return info.param.name; });

TEST_F(ReaderSignInDialogTest, ASuccessfulSignInClosesTheDialogWithTrue)
{
    const demo::DemoAccount &reader = vendor().reader();
    open();
    // The address is typed with surrounding spaces and mixed case, yet the sign-in succeeds. So
    // the address is matched after trimming and without regard to case.
    fill(u"  Reader@Lunveris.EXAMPLE "_s, reader.password);
    submit();
    EXPECT_EQ(_controller->status(), ReaderAccountStatus::signedIn);
    // The result finishes after the status changes, so it is polled with eventually.
    ASSERT_TRUE(eventually([this] { return _result->isDone(); }));
    EXPECT_EQ(_result->value(), std::optional<bool>(true));
    EXPECT_EQ(_host->overlayCount(), 0);
}

TEST_F(ReaderSignInDialogTest, WhileSigningInEverythingIsDisabled)
{
    const demo::DemoAccount &reader = vendor().reader();
    // The demo API keeps the next login answer until releaseHeld, so the dialog can be inspected
    // mid-attempt.
    vendor().api().holdNext(DemoAccountApi::loginPath);
    open();
    fill(reader.email, reader.password);
    // The button is clicked instead of awaiting submit, which would not return while the answer is
    // held.
    _dialog->submitButton()->click();
    // Waits until the login request has actually reached the server and is being held.
    ASSERT_TRUE(eventually([] { return test::AccountTestVendor::instance().api().heldCount() == 1; }));

    EXPECT_FALSE(_dialog->emailField()->isEnabled());
    EXPECT_FALSE(_dialog->passwordField()->isEnabled());
    EXPECT_FALSE(_dialog->showPasswordButton()->isEnabled());
    EXPECT_FALSE(_dialog->cancelButton()->isEnabled());
    EXPECT_FALSE(_dialog->submitButton()->isEnabled());
    EXPECT_EQ(_dialog->submitButton()->text(), text(u"reader.signing_in"));
    // The keyboard cannot submit a second time.
    QTest::keyClick(_dialog->passwordField(), Qt::Key_Return);
    // Still one request: Return on the password field did not start a second attempt while busy.
    EXPECT_EQ(loginRequests(), 1);

    vendor().api().releaseHeld();
    ASSERT_TRUE(eventually([this] { return _result->isDone(); }));
    // Releasing the held answer ends the attempt without any extra login.
    EXPECT_EQ(loginRequests(), 1);
}

TEST_F(ReaderSignInDialogTest, ARefusalByThePolicyLeavesTheFormAsItWas)
{
    // Puts the policy into offline grace. The attempt is then refused before any request, and the
    // form keeps both fields with no failure text.
    _policy.makeOfflineGrace();
    const demo::DemoAccount &reader = vendor().reader();
    open();
    fill(reader.email, reader.password);
    submit();
    EXPECT_EQ(loginRequests(), 0);
    EXPECT_EQ(_controller->status(), ReaderAccountStatus::signedOut);
    EXPECT_EQ(_dialog->emailField()->text(), reader.email);
    EXPECT_EQ(_dialog->passwordField()->text(), reader.password);
    EXPECT_TRUE(_dialog->failureText().isEmpty());
    EXPECT_TRUE(_dialog->submitButton()->isEnabled());
    EXPECT_EQ(_host->topOverlay(), _dialog.data());
}

TEST_F(ReaderSignInDialogTest, ADialogOpenedAfterAFailedAttemptShowsThatFailure)
{
    // A failed sign-in runs on the controller alone, before any dialog exists. The dialog opened
    // afterwards takes over that failure.
    test::runTask(_controller->signIn(vendor().reader().email, u"wrong"_s));
    open();
    EXPECT_EQ(_dialog->failureText(), text(u"reader.authentication_failed"));
}

TEST_F(ReaderSignInDialogTest, TheShowPasswordButtonTogglesThePassword)
{
    open();
    _dialog->showPasswordButton()->click();
    // The dialog's own flag follows the toggle, alongside the field's echo mode and the button
    // label.
    EXPECT_TRUE(_dialog->showsPassword());
    EXPECT_EQ(_dialog->passwordField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(_dialog->showPasswordButton()->text(), text(u"reader.hide_password"));
    _dialog->showPasswordButton()->click();
    EXPECT_EQ(_dialog->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(_dialog->showPasswordButton()->text(), text(u"reader.show_password"));
}

TEST_F(ReaderSignInDialogTest, CancelOrATapOutsideClosesWithoutAResult)
{
    open();
    _dialog->cancelButton()->click();
    ASSERT_TRUE(eventually([this] { return _result->isDone(); }));
    // value() is an optional<bool>. EXPECT_FALSE passes only when it is empty, because
    // optional<bool>(false) would test as true.
    EXPECT_FALSE(_result->value());

    // The second open replaces the finished result with a new pending one.
    open();
    QWidget *barrier = _dialog->parentWidget();
    // A click near the corner of the dialog's parent, the barrier, stands for a tap outside the
    // dialog.
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(eventually([this] { return _result->isDone(); }));
    EXPECT_FALSE(_result->value());
    EXPECT_EQ(_host->overlayCount(), 0);
    // Neither way of closing sent a login.
    EXPECT_EQ(loginRequests(), 0);
}

} // namespace
} // namespace lunveris
