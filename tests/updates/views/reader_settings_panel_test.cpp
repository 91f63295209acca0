/*
 * Widget tests for the reader settings panel. PanelWindow supplies localizations, a settings
 * button at the end of its top row and an overlay host; open() shows the window at a given width,
 * opens the panel from the button and returns the top overlay. At 600 pixels wide the panel
 * appears as a popup and at 599 as a bottom sheet, and Arabic mirrors the layout. A second fixture
 * hosts the button inside the runtime policy shell, driven by PolicyStateDriver, to check that the
 * panel's update card shares the shell's client and release decision.
 */
#include "updates/views/reader_settings_panel.h"

#include "i18n/central_translation_provider.h"
#include "i18n/reader_interface_languages.h"
#include "i18n/reader_localizations.h"
#include "screens/reader_runtime_policy_shell.h"
#include "support/policy_state_driver.h"
#include "support/run_task.h"
#include "support/shipped_translations.h"
#include "ui/overlay_host.h"
#include "ui/page_navigator.h"
#include "ui/widget_test_window.h"
#include "updates/reader_runtime_policy_controller.h"
#include "updates/reader_update_service.h"
#include "updates/views/reader_runtime_policy_scope.h"
#include "updates/views/reader_update_card.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using State = ReaderAccessState;

QString panelText(const QString &language, QStringView identifier)
{
    // The lookup result is dereferenced, so the identifier must exist in the shipped translations
    // for that language's locale.
    return *test::shippedTranslations()->resolve(ReaderInterfaceLanguages::localeFor(language), identifier);
}

/// A window with translations, an overlay host and a settings control at the end of its top row.
class PanelWindow final : public QWidget {
public:
    explicit PanelWindow(const QString &language)
    {
        // Parented to the window, so it is destroyed along with it.
        localizations = new ReaderLocalizations(test::shippedTranslations(), language, language,
                                                SelectLocaleCallback(), this);
        auto *layout = new QVBoxLayout(this);
        auto *row = new QHBoxLayout;
        // The stretch pushes the button to the row's end, which the placement checks rely on.
        row->addStretch(1);
        control = new QPushButton(u"Settings"_s, this);
        row->addWidget(control);
        layout->addLayout(row);
        layout->addStretch(1);
        overlays = new OverlayHost(this);
    }

    ReaderLocalizations *localizations = nullptr;
    QPushButton *control = nullptr;
    OverlayHost *overlays = nullptr;
};

class ReaderSettingsPanelTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (_window) {
            // Layout direction is application-wide, so it is reset after the Arabic test; overlays
            // are closed and pending events processed before the window is destroyed.
            _window->overlays->closeAll();
        }
        test::flushEvents();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    /// Opens the panel in a window of width, the interface in language.
    QWidget *open(int width, const QString &language = u"en"_s)
    {
        // Only Arabic switches to right-to-left, and it does so before the window is built.
        if (language == u"ar") {
            QApplication::setLayoutDirection(Qt::RightToLeft);
        }
        _window = std::make_unique<PanelWindow>(language);
        test::showActiveWindow(*_window, QSize(width, 700));
        test::flushEvents();
        // The opener task is kept so a test can later check that it finished once the panel
        // closed.
        _opened.emplace(openReaderSettingsPanel(_window->control));
        test::flushEvents();
        return _window->overlays->topOverlay();
    }

    ReaderSettingsPanel *panel() const
    {
        // The panel is a child of the top overlay, whether that overlay is a popup or a sheet.
        return _window->overlays->topOverlay()->findChild<ReaderSettingsPanel *>();
    }

    std::unique_ptr<PanelWindow> _window;
    std::optional<QCoro::Task<void>> _opened;
};

TEST_F(ReaderSettingsPanelTest, AWindowOf600OpensAPopupBelowTheControlAtItsEnd)
{
    QWidget *popup = open(600);

    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->objectName(), u"lunveris-reader-settings-popup"_s);
    // The popup is at most 372 by 420, while the panel inside is exactly 348 by 396, 24 pixels
    // less each way.
    EXPECT_LE(popup->width(), 372);
    EXPECT_LE(popup->height(), 420);
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->objectName(), u"lunveris-reader-settings-panel"_s);
    EXPECT_EQ(panel()->size(), QSize(348, 396));
    const QRect control(_window->control->mapTo(_window.get(), QPoint(0, 0)), _window->control->size());
    const QRect shown(popup->mapTo(_window.get(), QPoint(0, 0)), popup->size());
    // The popup sits below the control, its right edge past the control's left edge and inside the
    // window.
    EXPECT_GE(shown.top(), control.bottom());
    EXPECT_GT(shown.right(), control.left());
    EXPECT_LE(shown.right(), _window->width());
    EXPECT_EQ(panel()->findChild<QLabel *>(u"lunveris-reader-settings-title"_s)->text(),
              panelText(u"en"_s, u"reader.settings"));
    ASSERT_NE(panel()->updateCard(), nullptr);

    // A tap outside closes it, and the opener completes.
    QTest::mouseClick(popup->parentWidget(), Qt::LeftButton, {}, QPoint(3, 600));
    test::flushEvents();
    EXPECT_EQ(_window->overlays->overlayCount(), 0);
    EXPECT_TRUE(_opened->isReady());
}

TEST_F(ReaderSettingsPanelTest, AWindowOf599OpensABottomSheet)
{
    QWidget *sheet = open(599);

    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->objectName(), u"lunveris-reader-settings-sheet"_s);
    // The sheet takes 54 percent of the 700 pixel height, about 378 pixels, with 2 pixels of
    // tolerance.
    EXPECT_NEAR(sheet->height(), 0.54 * 700, 2);
    const QRect shown(sheet->mapTo(_window.get(), QPoint(0, 0)), sheet->size());
    // The sheet's bottom edge is the window's last pixel row.
    EXPECT_EQ(shown.bottom(), _window->height() - 1);
    ASSERT_NE(panel(), nullptr);
    EXPECT_TRUE(panel()->updateCard()->isVisible());

    // Escape sent to the focused widget dismisses the sheet.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    test::flushEvents();
    EXPECT_EQ(_window->overlays->overlayCount(), 0);
}

TEST_F(ReaderSettingsPanelTest, RightToLeftThePopupOpensAtTheLeftEnd)
{
    QWidget *popup = open(800, u"ar"_s);

    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->objectName(), u"lunveris-reader-settings-popup"_s);
    const QRect shown(popup->mapTo(_window.get(), QPoint(0, 0)), popup->size());
    // In right-to-left the popup's right edge stays in the window's left half.
    EXPECT_LT(shown.right(), _window->width() / 2);
    EXPECT_GE(shown.left(), 0);
    EXPECT_EQ(panel()->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(panel()->findChild<QLabel *>(u"lunveris-reader-settings-title"_s)->text(),
              panelText(u"ar"_s, u"reader.settings"));
}

TEST_F(ReaderSettingsPanelTest, WithoutAScopeTheCardMakesItsOwnClient)
{
    open(800);

    ReaderUpdateCard *card = panel()->updateCard();
    EXPECT_EQ(card->release(), std::nullopt);
    EXPECT_EQ(card->stage(), ReaderUpdateStage::idle);
    // Outside the shell the card creates its own ReaderUpdateService rather than sharing one.
    EXPECT_NE(dynamic_cast<ReaderUpdateService *>(card->updateClient().get()), nullptr);
}

/// The panel under the runtime policy shell, opened from a control on the home page.
class ReaderSettingsPanelUnderShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _window = std::make_unique<QWidget>();
        new ReaderLocalizations(test::shippedTranslations(), u"en"_s, u"en"_s, SelectLocaleCallback(),
                                _window.get());
        auto *layout = new QVBoxLayout(_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The shell receives the driver's controller and update client plus a page factory; the
        // factory records the button in a QPointer, which becomes null if the page is destroyed.
        _shell = new ReaderRuntimePolicyShell(
            _policy.controller(), _policy.updateClient(),
            [this] {
                auto page = std::make_unique<QWidget>();
                auto *control = new QPushButton(u"Settings"_s, page.get());
                control->setObjectName(u"control"_s);
                _control = control;
                return page;
            },
            _window.get());
        layout->addWidget(_shell);
        _overlays = new OverlayHost(_window.get());
        test::showActiveWindow(*_window, QSize(1000, 700));
    }

    void TearDown() override
    {
        _overlays->closeAll();
        test::flushEvents();
    }

    ReaderSettingsPanel *openPanel()
    {
        _opened.emplace(openReaderSettingsPanel(_control));
        test::flushEvents();
        QWidget *top = _overlays->topOverlay();
        // Null when no overlay opened.
        return top != nullptr ? top->findChild<ReaderSettingsPanel *>() : nullptr;
    }

    test::PolicyStateDriver _policy;
    std::unique_ptr<QWidget> _window;
    ReaderRuntimePolicyShell *_shell = nullptr;
    OverlayHost *_overlays = nullptr;
    QPointer<QPushButton> _control;
    std::optional<QCoro::Task<void>> _opened;
};

TEST_F(ReaderSettingsPanelUnderShellTest, ANewerReleaseInTheDecisionIsOfferedAtOnce)
{
    _policy.reach(State::optionalUpdate);
    test::flushEvents();
    ASSERT_NE(_control, nullptr);
    // The check count is taken before opening, so an equal count afterwards shows the panel reused
    // the decision and started no new check.
    const int checks = _policy.checks();

    ReaderSettingsPanel *panel = openPanel();

    ASSERT_NE(panel, nullptr);
    ReaderUpdateCard *card = panel->updateCard();
    EXPECT_EQ(card->updateClient(), _policy.updateClient());
    ASSERT_TRUE(card->release().has_value());
    EXPECT_EQ(card->release()->latestVersion(), u"1.1.25.3"_s);
    EXPECT_EQ(card->stage(), ReaderUpdateStage::available);
    auto *install = card->findChild<QPushButton *>(u"reader-update-install"_s);
    ASSERT_NE(install, nullptr);
    EXPECT_TRUE(install->isVisible());
    EXPECT_EQ(install->text(), panelText(u"en"_s, u"reader.install_update"));
    EXPECT_EQ(_policy.checks(), checks);
}

TEST_F(ReaderSettingsPanelUnderShellTest, ANewDecisionRemakesACardThatWasNotUsed)
{
    _policy.reach(State::optionalUpdate);
    test::flushEvents();
    ReaderSettingsPanel *panel = openPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->updateCard()->stage(), ReaderUpdateStage::available);

    // The vendor names this build as the latest again: the offer goes.
    _policy.answer([](demo::DemoReleaseOptions &options) { options.policySequence = 2; });
    _policy.refresh();
    test::flushEvents();
    ASSERT_EQ(_policy.state(), State::current);

    // The card was never used, so it is rebuilt at idle with the release that names 1.1.24.27.
    EXPECT_EQ(panel->updateCard()->stage(), ReaderUpdateStage::idle);
    EXPECT_EQ(panel->updateCard()->release()->latestVersion(), u"1.1.24.27"_s);
}

} // namespace
} // namespace lunveris
