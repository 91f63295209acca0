/*
 * Checks how ReaderAppWindow chooses, applies and stores the interface language. makeWindow serves
 * a release, places or removes the translations artifact in the in-memory assets, and builds the
 * window with a home-page factory that records the application's layout direction when the page is
 * made. The page itself records the direction it is first shown in. A test may set
 * _directoryResolver beforehand to hold back or fail the directory lookup. storePreference writes
 * the interface_locale.json that the window reads at start, and storedFile reads back what
 * selectLocale saved. _systemLocales lets a test simulate changes to the system locales.
 */
#include "app/reader_app_window.h"

#include "account/account_test_vendor.h"
#include "app/app_test_environment.h"
#include "i18n/reader_localizations.h"
#include "platform/errors.h"
#include "screens/reader_progress_page.h"
#include "support/failure_of.h"
#include "support/manual_gate.h"
#include "support/memory_asset_reader.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"
#include "ui/circular_progress_indicator.h"
#include "ui/overlay_host.h"
#include "ui/page_navigator.h"
#include "ui/widget_test_window.h"

#include <QApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace lunveris {
namespace {

// Approved titles for en, de, fr and ar, and only a draft for it; the title tests expect the draft
// not to be used.
constexpr const char *artifact = R"({
  "schema_version": 1,
  "resources": {
    "en": {"reader.app_title": {"status": "approved", "value": "Lunveris Reader"}},
    "de": {"reader.app_title": {"status": "approved", "value": "Lunveris Leser"}},
    "fr": {"reader.app_title": {"status": "approved", "value": "Liseuse Lunveris"}},
    "ar": {"reader.app_title": {"status": "approved", "value": "قارئ لونفيريس"}},
    "it": {"reader.app_title": {"status": "draft", "value": "Lettore"}}
  }
})";

/// A home page that notes the direction it was first shown in.
class RecordingHomePage final : public QWidget {
public:
    // Stays empty until the first showEvent and is set only once, so later direction changes do
    // not overwrite it.
    std::optional<Qt::LayoutDirection> firstShownDirection;

protected:
    void showEvent(QShowEvent *event) override
    {
        // Only the first show is recorded, so a later language change does not overwrite this
        // value.
        if (!firstShownDirection) {
            firstShownDirection = layoutDirection();
        }
        QWidget::showEvent(event);
    }
};

class ReaderAppWindowTest : public test::TemporaryDirectoryTest {
protected:
    void TearDown() override
    {
        // Stored and selected Arabic switch the whole application to right-to-left, so it is reset
        // for the next test.
        QApplication::setLayoutDirection(Qt::LeftToRight);
        // Background time observations of the policy store finish on the next turns.
        test::processEventsFor(std::chrono::milliseconds(20));
        test::TemporaryDirectoryTest::TearDown();
    }

    /// A window whose runtime policy becomes current from the local vendor; with the translations it
    /// is returned once its navigator stands, unless the stored locale is held back.
    std::unique_ptr<ReaderAppWindow> makeWindow(QStringList systemLocales, bool withTranslations = true)
    {
        // Served first, so the runtime policy can become current from the local vendor.
        _environment.serveRelease();
        if (withTranslations) {
            _environment.assets()->setText(QStringLiteral("assets/translations.v1.json"),
                                           QString::fromUtf8(artifact));
        } else {
            // Without the artifact the window has nothing to load and stays on its progress page.
            _environment.assets()->remove(QStringLiteral("assets/translations.v1.json"));
        }
        ReaderAppEnvironment environment = _environment.make(
            root(), std::move(systemLocales), [this](ReaderAppServices &, ReaderLocalizations &) {
                auto page = std::make_unique<RecordingHomePage>();
                _homePage = page.get();
                // Taken when the factory runs, before the page exists, so a test can show the
                // direction was already set when the home was built.
                _directionWhenHomePageWasMade = QApplication::layoutDirection();
                return page;
            });
        // The environment's own resolver is replaced only when a test has set one.
        if (_directoryResolver) {
            environment.directoryResolver = _directoryResolver;
        }
        // The cast holds because the test environment supplies a FakeSystemLocaleSource. The
        // pointer does not own the source: ownership moves into the window with the environment,
        // so the pointer is valid only while that window lives.
        _systemLocales = static_cast<test::FakeSystemLocaleSource *>(environment.systemLocales.get());
        auto window = std::make_unique<ReaderAppWindow>(std::move(environment));
        test::showActiveWindow(*window);
        test::flushEvents();
        // The wait is skipped when a resolver is set, because a gated or failing resolver may hold
        // the navigator back, and without translations it never appears.
        if (withTranslations && !_directoryResolver) {
            EXPECT_TRUE(test::eventually([&] { return window->navigator() != nullptr; }));
        }
        return window;
    }

    // For example, storePreference("de") writes
    // {"schema_version":2,"mode":"explicit","locale":"de"}, the same bytes that selectLocale("de")
    // stores.
    void storePreference(const QByteArray &locale)
    {
        writeFile(QStringLiteral("interface_locale.json"),
                  R"({"schema_version":2,"mode":"explicit","locale":")" + locale + R"("})");
    }

    QByteArray storedFile() const { return readFile(QStringLiteral("interface_locale.json")); }

    test::AppTestEnvironment _environment;
    // Non-owning; it points into the source held by the most recent window.
    test::FakeSystemLocaleSource *_systemLocales = nullptr;
    // Empty by default; only the gating and failing-save tests set it.
    DirectoryResolver _directoryResolver;
    // Set by the home-page factory; the window owns the page.
    RecordingHomePage *_homePage = nullptr;
    std::optional<Qt::LayoutDirection> _directionWhenHomePageWasMade;
};

TEST_F(ReaderAppWindowTest, WithoutTranslationsTheProgressPageStays)
{
    // A stored German choice does not help when there are no translations to apply it with.
    storePreference("de");
    auto window = makeWindow({QStringLiteral("de-DE")}, false);
    test::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(window->isLoaded());
    ASSERT_NE(window->progressPage(), nullptr);
    EXPECT_TRUE(window->progressPage()->isVisible());
    EXPECT_TRUE(window->progressPage()->indicator()->isVisible());
    // The title stays empty because no localization context was ever made.
    EXPECT_EQ(window->windowTitle(), QString());
    EXPECT_EQ(window->localizations(), nullptr);
    // No context sits above the progress page for find to reach.
    EXPECT_EQ(ReaderLocalizations::find(window->progressPage()), nullptr);
    EXPECT_EQ(window->navigator(), nullptr);

    // Nothing to apply a language to: a system change does nothing, a choice is only stored.
    _systemLocales->change({QStringLiteral("fr-FR")});
    // The task completes, but the window still does not load.
    test::runTask(window->selectLocale(QStringLiteral("fr")));
    EXPECT_FALSE(window->isLoaded());
}

TEST_F(ReaderAppWindowTest, TheProgressPageShowsUntilTheStoredLocaleIsRead)
{
    test::ManualGate gate;
    const QString directory = root();
    // The resolver's task waits on the gate, so reading the stored locale, and with it loading, is
    // held until gate.open(). The inner coroutine takes gate and directory as parameters, which
    // C++ copies into the coroutine frame; values captured by a temporary lambda would not outlive
    // it. The gate itself lives on the test's stack.
    _directoryResolver = [&gate, directory]() -> QCoro::Task<QString> {
        return [](test::ManualGate *gate, QString directory) -> QCoro::Task<QString> {
            co_await *gate;
            co_return directory;
        }(&gate, directory);
    };
    auto window = makeWindow({QStringLiteral("de-DE")});
    // The spy is created while loading is still held, so a count of 1 means the signal fired
    // exactly once, after the gate opened.
    QSignalSpy loaded(window.get(), &ReaderAppWindow::loaded);
    EXPECT_FALSE(window->isLoaded());
    EXPECT_TRUE(window->progressPage()->isVisible());
    EXPECT_EQ(window->windowTitle(), QString());

    gate.open();
    ASSERT_TRUE(test::eventually([&] { return window->navigator() != nullptr; }));
    EXPECT_TRUE(window->isLoaded());
    EXPECT_EQ(loaded.count(), 1);
    // German, chosen from the de-DE system locale because nothing was stored.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Lunveris Leser"));
    ASSERT_NE(window->navigator(), nullptr);
    EXPECT_EQ(window->navigator()->depth(), 1);
    EXPECT_TRUE(window->navigator()->top()->isVisible());
}

TEST_F(ReaderAppWindowTest, AStoredArabicLaysTheApplicationOutRightToLeftFromTheFirstPage)
{
    storePreference("ar");
    auto window = makeWindow({QStringLiteral("en-US")});
    ASSERT_TRUE(window->isLoaded());
    // The stored Arabic made the application right-to-left before the home page was built, not
    // only afterwards.
    EXPECT_EQ(_directionWhenHomePageWasMade, Qt::RightToLeft);
    ASSERT_NE(_homePage, nullptr);
    EXPECT_EQ(_homePage->firstShownDirection, Qt::RightToLeft);
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(window->isRightToLeft());
    EXPECT_TRUE(window->overlayHost()->isRightToLeft());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("قارئ لونفيريس"));
    EXPECT_EQ(window->locale().language(), QLocale::Arabic);
    EXPECT_EQ(window->localizations()->languageCode(), QStringLiteral("ar"));
    // The preference is the explicit ar, not "system".
    EXPECT_EQ(window->localizations()->preference(), QStringLiteral("ar"));
}

TEST_F(ReaderAppWindowTest, FollowsTheSystemWithoutAStoredChoice)
{
    auto window = makeWindow({QStringLiteral("sr-Cyrl-RS"), QStringLiteral("fr-CA")});
    ASSERT_TRUE(window->isLoaded());
    // There is no translation for sr, so the next system locale, fr-CA, gives fr.
    EXPECT_EQ(window->localizations()->languageCode(), QStringLiteral("fr"));
    // Nothing was stored, so the window follows the system.
    EXPECT_EQ(window->localizations()->preference(), QStringLiteral("system"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Liseuse Lunveris"));
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
}

TEST_F(ReaderAppWindowTest, NoMatchingSystemLocaleGivesEnglish)
{
    auto window = makeWindow({QStringLiteral("fa-IR"), QStringLiteral("nb-NO")});
    // Neither fa nor nb has a translation, so the language falls back to en.
    EXPECT_EQ(window->localizations()->languageCode(), QStringLiteral("en"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Lunveris Reader"));
}

TEST_F(ReaderAppWindowTest, TheTitleFallsBackToEnglishButNeverToTheIdentifier)
{
    // The stored it has only a draft title, and the system list is empty, so the title must come
    // from English rather than the key reader.app_title.
    storePreference("it");
    auto window = makeWindow({});
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Lunveris Reader"));
}

TEST_F(ReaderAppWindowTest, AChosenLanguageAppliesAtOnceAndOutlastsSystemChanges)
{
    auto window = makeWindow({QStringLiteral("fr-FR")});
    ReaderLocalizations *localizations = window->localizations();
    QSignalSpy changed(localizations, &ReaderLocalizations::changed);

    // The task is held without running, to show that the language changes synchronously before any
    // storing happens.
    auto choosing = window->selectLocale(QStringLiteral("de"));
    // Applied before the choice is stored.
    EXPECT_EQ(localizations->languageCode(), QStringLiteral("de"));
    EXPECT_EQ(localizations->preference(), QStringLiteral("de"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Lunveris Leser"));
    // A single changed signal for the switch from fr to de.
    EXPECT_EQ(changed.count(), 1);
    test::runTask(std::move(choosing));
    EXPECT_EQ(storedFile(), QByteArray(R"({"schema_version":2,"mode":"explicit","locale":"de"})"));

    // The explicit choice ignores the system change: the language stays de and no further signal
    // is sent.
    _systemLocales->change({QStringLiteral("ar-EG")});
    EXPECT_EQ(localizations->languageCode(), QStringLiteral("de"));
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(changed.count(), 1);

    // Following the system again: the next change of the system locales switches the language.
    test::runTask(window->selectLocale(QStringLiteral("system")));
    // Choosing system applies the current system locale, ar-EG, at once, and stores mode system
    // without a locale.
    EXPECT_EQ(localizations->languageCode(), QStringLiteral("ar"));
    EXPECT_EQ(storedFile(), QByteArray(R"({"schema_version":2,"mode":"system"})"));
    _systemLocales->change({QStringLiteral("fr-BE")});
    EXPECT_EQ(localizations->languageCode(), QStringLiteral("fr"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Liseuse Lunveris"));
    // French gives left-to-right again.
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
    // The same context throughout: it was updated, never replaced.
    EXPECT_EQ(window->localizations(), localizations);
}

TEST_F(ReaderAppWindowTest, ASystemChangeToTheSameLanguageNotifiesNobody)
{
    auto window = makeWindow({QStringLiteral("fr-FR")});
    QSignalSpy changed(window->localizations(), &ReaderLocalizations::changed);
    _systemLocales->change({QStringLiteral("fr-CA"), QStringLiteral("en-US")});
    // fr-CA maps to the same fr as before, so no signal is sent; de-CH is a real change and sends
    // exactly one.
    EXPECT_EQ(changed.count(), 0);
    _systemLocales->change({QStringLiteral("de-CH")});
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ReaderAppWindowTest, AStoredExplicitLanguageIgnoresSystemChanges)
{
    storePreference("de");
    auto window = makeWindow({QStringLiteral("fr-FR")});
    EXPECT_EQ(window->localizations()->languageCode(), QStringLiteral("de"));
    _systemLocales->change({QStringLiteral("it-IT")});
    // A stored explicit de at start behaves like a chosen one, so the it-IT change is ignored.
    EXPECT_EQ(window->localizations()->languageCode(), QStringLiteral("de"));
}

TEST_F(ReaderAppWindowTest, ChangingTheLanguageKeepsThePageStack)
{
    auto window = makeWindow({QStringLiteral("en-US")});
    // pushed is the task of the pushed page, which stays unfinished while that page is on the
    // stack.
    auto pushed = window->navigator()->push(std::make_unique<QWidget>());
    QWidget *top = window->navigator()->top();
    test::runTask(window->selectLocale(QStringLiteral("ar")));
    // The switch to ar keeps both pages and the same top, and only turns its direction.
    EXPECT_EQ(window->navigator()->depth(), 2);
    EXPECT_EQ(window->navigator()->top(), top);
    EXPECT_TRUE(top->isRightToLeft());
    // The pushed page was not closed by the language change.
    EXPECT_FALSE(pushed.isDone());
}

TEST_F(ReaderAppWindowTest, AnUnknownPreferenceIsTakenAsSystem)
{
    storePreference("de");
    auto window = makeWindow({QStringLiteral("fr-FR")});
    // xx has no translation, so it is taken as system: the language follows fr-FR although de was
    // stored.
    test::runTask(window->selectLocale(QStringLiteral("xx")));
    EXPECT_EQ(window->localizations()->preference(), QStringLiteral("system"));
    EXPECT_EQ(window->localizations()->languageCode(), QStringLiteral("fr"));
}

TEST_F(ReaderAppWindowTest, AFailedSaveKeepsTheChoiceForTheRun)
{
    int resolutions = 0;
    const QString directory = root();
    // The first resolution, made while the window starts, succeeds; every later one throws, so
    // saving a choice fails.
    _directoryResolver = [&resolutions, directory]() -> QCoro::Task<QString> {
        if (++resolutions > 1) {
            throw IoError(QStringLiteral("The application directory cannot be created."));
        }
        return fixedDirectoryResolver(directory)();
    };
    auto window = makeWindow({QStringLiteral("fr-FR")});
    // failureOf runs the task and returns the message of the IoError it threw.
    EXPECT_EQ(test::failureOf<IoError>(window->selectLocale(QStringLiteral("de"))),
              QStringLiteral("The application directory cannot be created."));
    // The save failed, yet de stays applied for the rest of the run.
    EXPECT_EQ(window->localizations()->languageCode(), QStringLiteral("de"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Lunveris Leser"));
}

TEST_F(ReaderAppWindowTest, TheContextIsAboveEveryPageAndDialog)
{
    auto window = makeWindow({QStringLiteral("de-DE")});
    // The same context is reached from the top page and from a dialog's content, so every page and
    // dialog sees one localization.
    EXPECT_EQ(ReaderLocalizations::of(window->navigator()->top()), window->localizations());
    auto content = std::make_unique<QWidget>();
    QWidget *dialog = content.get();
    auto result = window->overlayHost()->showDialog(std::move(content));
    EXPECT_EQ(ReaderLocalizations::of(dialog), window->localizations());
    // Closes the dialog before the window is destroyed.
    window->overlayHost()->closeAll();
}

} // namespace
} // namespace lunveris
