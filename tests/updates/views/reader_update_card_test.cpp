/*
 * Tests the Reader update card, which shows the installed build, checks for a release and then
 * drives download, verification, confirmation and launch of the installer. It also tests the
 * update dialog and settings panel that host the card. A stepped client holds each asynchronous
 * step behind a manual gate, so a test can inspect the card between stages and then open the gate
 * to let the coroutine go on. The fixture builds cards inside a shown window that holds
 * translations and an overlay host, and finds each card part by its object name. TearDown opens
 * every gate so no installation stays suspended once a test ends.
 */
#include "updates/views/reader_update_card.h"

#include "i18n/central_translation_provider.h"
#include "i18n/reader_interface_languages.h"
#include "i18n/reader_localizations.h"
#include "platform/errors.h"
#include "support/manual_gate.h"
#include "support/policy_state_driver.h"
#include "support/shipped_translations.h"
#include "ui/overlay_host.h"
#include "ui/widget_test_window.h"
#include "updates/cancellation_token.h"
#include "updates/reader_installer_verification_exception.h"
#include "updates/reader_release_manifest.h"
#include "updates/reader_runtime_policy_controller.h"
#include "updates/reader_update_cancelled.h"
#include "updates/reader_update_client.h"
#include "updates/views/reader_runtime_policy_scope.h"
#include "updates/views/reader_settings_panel.h"
#include "updates/views/reader_update_dialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

QString cardText(QStringView identifier)
{
    // Resolves the identifier in the shipped English translations, so expectations compare against
    // the very text the card displays. The result is dereferenced, so the identifier must exist.
    return *test::shippedTranslations()->resolve(ReaderInterfaceLanguages::localeFor(u"en"_s), identifier);
}

ReaderReleaseManifest cardRelease(const QString &version)
{
    const QString filename = u"LunverisReader-%1-windows-x64-setup.exe"_s.arg(version);
    // The remaining fields are fixed: a 64-character string of 'a' and the number 1000.
    return ReaderReleaseManifest::fromPolicy(
        QUrl(u"https://reader.lunveris.example/downloads/reader/%1/%2"_s.arg(version, filename)), filename,
        QString(64, u'a'), 1000, version);
}

/// An update client whose check and installation the test drives step by step.
class SteppedUpdateClient final : public ReaderUpdateClient {
public:
    QCoro::Task<ReaderReleaseManifest> check() override
    {
        // The card stays at the checking stage until a test opens this gate.
        co_await checkGate;
        // A set failure is thrown in place of an answer, so the version returned below is ignored
        // for failing rows.
        if (checkFailure) {
            std::rethrow_exception(checkFailure);
        }
        co_return cardRelease(checkedVersion);
    }

    QCoro::Task<QString> downloadAndLaunch(ReaderReleaseManifest release, CancellationToken token,
                                           ReaderUpdateCallbacks callbacks) override
    {
        // Counts calls so tests can prove that cards joining a running installation never start a
        // second one.
        ++installations;
        installed = release.latestVersion();
        // The flag is set the moment the card cancels, before the gate opens, which lets tests see
        // that the cancel reached the client.
        token.onCancel([this] { cancelled = true; });
        // Every fraction is reported before the first suspension, so the card already shows the
        // last one when the install press returns. The default list ends at 1.5, which the card
        // clamps to 1.0.
        for (const double fraction : fractions) {
            callbacks.onProgress(fraction);
        }
        co_await downloadGate;
        // Cancellation is checked only after the download gate opens, so a cancelled card changes
        // stage only once a test opens the gate. It also takes precedence over a set download
        // failure.
        if (token.isCancelled()) {
            throw ReaderUpdateCancelled();
        }
        if (downloadFailure) {
            std::rethrow_exception(downloadFailure);
        }
        callbacks.onVerified();
        // The confirmation answer comes from the card, which shows a dialog in the overlay host.
        // It is recorded so tests can tell yes, no and never asked apart.
        QCoro::Task<bool> confirming = callbacks.confirm(u"/tmp/setup.exe"_s);
        confirmed = co_await std::move(confirming);
        // A declined confirmation ends the same way as a cancelled download.
        if (!*confirmed) {
            throw ReaderUpdateCancelled();
        }
        // The quit action runs only after this gate opens, so tests can see the launching stage
        // with no quit yet.
        callbacks.onLaunching();
        co_await launchGate;
        co_return u"/tmp/setup.exe"_s;
    }

    ReaderBinaryUpdateDelivery binaryUpdateDelivery() const override
    {
        return ReaderBinaryUpdateDelivery::directInstaller;
    }

    // Each gate holds one suspension point: the check, the download before verification, and the
    // launch.
    test::ManualGate checkGate;
    test::ManualGate downloadGate;
    test::ManualGate launchGate;
    QString checkedVersion = u"1.1.25.3"_s;
    std::exception_ptr checkFailure;
    std::exception_ptr downloadFailure;
    // The values lie outside and inside 0..1, to exercise the card's clamping.
    QList<double> fractions = {-0.5, 0.25, 1.5};
    int installations = 0;
    QString installed;
    bool cancelled = false;
    // Empty until the card answers the confirmation.
    std::optional<bool> confirmed;
};

/// A window with translations and an overlay host, holding one card.
class CardWindow final : public QWidget {
public:
    // The localizations, layout and overlay host are all parented to the window, so Qt deletes
    // them with it. Cards added to the layout are deleted with it too.
    CardWindow()
    {
        localizations = new ReaderLocalizations(test::shippedTranslations(), u"en"_s, u"en"_s,
                                                SelectLocaleCallback(), this);
        layout = new QVBoxLayout(this);
        overlays = new OverlayHost(this);
    }

    ReaderLocalizations *localizations = nullptr;
    QVBoxLayout *layout = nullptr;
    OverlayHost *overlays = nullptr;
};

class ReaderUpdateCardTest : public ::testing::Test {
protected:
    // The 800 by 600 size is the baseline; the panel tests resize the window below it.
    void SetUp() override { test::showActiveWindow(_window, QSize(800, 600)); }

    // Overlays are closed and every gate opened, and then events are flushed, so suspended
    // coroutines run to their end before the window and client are destroyed.
    void TearDown() override
    {
        _window.overlays->closeAll();
        _client->checkGate.open();
        _client->downloadGate.open();
        _client->launchGate.open();
        test::flushEvents();
    }

    ReaderUpdateCard *makeCard(std::optional<ReaderReleaseManifest> release = std::nullopt)
    {
        // The version "1.1.24" and build "27" are shown together as 1.1.24.27. Without a release,
        // the card starts idle unless the client already has an installation running.
        auto *card = new ReaderUpdateCard(_client, u"1.1.24"_s, u"27"_s, std::move(release));
        // Quits are counted rather than performed, so tests can assert when the launch would end
        // the app.
        card->setQuitAction([this] { ++_quits; });
        _window.layout->addWidget(card);
        // Flushing lets the card settle into its first stage before the test inspects it.
        test::flushEvents();
        return card;
    }

    // Looks a part up by object name. Callers dereference the result, so every key used must exist
    // in the card.
    template <typename T = QWidget> static T *part(ReaderUpdateCard *card, const char *key)
    {
        return card->findChild<T *>(QString::fromLatin1(key));
    }

    // isVisible is true only when the widget and all its ancestors are shown, so a part inside a
    // hidden row counts as hidden.
    static bool shown(ReaderUpdateCard *card, const char *key) { return part(card, key)->isVisible(); }

    /// The status row's text, or nothing while the row is hidden.
    static std::optional<QString> status(ReaderUpdateCard *card)
    {
        if (!shown(card, "reader-update-status")) {
            return std::nullopt;
        }
        return part<QLabel>(card, "reader-update-status-text")->text();
    }

    static void press(ReaderUpdateCard *card, const char *key)
    {
        auto *button = part<QPushButton>(card, key);
        // A disabled or hidden button fails here instead of being clicked silently. As gtest's
        // ASSERT only returns from this helper, the calling test goes on after a failure.
        ASSERT_TRUE(button->isVisible());
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        test::flushEvents();
    }

    ReaderUpdateConfirmation *confirmation() const
    {
        // Returns null when no overlay is open or when the top overlay is another kind of widget.
        return qobject_cast<ReaderUpdateConfirmation *>(_window.overlays->topOverlay());
    }

    // Held through a shared pointer because cards, dialogs and the policy scope all take the same
    // client.
    std::shared_ptr<SteppedUpdateClient> _client = std::make_shared<SteppedUpdateClient>();
    // Declared after the client, so the window and its cards are destroyed before the client.
    CardWindow _window;
    int _quits = 0;
};

TEST_F(ReaderUpdateCardTest, ShowsTheInstalledBuildAndNoStatusBeforeACheck)
{
    ReaderUpdateCard *card = makeCard();

    EXPECT_EQ(card->objectName(), u"reader-update-card"_s);
    EXPECT_EQ(card->stage(), ReaderUpdateStage::idle);
    // The label joins the translated caption, ": " and version.build.
    EXPECT_EQ(part<QLabel>(card, "reader-update-installed-version")->text(),
              cardText(u"reader.reader_version") + u": 1.1.24.27"_s);
    EXPECT_FALSE(shown(card, "reader-update-latest-version"));
    EXPECT_EQ(status(card), std::nullopt);
    EXPECT_FALSE(shown(card, "reader-update-progress"));
    EXPECT_EQ(part<QPushButton>(card, "reader-update-check")->text(), cardText(u"reader.check_for_updates"));
    EXPECT_TRUE(part<QPushButton>(card, "reader-update-check")->isEnabled());
    EXPECT_FALSE(shown(card, "reader-update-install"));
    EXPECT_FALSE(shown(card, "reader-update-cancel"));
}

TEST_F(ReaderUpdateCardTest, ANewerReleaseHandedInStartsAtAvailable)
{
    // A release newer than the installed build starts the card at available without any check.
    ReaderUpdateCard *card = makeCard(cardRelease(u"1.1.25.3"_s));

    EXPECT_EQ(card->stage(), ReaderUpdateStage::available);
    EXPECT_EQ(part<QLabel>(card, "reader-update-latest-version")->text(),
              cardText(u"reader.latest_version") + u": 1.1.25.3"_s);
    EXPECT_EQ(status(card), cardText(u"reader.update_available"));
    EXPECT_TRUE(shown(card, "reader-update-install"));
    EXPECT_EQ(part<QPushButton>(card, "reader-update-install")->text(), cardText(u"reader.install_update"));

    // The installed build handed in is known, and not offered.
    ReaderUpdateCard *same = makeCard(cardRelease(u"1.1.24.27"_s));
    EXPECT_EQ(same->stage(), ReaderUpdateStage::idle);
    EXPECT_TRUE(shown(same, "reader-update-latest-version"));
    EXPECT_FALSE(shown(same, "reader-update-install"));
}

/// A check's answer and what the card then shows.
struct CardCheckCase {
    std::string name;
    // The version the stepped check returns; fails makes the check throw an IoError instead.
    QString version;
    bool fails;
    ReaderUpdateStage stage;
    // A translation identifier, resolved with cardText when the test compares.
    const char16_t *status;
    bool install;
};

class ReaderUpdateCardCheckTest : public ReaderUpdateCardTest,
                                  public ::testing::WithParamInterface<CardCheckCase> {};

TEST_P(ReaderUpdateCardCheckTest, ShowsWhatTheCheckFound)
{
    const CardCheckCase &row = GetParam();
    _client->checkedVersion = row.version;
    if (row.fails) {
        _client->checkFailure = std::make_exception_ptr(IoError(u"No network."_s));
    }
    ReaderUpdateCard *card = makeCard();

    press(card, "reader-update-check");
    // The check button stays disabled while the check runs and is enabled again after any answer.
    EXPECT_EQ(card->stage(), ReaderUpdateStage::checking);
    EXPECT_EQ(status(card), cardText(u"reader.checking_for_updates"));
    EXPECT_TRUE(shown(card, "reader-update-status"));
    EXPECT_FALSE(part<QPushButton>(card, "reader-update-check")->isEnabled());
    _client->checkGate.open();
    test::flushEvents();

    EXPECT_EQ(card->stage(), row.stage);
    EXPECT_EQ(status(card), cardText(row.status));
    EXPECT_EQ(shown(card, "reader-update-install"), row.install);
    EXPECT_TRUE(part<QPushButton>(card, "reader-update-check")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ReaderUpdateCardCheckTest,
    ::testing::Values(CardCheckCase{"Newer", u"1.1.25.3"_s, false, ReaderUpdateStage::available,
                                    u"reader.update_available", true},
                      CardCheckCase{"TheInstalledBuild", u"1.1.24.27"_s, false, ReaderUpdateStage::current,
                                    u"reader.no_update_available", false},
                      CardCheckCase{"Older", u"1.1.23.99"_s, false, ReaderUpdateStage::current,
                                    u"reader.no_update_available", false},
                      CardCheckCase{"Failed", u"1.1.25.3"_s, true, ReaderUpdateStage::failed,
                                    u"reader.unable_check_updates", false}),
    [](const ::testing::TestParamInfo<CardCheckCase> &info) { return info.param.name; });

TEST_F(ReaderUpdateCardTest, InstallsWithProgressVerificationAndConfirmationAndThenQuits)
{
    // The last fraction reported is 0.25, so the -0.5 before it leaves no trace.
    _client->fractions = {-0.5, 0.25};
    ReaderUpdateCard *card = makeCard(cardRelease(u"1.1.25.3"_s));

    press(card, "reader-update-install");
    EXPECT_EQ(_client->installed, u"1.1.25.3"_s);
    EXPECT_EQ(card->stage(), ReaderUpdateStage::downloading);
    EXPECT_EQ(status(card), cardText(u"reader.downloading_update"));
    EXPECT_TRUE(shown(card, "reader-update-progress"));
    EXPECT_EQ(card->progress(), 0.25);
    // The bar maps a fraction onto 0..1000, so 0.25 gives 250.
    EXPECT_EQ(part<QProgressBar>(card, "reader-update-progress")->value(), 250);
    EXPECT_TRUE(shown(card, "reader-update-cancel"));
    EXPECT_FALSE(shown(card, "reader-update-install"));
    EXPECT_FALSE(part<QPushButton>(card, "reader-update-check")->isEnabled());

    _client->downloadGate.open();
    test::flushEvents();
    EXPECT_EQ(card->stage(), ReaderUpdateStage::verified);
    EXPECT_EQ(status(card), cardText(u"reader.update_verified"));
    // Progress and cancel disappear once the download is verified, because the installation can no
    // longer be cancelled from the card.
    EXPECT_FALSE(shown(card, "reader-update-progress"));
    EXPECT_FALSE(shown(card, "reader-update-cancel"));
    ReaderUpdateConfirmation *dialog = confirmation();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"reader-update-confirmation-title"_s)->text(),
              cardText(u"reader.confirm_reader_update"));
    EXPECT_EQ(dialog->findChild<QLabel *>(u"reader-update-confirmation-message"_s)->text(),
              cardText(u"reader.confirm_reader_update_message"));
    EXPECT_EQ(dialog->cancelButton()->text(), cardText(u"reader.cancel"));
    EXPECT_EQ(dialog->installButton()->text(), cardText(u"reader.install_update"));
    // Neither Escape nor a tap outside answers it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    test::flushEvents();
    ASSERT_EQ(confirmation(), dialog);
    // The confirmation puts focus on its cancel button, so a stray Enter or Space declines.
    EXPECT_EQ(QApplication::focusWidget(), dialog->cancelButton());

    QTest::mouseClick(dialog->installButton(), Qt::LeftButton);
    test::flushEvents();
    EXPECT_EQ(_client->confirmed, true);
    EXPECT_EQ(card->stage(), ReaderUpdateStage::launching);
    EXPECT_EQ(status(card), cardText(u"reader.launching_installer"));
    EXPECT_EQ(_quits, 0);
    _client->launchGate.open();
    test::flushEvents();
    // The quit action runs once, after the launch gate opens.
    EXPECT_EQ(_quits, 1);
}

TEST_F(ReaderUpdateCardTest, ClampsTheProgressToTheBar)
{
    _client->fractions = {1.5};
    ReaderUpdateCard *card = makeCard(cardRelease(u"1.1.25.3"_s));
    press(card, "reader-update-install");
    // 1.5 is clamped to 1.0, which the bar shows as 1000.
    EXPECT_EQ(card->progress(), 1.0);
    EXPECT_EQ(part<QProgressBar>(card, "reader-update-progress")->value(), 1000);
}

TEST_F(ReaderUpdateCardTest, CancellingTheDownloadEndsAtCancelledWithTheCheckEnabledAgain)
{
    ReaderUpdateCard *card = makeCard(cardRelease(u"1.1.25.3"_s));
    press(card, "reader-update-install");

    press(card, "reader-update-cancel");
    // The client already sees the cancel, yet the stage changes only after the download gate
    // opens.
    EXPECT_TRUE(_client->cancelled);
    _client->downloadGate.open();
    test::flushEvents();

    EXPECT_EQ(card->stage(), ReaderUpdateStage::cancelled);
    EXPECT_EQ(status(card), cardText(u"reader.download_cancelled"));
    // A cancelled card can check again, and no quit happens.
    EXPECT_TRUE(part<QPushButton>(card, "reader-update-check")->isEnabled());
    EXPECT_FALSE(shown(card, "reader-update-cancel"));
    EXPECT_EQ(_quits, 0);
}

TEST_F(ReaderUpdateCardTest, DecliningTheConfirmationEndsAtCancelled)
{
    ReaderUpdateCard *card = makeCard(cardRelease(u"1.1.25.3"_s));
    press(card, "reader-update-install");
    _client->downloadGate.open();
    test::flushEvents();
    ASSERT_NE(confirmation(), nullptr);

    // Space activates the focused cancel button, which declines the confirmation.
    QTest::keyClick(confirmation()->cancelButton(), Qt::Key_Space);
    test::flushEvents();

    EXPECT_EQ(_client->confirmed, false);
    EXPECT_EQ(card->stage(), ReaderUpdateStage::cancelled);
    EXPECT_EQ(status(card), cardText(u"reader.download_cancelled"));
    // Declining also removes the confirmation from the overlay host.
    EXPECT_EQ(_window.overlays->overlayCount(), 0);
}

/// An installation's failure and the card's text for it.
struct CardFailureCase {
    std::string name;
    // A factory, so each test run throws its own new exception.
    std::function<std::exception_ptr()> failure;
    const char16_t *status;
    // Expected values of the card's updateFailed and installerVerificationFailed.
    bool updateFailed;
    bool verificationFailed;
};

class ReaderUpdateCardFailureTest : public ReaderUpdateCardTest,
                                    public ::testing::WithParamInterface<CardFailureCase> {};

TEST_P(ReaderUpdateCardFailureTest, NamesWhatFailed)
{
    _client->downloadFailure = GetParam().failure();
    ReaderUpdateCard *card = makeCard(cardRelease(u"1.1.25.3"_s));
    press(card, "reader-update-install");
    _client->downloadGate.open();
    test::flushEvents();

    EXPECT_EQ(card->stage(), ReaderUpdateStage::failed);
    EXPECT_EQ(status(card), cardText(GetParam().status));
    EXPECT_EQ(card->updateFailed(), GetParam().updateFailed);
    EXPECT_EQ(card->installerVerificationFailed(), GetParam().verificationFailed);
    // The check gate stays closed, so the card is still checking when the flags below are read.
    // They are therefore cleared when a check starts, not when it answers.
    EXPECT_TRUE(part<QPushButton>(card, "reader-update-check")->isEnabled());

    // A new check clears both flags.
    press(card, "reader-update-check");
    EXPECT_FALSE(card->updateFailed());
    EXPECT_FALSE(card->installerVerificationFailed());
}

// Only the verification exception sets the verification flag; an IO error and a state error both
// end at the generic update-failed text.
INSTANTIATE_TEST_SUITE_P(
    Failures, ReaderUpdateCardFailureTest,
    ::testing::Values(
        CardFailureCase{"Verification",
                        [] { return std::make_exception_ptr(ReaderInstallerVerificationException()); },
                        u"reader.installer_verification_failed", false, true},
        CardFailureCase{"Network",
                        [] { return std::make_exception_ptr(IoError(u"The HTTP exchange failed."_s)); },
                        u"reader.update_failed", true, false},
        CardFailureCase{"Launch",
                        [] {
                            return std::make_exception_ptr(
                                StateError(u"Windows installers cannot be started on this platform."_s));
                        },
                        u"reader.update_failed", true, false}),
    [](const ::testing::TestParamInfo<CardFailureCase> &info) { return info.param.name; });

// A card removed while it installs cannot ask any more: the installation is told no and nothing starts.
TEST_F(ReaderUpdateCardTest, ARemovedCardAnswersTheConfirmationWithNo)
{
    ReaderUpdateCard *card = makeCard(cardRelease(u"1.1.25.3"_s));
    press(card, "reader-update-install");

    // The card is deleted while the download gate is still closed. When the gate opens, the client
    // asks for confirmation and nothing is left to show it.
    delete card;
    _client->downloadGate.open();
    test::flushEvents();

    EXPECT_EQ(_client->confirmed, false);
    EXPECT_EQ(_window.overlays->overlayCount(), 0);
    EXPECT_EQ(_quits, 0);
}

TEST_F(ReaderUpdateCardTest, TheUpdateDialogStaysWhileItsCardInstalls)
{
    // The dialog shares the fixture's client, so its card starts at available from the release
    // handed in.
    auto content = std::make_unique<ReaderUpdateDialog>(cardRelease(u"1.1.25.3"_s), _client);
    ReaderUpdateDialog *dialog = content.get();
    DialogOptions options;
    // The dialog is made non-dismissible, so only an explicit close can end it.
    options.dismissible = false;
    auto closed = _window.overlays->showDialog(std::move(content), options);
    test::flushEvents();
    ReaderUpdateCard *card = dialog->card();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->stage(), ReaderUpdateStage::available);
    // The dialog shows no title label of its own.
    EXPECT_EQ(dialog->findChild<QLabel *>(u"reader-update-dialog-title"_s), nullptr);
    // The dialog's card gets a quit action that does nothing, since makeCard did not build it.
    card->setQuitAction([] {});

    press(card, "reader-update-install");
    EXPECT_TRUE(dialog->isInstalling());
    // close() refuses while the card installs, and Escape from inside the card leaves the dialog
    // on top.
    EXPECT_FALSE(dialog->close());
    QTest::keyClick(part<QPushButton>(card, "reader-update-cancel"), Qt::Key_Escape);
    test::flushEvents();
    EXPECT_EQ(_window.overlays->topOverlay(), dialog);
    EXPECT_FALSE(dialog->findChild<QPushButton *>(u"reader-update-dialog-close"_s)->isEnabled());

    press(card, "reader-update-cancel");
    _client->downloadGate.open();
    test::flushEvents();
    // Once the cancelled installation has ended, the dialog can close and leaves no overlay
    // behind.
    EXPECT_FALSE(dialog->isInstalling());
    EXPECT_TRUE(dialog->close());
    test::flushEvents();
    EXPECT_EQ(_window.overlays->overlayCount(), 0);
}

// A surface closed under a running installation (the policy shell closes every overlay) used to leave
// the download running unseen, and every card made meanwhile failed with "A Reader update is already
// active.".
TEST_F(ReaderUpdateCardTest, ACardMadeWhileItsClientInstallsJoinsTheInstallation)
{
    ReaderUpdateCard *first = makeCard(cardRelease(u"1.1.25.3"_s));
    press(first, "reader-update-install");
    // Made with no release, this card still finds the client's running installation and joins it.
    ReaderUpdateCard *joined = makeCard();

    EXPECT_EQ(joined->stage(), ReaderUpdateStage::downloading);
    EXPECT_EQ(status(joined), cardText(u"reader.downloading_update"));
    // It takes the last reported progress: the default fractions end at 1.5, which is clamped to
    // 1.0.
    EXPECT_EQ(joined->progress(), 1.0);
    ASSERT_TRUE(joined->release().has_value());
    EXPECT_EQ(joined->release()->latestVersion(), u"1.1.25.3"_s);
    EXPECT_TRUE(joined->isInstalling());
    EXPECT_FALSE(joined->isPristine());

    // Cancelling from the joined card cancels the shared installation, so both cards end cancelled
    // after one installation.
    press(joined, "reader-update-cancel");
    EXPECT_TRUE(_client->cancelled);
    _client->downloadGate.open();
    test::flushEvents();
    EXPECT_EQ(first->stage(), ReaderUpdateStage::cancelled);
    EXPECT_EQ(joined->stage(), ReaderUpdateStage::cancelled);
    EXPECT_EQ(_client->installations, 1);

    // Once it has ended, a new card starts as any other.
    EXPECT_EQ(makeCard()->stage(), ReaderUpdateStage::idle);
}

TEST_F(ReaderUpdateCardTest, TheCardThatJoinedLastAsksForTheConfirmation)
{
    ReaderUpdateCard *first = makeCard(cardRelease(u"1.1.25.3"_s));
    press(first, "reader-update-install");
    // The card that started the installation is gone, so the confirmation can only come from the
    // joined card.
    delete first;
    ReaderUpdateCard *joined = makeCard();
    ASSERT_EQ(joined->stage(), ReaderUpdateStage::downloading);

    _client->downloadGate.open();
    test::flushEvents();
    EXPECT_EQ(joined->stage(), ReaderUpdateStage::verified);
    ASSERT_NE(confirmation(), nullptr);
    QTest::mouseClick(confirmation()->installButton(), Qt::LeftButton);
    test::flushEvents();
    // The confirmation shown by the joined card answers yes, and the launch proceeds through it,
    // still after one installation.
    EXPECT_EQ(_client->confirmed, true);
    EXPECT_EQ(joined->stage(), ReaderUpdateStage::launching);
    _client->launchGate.open();
    test::flushEvents();
    EXPECT_EQ(_quits, 1);
    EXPECT_EQ(_client->installations, 1);
}

/// The update dialog and the settings panel under a runtime policy that offers an optional update, with
/// the test's update client.
class ReaderUpdateSurfaceTest : public ReaderUpdateCardTest {
protected:
    // The policy is driven to an optional update so the surfaces offer the update card. The scope
    // and the Settings button are parented to the window, which owns them, and the button anchors
    // the surfaces opened in each test.
    void SetUp() override
    {
        ReaderUpdateCardTest::SetUp();
        _policy.reach(ReaderAccessState::optionalUpdate);
        new ReaderRuntimePolicyScope(_policy.controller(), _client, &_window);
        _control = new QPushButton(u"Settings"_s, &_window);
        _window.layout->addWidget(_control, 0, Qt::AlignRight);
        test::flushEvents();
    }

    /// Installs from the card of the surface on top.
    ReaderUpdateCard *installOnTop()
    {
        // Returns null, without pressing anything, when the top surface holds no card.
        ReaderUpdateCard *card = _window.overlays->topOverlay()->findChild<ReaderUpdateCard *>();
        if (card != nullptr) {
            // The card's quit action is replaced with one that does nothing, since the launch may
            // run during TearDown.
            card->setQuitAction([] {});
            press(card, "reader-update-install");
        }
        return card;
    }

    void tapOutside()
    {
        QWidget *top = _window.overlays->topOverlay();
        // Clicks near the top-left corner of the overlay's parent, outside the surface itself.
        QTest::mouseClick(top->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
        test::flushEvents();
    }

    test::PolicyStateDriver _policy;
    QPushButton *_control = nullptr;
};

TEST_F(ReaderUpdateSurfaceTest, TheOptionalUpdatesDialogStaysOnATapOutsideWhileItsCardInstalls)
{
    // The returned future stays unready while the dialog is open, and becomes ready only once it
    // closes.
    auto opened = showReaderUpdateDialog(_control, _policy.controller(), _client);
    test::flushEvents();
    ASSERT_EQ(_window.overlays->overlayCount(), 1);
    ReaderUpdateCard *card = installOnTop();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->isInstalling());

    tapOutside();
    EXPECT_EQ(_window.overlays->overlayCount(), 1);
    // While the card installs, a tap outside neither removes the dialog nor completes the future.
    EXPECT_FALSE(opened.isReady());

    press(card, "reader-update-cancel");
    _client->downloadGate.open();
    test::flushEvents();
    tapOutside();
    // After the installation ends, the same tap dismisses the dialog.
    EXPECT_EQ(_window.overlays->overlayCount(), 0);
}

// After the policy shell closed every overlay, the dialog opened again showed a fresh card whose install
// failed with "A Reader update is already active.".
TEST_F(ReaderUpdateSurfaceTest, AnUpdateDialogOpenedDuringAnInstallationShowsItAndStays)
{
    ReaderUpdateCard *first = makeCard(cardRelease(u"1.1.25.3"_s));
    press(first, "reader-update-install");
    // The first card is deleted with its installation still running, before the dialog is opened.
    delete first;
    auto opened = showReaderUpdateDialog(_control, _policy.controller(), _client);
    test::flushEvents();
    auto *dialog = qobject_cast<ReaderUpdateDialog *>(_window.overlays->topOverlay());
    ASSERT_NE(dialog, nullptr);
    // The dialog's new card joins the running installation rather than starting at available.
    EXPECT_EQ(dialog->card()->stage(), ReaderUpdateStage::downloading);
    EXPECT_TRUE(shown(dialog->card(), "reader-update-cancel"));
    // While the joined card installs, the close button is disabled, close() refuses and a tap
    // outside leaves the dialog on top.
    EXPECT_FALSE(dialog->findChild<QPushButton *>(u"reader-update-dialog-close"_s)->isEnabled());
    EXPECT_FALSE(dialog->close());
    tapOutside();
    EXPECT_EQ(_window.overlays->topOverlay(), dialog);

    press(dialog->card(), "reader-update-cancel");
    _client->downloadGate.open();
    test::flushEvents();
    EXPECT_EQ(dialog->card()->stage(), ReaderUpdateStage::cancelled);
    // Cancelling through the dialog ends the one installation, after which the dialog can close.
    EXPECT_EQ(_client->installations, 1);
    EXPECT_TRUE(dialog->close());
}

struct PanelDismissalCase {
    const char *name;
    // 800 and 599 are the widths for the Popup and Sheet rows; escape chooses Escape over a tap
    // outside.
    int windowWidth;
    bool escape;
};

class ReaderSettingsPanelDismissalTest : public ReaderUpdateSurfaceTest,
                                         public ::testing::WithParamInterface<PanelDismissalCase> {};

TEST_P(ReaderSettingsPanelDismissalTest, ThePanelStaysWhileItsCardInstalls)
{
    // The window is resized before the panel opens, so the panel takes the form that fits the
    // width.
    _window.resize(GetParam().windowWidth, 600);
    test::flushEvents();
    auto opened = openReaderSettingsPanel(_control);
    test::flushEvents();
    ASSERT_EQ(_window.overlays->overlayCount(), 1);
    ReaderUpdateCard *card = installOnTop();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->isInstalling());
    // The same dismissal runs twice: once while the card installs, when it must fail, and once
    // after the installation ends, when it must close the panel.
    const auto dismiss = [&] {
        if (GetParam().escape) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            test::flushEvents();
        } else {
            tapOutside();
        }
    };

    dismiss();
    EXPECT_EQ(_window.overlays->overlayCount(), 1);
    EXPECT_FALSE(opened.isReady());

    press(card, "reader-update-cancel");
    _client->downloadGate.open();
    test::flushEvents();
    dismiss();
    EXPECT_EQ(_window.overlays->overlayCount(), 0);
}

// Four rows cover each form with each way of dismissing it.
INSTANTIATE_TEST_SUITE_P(Surfaces, ReaderSettingsPanelDismissalTest,
                         ::testing::Values(PanelDismissalCase{"PopupTapOutside", 800, false},
                                           PanelDismissalCase{"PopupEscape", 800, true},
                                           PanelDismissalCase{"SheetTapOutside", 599, false},
                                           PanelDismissalCase{"SheetEscape", 599, true}),
                         [](const ::testing::TestParamInfo<PanelDismissalCase> &info) {
                             // The name is a C string, so it is converted to the std::string that
                             // gtest expects.
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace lunveris
