/*
 * Drives the interface language picker against a small in-memory translations artifact in a real
 * window. The fixture centres a push button at the top of a page, adds an overlay host over the
 * window and a ReaderLocalizations whose callback records each chosen preference. Each test opens
 * the picker from that button and finds the menu through the host's top overlay and object names.
 * It then acts on the menu, closes every overlay and runs the picking task to its end. Width
 * decides the form: at 600 and 800 pixels a menu is anchored to the button, and at 599 and 500 a
 * bottom sheet holds the same menu.
 */
#include "i18n/views/interface_language_selector.h"

#include "design/lunveris_semantic_colors.h"
#include "design/views/lunveris_design_context.h"
#include "i18n/central_translation_provider.h"
#include "i18n/reader_interface_languages.h"
#include "i18n/reader_localizations.h"
#include "platform/json_reader.h"
#include "support/run_task.h"
#include "ui/anchored_menu.h"
#include "ui/anchored_menu_item.h"
#include "ui/overlay_host.h"
#include "ui/widget_test_window.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace lunveris {
namespace {

// Names for a few languages; the others fall back to their identifiers.
constexpr const char *artifact = R"json({
  "schema_version": 1,
  "resources": {
    "en": {
      "reader.interface_language": {"status": "approved", "value": "Interface language"},
      "reader.system": {"status": "approved", "value": "System"},
      "reader.interface_language.de": {"status": "approved", "value": "German"},
      "reader.interface_language.sr-Latn": {"status": "approved", "value": "Serbian (Latin)"
}
}
, "de":
{
    "reader.interface_language" : {"status" : "approved", "value" : "Sprache der Oberfläche"},
                                  "reader.system" : {"status" : "approved", "value" : "System"},
                                                    "reader.interface_language.de":
    {
        "status" : "approved", "value" : "Deutsch"
    }
}
}
})json";

/// A window whose page has a language control at the middle of its top, an overlay host and a translation
/// context that records every choice.
class InterfaceLanguageSelectorTest : public testing::Test {
protected:
    void SetUp() override
    {
        // No margins on the window layout, so the page fills the window.
        auto *windowLayout = new QHBoxLayout(&_window);
        windowLayout->setContentsMargins(0, 0, 0, 0);
        _page = new QWidget;
        windowLayout->addWidget(_page);
        auto *layout = new QHBoxLayout(_page);
        // Stretches on both sides keep the control centred across the page, and top alignment
        // keeps it at the top, leaving room for a menu beside and below it.
        layout->addStretch(1);
        _control = new QPushButton(QStringLiteral("Language"));
        layout->addWidget(_control, 0, Qt::AlignTop);
        layout->addStretch(1);
        // The host is a child of the window, so overlays sit in window coordinates; the anchor
        // rectangles in the tests are mapped to the window for that reason.
        _host = new OverlayHost(&_window);
        // Starts with English as the interface language and "de" as the stored preference, so
        // labels come from the English resources while German is the checked option; the callback
        // appends each chosen preference to _choices.
        _localizations = new ReaderLocalizations(
            CentralTranslationProvider::fromArtifact(parseJson(artifact).toObject()), QStringLiteral("en"),
            QStringLiteral("de"), [this](QString preference) { return record(std::move(preference)); },
            &_window);
    }

    // The right-to-left test changes the layout direction of the whole application, so each test
    // puts it back to keep later tests left to right.
    void TearDown() override { QApplication::setLayoutDirection(Qt::LeftToRight); }

    // The height is always 720, which the sheet-height check relies on.
    void show(int width) { test::showActiveWindow(_window, QSize(width, 720)); }

    // Completes at once; tests read _choices to see whether, how often and with what the selector
    // called back.
    QCoro::Task<void> record(QString preference)
    {
        _choices.append(preference);
        co_return;
    }

    /// The list of the open picker.
    AnchoredMenu *list() const
    {
        QWidget *top = _host->topOverlay();
        // With no overlay there is no open picker, and callers get null.
        if (top == nullptr) {
            return nullptr;
        }
        // In the wide form the menu itself is the top overlay; in the narrow form the top overlay
        // is the sheet, and the menu is found inside it by the same object name.
        if (top->objectName() == QStringLiteral("lunveris-interface-language-popup")) {
            return qobject_cast<AnchoredMenu *>(top);
        }
        return top->findChild<AnchoredMenu *>(QStringLiteral("lunveris-interface-language-popup"));
    }

    AnchoredMenuItem *option(const QString &preference) const
    {
        // Items are named after their preference, e.g. "lunveris-interface-language-sr-Latn"; the
        // picker must be open, since list() is dereferenced.
        return list()->item(QStringLiteral("lunveris-interface-language-") + preference);
    }

    QWidget _window;
    QWidget *_page = nullptr;
    QPushButton *_control = nullptr;
    OverlayHost *_host = nullptr;
    ReaderLocalizations *_localizations = nullptr;
    // Every preference the callback received, in order.
    QStringList _choices;
};

TEST_F(InterfaceLanguageSelectorTest, AWindowOf600IsWideAndGetsTheAnchoredMenu)
{
    show(600);
    auto picking = openInterfaceLanguageSelector(_control);
    // A single overlay: the menu sits directly on the host, with no sheet around it.
    ASSERT_EQ(_host->overlayCount(), 1);
    AnchoredMenu *menu = list();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(_host->topOverlay(), menu);
    // Below the control, the list at its own size.
    const QRect anchor(_control->mapTo(&_window, QPoint(0, 0)), _control->size());
    EXPECT_GE(menu->geometry().top(), anchor.bottom());
    // At this width the menu keeps its own size.
    EXPECT_EQ(menu->size(), QSize(348, 656));
    // Closing every overlay ends the picking without a choice, and the task is then run to its
    // end.
    _host->closeAll();
    test::runTask(std::move(picking));
}

TEST_F(InterfaceLanguageSelectorTest, AWindowOf599IsNarrowAndGetsTheBottomSheet)
{
    show(599);
    auto picking = openInterfaceLanguageSelector(_control);
    ASSERT_EQ(_host->overlayCount(), 1);
    AnchoredMenu *menu = list();
    ASSERT_NE(menu, nullptr);
    QWidget *sheet = _host->topOverlay();
    // Still a single overlay, but it is the sheet, with the menu inside it.
    EXPECT_NE(sheet, menu);
    // At the bottom edge, 72 % of the usual sheet height.
    EXPECT_EQ(sheet->geometry().bottom(), _host->height() - 1);
    // For a window 720 high: 720 × 9 / 16 = 405, and 405 × 0.72 = 291.6, which rounds to 292.
    EXPECT_EQ(sheet->height(), qRound(720 * 9.0 / 16.0 * 0.72));
    EXPECT_EQ(sheet->width(), 599);
    // The list fills the box from one side to the other, inside its 4-pixel margins.
    EXPECT_EQ(menu->width(), 599 - 2 * 4);
    _host->closeAll();
    test::runTask(std::move(picking));
}

TEST_F(InterfaceLanguageSelectorTest, OffersSystemAndTheLanguagesInOrderWithTheActiveOneSelected)
{
    // The same checks run in both forms, so menu and sheet must offer the same list; show() only
    // resizes the same window between passes.
    for (const int width : {600, 599}) {
        show(width);
        auto picking = openInterfaceLanguageSelector(_control);
        ASSERT_NE(list(), nullptr);
        EXPECT_EQ(list()->title(), QStringLiteral("Interface language"));
        const QList<AnchoredMenuItem *> items = list()->items();
        // One item per entry of ReaderInterfaceLanguages::preferences(), "system" included, in
        // that order.
        ASSERT_EQ(items.size(), 35);
        for (qsizetype index = 0; index < items.size(); ++index) {
            const QString &preference = ReaderInterfaceLanguages::preferences().at(index);
            EXPECT_EQ(items[index]->objectName(),
                      QStringLiteral("lunveris-interface-language-") + preference);
            // Only the stored preference "de" is checked; the interface language "en" is not.
            EXPECT_EQ(items[index]->isChecked(), preference == u"de") << preference.toStdString();
        }
        EXPECT_EQ(option(QStringLiteral("system"))->text(), QStringLiteral("System"));
        // The names come from the interface language, English here, not from each language's own
        // resources.
        EXPECT_EQ(option(QStringLiteral("de"))->text(), QStringLiteral("German"));
        EXPECT_EQ(option(QStringLiteral("sr-Latn"))->text(), QStringLiteral("Serbian (Latin)"));
        // Without a name, the identifier shows.
        EXPECT_EQ(option(QStringLiteral("zh_CN"))->text(), QStringLiteral("reader.interface_language.zh_CN"));
        // The keyboard starts at the selected option.
        EXPECT_EQ(QApplication::focusWidget(), option(QStringLiteral("de")));
        _host->closeAll();
        test::runTask(std::move(picking));
    }
}

TEST_F(InterfaceLanguageSelectorTest, ChoosingTheSelectedOptionStillCallsBackOnce)
{
    show(800);
    auto picking = openInterfaceLanguageSelector(_control);
    // Clicking the already checked option is still a choice: the callback runs once with "de", and
    // the picker closes.
    option(QStringLiteral("de"))->click();
    test::runTask(std::move(picking));
    EXPECT_EQ(_choices, QStringList{QStringLiteral("de")});
    EXPECT_EQ(_host->overlayCount(), 0);
}

TEST_F(InterfaceLanguageSelectorTest, ChoosingInTheSheetWorksAsInTheMenu)
{
    show(500);
    auto picking = openInterfaceLanguageSelector(_control);
    // "system" is offered and passed on like any language, as the plain string "system".
    option(QStringLiteral("system"))->click();
    test::runTask(std::move(picking));
    EXPECT_EQ(_choices, QStringList{QStringLiteral("system")});
    EXPECT_EQ(_host->overlayCount(), 0);
}

TEST_F(InterfaceLanguageSelectorTest, ChoosingWithTheKeyboard)
{
    show(800);
    auto picking = openInterfaceLanguageSelector(_control);
    // Focus starts on the checked "de" option, so one Down key moves to the next item, which the
    // expected result shows to be "fr", and Return chooses it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    test::runTask(std::move(picking));
    EXPECT_EQ(_choices, QStringList{QStringLiteral("fr")});
}

TEST_F(InterfaceLanguageSelectorTest, DismissingCallsNothing)
{
    // Escape closes both forms; _choices is checked only after both passes, so neither may call
    // back.
    for (const int width : {800, 500}) {
        show(width);
        auto picking = openInterfaceLanguageSelector(_control);
        ASSERT_EQ(_host->overlayCount(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        test::runTask(std::move(picking));
        EXPECT_EQ(_host->overlayCount(), 0);
    }
    EXPECT_TRUE(_choices.isEmpty());
}

TEST_F(InterfaceLanguageSelectorTest, AChoiceAfterTheControlIsGoneChangesNothing)
{
    show(800);
    auto picking = openInterfaceLanguageSelector(_control);
    // The item is taken while the control still exists.
    AnchoredMenuItem *french = option(QStringLiteral("fr"));
    // The anchor control is destroyed while its picker is open; the click that follows must not
    // reach the callback.
    delete _control;
    french->click();
    test::runTask(std::move(picking));
    EXPECT_TRUE(_choices.isEmpty());
}

TEST_F(InterfaceLanguageSelectorTest, TheMenuOpensAtTheRightEndOfTheControl)
{
    show(800);
    auto picking = openInterfaceLanguageSelector(_control);
    AnchoredMenu *menu = list();
    ASSERT_NE(menu, nullptr);
    const QRect anchor(_control->mapTo(&_window, QPoint(0, 0)), _control->size());
    // With the control centred in an 800-wide window, the menu starts no further left than the
    // control's right edge, and below its bottom.
    EXPECT_GE(menu->geometry().left(), anchor.right());
    EXPECT_GE(menu->geometry().top(), anchor.bottom());
    _host->closeAll();
    test::runTask(std::move(picking));
}

TEST_F(InterfaceLanguageSelectorTest, RightToLeftTheMenuOpensAtTheLeftEndOfTheControl)
{
    // Set for the whole application; TearDown restores left to right.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    show(800);
    auto picking = openInterfaceLanguageSelector(_control);
    AnchoredMenu *menu = list();
    ASSERT_NE(menu, nullptr);
    const QRect anchor(_control->mapTo(&_window, QPoint(0, 0)), _control->size());
    // Mirrored: the menu ends no further right than the control's left edge, and the options
    // themselves lay out right to left.
    EXPECT_LE(menu->geometry().right(), anchor.left());
    EXPECT_GE(menu->geometry().top(), anchor.bottom());
    EXPECT_TRUE(option(QStringLiteral("de"))->isRightToLeft());
    _host->closeAll();
    test::runTask(std::move(picking));
}

TEST_F(InterfaceLanguageSelectorTest, MarksTheSelectedOptionInGoldOfTheDarkPaletteByDefault)
{
    show(800);
    auto picking = openInterfaceLanguageSelector(_control);
    // No design is applied anywhere in this window, so the picker uses the dark palette.
    const LunverisSemanticColors &dark = LunverisSemanticColors::dark();
    // The checked option's highlight, the list's background and outline, and the option text map
    // to these semantic colours through these palette roles.
    EXPECT_EQ(option(QStringLiteral("de"))->palette().color(QPalette::Highlight), dark.gold);
    EXPECT_EQ(list()->palette().color(QPalette::Window), dark.raisedSurface);
    EXPECT_EQ(list()->palette().color(QPalette::Mid), dark.outline);
    EXPECT_EQ(option(QStringLiteral("de"))->palette().color(QPalette::WindowText), dark.textPrimary);
    _host->closeAll();
    test::runTask(std::move(picking));
}

TEST_F(InterfaceLanguageSelectorTest, UsesTheVariantAroundTheControl)
{
    // The page applies the light design to itself; the picker lies outside it, over the window.
    applyLunverisReaderDesign(_page, LunverisVisualMode::light);
    show(800);
    auto picking = openInterfaceLanguageSelector(_control);
    // The gold comes from the light palette, so the picker takes its variant from the control's
    // surroundings and not from the window it is drawn over.
    EXPECT_EQ(option(QStringLiteral("de"))->palette().color(QPalette::Highlight),
              LunverisSemanticColors::light().gold);
    _host->closeAll();
    test::runTask(std::move(picking));
}

TEST_F(InterfaceLanguageSelectorTest, OptionsAreAnnouncedAsButtonsWithTheirSelectedState)
{
    show(800);
    auto picking = openInterfaceLanguageSelector(_control);
    // Queried through Qt's accessibility layer, which is how assistive tools see the options.
    QAccessibleInterface *selected = QAccessible::queryAccessibleInterface(option(QStringLiteral("de")));
    QAccessibleInterface *other = QAccessible::queryAccessibleInterface(option(QStringLiteral("fr")));
    ASSERT_NE(selected, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(selected->role(), QAccessible::Button);
    // The accessible name is the visible option text.
    EXPECT_EQ(selected->text(QAccessible::Name), QStringLiteral("German"));
    EXPECT_TRUE(selected->state().selected);
    EXPECT_FALSE(other->state().selected);
    _host->closeAll();
    test::runTask(std::move(picking));
}

TEST_F(InterfaceLanguageSelectorTest, TheLabelsFollowTheInterfaceLanguage)
{
    // Switches the interface language to German and the preference to "system", keeping the same
    // provider and recording callback, before the picker opens.
    _localizations->update(_localizations->provider(), QStringLiteral("de"), QStringLiteral("system"),
                           [this](QString preference) { return record(std::move(preference)); });
    show(800);
    auto picking = openInterfaceLanguageSelector(_control);
    // The title and names now come from the German resources.
    EXPECT_EQ(list()->title(), QStringLiteral("Sprache der Oberfläche"));
    EXPECT_EQ(option(QStringLiteral("de"))->text(), QStringLiteral("Deutsch"));
    // English where German has no name.
    EXPECT_EQ(option(QStringLiteral("sr-Latn"))->text(), QStringLiteral("Serbian (Latin)"));
    // The checked option follows the new preference, "system", not the interface language.
    EXPECT_TRUE(option(QStringLiteral("system"))->isChecked());
    EXPECT_FALSE(option(QStringLiteral("de"))->isChecked());
    _host->closeAll();
    test::runTask(std::move(picking));
}

} // namespace
} // namespace lunveris
