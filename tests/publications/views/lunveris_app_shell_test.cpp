/*
 * Widget tests for the application shell, which lays out an account control and a body that it is
 * handed. Above a window width of 960 it shows a navigation rail with a header; below that it
 * shows a compact header. Control labels appear from a width of 720. The fixture builds a window
 * holding the shell and an overlay host, with localizations whose language callback records each
 * chosen code. A test may call build again to switch language, direction or actions, and this
 * replaces the whole window. The tests check breakpoints, right-to-left mirroring, accessibility,
 * translated texts, the language popup, action callbacks, tab order and the disabled settings
 * control.
 */
#include "publications/views/lunveris_app_shell.h"

#include "design/lunveris_semantic_colors.h"
#include "i18n/central_translation_provider.h"
#include "i18n/reader_localizations.h"
#include "platform/resource_asset_reader.h"
#include "support/eventually.h"
#include "support/run_task.h"
#include "support/shipped_translations.h"
#include "ui/icon_text_button.h"
#include "ui/overlay_host.h"
#include "ui/widget_test_window.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <ostream>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

/// A window holding the shell with a stand-in account control and body, under an overlay host and a
/// translation context whose language choices are recorded.
class LunverisAppShellTest : public testing::Test {
protected:
    // Default setup: English texts, the system preference, the real language picker and no
    // settings action.
    void SetUp() override { build(u"en"_s, u"system"_s); }

    // Destroys the window first, together with its children (shell, localizations and host). The
    // application-wide direction set by the right-to-left tests is then restored so that it does
    // not leak into later tests.
    void TearDown() override
    {
        _window.reset();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // Assigning a new window deletes the previous one and all its Qt children, so every raw
    // pointer kept by the fixture is refreshed here. An empty onOpenSettings leaves the settings
    // control disabled. withLanguageAction swaps the real picker for a recorder.
    void build(const QString &languageCode, const QString &preference,
               LunverisAppShellAction onOpenSettings = {}, bool withLanguageAction = false)
    {
        _window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        _localizations = new ReaderLocalizations(
            test::shippedTranslations(), languageCode, preference,
            [this](QString chosen) -> QCoro::Task<void> {
                _choices.append(chosen);
                co_return;
            },
            _window.get());
        auto account = std::make_unique<QWidget>();
        account->setObjectName(u"account"_s);
        account->setFixedSize(120, 44);
        // Like the application's account control, it holds its own button from the start.
        (new QPushButton(u"Mara"_s, account.get()))->setObjectName(u"account-button"_s);
        auto body = std::make_unique<QWidget>();
        body->setObjectName(u"body"_s);
        // By default the language control opens the real picker, which the popup test expects to
        // appear on the overlay host.
        LunverisAppShellAction onOpenLanguage = openInterfaceLanguageSelector;
        if (withLanguageAction) {
            onOpenLanguage = [this](QWidget *control) -> QCoro::Task<void> {
                _languageOpenedAt.append(control);
                co_return;
            };
        }
        _shell = new LunverisAppShell(*_localizations, std::move(account), std::move(body), onOpenLanguage,
                                      std::move(onOpenSettings));
        layout->addWidget(_shell);
        // Created after the shell and parented to the window; the language popup shows up here as
        // an overlay.
        _host = new OverlayHost(_window.get());
    }

    // The default height of 700 is the height the rail is expected to fill.
    void show(int width, int height = 700) { test::showActiveWindow(*_window, QSize(width, height)); }

    // Searches only the shell's descendants; the account control and the body are found there
    // because the shell takes them as children.
    template <typename T = QWidget> T *find(const QString &key) const { return _shell->findChild<T *>(key); }

    // Looks the text up in the current localizations, so the expected values follow any language
    // switch.
    QString text(QStringView identifier) const { return readerText(_localizations, identifier); }

    std::unique_ptr<QWidget> _window;
    ReaderLocalizations *_localizations = nullptr;
    LunverisAppShell *_shell = nullptr;
    OverlayHost *_host = nullptr;
    QStringList _choices;
    QList<QWidget *> _languageOpenedAt;
};

/// A window width and what the shell shows at it.
struct BreakpointCase {
    const char *name;
    int width;
    // Whether the rail with the application header is expected instead of the compact header.
    bool rail;
    // Whether the header controls should show text labels instead of icons only.
    bool labels;
};

void PrintTo(const BreakpointCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class LunverisAppShellBreakpointTest : public LunverisAppShellTest,
                                       public testing::WithParamInterface<BreakpointCase> {};

TEST_P(LunverisAppShellBreakpointTest, ShowsTheRailOrTheCompactHeaderByWidth)
{
    const BreakpointCase &row = GetParam();
    show(row.width);

    EXPECT_EQ(_shell->objectName(), u"lunveris-app-shell"_s);
    EXPECT_EQ(_shell->currentLayout(),
              row.rail ? LunverisAppShell::Layout::rail : LunverisAppShell::Layout::compact);
    QWidget *rail = find(u"lunveris-navigation-rail"_s);
    QWidget *header = find(u"lunveris-application-header"_s);
    QWidget *compact = find(u"lunveris-compact-header"_s);
    // Exactly one of the two header arrangements may exist. The assertions stop the test before a
    // missing widget is dereferenced below.
    ASSERT_EQ(rail != nullptr, row.rail);
    ASSERT_EQ(header != nullptr, row.rail);
    ASSERT_EQ(compact != nullptr, !row.rail);
    QWidget *body = find(u"body"_s);
    QWidget *account = find(u"account"_s);
    ASSERT_NE(body, nullptr);
    ASSERT_NE(account, nullptr);
    EXPECT_TRUE(account->isVisible());
    EXPECT_TRUE(body->isVisible());
    if (row.rail) {
        EXPECT_EQ(rail->width(), 216);
        EXPECT_EQ(rail->height(), 700);
        EXPECT_GE(header->height(), 64);
        EXPECT_TRUE(header->isAncestorOf(account));
        // The header stands above the body, both beside the rail.
        EXPECT_EQ(body->mapTo(_shell, QPoint(0, 0)), QPoint(216, header->height()));
        EXPECT_EQ(body->width(), row.width - 216);
    } else {
        EXPECT_TRUE(compact->isAncestorOf(account));
        EXPECT_EQ(body->mapTo(_shell, QPoint(0, 0)), QPoint(0, compact->height()));
        EXPECT_EQ(body->width(), row.width);
    }

    auto *language = find<IconTextButton>(u"lunveris-interface-language-control"_s);
    auto *settings = find<IconTextButton>(u"lunveris-reader-settings-control"_s);
    ASSERT_NE(language, nullptr);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(_shell->showsControlLabels(), row.labels);
    // The preference is "system", so the language control is labelled with the system text rather
    // than a language name.
    const QString languageLabel = text(u"reader.system");
    const QString settingsLabel = text(u"reader.settings");
    EXPECT_EQ(language->accessibleName(), languageLabel);
    EXPECT_EQ(settings->accessibleName(), settingsLabel);
    if (row.labels) {
        EXPECT_EQ(language->shownLabel(), languageLabel);
        EXPECT_EQ(settings->shownLabel(), settingsLabel);
        // A shown label widens the control beyond the 44-pixel icon-only width checked in the
        // other branch.
        EXPECT_GT(language->width(), 44);
    } else {
        EXPECT_TRUE(language->shownLabel().isEmpty());
        EXPECT_TRUE(settings->shownLabel().isEmpty());
        // Without labels, the text moves to the tooltip while the accessible name stays the same.
        EXPECT_EQ(language->toolTip(), languageLabel);
        EXPECT_EQ(settings->toolTip(), settingsLabel);
        EXPECT_EQ(language->width(), 44);
    }
}

// The edges of both breakpoints are pinned: 960 is the narrowest width with the rail and 959 is
// compact; 720 is the narrowest width with labels and 719 shows icons only.
INSTANTIATE_TEST_SUITE_P(Widths, LunverisAppShellBreakpointTest,
                         testing::Values(BreakpointCase{"Wide1000", 1000, true, true},
                                         BreakpointCase{"RailFrom960", 960, true, true},
                                         BreakpointCase{"Compact959", 959, false, true},
                                         BreakpointCase{"Compact800WithLabels", 800, false, true},
                                         BreakpointCase{"LabelsFrom720", 720, false, true},
                                         BreakpointCase{"IconsOnly719", 719, false, false},
                                         BreakpointCase{"IconsOnly700", 700, false, false}),
                         [](const testing::TestParamInfo<BreakpointCase> &info) { return info.param.name; });

// Nothing has been shown yet, so the shell has no width to measure and starts compact without
// labels.
TEST_F(LunverisAppShellTest, WithoutAWidthYetTheShellIsNarrowAndShowsNoLabels)
{
    EXPECT_EQ(_shell->currentLayout(), LunverisAppShell::Layout::compact);
    EXPECT_FALSE(_shell->showsControlLabels());
    EXPECT_NE(find(u"lunveris-compact-header"_s), nullptr);
    EXPECT_TRUE(find<IconTextButton>(u"lunveris-interface-language-control"_s)->shownLabel().isEmpty());
}

TEST_F(LunverisAppShellTest, ResizingAcrossTheBreakpointKeepsTheAccountControlTheBodyAndTheFocus)
{
    show(1000);
    QWidget *body = find(u"body"_s);
    QWidget *account = find(u"account"_s);
    auto *language = find<IconTextButton>(u"lunveris-interface-language-control"_s);
    language->setFocus();
    _window->resize(700, 700);
    test::flushEvents();

    EXPECT_EQ(_shell->currentLayout(), LunverisAppShell::Layout::compact);
    EXPECT_EQ(find(u"body"_s), body);
    EXPECT_EQ(find(u"account"_s), account);
    // Switching layout must not leave a second language control behind.
    EXPECT_EQ(_shell->findChildren<QWidget *>(u"lunveris-interface-language-control"_s).size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), find(u"lunveris-interface-language-control"_s));
    EXPECT_EQ(find(u"lunveris-navigation-rail"_s), nullptr);
}

TEST_F(LunverisAppShellTest, RightToLeftPutsTheRailOnTheRightWithItsLinesMirrored)
{
    // The direction is set before build so that the shell is constructed right to left.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    build(u"ar"_s, u"ar"_s);
    show(1000);
    QWidget *rail = find(u"lunveris-navigation-rail"_s);
    QWidget *body = find(u"body"_s);
    ASSERT_NE(rail, nullptr);
    // The rail is 216 wide and sits at x = 1000 - 216 = 784, with the body starting at 0.
    EXPECT_EQ(rail->mapTo(_shell, QPoint(0, 0)).x(), 1000 - 216);
    EXPECT_EQ(body->mapTo(_shell, QPoint(0, 0)).x(), 0);

    const LunverisSemanticColors &colours = LunverisSemanticColors::dark();
    // The rail's line faces the content: its left edge.
    const QImage railImage = rail->grab().toImage();
    // Samples a row ten pixels above the bottom of the rail.
    const int middle = railImage.height() - 10;
    EXPECT_EQ(railImage.pixelColor(0, middle), colours.surface);
    EXPECT_EQ(railImage.pixelColor(railImage.width() - 1, middle), colours.navigationBackground);

    // The destination's accent line is on its start edge: the right one.
    QWidget *destination = find(u"lunveris-navigation"_s);
    ASSERT_NE(destination, nullptr);
    const QImage destinationImage = destination->grab().toImage();
    // The same row is reused for the left-to-right image below.
    const int row = destinationImage.height() / 2;
    EXPECT_EQ(destinationImage.pixelColor(destinationImage.width() - 1, row), colours.accent);
    EXPECT_NE(destinationImage.pixelColor(0, row), colours.accent);

    // Left to right, the other way round.
    QApplication::setLayoutDirection(Qt::LeftToRight);
    build(u"en"_s, u"system"_s);
    show(1000);
    const QImage leftToRight = find(u"lunveris-navigation"_s)->grab().toImage();
    EXPECT_EQ(leftToRight.pixelColor(0, row), colours.accent);
    // Column 215 is the last column of the 216-wide rail, the edge that faces the content when
    // laid out left to right.
    EXPECT_EQ(find(u"lunveris-navigation-rail"_s)->grab().toImage().pixelColor(215, middle), colours.surface);
}

TEST_F(LunverisAppShellTest, RightToLeftMirrorsTheCompactHeader)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    build(u"ar"_s, u"ar"_s);
    show(800);
    QWidget *brand = find(u"lunveris-brand-mark"_s);
    QWidget *account = find(u"account"_s);
    // The brand at the start (right), the account control at the end (left).
    EXPECT_GT(brand->mapTo(_shell, QPoint(0, 0)).x(), 400);
    EXPECT_LT(account->mapTo(_shell, QPoint(0, 0)).x(), 400);
}

TEST_F(LunverisAppShellTest, AssistiveTechnologyHearsTheHeadingsAndTheSelectedDestination)
{
    show(1000);
    QAccessibleInterface *brand = QAccessible::queryAccessibleInterface(find(u"lunveris-brand"_s));
    ASSERT_NE(brand, nullptr);
    EXPECT_EQ(brand->role(), QAccessible::Heading);
    EXPECT_EQ(brand->text(QAccessible::Name), text(u"reader.app_title"));
    // The decorative mark is hidden from assistive technology, so only the heading's name is read.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(find(u"lunveris-brand-mark"_s))->state().invisible);
    QAccessibleInterface *destination = QAccessible::queryAccessibleInterface(find(u"lunveris-navigation"_s));
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(destination->role(), QAccessible::Button);
    EXPECT_TRUE(destination->state().selected);
    EXPECT_EQ(destination->text(QAccessible::Name), text(u"reader.account_library"));

    // After the switch to the compact layout, the same object name refers to a heading instead of
    // a button.
    _window->resize(700, 700);
    test::flushEvents();
    QAccessibleInterface *title = QAccessible::queryAccessibleInterface(find(u"lunveris-navigation"_s));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->role(), QAccessible::Heading);
    EXPECT_TRUE(title->state().selected);
    EXPECT_EQ(title->text(QAccessible::Name), text(u"reader.account_library"));
    QAccessibleInterface *language =
        QAccessible::queryAccessibleInterface(find(u"lunveris-interface-language-control"_s));
    EXPECT_EQ(language->role(), QAccessible::Button);
    EXPECT_EQ(language->text(QAccessible::Name), text(u"reader.system"));
}

TEST_F(LunverisAppShellTest, TextsComeFromTheTranslationsAndFollowTheLanguage)
{
    show(1000);
    auto *language = find<IconTextButton>(u"lunveris-interface-language-control"_s);
    EXPECT_EQ(language->shownLabel(), text(u"reader.system"));
    EXPECT_EQ(find<QAbstractButton>(u"lunveris-navigation"_s)->text(), text(u"reader.account_library"));
    EXPECT_EQ(find(u"lunveris-brand"_s)->accessibleName(), text(u"reader.app_title"));

    _localizations->update(test::shippedTranslations(), u"de"_s, u"de"_s, {});
    test::flushEvents();

    const QString german = readerText(_localizations, u"reader.interface_language.de");
    // Makes sure a real German text was found rather than the identifier itself, so the
    // comparisons below are meaningful.
    EXPECT_NE(german, u"reader.interface_language.de"_s);
    EXPECT_EQ(find<IconTextButton>(u"lunveris-interface-language-control"_s)->shownLabel(), german);
    EXPECT_EQ(find<IconTextButton>(u"lunveris-reader-settings-control"_s)->shownLabel(),
              readerText(_localizations, u"reader.settings"));
    EXPECT_EQ(find<QAbstractButton>(u"lunveris-navigation"_s)->text(),
              readerText(_localizations, u"reader.account_library"));
}

TEST_F(LunverisAppShellTest, TheLanguageControlOpensThePickerAnchoredAtItself)
{
    // Tall enough for the whole menu below the control.
    show(1000, 900);
    auto *language = find<IconTextButton>(u"lunveris-interface-language-control"_s);
    language->click();
    test::flushEvents();
    ASSERT_EQ(_host->overlayCount(), 1);
    QWidget *popup = _host->topOverlay();
    EXPECT_EQ(popup->objectName(), u"lunveris-interface-language-popup"_s);
    // The popup's top edge must lie at or below the bottom edge of the control.
    EXPECT_GE(popup->mapTo(_window.get(), QPoint(0, 0)).y(),
              language->mapTo(_window.get(), QPoint(0, language->height())).y());

    auto *french = popup->findChild<QAbstractButton *>(u"lunveris-interface-language-fr"_s);
    ASSERT_NE(french, nullptr);
    french->click();
    // The choice reaches the recorder through a coroutine, so the test polls until it arrives.
    ASSERT_TRUE(test::eventually([this] { return !_choices.isEmpty(); }));
    EXPECT_EQ(_choices, QStringList{u"fr"_s});
}

TEST_F(LunverisAppShellTest, TheControlsHandTheirActionsThemselves)
{
    QList<QWidget *> settingsOpenedAt;
    // Installs recorders for both actions, the language one through the final true.
    build(
        u"en"_s, u"system"_s,
        [&settingsOpenedAt](QWidget *control) -> QCoro::Task<void> {
            settingsOpenedAt.append(control);
            co_return;
        },
        true);
    show(700);
    auto *language = find<IconTextButton>(u"lunveris-interface-language-control"_s);
    auto *settings = find<IconTextButton>(u"lunveris-reader-settings-control"_s);
    language->click();
    settings->click();
    test::flushEvents();
    // Each action receives the control that was clicked, not a fixed widget.
    EXPECT_EQ(_languageOpenedAt, QList<QWidget *>{language});
    EXPECT_EQ(settingsOpenedAt, QList<QWidget *>{settings});
}

TEST_F(LunverisAppShellTest, TabFollowsTheHeaderFromTheLanguageToTheSettingsToTheAccountThenTheBody)
{
    // The same order is checked in the rail layout and in the compact layout.
    for (const int width : {1000, 700}) {
        // A settings action is passed so that the settings control is enabled; disabled widgets
        // take no tab focus.
        build(u"en"_s, u"system"_s, [](QWidget *) -> QCoro::Task<void> { co_return; });
        find(u"body"_s)->setFocusPolicy(Qt::StrongFocus);
        show(width);
        test::flushEvents();
        QWidget *language = find(u"lunveris-interface-language-control"_s);
        language->setFocus(Qt::TabFocusReason);
        for (const QString &next : {u"lunveris-reader-settings-control"_s, u"account-button"_s, u"body"_s}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // Streaming the width and the expected name shows which layout and which step failed.
            EXPECT_EQ(QApplication::focusWidget(), find(next)) << width << " " << next.toStdString();
        }
    }
}

TEST_F(LunverisAppShellTest, WithoutASettingsActionTheSettingsControlIsShownDisabled)
{
    // The default build passes no settings action.
    show(1000);
    auto *settings = find<IconTextButton>(u"lunveris-reader-settings-control"_s);
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_FALSE(settings->isEnabled());
    EXPECT_TRUE(find<IconTextButton>(u"lunveris-interface-language-control"_s)->isEnabled());
}

TEST_F(LunverisAppShellTest, AnExplicitLanguageIsLabelledWithItsName)
{
    // With the explicit preference "fr", the label is the French language name instead of the
    // system text.
    build(u"fr"_s, u"fr"_s);
    show(1000);
    EXPECT_EQ(find<IconTextButton>(u"lunveris-interface-language-control"_s)->shownLabel(),
              readerText(_localizations, u"reader.interface_language.fr"));
}

} // namespace
} // namespace lunveris
