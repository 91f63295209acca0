/*
 * Drives the reading-language selector on a shown window through real clicks, and checks what it
 * shows for each mix of catalog editions and installed packages. The fixture creates a
 * localizations object and an overlay host on one parent window. show() adds a selector, built
 * from a work, the language being read and the installed publications, to that window's layout.
 * openMenu() clicks the selector's button and finds the menu by its object name. The select and
 * download callbacks only record the language codes they receive, so tests assert on _selected and
 * _downloaded. The host's overlay count tells whether the menu is still open.
 */
#include "publications/views/publication_reading_language_selector.h"

#include "i18n/reader_localizations.h"
#include "platform/json_value.h"
#include "support/shipped_translations.h"
#include "ui/anchored_menu.h"
#include "ui/anchored_menu_item.h"
#include "ui/overlay_host.h"
#include "ui/plain_text_label.h"
#include "ui/widget_test_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <QVBoxLayout>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

// One hash shared by the catalog editions and by the installed packages' metadata, so each edition
// and its installed package carry the same file hash.
const QString selectorHash = QString(64, u'b');

// A catalog edition of the one work "lantern", whose publication id is "lantern." followed by the
// code. Status defaults to available; the first test passes comingSoon to get an edition that is
// not counted as available.
PublicationModel selectorEdition(const QString &code, PublicationStatus status = PublicationStatus::available)
{
    PublicationModel model;
    model.publicationId = u"lantern."_s + code;
    model.workId = u"lantern"_s;
    model.languageCode = code;
    model.title = u"Lantern "_s + code;
    model.version = u"1.0"_s;
    model.status = status;
    model.fileHash = selectorHash;
    model.manifestVersion = 1;
    return model;
}

// An installed package with the same publication id as selectorEdition(code), holding one language
// and one chapter. It is read from JSON under a library path, then given package metadata with the
// shared hash and catalog version "1.0", matching the edition's version.
Publication selectorInstalled(const QString &code)
{
    const JsonObject object{
        {u"book_id"_s, u"lantern."_s + code},
        {u"default_title"_s, u"Lantern"_s},
        {u"available_languages"_s, JsonArray{JsonObject{{u"language_code"_s, code}, {u"title"_s, code}}}},
        {u"chapters"_s,
         JsonArray{JsonObject{{u"chapter_id"_s, u"ch-1"_s},
                              {u"order"_s, 1},
                              {u"languages"_s, JsonArray{JsonObject{{u"language_code"_s, code},
                                                                    {u"title"_s, u"One"_s},
                                                                    {u"content"_s, u"Text"_s}}}}}}},
    };
    PublicationPackageMetadata metadata;
    metadata.catalogVersion = u"1.0"_s;
    metadata.catalogFileHash = selectorHash;
    metadata.packageSchemaVersion = 1;
    return Publication::fromJson(object, u"/library/lantern."_s + code).withPackageMetadata(metadata);
}

/// A window below the shipped translations with an overlay host, holding the selector under test.
class PublicationReadingLanguageSelectorTest : public ::testing::Test {
protected:
    // Everything is parented to _window, so it lives as long as the fixture. The layout is created
    // here because show() adds each new selector to _window's layout.
    void SetUp() override
    {
        // The coroutine callback passed here returns at once, so these tests do nothing when it is
        // invoked.
        _localizations = new ReaderLocalizations(
            test::shippedTranslations(), u"en"_s, u"en"_s, [](QString) -> QCoro::Task<void> { co_return; },
            &_window);
        new QVBoxLayout(&_window);
        _host = new OverlayHost(&_window);
    }

    // When canDownload is false, the download action stays default-constructed; the last test
    // expects this to show the action row disabled. Every selector is added to the same window, so
    // a second call to show() puts another selector beside the first.
    PublicationReadingLanguageSelector *show(const WorkModel &work, const QString &language,
                                             QList<Publication> installed, bool canDownload = true)
    {
        PublicationReadingLanguageSelector::Action download;
        if (canDownload) {
            download = [this](const PublicationModel &model) { _downloaded.append(model.languageCode); };
        }
        auto *selector = new PublicationReadingLanguageSelector(
            work, language, std::move(installed),
            [this](const PublicationModel &model) { _selected.append(model.languageCode); }, nullptr,
            download);
        _window.layout()->addWidget(selector);
        // The window is shown active at 700×500 and pending events are flushed, so the selector is
        // laid out and visible before any assertion or click.
        test::showActiveWindow(_window, QSize(700, 500));
        test::flushEvents();
        return selector;
    }

    // Returns null, with a failed expectation, when the selector shows a label instead of a
    // button. Otherwise it clicks the button and looks for the menu among _window's descendants by
    // object name, so a null result also means the click opened no menu.
    AnchoredMenu *openMenu(PublicationReadingLanguageSelector *selector)
    {
        QAbstractButton *button = selector->menuButton();
        EXPECT_NE(button, nullptr);
        if (button == nullptr) {
            return nullptr;
        }
        QTest::mouseClick(button, Qt::LeftButton);
        test::flushEvents();
        return _window.findChild<AnchoredMenu *>(u"reading-publication-language-menu"_s);
    }

    QWidget _window;
    ReaderLocalizations *_localizations = nullptr;
    OverlayHost *_host = nullptr;
    QStringList _selected;
    QStringList _downloaded;
};

// Only English is available, because French is comingSoon. The selector therefore shows a label
// with the localized English language name, and has no menu button to open.
TEST_F(PublicationReadingLanguageSelectorTest, OneAvailableEditionIsAPlainLabelWithTheLanguagesName)
{
    auto *selector =
        show(WorkModel{u"lantern"_s,
                       u"Lantern"_s,
                       {},
                       {selectorEdition(u"en"_s), selectorEdition(u"fr"_s, PublicationStatus::comingSoon)}},
             u"en"_s, {selectorInstalled(u"en"_s)});
    ASSERT_NE(selector->label(), nullptr);
    EXPECT_EQ(selector->label()->objectName(), u"reading-publication-language-label"_s);
    EXPECT_EQ(selector->label()->text(), _localizations->text(u"reader.interface_language.en"));
    EXPECT_EQ(selector->menuButton(), nullptr);
}

// No catalog edition has the reading language "xq", so the label falls back to the code itself
// instead of a localized name.
TEST_F(PublicationReadingLanguageSelectorTest, AReadingLanguageTheCatalogLacksShowsTheBareCode)
{
    auto *selector =
        show(WorkModel{u"lantern"_s, u"Lantern"_s, {}, {selectorEdition(u"en"_s), selectorEdition(u"fr"_s)}},
             u"xq"_s, {selectorInstalled(u"en"_s)});
    ASSERT_NE(selector->label(), nullptr);
    EXPECT_EQ(selector->label()->text(), u"xq"_s);
}

// English is installed and being read; French exists only in the catalog. The menu lists one row
// per edition in catalog order, then an action row for the edition that is not installed. The
// English row is checked and enabled. The French row is disabled, and only its download action
// under it can be pressed.
TEST_F(PublicationReadingLanguageSelectorTest, TheMenuShowsEveryEditionWithItsStateAndChecksTheOneRead)
{
    auto *selector =
        show(WorkModel{u"lantern"_s, u"Lantern"_s, {}, {selectorEdition(u"en"_s), selectorEdition(u"fr"_s)}},
             u"en"_s, {selectorInstalled(u"en"_s)});
    ASSERT_NE(selector->menuButton(), nullptr);
    EXPECT_EQ(selector->menuButton()->objectName(), u"reading-publication-language-selector"_s);
    EXPECT_EQ(selector->menuButton()->text(), _localizations->text(u"reader.interface_language.en"));
    AnchoredMenu *menu = openMenu(selector);
    ASSERT_NE(menu, nullptr);
    QStringList keys;
    for (const AnchoredMenuItem *item : menu->items()) {
        keys.append(item->key());
    }
    EXPECT_EQ(keys, (QStringList{u"reading-publication-language-en"_s, u"reading-publication-language-fr"_s,
                                 u"reading-publication-language-action-fr"_s}));
    AnchoredMenuItem *english = menu->item(u"reading-publication-language-en"_s);
    AnchoredMenuItem *french = menu->item(u"reading-publication-language-fr"_s);
    AnchoredMenuItem *action = menu->item(u"reading-publication-language-action-fr"_s);
    EXPECT_TRUE(english->isChecked());
    EXPECT_TRUE(english->isEnabled());
    EXPECT_EQ(english->supportingText(), _localizations->text(u"reader.installed_on_device"));
    EXPECT_FALSE(french->isChecked());
    EXPECT_FALSE(french->isEnabled());
    EXPECT_EQ(french->supportingText(), _localizations->text(u"reader.available_to_download"));
    EXPECT_EQ(action->text(), _localizations->text(u"reader.download_and_install"));
    EXPECT_TRUE(action->isEnabled());
}

// Choosing an edition reports its code and closes the menu, so the overlay count falls to 0.
// Pressing the download action reports the code but keeps the menu open (count 1) until the menu
// button is pressed again.
TEST_F(PublicationReadingLanguageSelectorTest, TheDownloadActionLeavesTheMenuOpenAndChoosingAnEditionClosesIt)
{
    auto *selector =
        show(WorkModel{u"lantern"_s, u"Lantern"_s, {}, {selectorEdition(u"en"_s), selectorEdition(u"fr"_s)}},
             u"fr"_s, {selectorInstalled(u"en"_s), selectorInstalled(u"fr"_s)});
    // Both installed: no actions, both choosable.
    AnchoredMenu *menu = openMenu(selector);
    ASSERT_NE(menu, nullptr);
    // With both editions installed, there are two rows and no action rows.
    EXPECT_EQ(menu->items().size(), 2);
    QTest::mouseClick(menu->item(u"reading-publication-language-en"_s), Qt::LeftButton);
    test::flushEvents();
    EXPECT_EQ(_selected, QStringList{u"en"_s});
    EXPECT_EQ(_host->overlayCount(), 0);

    // A second selector on the same window, reading English with only English installed, so that
    // French gets a download action.
    auto *other =
        show(WorkModel{u"lantern"_s, u"Lantern"_s, {}, {selectorEdition(u"en"_s), selectorEdition(u"fr"_s)}},
             u"en"_s, {selectorInstalled(u"en"_s)});
    menu = openMenu(other);
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(menu->item(u"reading-publication-language-action-fr"_s), Qt::LeftButton);
    test::flushEvents();
    EXPECT_EQ(_downloaded, QStringList{u"fr"_s});
    EXPECT_EQ(_host->overlayCount(), 1);
    // Pressing the button again closes it.
    QTest::mouseClick(other->menuButton(), Qt::LeftButton);
    test::flushEvents();
    EXPECT_EQ(_host->overlayCount(), 0);
}

// Passing false gives the selector no download callback, so the French action row is still listed
// but disabled.
TEST_F(PublicationReadingLanguageSelectorTest, WithoutLibraryOrControllerTheDownloadActionIsDisabled)
{
    auto *selector =
        show(WorkModel{u"lantern"_s, u"Lantern"_s, {}, {selectorEdition(u"en"_s), selectorEdition(u"fr"_s)}},
             u"en"_s, {selectorInstalled(u"en"_s)}, false);
    AnchoredMenu *menu = openMenu(selector);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->item(u"reading-publication-language-action-fr"_s)->isEnabled());
}

} // namespace
} // namespace lunveris
