/*
 * Tests the chapter reader screen: how it saves the reading position (a ribbon), what it shows,
 * how it moves between chapters, how it shows the table of contents at different window widths,
 * and where Tab moves the keyboard focus. The fixture gives each test four stores that share the
 * temporary directory root(), opens one screen in a test window, and reads saved ribbons back
 * through a fresh store once pending writes have finished. Parameterized suites go through the
 * ways to close the table-of-contents sheet, the chapter that gets focus when the sheet opens, and
 * the Tab order at each width.
 */
#include "screens/publication_chapter_reader_screen.h"

#include "reading/publication_toc_visibility_store.h"
#include "reading/reading_appearance_settings_store.h"
#include "reading/reading_ribbon_store.h"
#include "reading/study_marker_store.h"
#include "reading/views/lunveris_chapter_navigation.h"
#include "reading/views/reading_figure_view.h"
#include "reading/views/reading_text_piece.h"
#include "screens/reader_page_commands.h"
#include "screens/reader_screen_test_window.h"
#include "support/eventually.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"
#include "ui/icon_text_button.h"
#include "ui/keyboard_focus_ring.h"
#include "ui/overlay_host.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

// Every store is built on root(), so a fresh store made later in a test reads the same files the
// screen wrote.
class PublicationChapterReaderScreenTest : public test::TemporaryDirectoryTest {
protected:
    void SetUp() override
    {
        // Runs first because every store below is given root() as its directory.
        TemporaryDirectoryTest::SetUp();
        // The ribbon store is owned here alone and passed to the screen by reference, so it must
        // outlive the window; the other stores are shared_ptr because options() copies them into
        // the screen's Options.
        _ribbons = std::make_unique<ReadingRibbonStore>(fixedDirectoryResolver(root()));
        _appearance = std::make_shared<ReadingAppearanceSettingsStore>(fixedDirectoryResolver(root()));
        _visibility = std::make_shared<PublicationTocVisibilityStore>(fixedDirectoryResolver(root()));
        _markers = std::make_shared<StudyMarkerStore>(fixedDirectoryResolver(root()));
    }
    void TearDown() override
    {
        // The window goes first, so the page's save on leaving is queued before the waits below.
        // Settling runs that work before the test waits for the ribbon, visibility and appearance
        // writes to finish.
        _window.reset();
        test::settle(5);
        test::runTask(_ribbons->waitForPendingWrites());
        test::runTask(_visibility->waitForPendingWrites());
        test::runTask(_appearance->waitForPendingWrites());
    }

    PublicationChapterReaderScreen::Options
    options(std::optional<bool> initialTocVisible = std::nullopt) const
    {
        PublicationChapterReaderScreen::Options options;
        options.appearanceStore = _appearance;
        options.tocVisibilityStore = _visibility;
        options.bookmarkStore = _markers;
        options.initialTocVisible = initialTocVisible;
        return options;
    }

    PublicationChapterReaderScreen *open(const Publication &publication, const QString &chapterId,
                                         std::optional<ReadingRibbon> ribbon, QSize size = QSize(1000, 700),
                                         std::optional<bool> initialTocVisible = std::nullopt)
    {
        _window = std::make_unique<test::ReaderScreenTestWindow>();
        auto page = std::make_unique<PublicationChapterReaderScreen>(*publication.chapterForId(chapterId),
                                                                     std::move(ribbon), u"en"_s, publication,
                                                                     *_ribbons, options(initialTocVisible));
        PublicationChapterReaderScreen *reader = page.get();
        _window->open(std::move(page), size);
        return reader;
    }

    std::optional<ReadingRibbon> storedRibbon(const QString &bookId)
    {
        // Waits for _ribbons to finish writing, then loads with a new store, so the test checks
        // what reached the directory and not what _ribbons holds.
        test::runTask(_ribbons->waitForPendingWrites());
        ReadingRibbonStore fresh(fixedDirectoryResolver(root()));
        return test::runTask(fresh.loadRibbon(bookId, u"en"_s));
    }

    std::unique_ptr<ReadingRibbonStore> _ribbons;
    std::shared_ptr<ReadingAppearanceSettingsStore> _appearance;
    std::shared_ptr<PublicationTocVisibilityStore> _visibility;
    std::shared_ptr<StudyMarkerStore> _markers;
    // Declared after the stores, so it would be destroyed before them even without the explicit
    // reset in TearDown.
    std::unique_ptr<test::ReaderScreenTestWindow> _window;
};

// ----- saving

TEST_F(PublicationChapterReaderScreenTest, AnUnrestoredPageSavesTheTopThenEveryScroll)
{
    const Publication publication = test::longPublication(2, 40);
    // Opened with no ribbon, the page saves the top of ch-1 at once, before any scroll.
    PublicationChapterReaderScreen *reader = open(publication, u"ch-1"_s, std::nullopt);
    std::optional<ReadingRibbon> saved = storedRibbon(publication.bookId());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->characterOffset, 0);
    EXPECT_EQ(saved->chapterId, u"ch-1"_s);

    QScrollBar *bar = reader->scrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Scrolling to the middle saves again. The offset is llround(length × value / maximum): for
    // example 4000 characters at value 250 of 500 gives fraction 0.5 and offset 2000, and the
    // anchor is the 80 characters that start there.
    bar->setValue(bar->maximum() / 2);
    test::settle(5);
    saved = storedRibbon(publication.bookId());
    ASSERT_TRUE(saved.has_value());
    const qint64 length = reader->chapterContent()->content().size();
    const double fraction = static_cast<double>(bar->value()) / bar->maximum();
    EXPECT_EQ(saved->characterOffset, std::llround(length * fraction));
    EXPECT_DOUBLE_EQ(saved->scrollFraction, fraction);
    EXPECT_EQ(saved->contentAnchor, reader->chapterContent()->content().mid(saved->characterOffset, 80));
    // Reading progress follows the same scroll fraction to within 0.001.
    EXPECT_NEAR(reader->readingProgress(), fraction, 0.001);
}

TEST_F(PublicationChapterReaderScreenTest, ARestoredPageThatIsNotScrolledWritesNothing)
{
    const Publication publication = test::longPublication(1, 40);
    const QString text = publication.chapters().first().contentForLanguage(u"en")->content();
    ReadingRibbon ribbon;
    ribbon.key = publication.bookId();
    ribbon.selectedLanguage = u"en"_s;
    ribbon.chapterId = u"ch-1"_s;
    // The restore target is the start of "paragraph 20." in the chapter's own text.
    ribbon.characterOffset = text.indexOf(u"paragraph 20.");
    ribbon.scrollFraction = 0.5;
    PublicationChapterReaderScreen *reader = open(publication, u"ch-1"_s, ribbon);
    EXPECT_TRUE(reader->restoredWithoutScroll());
    const QScrollBar *bar = reader->scrollBar();
    // The view must show the offset's share of the text to within 0.01. For example, offset 2000
    // of 4000 characters puts the bar at about half its maximum.
    EXPECT_NEAR(static_cast<double>(bar->value()) / bar->maximum(),
                static_cast<double>(ribbon.characterOffset) / text.size(), 0.01);
    // The position shown keeps the jump's fraction, so leaving now would save the same place.
    EXPECT_EQ(reader->currentRibbon()->characterOffset, ribbon.characterOffset);
    // Leaving without a scroll must not write a ribbon, and nothing was saved when the page
    // opened.
    _window->navigator()->pop();
    test::settle(5);
    EXPECT_FALSE(exists(ReadingRibbonStore::fileName.toString()));
}

// A page opened at a place the reader moved to (a go-to target, a marker) saved nothing until the reader
// scrolled, so that the library continued at the place before the move.
TEST_F(PublicationChapterReaderScreenTest, APlaceMovedToIsSavedOnceRestored)
{
    const Publication publication = test::longPublication(1, 40);
    const QString text = publication.chapters().first().contentForLanguage(u"en")->content();
    ReadingRibbon ribbon;
    ribbon.key = publication.bookId();
    ribbon.selectedLanguage = u"en"_s;
    ribbon.chapterId = u"ch-1"_s;
    ribbon.characterOffset = text.indexOf(u"paragraph 20.");
    ribbon.scrollFraction = 0.5;
    // The page is built by hand because open() cannot set saveRestoredPosition.
    _window = std::make_unique<test::ReaderScreenTestWindow>();
    PublicationChapterReaderScreen::Options movedTo = options();
    movedTo.saveRestoredPosition = true;
    auto page = std::make_unique<PublicationChapterReaderScreen>(
        *publication.chapterForId(u"ch-1"), ribbon, u"en"_s, publication, *_ribbons, std::move(movedTo));
    PublicationChapterReaderScreen *reader = page.get();
    _window->open(std::move(page), QSize(1000, 700));
    test::settle(10);
    EXPECT_TRUE(reader->restoredWithoutScroll());
    // With saveRestoredPosition the restored place is written with no scroll, together with its
    // 80-character anchor.
    const std::optional<ReadingRibbon> saved = storedRibbon(publication.bookId());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->characterOffset, ribbon.characterOffset);
    EXPECT_EQ(saved->contentAnchor, text.mid(ribbon.characterOffset, 80));
}

TEST_F(PublicationChapterReaderScreenTest, LeavingSavesTheLastPosition)
{
    const Publication publication = test::longPublication(1, 40);
    PublicationChapterReaderScreen *reader = open(publication, u"ch-1"_s, std::nullopt);
    QScrollBar *bar = reader->scrollBar();
    // At the bottom the fraction is 1, so the offset is the whole length of the content, which the
    // last check confirms.
    bar->setValue(bar->maximum());
    // Read before the pop, because popping deletes the page behind reader.
    const qint64 expected = reader->currentRibbon()->characterOffset;
    _window->navigator()->pop();
    test::settle(5);
    const std::optional<ReadingRibbon> saved = storedRibbon(publication.bookId());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->characterOffset, expected);
    EXPECT_EQ(saved->characterOffset,
              publication.chapters().first().contentForLanguage(u"en")->content().size());
}

// The save when the page goes asked whether the view was shown, and the navigator hides a page before it
// deletes it, so the place the view showed last was never written when no scroll had reported it.
TEST_F(PublicationChapterReaderScreenTest, LeavingSavesThePlaceShownLastThoughThePageIsHiddenFirst)
{
    const Publication publication = test::longPublication(1, 40);
    PublicationChapterReaderScreen *reader = open(publication, u"ch-1"_s, std::nullopt);
    QScrollBar *bar = reader->scrollBar();
    bar->setValue(bar->maximum() / 2);
    test::settle(5);
    const qint64 scrolled = storedRibbon(publication.bookId())->characterOffset;
    // A larger type makes the text taller: the view keeps its pixel, the place shown moves, and no
    // scroll reports it.
    reader->commands().increaseFontSize();
    // More settling than a scroll needs, to give the larger type time to lay out again.
    test::settle(20);
    ASSERT_TRUE(reader->currentRibbon().has_value());
    const qint64 shown = reader->currentRibbon()->characterOffset;
    // Guards the test's premise: if the bigger font did not move the place shown, the checks below
    // would prove nothing.
    ASSERT_NE(shown, scrolled);
    // No scroll reported the change, so the store still holds the scrolled offset until the page
    // is left.
    EXPECT_EQ(storedRibbon(publication.bookId())->characterOffset, scrolled);
    _window->navigator()->pop();
    test::settle(5);
    EXPECT_EQ(storedRibbon(publication.bookId())->characterOffset, shown);
}

TEST_F(PublicationChapterReaderScreenTest, ARibbonOfAnotherChapterIsNotRestored)
{
    const Publication publication = test::longPublication(2, 30);
    ReadingRibbon ribbon;
    ribbon.key = publication.bookId();
    ribbon.selectedLanguage = u"en"_s;
    ribbon.chapterId = u"ch-2"_s;
    // An offset in ch-2 means nothing in ch-1. The page opens at the top and its first save
    // overwrites the ribbon with ch-1.
    ribbon.characterOffset = 500;
    PublicationChapterReaderScreen *reader = open(publication, u"ch-1"_s, ribbon);
    EXPECT_EQ(reader->scrollBar()->value(), 0);
    EXPECT_EQ(storedRibbon(publication.bookId())->chapterId, u"ch-1"_s);
}

// ----- composition on screen

TEST_F(PublicationChapterReaderScreenTest, ShowsHeadingsParagraphsAndTheFigurePlaceholder)
{
    const Publication publication = test::longPublication(1, 3);
    open(publication, u"ch-1"_s, std::nullopt);
    // Widgets are found by object name, and the names below are the ones the screen gives them.
    EXPECT_EQ(_window->find<QLabel>(u"reading-chapter-title"_s)->text(), u"Chapter 1"_s);
    ASSERT_NE(_window->find<ReadingTextPiece>(u"reading-publication-heading-0"_s), nullptr);
    auto *figure = _window->find<ReadingFigureView>(u"reading-publication-figure-lamp-1"_s);
    ASSERT_NE(figure, nullptr);
    // The package has no image file for figure lamp-1, so its view settles on the placeholder but
    // still has a canvas 320 wide.
    ASSERT_TRUE(test::eventually([&] { return figure->showsPlaceholder(); }));
    EXPECT_FALSE(figure->hasImage());
    EXPECT_NE(_window->find<QWidget>(u"reading-publication-figure-canvas-lamp-1"_s), nullptr);
    EXPECT_EQ(figure->canvas()->width(), 320);
    EXPECT_NE(_window->find<QWidget>(u"reading-content-end-clearance"_s), nullptr);
    EXPECT_NE(_window->find<QScrollArea>(u"reading-content-scroll-view"_s), nullptr);
}

TEST_F(PublicationChapterReaderScreenTest, ShowsTheFigureImageAtTheSizeShownAndKeepsItAcrossRebuilds)
{
    const QString package = path(u"library/long-book"_s);
    QImage image(QSize(1200, 600), QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    ASSERT_TRUE(QDir().mkpath(package + u"/figures"_s));
    // The image is written where the publication looks for its figure, before the publication is
    // built on that package.
    ASSERT_TRUE(image.save(package + u"/"_s + test::longFigureFile(), "PNG"));
    const Publication publication = test::longPublication(1, 3, u"long-book"_s, package);
    PublicationChapterReaderScreen *reader = open(publication, u"ch-1"_s, std::nullopt);
    auto *figure = _window->find<ReadingFigureView>(u"reading-publication-figure-lamp-1"_s);
    ASSERT_NE(figure, nullptr);
    ASSERT_TRUE(test::eventually([&] { return figure->hasImage(); }));
    // A 1200×600 image shown 320 wide keeps its 2:1 shape and becomes 320×160.
    EXPECT_EQ(figure->image().size(), QSize(320, 160));

    // A rebuilt body shows the image kept for the chapter at once, without reading it again.
    ASSERT_TRUE(QFile::remove(package + u"/"_s + test::longFigureFile()));
    // With the file gone, setSearchResults({}) rebuilds the body. An image in the rebuilt view can
    // only come from what the screen kept for the chapter.
    reader->setSearchResults({});
    auto *rebuilt = _window->find<ReadingFigureView>(u"reading-publication-figure-lamp-1"_s);
    ASSERT_NE(rebuilt, nullptr);
    // Waits for either outcome, so a wrong result fails the next check instead of timing out here.
    ASSERT_TRUE(test::eventually([&] { return rebuilt->hasImage() || rebuilt->showsPlaceholder(); }));
    EXPECT_TRUE(rebuilt->hasImage());
}

TEST_F(PublicationChapterReaderScreenTest, AChapterWithoutContentSaysSo)
{
    const Publication publication = test::longPublication(1, 3);
    _window = std::make_unique<test::ReaderScreenTestWindow>();
    // The chapter has no "de" content, so the page shows the unavailable text and never saves a
    // ribbon.
    auto page = std::make_unique<PublicationChapterReaderScreen>(publication.chapters().first(), std::nullopt,
                                                                 u"de"_s, publication, *_ribbons, options());
    _window->open(std::move(page));
    const QList<QLabel *> labels = _window->window().findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [this](QLabel *label) {
        return label->isVisible() && label->text() == _window->text(u"reader.chapter_unavailable");
    }));
    EXPECT_FALSE(exists(ReadingRibbonStore::fileName.toString()));
}

// ----- chapters and the table of contents

TEST_F(PublicationChapterReaderScreenTest, NextReplacesThePageAndHandsTheStoresOn)
{
    const Publication publication = test::longPublication(3, 5);
    PublicationChapterReaderScreen *reader =
        open(publication, u"ch-2"_s, std::nullopt, QSize(1200, 700), true);
    EXPECT_TRUE(reader->tocVisible());
    EXPECT_NE(_window->find<QWidget>(u"reading-toc-panel"_s), nullptr);
    LunverisChapterNavigation *navigation = reader->chapterNavigation();
    EXPECT_EQ(navigation->positionLabel()->text(), _window->text(u"reader.chapter", {{u"number"_s, u"2"_s}}));
    // Going to the next chapter leaves depth 2, home and one reader, so the new page takes the
    // place of ch-2 rather than stacking on it.
    navigation->nextAction()->click();
    test::settle();
    EXPECT_EQ(_window->navigator()->depth(), 2);
    auto *next = qobject_cast<PublicationChapterReaderScreen *>(_window->navigator()->top());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->activeChapter().chapterId(), u"ch-3"_s);
    // The new page got the visibility store and shows the table of contents too. Next is disabled
    // because ch-3 is the last chapter.
    EXPECT_TRUE(next->tocVisible());
    EXPECT_FALSE(next->chapterNavigation()->nextAction()->isEnabled());
    // Popping the last reader returns home, not to ch-2.
    _window->navigator()->pop();
    test::settle(5);
    EXPECT_EQ(_window->navigator()->top(), _window->home());
}

TEST_F(PublicationChapterReaderScreenTest, TheLibraryActionReturnsHome)
{
    const Publication publication = test::longPublication(2, 5);
    open(publication, u"ch-1"_s, std::nullopt);
    (void)_window->navigator()->push(std::make_unique<QWidget>());
    _window->navigator()->pop();
    test::settle(5);
    _window->find<IconTextButton>(u"reading-library-action"_s)->click();
    test::settle(5);
    EXPECT_EQ(_window->navigator()->top(), _window->home());
}

TEST_F(PublicationChapterReaderScreenTest, TheVisibilityIsStoredPerBook)
{
    const Publication publication = test::longPublication(2, 5);
    PublicationChapterReaderScreen *reader = open(publication, u"ch-1"_s, std::nullopt, QSize(1200, 700));
    // With nothing stored and nothing forced, the table of contents starts hidden.
    EXPECT_FALSE(reader->tocVisible());
    reader->toggleTableOfContents();
    EXPECT_TRUE(reader->tocVisible());
    // The toggle's save must land before a fresh store reads the book's value.
    test::runTask(_visibility->waitForPendingWrites());
    PublicationTocVisibilityStore fresh(fixedDirectoryResolver(root()));
    EXPECT_TRUE(test::runTask(fresh.isVisible(publication.bookId())));
}

TEST_F(PublicationChapterReaderScreenTest, NarrowAStoredVisibilityOpensNothingOverTheText)
{
    const Publication publication = test::longPublication(2, 5);
    // Stores "visible" before the page opens, so the page picks it up from the store.
    test::runTask(_visibility->save(publication.bookId(), true));
    PublicationChapterReaderScreen *reader = open(publication, u"ch-1"_s, std::nullopt, QSize(1099, 700));
    EXPECT_TRUE(reader->tocVisible());
    EXPECT_TRUE(reader->scrollView()->isVisible());
    // Below 1100 wide a stored "visible" still reports as visible, but neither the panel nor a
    // sheet covers the text.
    EXPECT_EQ(_window->find<QWidget>(u"reading-toc-panel"_s), nullptr);
    EXPECT_EQ(_window->overlayHost()->overlayCount(), 0);
}

TEST_F(PublicationChapterReaderScreenTest, FromElevenHundredTheTableOfContentsIsASidePanel)
{
    const Publication publication = test::longPublication(2, 5);
    PublicationChapterReaderScreen *reader = open(publication, u"ch-1"_s, std::nullopt, QSize(1100, 700));
    // At exactly 1100 the toggle builds the panel inside the reader and opens no overlay.
    reader->toggleTableOfContents();
    test::settle(5);
    auto *panel = _window->find<QWidget>(u"reading-toc-panel"_s);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(reader->isAncestorOf(panel));
    EXPECT_TRUE(reader->scrollView()->isVisible());
    EXPECT_EQ(_window->overlayHost()->overlayCount(), 0);
}

/// One way of closing the table-of-contents sheet of a window 1099 wide.
struct TocSheetCloseRow {
    // Also used as the test name suffix.
    const char *name;
    // Closes the sheet, given the test window and the screen.
    std::function<void(test::ReaderScreenTestWindow &, PublicationChapterReaderScreen &)> close;
};

class TocSheetCloseTest : public PublicationChapterReaderScreenTest,
                          public ::testing::WithParamInterface<TocSheetCloseRow> {};

TEST_P(TocSheetCloseTest, TheSheetCoversSeventyEightPercentAndClosingItStoresItHidden)
{
    const Publication publication = test::longPublication(2, 5);
    PublicationChapterReaderScreen *reader = open(publication, u"ch-1"_s, std::nullopt, QSize(1099, 700));
    reader->toggleTableOfContents();
    test::settle(5);
    EXPECT_TRUE(reader->tocVisible());
    auto *sheet = _window->find<QWidget>(u"reading-toc-sheet"_s);
    ASSERT_NE(sheet, nullptr);
    // The sheet is 78% of the window height, rounded: a window 700 high gives 546.
    EXPECT_EQ(sheet->height(), std::lround(_window->window().height() * 0.78));
    ASSERT_NE(sheet->findChild<QWidget *>(u"reading-toc-panel"_s), nullptr);
    // The text stays where it is, below the sheet.
    EXPECT_TRUE(reader->scrollView()->isVisible());
    // Every way of closing must remove the overlay and store the book as hidden.
    GetParam().close(*_window, *reader);
    test::settle(5);
    EXPECT_EQ(_window->overlayHost()->overlayCount(), 0);
    EXPECT_FALSE(reader->tocVisible());
    test::runTask(_visibility->waitForPendingWrites());
    PublicationTocVisibilityStore fresh(fixedDirectoryResolver(root()));
    EXPECT_FALSE(test::runTask(fresh.isVisible(publication.bookId())));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TocSheetCloseTest,
    ::testing::Values(
        TocSheetCloseRow{"TheActionAgain",
                         [](test::ReaderScreenTestWindow &, PublicationChapterReaderScreen &reader) {
                             // The same toggle that opened the sheet closes it.
                             reader.toggleTableOfContents();
                         }},
        TocSheetCloseRow{"Escape",
                         [](test::ReaderScreenTestWindow &, PublicationChapterReaderScreen &) {
                             // Escape goes to the focused widget, which TocSheetFocusTest shows is
                             // inside the sheet.
                             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                         }},
        TocSheetCloseRow{"ATapOutside",
                         [](test::ReaderScreenTestWindow &window, PublicationChapterReaderScreen &) {
                             // Clicks at (5, 5) in the widget that holds the top overlay, a point
                             // this row treats as outside the sheet.
                             QTest::mouseClick(window.overlayHost()->topOverlay()->parentWidget(),
                                               Qt::LeftButton, {}, QPoint(5, 5));
                         }},
        TocSheetCloseRow{"TheShownChapter",
                         [](test::ReaderScreenTestWindow &window, PublicationChapterReaderScreen &) {
                             // Picking the chapter already shown closes the sheet without moving.
                             window.find<QAbstractButton>(u"reading-toc-chapter-ch-1"_s)->click();
                         }}),
    [](const ::testing::TestParamInfo<TocSheetCloseRow> &info) { return std::string(info.param.name); });

/// The chapter a page opens at in a window too narrow for the side panel.
struct TocSheetFocusRow {
    // Also used as the test name suffix.
    const char *name;
    QString chapterId;
    // Window width, at or below 1099, where the table of contents is a sheet.
    int width;
};

class TocSheetFocusTest : public PublicationChapterReaderScreenTest,
                          public ::testing::WithParamInterface<TocSheetFocusRow> {};

// The sheet gave the focus to its first row, which then showed tinted beside the current chapter's row.
TEST_P(TocSheetFocusTest, TheSheetOpensWithTheFocusOnTheCurrentChapter)
{
    // The current chapter's row must get the focus on opening, not the sheet's first row.
    const TocSheetFocusRow &row = GetParam();
    const Publication publication = test::longPublication(3, 5);
    PublicationChapterReaderScreen *reader =
        open(publication, row.chapterId, std::nullopt, QSize(row.width, 700));
    reader->toggleTableOfContents();
    test::settle(5);
    auto *sheet = _window->find<QWidget>(u"reading-toc-sheet"_s);
    ASSERT_NE(sheet, nullptr);
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    // Row names are "reading-toc-chapter-" plus the chapter id.
    EXPECT_EQ(focused->objectName(), u"reading-toc-chapter-"_s + row.chapterId);
    EXPECT_TRUE(sheet->isAncestorOf(focused));
}

INSTANTIATE_TEST_SUITE_P(Chapters, TocSheetFocusTest,
                         ::testing::Values(TocSheetFocusRow{"SecondOfThree", u"ch-2"_s, 1099},
                                           TocSheetFocusRow{"LastOfThreeNarrow", u"ch-3"_s, 480}),
                         [](const ::testing::TestParamInfo<TocSheetFocusRow> &info) {
                             return std::string(info.param.name);
                         });

// ----- keyboard focus

const QString readingView = u"reading-content-scroll-view"_s;

struct TabOrderRow {
    // Also used as the test name suffix.
    const char *name;
    int width;
    // Forces the table of contents shown when the page opens.
    bool tocVisible;
    /// The table of contents is shown with its action after the page opened, so its panel is built anew.
    bool showTocLater;
    QStringList stops; // after the reading view, which has the focus when the page opens
};

class ChapterReaderTabOrderTest : public PublicationChapterReaderScreenTest,
                                  public ::testing::WithParamInterface<TabOrderRow> {};

// Forward Tab went round between "Previous" and the page itself, which handed the focus back to the
// reading view, and never reached the context bar or "Next".
TEST_P(ChapterReaderTabOrderTest, TabFollowsTheOrderOnScreenAndComesBackRound)
{
    const TabOrderRow &row = GetParam();
    const Publication publication = test::longPublication(3, 5);
    open(publication, u"ch-2"_s, std::nullopt, QSize(row.width, 700), row.tocVisible);
    test::settle();
    if (row.showTocLater) {
        _window->find<QAbstractButton>(u"reading-toc-action"_s)->click();
        test::settle();
    }
    // Puts the focus back on the reading view, because clicking the action above moved it.
    _window->find<QWidget>(u"reading-content-scroll-view"_s)->setFocus(Qt::OtherFocusReason);

    QStringList reached;
    // Presses Tab once per expected stop and records where the focus lands, or an empty name if
    // nothing has focus.
    for (qsizetype press = 0; press < row.stops.size(); ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.append(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    // Compared as joined strings, so a failure prints the whole order.
    EXPECT_EQ(reached.join(u' ').toStdString(), row.stops.join(u' ').toStdString());
    // Every row ends on the reading view, which Tab shows with a ring.
    auto *ring = _window->find<QWidget>(readingView)->findChild<KeyboardFocusRing *>();
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isShown());
}

// The chapter buttons and the library action come first after the reading view, in this order.
const QStringList besideTheText = {u"reading-previous-chapter"_s, u"reading-next-chapter"_s,
                                   u"reading-library-action"_s};
// Shown only at the wide width. At 800 only the more action remains.
const QStringList wideActions = {u"reading-toc-action"_s, u"reading-search-action"_s,
                                 u"reading-more-action"_s};
// Reached only when the table of contents is shown, after the actions and before Tab returns to
// the reading view.
const QStringList tocEntries = {u"reading-toc-chapter-ch-1"_s, u"reading-toc-chapter-ch-2"_s,
                                u"reading-toc-chapter-ch-3"_s};

INSTANTIATE_TEST_SUITE_P(
    Widths, ChapterReaderTabOrderTest,
    ::testing::Values(TabOrderRow{"WideWithTheTableOfContents", 1200, true, false,
                                  besideTheText + wideActions + tocEntries + QStringList{readingView}},
                      TabOrderRow{"WideShowingTheTableOfContentsLater", 1200, false, true,
                                  besideTheText + wideActions + tocEntries + QStringList{readingView}},
                      TabOrderRow{"WideWithoutTheTableOfContents", 1200, false, false,
                                  besideTheText + wideActions + QStringList{readingView}},
                      TabOrderRow{"Medium", 800, false, false,
                                  besideTheText + QStringList{u"reading-more-action"_s, readingView}}),
    [](const ::testing::TestParamInfo<TabOrderRow> &info) { return std::string(info.param.name); });

} // namespace
} // namespace lunveris
