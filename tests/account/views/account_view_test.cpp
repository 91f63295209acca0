/*
 * Builds the shared fixture for account widget tests. Each test gets a reset vendor, a current
 * runtime policy and an in-memory secret store. That store sits behind both the session store and
 * the offline authorization store. The controller talks HTTP to the local vendor. Widgets go in a
 * window whose page has the reader design and a vertical layout, with English translations and an
 * overlay host, all owned by the window.
 */
#include "account/views/account_view_test.h"

#include "account/http_reader_account_api.h"
#include "account/platform_reader_offline_authorization_store.h"
#include "account/platform_secure_session_store.h"
#include "design/views/lunveris_design_context.h"
#include "i18n/central_translation_provider.h"
#include "i18n/reader_localizations.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"
#include "platform/memory_secret_store.h"
#include "platform/resource_asset_reader.h"
#include "support/run_task.h"
#include "support/shipped_translations.h"
#include "ui/overlay_host.h"
#include "ui/widget_test_window.h"

#include <QApplication>
#include <QVBoxLayout>

namespace lunveris::test {

using namespace std::chrono_literals;

AccountViewTest::AccountViewTest() = default;
// Defined here, where the store types that the header only forward-declares are complete.
AccountViewTest::~AccountViewTest() = default;

demo::DemoResponse AccountViewTest::problem(int status, const char *detail)
{
    // The body is a JSON object whose only member is detail.
    return demo::DemoResponse::withBody(
        status, writeJson(JsonObject{{QStringLiteral("detail"), QString::fromUtf8(detail)}}));
}

void AccountViewTest::SetUp()
{
    // The vendor is one instance shared by all tests, so state left by an earlier test is cleared
    // first.
    vendor().reset();
    _policy.makeCurrent();
    _secrets = std::make_shared<MemorySecretStore>();
    _sessions = std::make_shared<PlatformSecureSessionStore>(_secrets);
    _controller = std::make_unique<ReaderAccountController>(
        std::make_unique<HttpReaderAccountApi>(vendor().baseUri(), nullptr, 15s), _sessions,
        _policy.controller(), std::make_shared<PlatformReaderOfflineAuthorizationStore>(_secrets),
        _policy.clock());

    _window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    _page = new QWidget(_window.get());
    applyLunverisReaderDesign(_page);
    layout->addWidget(_page);
    // The page gets its own layout, which tests reach through _page->layout() to add the widget
    // under test.
    new QVBoxLayout(_page);
    _localizations = new ReaderLocalizations(
        shippedTranslations(), QStringLiteral("en"), QStringLiteral("system"),
        [](QString) -> QCoro::Task<void> { co_return; }, _window.get());
    _host = new OverlayHost(_window.get());
}

void AccountViewTest::TearDown()
{
    vendor().reset();
    // The window goes before the controller, taking the page, host, localizations and any widget
    // built on the controller with it.
    _window.reset();
    // Whatever is still running ends before the controller goes.
    _controller->dispose();
    // A short spin of the event loop lets disposed work settle before the controller is destroyed.
    processEventsFor(10ms);
    _controller.reset();
    // A test may switch to right-to-left; this keeps that from reaching the next test.
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

void AccountViewTest::show(const QSize &size)
{
    showActiveWindow(*_window, size);
}

QString AccountViewTest::text(QStringView identifier) const
{
    return readerText(_localizations, identifier);
}

void AccountViewTest::signIn(const demo::DemoAccount &account)
{
    runTask(_controller->signIn(account.email, account.password));
    ASSERT_EQ(_controller->status(), ReaderAccountStatus::signedIn);
}

bool AccountViewTest::eventually(const std::function<bool()> &condition)
{
    return test::eventually(condition);
}

} // namespace lunveris::test
