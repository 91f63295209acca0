#pragma once

#include "account/account_test_policy.h"
#include "account/account_test_vendor.h"
#include "account/reader_account_controller.h"

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace lunveris {
class CentralTranslationProvider;
class MemorySecretStore;
class OverlayHost;
class PlatformSecureSessionStore;
class ReaderLocalizations;
} // namespace lunveris

namespace lunveris::test {

/// A window with an overlay host and the shipped English translations, and an account controller
/// against the local vendor server under a current runtime policy, its session in memory.
class AccountViewTest : public testing::Test {
public:
    /// A problem answer with detail, as the account API gives it.
    static demo::DemoResponse problem(int status, const char *detail);

protected:
    AccountViewTest();
    ~AccountViewTest() override;

    void SetUp() override;
    void TearDown() override;

    static AccountTestVendor &vendor() { return AccountTestVendor::instance(); }
    static demo::DemoVendorServer &server() { return vendor().server(); }
    /// Shows the window at size, as the active window.
    void show(const QSize &size = QSize(1000, 700));

    /// The text of identifier in the window's language.
    QString text(QStringView identifier) const;

    /// Signs in through the controller and waits for the work library.
    void signIn(const demo::DemoAccount &account);

    /// Runs the event loop until condition holds (a test failure after a while).
    static bool eventually(const std::function<bool()> &condition);

    AccountTestPolicy _policy;
    std::shared_ptr<MemorySecretStore> _secrets;
    std::shared_ptr<PlatformSecureSessionStore> _sessions;
    std::unique_ptr<ReaderAccountController> _controller;
    std::unique_ptr<QWidget> _window;
    /// The page in the window, where the widgets under test go.
    QWidget *_page = nullptr;
    OverlayHost *_host = nullptr;
    ReaderLocalizations *_localizations = nullptr;
};

} // namespace lunveris::test
