/*
 * Tests PublicationAccessGuard, which wraps a page for one work id and takes it off the stack when
 * the signed-in account may no longer see that work. Each test signs in against the local vendor
 * server and opens ch-1 of a long publication inside a guard, above the home page. It then signs
 * out, refreshes the work library, or opens pages, sheets and dialogs above the reader, and checks
 * which pages and overlays remain. The fixture owns the account controller, the ribbon store and
 * the window. TearDown takes them down in an order that lets pending work settle.
 */
#include "screens/publication_access_guard.h"

#include "account/account_test_policy.h"
#include "account/account_test_vendor.h"
#include "account/http_reader_account_api.h"
#include "account/platform_reader_offline_authorization_store.h"
#include "account/platform_secure_session_store.h"
#include "account/reader_account_controller.h"
#include "platform/memory_secret_store.h"
#include "reading/publication_toc_visibility_store.h"
#include "reading/reading_appearance_settings_store.h"
#include "reading/reading_ribbon_store.h"
#include "reading/study_marker_store.h"
#include "reading/views/bookmark_edit_dialog.h"
#include "reading/views/lunveris_chapter_navigation.h"
#include "reading/views/reading_settings_sheet.h"
#include "screens/bookmark_list_screen.h"
#include "screens/publication_chapter_reader_screen.h"
#include "screens/reader_screen_test_window.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"
#include "ui/icon_text_button.h"
#include "ui/overlay_host.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

/// A reader page of a long book inside an access guard for one work, above the library home, with an
/// account controller against the local vendor server.
class PublicationAccessGuardTest : public test::TemporaryDirectoryTest {
protected:
    // There is one vendor server for the whole test program. It is reset in both SetUp and
    // TearDown so that no holds, overrides or sessions carry over between tests.
    static test::AccountTestVendor &vendor() { return test::AccountTestVendor::instance(); }

    void SetUp() override
    {
        TemporaryDirectoryTest::SetUp();
        vendor().reset();
        // The policy is made current before the controller is built, and the controller takes its
        // controller and clock.
        _policy.makeCurrent();
        _secrets = std::make_shared<MemorySecretStore>();
        // The session store and the offline authorization store share one in-memory secret store.
        // The HTTP API times out after 15 seconds.
        _controller = std::make_unique<ReaderAccountController>(
            std::make_unique<HttpReaderAccountApi>(vendor().baseUri(), nullptr, 15s),
            std::make_shared<PlatformSecureSessionStore>(_secrets), _policy.controller(),
            std::make_shared<PlatformReaderOfflineAuthorizationStore>(_secrets), _policy.clock());
        _ribbons = std::make_unique<ReadingRibbonStore>(fixedDirectoryResolver(root()));
    }
    void TearDown() override
    {
        // The window goes first, while the controller and ribbon store that its pages use still
        // exist. Ribbon writes are awaited, and the controller is disposed and given 10 ms of
        // events before it is destroyed.
        _window.reset();
        test::settle(5);
        test::runTask(_ribbons->waitForPendingWrites());
        _controller->dispose();
        test::processEventsFor(10ms);
        _controller.reset();
        vendor().reset();
    }

    void signIn(const demo::DemoAccount &account)
    {
        test::runTask(_controller->signIn(account.email, account.password));
        // Polls until the work library is available, so that each test starts with the account's
        // entitled work ids loaded.
        ASSERT_TRUE(test::eventually(
            [this] { return _controller->workLibraryStatus() == ReaderWorkLibraryStatus::available; }));
    }

    /// Opens ch-1 of a long book guarded for workId.
    void openGuarded(const QString &workId)
    {
        PublicationChapterReaderScreen::Options options;
        // Every store sits under the test's temporary root, so nothing is shared between tests.
        options.appearanceStore =
            std::make_shared<ReadingAppearanceSettingsStore>(fixedDirectoryResolver(root()));
        options.tocVisibilityStore =
            std::make_shared<PublicationTocVisibilityStore>(fixedDirectoryResolver(root()));
        options.bookmarkStore = std::make_shared<StudyMarkerStore>(fixedDirectoryResolver(root()));
        const Publication publication = test::longPublication(3, 4);
        // Opens the publication's first chapter with no ribbon, in English.
        auto reader = std::make_unique<PublicationChapterReaderScreen>(
            publication.chapters().first(), std::nullopt, u"en"_s, publication, *_ribbons, options);
        _window = std::make_unique<test::ReaderScreenTestWindow>();
        _window->open(std::make_unique<PublicationAccessGuard>(*_controller, workId, std::move(reader)));
    }

    PublicationChapterReaderScreen *shownReader() const
    {
        // Returns nullptr when the top page is not a guard, for example when a plain page is
        // pushed above it, or when the guard holds something other than a reader.
        auto *guard = qobject_cast<PublicationAccessGuard *>(_window->navigator()->top());
        return guard ? qobject_cast<PublicationChapterReaderScreen *>(guard->child()) : nullptr;
    }

    test::AccountTestPolicy _policy;
    std::shared_ptr<MemorySecretStore> _secrets;
    std::unique_ptr<ReaderAccountController> _controller;
    std::unique_ptr<ReadingRibbonStore> _ribbons;
    std::unique_ptr<test::ReaderScreenTestWindow> _window;
};

TEST_F(PublicationAccessGuardTest, AMoveToTheNextChapterStaysGuardedAndSigningOutCloses)
{
    signIn(vendor().reader());
    const QString workId = vendor().reader().entitledWorkIds.first();
    openGuarded(workId);
    ASSERT_NE(shownReader(), nullptr);
    EXPECT_TRUE(shownReader()->isVisible());

    // Moving to the next chapter replaces the page instead of stacking a new one. Depth stays 2
    // (home plus guard), and the new top is again a guard for the same work.
    shownReader()->chapterNavigation()->nextAction()->click();
    test::settle();
    ASSERT_EQ(_window->navigator()->depth(), 2);
    PublicationChapterReaderScreen *next = shownReader();
    ASSERT_NE(next, nullptr) << "the replacing page stands inside a guard";
    EXPECT_EQ(next->activeChapter().chapterId(), u"ch-2"_s);
    EXPECT_EQ(qobject_cast<PublicationAccessGuard *>(_window->navigator()->top())->workId(), workId);

    test::runTask(_controller->signOut());
    // Signing out removes the guarded page, leaving only the home.
    ASSERT_TRUE(test::eventually([this] { return _window->navigator()->top() == _window->home(); }));
    EXPECT_EQ(_window->navigator()->depth(), 1);
}

TEST_F(PublicationAccessGuardTest, AWorkOutsideTheEntitlementNeverShows)
{
    // The sampler account is not entitled to "clockmakers-year", so the guard returns to the home
    // without the reader being kept.
    signIn(vendor().sampler());
    openGuarded(u"clockmakers-year"_s);
    ASSERT_TRUE(test::eventually([this] { return _window->navigator()->top() == _window->home(); }));
}

TEST_F(PublicationAccessGuardTest, PagesAboveTheGuardedPageGoWithIt)
{
    signIn(vendor().reader());
    openGuarded(vendor().reader().entitledWorkIds.first());
    (void)_window->navigator()->push(std::make_unique<QWidget>());
    test::settle(5);
    test::runTask(_controller->signOut());
    ASSERT_TRUE(test::eventually([this] { return _window->navigator()->top() == _window->home(); }));
    EXPECT_EQ(_window->navigator()->depth(), 1);
}

// Guards against a refresh of the work library closing the open book: while it runs the library is
// loading, and a failed one leaves it unavailable, both with the entitled ids the account had.
enum class Refresh { underWay, failed };

class PublicationAccessGuardRefreshTest : public PublicationAccessGuardTest,
                                          public ::testing::WithParamInterface<Refresh> {};

// The stack is home, guard and a plain page, so depth is 3. In the "under way" case the work
// library request is held, so the status is loading. In the "failed" case the server answers 503,
// so the status becomes unavailable. In neither case may the guard close anything.
TEST_P(PublicationAccessGuardRefreshTest, KeepsTheReaderAndThePagesAboveIt)
{
    signIn(vendor().reader());
    openGuarded(vendor().reader().entitledWorkIds.first());
    PublicationChapterReaderScreen *reader = shownReader();
    ASSERT_NE(reader, nullptr);
    (void)_window->navigator()->push(std::make_unique<QWidget>());
    test::settle(5);

    if (GetParam() == Refresh::underWay) {
        vendor().api().holdNext(demo::DemoAccountApi::workLibraryPath);
        // The refresh is started but only awaited after the held request has been released.
        QCoro::Task<void> refreshing = _controller->refreshWorkLibrary();
        ASSERT_TRUE(test::eventually([] { return vendor().api().heldCount() == 1; }));
        ASSERT_EQ(_controller->workLibraryStatus(), ReaderWorkLibraryStatus::loading);
        test::settle();
        EXPECT_EQ(_window->navigator()->depth(), 3);
        EXPECT_FALSE(reader->isHidden());
        vendor().api().releaseHeld();
        test::runTask(std::move(refreshing));
        EXPECT_EQ(_controller->workLibraryStatus(), ReaderWorkLibraryStatus::available);
    } else {
        vendor().server().overrideNext(demo::DemoAccountApi::workLibraryPath,
                                       demo::DemoResponse::withBody(503, QByteArrayLiteral("{}")));
        test::runTask(_controller->refreshWorkLibrary());
        ASSERT_EQ(_controller->workLibraryStatus(), ReaderWorkLibraryStatus::unavailable);
    }
    test::settle();
    EXPECT_EQ(_window->navigator()->depth(), 3);
    // shownReader is null because the plain page is on top, not because the reader was removed.
    EXPECT_EQ(shownReader(), nullptr) << "the page above stays on top";
    EXPECT_FALSE(reader->isHidden());
}

INSTANTIATE_TEST_SUITE_P(Outcomes, PublicationAccessGuardRefreshTest,
                         ::testing::Values(Refresh::underWay, Refresh::failed),
                         [](const ::testing::TestParamInfo<Refresh> &info) {
                             // Names the two rows in test output.
                             return std::string(info.param == Refresh::underWay ? "UnderWay" : "Failed");
                         });

// Guards against the reader's sheets and the marker list's dialogs staying over the home, where their
// callbacks would reach the pages the guard removed.
TEST_F(PublicationAccessGuardTest, TheDialogsAndSheetsOfTheClosedPagesCloseWithThem)
{
    signIn(vendor().reader());
    openGuarded(vendor().reader().entitledWorkIds.first());
    PublicationChapterReaderScreen *reader = shownReader();
    ASSERT_NE(reader, nullptr);
    // One settings sheet sits over the reader and one removal dialog over the bookmark list,
    // giving two overlays. Both results must still be pending when the sign-out starts.
    auto settings = ReadingSettingsSheet::open(reader, reader->appearanceSettings(), {});
    reader->openBookmarks();
    test::settle();
    auto *list = qobject_cast<BookmarkListScreen *>(_window->navigator()->top());
    ASSERT_NE(list, nullptr);
    std::optional<PendingResult<bool>> removal = BookmarkRemovalDialog::show(list);
    ASSERT_TRUE(removal);
    ASSERT_EQ(_window->overlayHost()->overlayCount(), 2);

    test::runTask(_controller->signOut());
    ASSERT_TRUE(test::eventually([this] { return _window->navigator()->top() == _window->home(); }));
    // Both overlays close with the pages they belonged to, and each result finishes without a
    // value.
    EXPECT_EQ(_window->overlayHost()->overlayCount(), 0);
    EXPECT_TRUE(settings.isDone());
    EXPECT_EQ(settings.value(), std::nullopt);
    EXPECT_TRUE(removal->isDone());
    EXPECT_EQ(removal->value(), std::nullopt) << "closed with the page: no answer";
}

} // namespace
} // namespace lunveris
