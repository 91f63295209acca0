/*
 * Tests the chapter reader screen's keyboard shortcuts and commands: scrolling, zoom, search,
 * go-to, the more sheet, study markers and switching edition. Each test opens a reader over a
 * fixture publication inside a test window. Its stores are rooted in a per-test temporary
 * directory and its timers come from a fake factory. The test drives the reader by sending key
 * events to the focused widget or by calling its commands object, then settles the event loop
 * before asserting. Saved state is checked by waiting for pending writes and loading a fresh store
 * from the same directory. A parameterised suite opens each overlay and checks that it follows a
 * change of interface language to German.
 */
#include "screens/reader_page_commands.h"

#include "account/account_test_vendor.h"
#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "i18n/reader_localizations.h"
#include "platform/json_value.h"
#include "publications/publication_search_result.h"
#include "reading/fixtures/reading_fixtures.h"
#include "reading/publication_chapter_reader_search.h"
#include "reading/publication_toc_visibility_store.h"
#include "reading/reading_appearance_settings_store.h"
#include "reading/reading_ribbon_store.h"
#include "reading/study_marker.h"
#include "reading/study_marker_store.h"
#include "reading/views/add_study_marker_dialog.h"
#include "reading/views/lunveris_chapter_navigation.h"
#include "reading/views/lunveris_reading_context_bar.h"
#include "reading/views/reading_controls_sheet.h"
#include "reading/views/reading_go_to_dialog.h"
#include "reading/views/reading_search_bar.h"
#include "reading/views/reading_settings_sheet.h"
#include "screens/bookmark_list_screen.h"
#include "screens/publication_chapter_reader_screen.h"
#include "screens/reader_screen_test_window.h"
#include "support/fake_timer_factory.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/shipped_translations.h"
#include "support/temporary_directory.h"
#include "ui/anchored_menu.h"
#include "ui/anchored_menu_item.h"
#include "ui/icon_text_button.h"
#include "ui/overlay_host.h"
#include "ui/reduced_motion.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

/// Sends a key press (a repeat when autoRepeat) to the focused widget, as the window would.
void pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
{
    // Keys go to whichever widget has focus, so the helper stops when nothing is focused. Because
    // the helper returns void, the ASSERT leaves only the helper, not the calling test.
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // The event text is empty, so handlers can rely only on the key code and modifiers. The last
    // argument marks the event as auto-repeat, which the tests use to tell a held key from a fresh
    // press.
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(focus, &event);
}

// Shared fixture for every reader test. root() from TemporaryDirectoryTest is the one directory
// every store resolves to, so a fresh store built inside a test reads back what the reader wrote.
class ReaderPageCommandsTest : public test::TemporaryDirectoryTest {
protected:
    void SetUp() override
    {
        TemporaryDirectoryTest::SetUp();
        // The override is set for every test and reset to nullopt in TearDown, so it does not leak
        // into other suites.
        ReducedMotion::setOverride(true);
        // The ribbon store is held by unique_ptr because the screen takes it by reference (see
        // open). The other stores go into Options as shared pointers.
        _ribbons = std::make_unique<ReadingRibbonStore>(fixedDirectoryResolver(root()));
        _appearance = std::make_shared<ReadingAppearanceSettingsStore>(fixedDirectoryResolver(root()));
        _visibility = std::make_shared<PublicationTocVisibilityStore>(fixedDirectoryResolver(root()));
        _markers = std::make_shared<StudyMarkerStore>(fixedDirectoryResolver(root()));
    }
    void TearDown() override
    {
        // The window and the reader it owns are destroyed first, and the loop is settled five
        // times. Only then are the stores' pending writes awaited, so writes queued while the page
        // goes away are covered by the wait.
        _window.reset();
        test::settle(5);
        test::runTask(_ribbons->waitForPendingWrites());
        test::runTask(_visibility->waitForPendingWrites());
        test::runTask(_appearance->waitForPendingWrites());
        ReducedMotion::setOverride(std::nullopt);
    }

    // Built fresh for each open. Because these are shared pointers, the test and the screen hold
    // the same store and timer instances, so calling _timers->fireNext runs the screen's own
    // timers.
    PublicationChapterReaderScreen::Options options() const
    {
        PublicationChapterReaderScreen::Options options;
        options.appearanceStore = _appearance;
        options.tocVisibilityStore = _visibility;
        options.bookmarkStore = _markers;
        options.timers = _timers;
        return options;
    }

    // Replaces any earlier window. chapterForId is dereferenced unchecked, so chapterId must exist
    // in the publication. A nullopt ribbon opens with no saved position. The returned pointer does
    // not own the page; the window does.
    PublicationChapterReaderScreen *open(const Publication &publication, const QString &chapterId = u"ch-1"_s,
                                         QSize size = QSize(1000, 700),
                                         std::optional<ReadingRibbon> ribbon = std::nullopt)
    {
        _window = std::make_unique<test::ReaderScreenTestWindow>();
        auto page = std::make_unique<PublicationChapterReaderScreen>(*publication.chapterForId(chapterId),
                                                                     std::move(ribbon), u"en"_s, publication,
                                                                     *_ribbons, options());
        PublicationChapterReaderScreen *reader = page.get();
        _window->open(std::move(page), size);
        // Settling lets layout and focus take effect before tests read scroll bars or the focused
        // widget.
        test::settle();
        return reader;
    }

    // qobject_cast yields null when the top of the navigator is not a reader screen, for example
    // after the study-marker list is pushed.
    PublicationChapterReaderScreen *top() const
    {
        return qobject_cast<PublicationChapterReaderScreen *>(_window->navigator()->top());
    }

    // Initialised at construction because options() reads it. Timers created by the reader only
    // fire when a test calls fireNext, which makes debounce timing deterministic.
    std::shared_ptr<test::FakeTimerFactory> _timers = std::make_shared<test::FakeTimerFactory>();
    std::unique_ptr<ReadingRibbonStore> _ribbons;
    std::shared_ptr<ReadingAppearanceSettingsStore> _appearance;
    std::shared_ptr<PublicationTocVisibilityStore> _visibility;
    std::shared_ptr<StudyMarkerStore> _markers;
    std::unique_ptr<test::ReaderScreenTestWindow> _window;
};

// The expected font sizes step as follows. A first Ctrl+= and two auto-repeats each add one point
// (start + 3). Ctrl+- removes one (start + 2). Adding Shift to that chord changes nothing. Ctrl+0
// resets the size to 18.0, which a fresh store then reads back.
TEST_F(ReaderPageCommandsTest, AHeldCtrlEqualsEnlargesAtEachRepeatAndTheSizeIsSaved)
{
    PublicationChapterReaderScreen *reader = open(test::longPublication(2, 6));
    // Keys reach the focused widget, so the scroll view must already hold focus after opening.
    ASSERT_EQ(QApplication::focusWidget(), reader->scrollView());
    const double start = reader->appearanceSettings().fontSize;
    pressKey(Qt::Key_Equal, Qt::ControlModifier);
    pressKey(Qt::Key_Equal, Qt::ControlModifier, true);
    pressKey(Qt::Key_Equal, Qt::ControlModifier, true);
    EXPECT_DOUBLE_EQ(reader->appearanceSettings().fontSize, start + 3);
    pressKey(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(reader->appearanceSettings().fontSize, start + 2);
    // Shift added: nothing.
    pressKey(Qt::Key_Minus, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(reader->appearanceSettings().fontSize, start + 2);
    pressKey(Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(reader->appearanceSettings().fontSize, 18.0);
    // Saving is asynchronous. Without this wait, the fresh store could load before the write has
    // landed.
    test::runTask(_appearance->waitForPendingWrites());
    ReadingAppearanceSettingsStore fresh(fixedDirectoryResolver(root()));
    EXPECT_DOUBLE_EQ(test::runTask(fresh.load()).fontSize, 18.0);
}

// Expected behaviour: a single Down press moves 48, while auto-repeat presses move nothing. Keypad
// navigation keys scroll, but keypad digits do not. Ctrl+End reaches the maximum, plain Home is
// ignored, and Ctrl+Home returns to 0.
TEST_F(ReaderPageCommandsTest, KeyboardScrollingMovesOncePerPressAndIgnoresDigitsAndPlainHome)
{
    PublicationChapterReaderScreen *reader = open(test::longPublication(1, 20));
    QScrollBar *bar = reader->scrollBar();
    // A range above 200 leaves room for several 48-pixel steps without clamping at the end.
    ASSERT_GT(bar->maximum(), 200);
    pressKey(Qt::Key_Down);
    EXPECT_EQ(bar->value(), 48);
    // Held: the repeats move nothing.
    pressKey(Qt::Key_Down, Qt::NoModifier, true);
    pressKey(Qt::Key_Down, Qt::NoModifier, true);
    EXPECT_EQ(bar->value(), 48);
    // The keypad with Num Lock off reports navigation keys; with it on, digits.
    pressKey(Qt::Key_Down, Qt::KeypadModifier);
    // The keypad Down adds a second step: 48 + 48 = 96.
    EXPECT_EQ(bar->value(), 96);
    pressKey(Qt::Key_2, Qt::KeypadModifier);
    EXPECT_EQ(bar->value(), 96);
    pressKey(Qt::Key_Up, Qt::KeypadModifier);
    // The keypad Up goes back one step: 96 - 48 = 48.
    EXPECT_EQ(bar->value(), 48);
    pressKey(Qt::Key_8, Qt::KeypadModifier);
    EXPECT_EQ(bar->value(), 48);
    pressKey(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), bar->maximum());
    pressKey(Qt::Key_Home);
    EXPECT_EQ(bar->value(), bar->maximum());
    pressKey(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(ReaderPageCommandsTest, PageDownInAViewportFortyHighScrollsForty)
{
    PublicationChapterReaderScreen *reader = open(test::longPublication(1, 20));
    // Fixing the view's height makes the viewport exactly 40 high, as asserted. The expected page
    // step equals the viewport height, so PageDown goes from 0 to 40 and PageUp from 40 back to 0.
    reader->scrollView()->setFixedHeight(40);
    test::settle();
    ASSERT_EQ(reader->scrollView()->viewport()->height(), 40);
    pressKey(Qt::Key_PageDown);
    EXPECT_EQ(reader->scrollBar()->value(), 40);
    pressKey(Qt::Key_PageUp);
    EXPECT_EQ(reader->scrollBar()->value(), 0);
}

TEST_F(ReaderPageCommandsTest, CtrlFOpensTheSearchBarWhoseTextIsSearchedOnceAfterItsDelay)
{
    PublicationChapterReaderScreen *reader = open(test::longPublication(2, 6));
    EXPECT_TRUE(reader->contextBar()->searchAction()->isEnabled());
    EXPECT_TRUE(reader->contextBar()->moreAction()->isEnabled());
    pressKey(Qt::Key_F, Qt::ControlModifier);
    test::settle();
    ReadingSearchBar *bar = reader->commands().searchBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), bar->field());
    // Above the chapter navigation.
    EXPECT_LT(bar->geometry().bottom(), reader->chapterNavigation()->geometry().top() + 1);
    QTest::keyClicks(bar->field(), u"lam"_s);
    // Three typed characters leave exactly one pending timer. Each keystroke therefore restarts a
    // single delay rather than queuing one search per character, and fireNext runs the search
    // once.
    EXPECT_EQ(_timers->pendingCount(), 1u);
    ASSERT_TRUE(_timers->fireNext());
    // The search finishes asynchronously after the timer fires, so the counter is polled until it
    // leaves "0 / 0".
    ASSERT_TRUE(test::eventually([&] { return bar->counter()->text() != u"0 / 0"_s; }));
    const QString counter = bar->counter()->text();
    EXPECT_TRUE(counter.startsWith(u"1 / "_s)) << counter.toStdString();
    const ReadingMarkedRange first = reader->markedRange();
    EXPECT_TRUE(first.highlight);
    // Enter steps on; the page-wide shortcuts work from the field too.
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_TRUE(bar->counter()->text().startsWith(u"2 / "_s));
    // Escape closes the bar; the highlight stays.
    pressKey(Qt::Key_Escape);
    test::settle();
    EXPECT_EQ(reader->commands().searchBar(), nullptr);
    EXPECT_TRUE(reader->markedRange().highlight);
    EXPECT_EQ(QApplication::focusWidget(), reader->scrollView());
    // Emptying the text clears at once.
    reader->commands().search()->setText(QString());
    EXPECT_FALSE(reader->markedRange().highlight);
}

// The field's style sheet must equal the theme sheet for the page's visual mode. Switching the
// appearance to dark through commands().set must restyle a field that is already open.
TEST_F(ReaderPageCommandsTest, TheSearchFieldTakesThePagesAppearanceAndFollowsItsChanges)
{
    PublicationChapterReaderScreen *reader = open(test::longPublication(1, 6));
    const auto sheetOf = [](LunverisVisualMode mode) {
        return LunverisReaderDesign::theme(mode).styleSheet();
    };
    ASSERT_EQ(lunverisVisualModeOf(reader), LunverisVisualMode::light);
    reader->commands().openSearch();
    test::settle();
    ReadingSearchBar *bar = reader->commands().searchBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->field()->styleSheet(), sheetOf(LunverisVisualMode::light));
    ReadingAppearanceSettings dark = reader->appearanceSettings();
    dark.appearance = ReadingAppearance::dark;
    reader->commands().set(dark);
    test::settle();
    EXPECT_EQ(bar->field()->styleSheet(), sheetOf(LunverisVisualMode::dark));
}

// Escape with every panel closed leaves the table of contents hidden. Once the panel is shown in
// the wider 1200 window, Escape hides it again, and the hidden state is saved under the reader's
// stateBookId.
TEST_F(ReaderPageCommandsTest, EscapeDoesNothingWithEverythingClosedAndHidesAShownSidePanel)
{
    PublicationChapterReaderScreen *reader = open(test::longPublication(2, 6), u"ch-1"_s, QSize(1200, 700));
    ASSERT_FALSE(reader->tocVisible());
    pressKey(Qt::Key_Escape);
    EXPECT_FALSE(reader->tocVisible());
    reader->setTocVisibility(true);
    test::settle();
    ASSERT_TRUE(reader->tocVisible());
    // Escape goes to the focused widget, so focus is put back on the scroll view before the key is
    // sent.
    reader->scrollView()->setFocus();
    pressKey(Qt::Key_Escape);
    EXPECT_FALSE(reader->tocVisible());
    test::runTask(_visibility->waitForPendingWrites());
    PublicationTocVisibilityStore fresh(fixedDirectoryResolver(root()));
    EXPECT_FALSE(test::runTask(fresh.isVisible(reader->stateBookId())));
}

// Expected flow: Ctrl+G opens the dialog, and the chapter is picked by its item data rather than
// by index. The percentage " 50 " is typed with spaces around it and must still be accepted.
// Return then replaces the page with ch-2 at fraction 0.5, and the character offset is derived as
// llround(length * 0.5); for example, 1001 characters give 501.
TEST_F(ReaderPageCommandsTest, GoToReplacesThePageAtTheChosenPercentage)
{
    open(test::longPublication(3, 6));
    pressKey(Qt::Key_G, Qt::ControlModifier);
    test::settle();
    auto *dialog = _window->find<ReadingGoToDialog>(u"reading-go-to-dialog"_s);
    ASSERT_NE(dialog, nullptr);
    dialog->chapterField()->setCurrentIndex(dialog->chapterField()->findData(u"ch-2"_s));
    QTest::keyClicks(dialog->percentageField(), u" 50 "_s);
    QTest::keyClick(dialog->percentageField(), Qt::Key_Return);
    test::settle();
    PublicationChapterReaderScreen *replaced = top();
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->activeChapter().chapterId(), u"ch-2"_s);
    ASSERT_TRUE(replaced->initialRibbon());
    EXPECT_DOUBLE_EQ(replaced->initialRibbon()->scrollFraction, 0.5);
    EXPECT_EQ(replaced->initialRibbon()->characterOffset,
              std::llround(replaced->chapterContent()->content().size() * 0.5));
    // Going back returns below the reader.
    EXPECT_EQ(_window->navigator()->depth(), 2);
}

// Clicking Search in the sheet does nothing synchronously. The search bar appears only after
// settling, by which time no overlay remains.
TEST_F(ReaderPageCommandsTest, AMoreSheetCommandRunsOnlyAfterTheSheetClosedAndAFramePassed)
{
    PublicationChapterReaderScreen *reader = open(test::longPublication(2, 6));
    QTest::mouseClick(reader->contextBar()->moreAction(), Qt::LeftButton);
    test::settle();
    auto *sheet = _window->find<ReadingControlsSheet>(u"reading-context-panel"_s);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->button(ReadingControl::studyMarkers)->isEnabled());
    sheet->button(ReadingControl::search)->click();
    // Not yet: the sheet closes first.
    EXPECT_EQ(reader->commands().searchBar(), nullptr);
    test::settle();
    EXPECT_NE(reader->commands().searchBar(), nullptr);
    EXPECT_EQ(_window->overlayHost()->overlayCount(), 0);
}

// The study-marker command pushes a marker list one level above the reader, built for the same
// stateBookId. Popping it returns to the same reader instance.
TEST_F(ReaderPageCommandsTest, TheStudyMarkersOfTheMoreSheetPushTheListAboveTheReader)
{
    PublicationChapterReaderScreen *reader = open(test::longPublication(2, 6));
    const int depth = _window->navigator()->depth();
    reader->commands().openReadingControls();
    test::settle();
    auto *sheet = _window->find<ReadingControlsSheet>(u"reading-context-panel"_s);
    ASSERT_NE(sheet, nullptr);
    sheet->button(ReadingControl::studyMarkers)->click();
    test::settle();
    auto *list = qobject_cast<BookmarkListScreen *>(_window->navigator()->top());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(_window->navigator()->depth(), depth + 1);
    EXPECT_EQ(list->model().inputs().stateBookId, reader->stateBookId());
    _window->navigator()->pop();
    test::settle();
    EXPECT_EQ(_window->navigator()->top(), reader);
}

// The go-to command is clicked and the page is popped before the loop settles. The deferred
// command must then not open its dialog.
TEST_F(ReaderPageCommandsTest, AMoreSheetCommandDoesNotRunWhenThePageHasGone)
{
    PublicationChapterReaderScreen *reader = open(test::longPublication(2, 6));
    reader->commands().openReadingControls();
    test::settle();
    auto *sheet = _window->find<ReadingControlsSheet>(u"reading-context-panel"_s);
    ASSERT_NE(sheet, nullptr);
    QPointer<PublicationChapterReaderScreen> page(reader);
    sheet->button(ReadingControl::goTo)->click();
    _window->navigator()->pop();
    test::settle();
    EXPECT_EQ(_window->find<ReadingGoToDialog>(u"reading-go-to-dialog"_s), nullptr);
}

// No settle happens between the click and the check, so the increase must apply synchronously
// while the sheet stays as the single overlay.
TEST_F(ReaderPageCommandsTest, TheZoomGroupActsAtOnceAndKeepsTheSheetOpen)
{
    PublicationChapterReaderScreen *reader = open(test::longPublication(2, 6));
    reader->commands().openReadingControls();
    test::settle();
    auto *sheet = _window->find<ReadingControlsSheet>(u"reading-context-panel"_s);
    ASSERT_NE(sheet, nullptr);
    const double start = reader->appearanceSettings().fontSize;
    QTest::mouseClick(_window->find<QWidget>(u"reading-zoom-increase"_s), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(reader->appearanceSettings().fontSize, start + 1);
    EXPECT_EQ(_window->overlayHost()->overlayCount(), 1);
}

// Scrolled to the maximum, two markers are added with the second colour, which must read as green.
// Both are stored with distinct ids prefixed by stateBookId and "-", an offset equal to the
// content length, and no content anchor.
TEST_F(ReaderPageCommandsTest, AStudyMarkerIsStoredAtThePositionShownInTheChosenColour)
{
    PublicationChapterReaderScreen *reader = open(test::longPublication(1, 20));
    QScrollBar *bar = reader->scrollBar();
    bar->setValue(bar->maximum());
    test::settle();
    // The task is move-only and has to stay alive until it finishes. emplace replaces the
    // previous, already finished task on each loop pass.
    std::optional<QCoro::Task<void>> adding;
    for (int marker = 0; marker < 2; ++marker) {
        adding.emplace(reader->commands().addBookmark());
        test::settle();
        auto *dialog = _window->find<AddStudyMarkerDialog>(u"reading-add-marker-dialog"_s);
        ASSERT_NE(dialog, nullptr);
        dialog->colorField()->setCurrentIndex(1);
        EXPECT_EQ(dialog->colorField()->currentText(), _window->text(u"reader.green"));
        dialog->saveButton()->click();
        // The add-marker task becomes ready only after Save. Polling waits for the asynchronous
        // store.
        ASSERT_TRUE(test::eventually([&] { return adding->isReady(); }));
        test::settle();
    }
    StudyMarkerStore fresh(fixedDirectoryResolver(root()));
    const QList<StudyMarker> stored = test::runTask(fresh.load());
    ASSERT_EQ(stored.size(), 2);
    EXPECT_NE(stored.at(0).id, stored.at(1).id);
    const qint64 length = reader->chapterContent()->content().size();
    for (const StudyMarker &marker : stored) {
        EXPECT_EQ(marker.color, u"green"_s);
        EXPECT_EQ(marker.characterOffset, length);
        EXPECT_FALSE(marker.contentAnchor);
        EXPECT_TRUE(marker.id.startsWith(reader->stateBookId() + u"-"_s));
    }
}

} // namespace
} // namespace lunveris

namespace lunveris {
namespace {

namespace fixture = test::readingFixture;

// Builds an available edition entry for a fixture publication in the given language, at the
// fixture's newer version with manifest version 1. The title is taken from the publication in that
// language.
PublicationModel editionOf(const Publication &publication, const QString &languageCode)
{
    PublicationModel model;
    model.publicationId = publication.bookId();
    model.workId = fixture::workId;
    model.languageCode = languageCode;
    model.title = publication.titleForLanguage(languageCode);
    model.version = fixture::newerVersion;
    model.status = PublicationStatus::available;
    model.manifestVersion = 1;
    return model;
}

/// The English and German editions of the shared fixture, both installed, read in English.
class ReadingLanguageSwitchTest : public ReaderPageCommandsTest {
protected:
    // Unlike open(), this passes a work model listing both editions plus both installed
    // publications, which gives the context bar a language control. stateBookId is set to the work
    // id, so ribbons and markers are keyed by the work rather than by either book.
    PublicationChapterReaderScreen *openEnglish(const QString &chapterId)
    {
        _work = WorkModel{
            fixture::workId,
            u"Work"_s,
            {},
            {editionOf(fixture::newerEnglish(), u"en"_s), editionOf(fixture::newerGerman(), u"de"_s)}};
        // The work field is filled first, so tests can later take _work.publications.at(0) for
        // English and at(1) for German.
        PublicationChapterReaderScreen::Options extra = options();
        extra.workModel = _work;
        extra.workPublications = QList<Publication>{fixture::newerEnglish(), fixture::newerGerman()};
        extra.stateBookId = fixture::workId;
        _window = std::make_unique<test::ReaderScreenTestWindow>();
        auto page = std::make_unique<PublicationChapterReaderScreen>(
            *fixture::newerEnglish().chapterForId(chapterId), std::nullopt, u"en"_s, fixture::newerEnglish(),
            *_ribbons, extra);
        PublicationChapterReaderScreen *reader = page.get();
        _window->open(std::move(page), QSize(700, 300));
        test::settle();
        return reader;
    }

    /// Switches reader to edition and waits for the switch to end.
    void switchTo(PublicationChapterReaderScreen *reader, const PublicationModel &edition,
                  std::optional<QList<Publication>> local = std::nullopt, bool forceReload = false)
    {
        // local overrides the list of installed publications, and forceReload asks for a reload
        // even for the current edition. runTask drives the switch to completion before the loop
        // settles.
        QCoro::Task<void> switching = reader->commands().selectPublication(edition, local, forceReload);
        test::runTask(std::move(switching));
        test::settle();
    }

    WorkModel _work;
};

// A German ribbon saved under the work key must decide where the German page opens (chapter two,
// offset 7, fraction 0.1). The English chapter being read at the time must not.
TEST_F(ReadingLanguageSwitchTest, TheSavedRibbonOfTheOtherLanguageIsWhereTheNewPageOpens)
{
    ReadingRibbon saved;
    saved.key = fixture::workId;
    saved.selectedLanguage = u"de"_s;
    saved.chapterId = fixture::chapterTwo;
    saved.characterOffset = 7;
    saved.scrollFraction = 0.1;
    test::runTask(_ribbons->save(saved));
    PublicationChapterReaderScreen *reader = openEnglish(fixture::chapterOne);
    ASSERT_NE(reader->contextBar()->languageControl(), nullptr);
    EXPECT_EQ(reader->contextBar()->languageControl()->findChild<QWidget *>(
                  u"reading-publication-language-selector"_s) != nullptr,
              true);
    // at(1) is the German edition, in the order the list was built in openEnglish.
    switchTo(reader, _work.publications.at(1));
    PublicationChapterReaderScreen *german = top();
    ASSERT_NE(german, nullptr);
    EXPECT_EQ(german->languageCode(), u"de"_s);
    EXPECT_EQ(german->publication().bookId(), fixture::germanBookId);
    EXPECT_EQ(german->activeChapter().chapterId(), fixture::chapterTwo);
    EXPECT_EQ(german->initialRibbon(), saved);
}

// With no saved German ribbon, the same chapter opens at the English scroll fraction, and the
// offset is recomputed against the German content length.
TEST_F(ReadingLanguageSwitchTest, WithoutASavedRibbonTheSameChapterOpensAtTheSameFraction)
{
    PublicationChapterReaderScreen *reader = openEnglish(fixture::chapterOne);
    QScrollBar *bar = reader->scrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    test::settle();
    // The fraction is read back from the actual scroll value, not assumed to be exactly 0.5. For
    // example, a maximum of 301 gives a value of 150 and a fraction of about 0.498.
    const double fraction = static_cast<double>(bar->value()) / bar->maximum();
    switchTo(reader, _work.publications.at(1));
    PublicationChapterReaderScreen *german = top();
    ASSERT_NE(german, nullptr);
    ASSERT_EQ(german->languageCode(), u"de"_s);
    EXPECT_EQ(german->activeChapter().chapterId(), fixture::chapterOne);
    ASSERT_TRUE(german->initialRibbon());
    EXPECT_DOUBLE_EQ(german->initialRibbon()->scrollFraction, fraction);
    EXPECT_EQ(german->initialRibbon()->characterOffset,
              std::llround(german->chapterContent()->content().size() * fraction));
    // The English place was saved before the switch.
    test::runTask(_ribbons->waitForPendingWrites());
    EXPECT_TRUE(test::runTask(_ribbons->loadRibbon(fixture::workId, u"en"_s)).has_value());
}

// Selecting the edition already being read leaves the same page on top. With forceReload and a
// local list that contains it, a new English page replaces the old one.
TEST_F(ReadingLanguageSwitchTest, TheLanguageAlreadyReadDoesNothingUnlessReloadedAfterADownload)
{
    PublicationChapterReaderScreen *reader = openEnglish(fixture::chapterOne);
    switchTo(reader, _work.publications.at(0));
    EXPECT_EQ(top(), reader);
    switchTo(reader, _work.publications.at(0), QList<Publication>{fixture::newerEnglish()}, true);
    PublicationChapterReaderScreen *replaced = top();
    ASSERT_NE(replaced, nullptr);
    EXPECT_NE(replaced, reader);
    EXPECT_EQ(replaced->languageCode(), u"en"_s);
}

// The local list holds only the English publication, so the German edition counts as not installed
// and the switch leaves the page in place.
TEST_F(ReadingLanguageSwitchTest, AnEditionNotInstalledDoesNothing)
{
    PublicationChapterReaderScreen *reader = openEnglish(fixture::chapterOne);
    switchTo(reader, _work.publications.at(1), QList<Publication>{fixture::newerEnglish()});
    EXPECT_EQ(top(), reader);
}

// Guards against a marker typed into the dialog being lost when the page is replaced underneath it
// (a download from the language menu completing): the replacement waits until it is stored.
TEST_F(ReadingLanguageSwitchTest, AMarkerTypedWhileTheEditionSwitchesIsStoredBeforeThePageIsReplaced)
{
    PublicationChapterReaderScreen *reader = openEnglish(fixture::chapterOne);
    QCoro::Task<void> adding = reader->commands().addBookmark();
    test::settle();
    auto *dialog = _window->find<AddStudyMarkerDialog>(u"reading-add-marker-dialog"_s);
    ASSERT_NE(dialog, nullptr);
    dialog->titleField()->setText(u"Typed before the switch"_s);
    // The switch starts while the dialog still holds typed text, with forceReload set.
    QCoro::Task<void> switching =
        reader->commands().selectPublication(_work.publications.at(1), std::nullopt, true);
    // Fifty settle passes give the switch ample chance to replace the page if it were not waiting
    // for the dialog.
    test::settle(50);
    EXPECT_EQ(top(), reader) << "the switch waits for the dialog";
    ASSERT_EQ(_window->find<AddStudyMarkerDialog>(u"reading-add-marker-dialog"_s), dialog);

    dialog->saveButton()->click();
    // Both tasks finish only after Save. The marker keeps the language of the page it was added
    // on.
    test::runTask(std::move(switching));
    test::runTask(std::move(adding));
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->languageCode(), u"de"_s);
    StudyMarkerStore fresh(fixedDirectoryResolver(root()));
    const QList<StudyMarker> stored = test::runTask(fresh.load());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().title, u"Typed before the switch"_s);
    EXPECT_EQ(stored.first().languageCode, u"en"_s);
}

/// One overlay of the reader and a text it shows.
struct RetranslatedOverlay {
    // Used as the test-name suffix by the name generator and printed by PrintTo, so it must
    // contain only characters valid in a gtest name.
    const char *name;
    // Opens the overlay. The second argument gives openers that return a task a place to keep it
    // alive after the lambda returns.
    std::function<void(PublicationChapterReaderScreen &, std::optional<QCoro::Task<void>> &)> open;
    // Reads the text the overlay currently shows, or "(not shown)" when its widget cannot be
    // found.
    std::function<QString(test::ReaderScreenTestWindow &)> shown;
    // Translation key whose text the window resolves in the current interface language.
    const char16_t *textId;
};

// Lets gtest print a row by its name instead of dumping its bytes.
void PrintTo(const RetranslatedOverlay &row, std::ostream *stream)
{
    *stream << row.name;
}

// Reuses openEnglish, so every row starts with both editions installed and English being read.
class ReaderOverlayLanguageTest : public ReadingLanguageSwitchTest,
                                  public ::testing::WithParamInterface<RetranslatedOverlay> {};

// Guards against an open dialog, sheet or menu keeping the former interface language while the pages
// below it follow the change.
TEST_P(ReaderOverlayLanguageTest, AnOpenOverlayFollowsAChangeOfTheInterfaceLanguage)
{
    const RetranslatedOverlay &row = GetParam();
    PublicationChapterReaderScreen *reader = openEnglish(fixture::chapterOne);
    std::optional<QCoro::Task<void>> running;
    row.open(*reader, running);
    test::settle();
    const QString english = row.shown(*_window);
    // Establishes the English baseline: the overlay must show the key's English text before the
    // language changes.
    ASSERT_EQ(english, _window->text(row.textId));

    // Switches the interface language to German through the localizations found from the window,
    // passing the shipped translations and a callback that does nothing.
    ReaderLocalizations::find(&_window->window())
        ->update(test::shippedTranslations(), u"de"_s, u"de"_s,
                 [](QString) -> QCoro::Task<void> { co_return; });
    test::settle();

    const QString german = _window->text(row.textId);
    // Requiring different texts keeps a row from passing merely because the key has no German
    // translation.
    ASSERT_NE(german, english);
    EXPECT_EQ(row.shown(*_window), german);
    // Every overlay is closed before any kept task is awaited, so a task such as the add-marker
    // one can reach its end.
    _window->overlayHost()->closeAll();
    if (running) {
        test::runTask(std::move(*running));
    }
}

/// The text of the widget name shows, or a mark when it is not shown.
template <typename T, typename Text>
QString shownBy(test::ReaderScreenTestWindow &window, const QString &name, Text text)
{
    T *widget = window.find<T>(name);
    // Returning a mark instead of failing lets the caller's equality check report a missing widget
    // as a text mismatch.
    return widget != nullptr ? text(*widget) : u"(not shown)"_s;
}

// Each row pairs an opener, a reader for one visible text and that text's translation key. The
// last argument names each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    Overlays, ReaderOverlayLanguageTest,
    ::testing::Values(
        RetranslatedOverlay{
            "AddStudyMarker",
            [](PublicationChapterReaderScreen &reader, std::optional<QCoro::Task<void>> &running) {
                running.emplace(reader.commands().addBookmark());
            },
            [](test::ReaderScreenTestWindow &window) {
                return shownBy<AddStudyMarkerDialog>(
                    window, u"reading-add-marker-dialog"_s,
                    [](auto &dialog) { return dialog.saveButton()->text(); });
            },
            u"reader.save"},
        RetranslatedOverlay{"GoTo",
                            [](PublicationChapterReaderScreen &reader, auto &) { reader.commands().goTo(); },
                            [](test::ReaderScreenTestWindow &window) {
                                return shownBy<QPushButton>(window, u"reading-go-to-cancel"_s,
                                                            [](auto &button) { return button.text(); });
                            },
                            u"reader.cancel"},
        RetranslatedOverlay{
            "ReadingSettings",
            [](PublicationChapterReaderScreen &reader, auto &) { reader.commands().openSettings(); },
            [](test::ReaderScreenTestWindow &window) {
                return shownBy<QSlider>(window, u"reading-settings-font-size"_s,
                                        [](auto &slider) { return slider.accessibleName(); });
            },
            u"reader.font_size"},
        RetranslatedOverlay{
            "MoreSheet",
            [](PublicationChapterReaderScreen &reader, auto &) { reader.commands().openReadingControls(); },
            [](test::ReaderScreenTestWindow &window) {
                return shownBy<ReadingControlsSheet>(window, u"reading-context-panel"_s, [](auto &sheet) {
                    return sheet.button(ReadingControl::readingSettings)->text();
                });
            },
            u"reader.reading_settings"},
        RetranslatedOverlay{"ReadingLanguageMenu",
                            [](PublicationChapterReaderScreen &reader, auto &) {
                                // The language menu has no command to open it, so its selector
                                // button is found by object name and clicked. The German item's
                                // supporting text is then checked.
                                QTest::mouseClick(reader.findChild<QAbstractButton *>(
                                                      u"reading-publication-language-selector"_s),
                                                  Qt::LeftButton);
                            },
                            [](test::ReaderScreenTestWindow &window) {
                                return shownBy<AnchoredMenuItem>(
                                    window, u"reading-publication-language-de"_s,
                                    [](auto &item) { return item.supportingText(); });
                            },
                            u"reader.update_available"},
        RetranslatedOverlay{
            "InterfaceLanguagePicker",
            [](PublicationChapterReaderScreen &reader, auto &) { reader.commands().openInterfaceLanguage(); },
            [](test::ReaderScreenTestWindow &window) {
                return shownBy<AnchoredMenu>(window, u"lunveris-interface-language-popup"_s,
                                             [](auto &menu) { return menu.title(); });
            },
            u"reader.interface_language"}),
    [](const ::testing::TestParamInfo<RetranslatedOverlay> &info) { return std::string(info.param.name); });

} // namespace
} // namespace lunveris
