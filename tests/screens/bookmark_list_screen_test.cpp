/*
 * Tests BookmarkListScreen, the page that lists a book's study markers, over a real installed
 * library in a temporary folder. The fixture installs the fixture's newer English edition as a
 * package and opens the list in a ReaderScreenTestWindow with an OverlayHost. The screen uses the
 * same StudyMarkerStore as the test, so markers created or removed through _store are the ones the
 * list reads. Tests reach rows and dialogs by object name with clicks, Tab and other keys, and
 * poll with waitFor while the screen's asynchronous work finishes; the refreshed signal counts
 * reloads. The recovery tests store a marker on a passage of the older edition that the newer
 * edition splits, so going to it opens the split recovery page instead of the reader.
 */
#include "screens/bookmark_list_screen.h"

#include "platform/file_system.h"
#include "publications/library_test_fixture.h"
#include "reading/canonical_reading_anchor_resolver.h"
#include "reading/fixtures/reading_fixtures.h"
#include "reading/reading_ribbon_store.h"
#include "reading/study_marker_store.h"
#include "reading/views/bookmark_edit_dialog.h"
#include "screens/publication_chapter_reader_screen.h"
#include "screens/reader_screen_test_window.h"
#include "screens/split_study_marker_recovery_screen.h"
#include "support/eventually.h"
#include "support/json_object_edits.h"
#include "support/run_task.h"
#include "ui/overlay_host.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
namespace fixture = test::readingFixture;

const QString english = u"en"_s;

// Builds a marker in the English book at character offset 2 with fixed created and updated times;
// title and note are optional so tests can leave them out, and the colour defaults to blue.
StudyMarker plainMarker(const QString &id, const QString &chapterId, std::optional<QString> title,
                        std::optional<QString> note, const QString &color = u"blue"_s)
{
    StudyMarker marker;
    marker.id = id;
    marker.bookId = fixture::englishBookId;
    marker.languageCode = english;
    marker.chapterId = chapterId;
    marker.color = color;
    marker.title = std::move(title);
    marker.note = std::move(note);
    marker.characterOffset = 2;
    marker.createdAt = UtcInstant::fromCivil(2026, 1, 2, 3, 4, 5);
    marker.updatedAt = marker.createdAt;
    return marker;
}

/// A marker on the passage of the older English edition that the newer one splits in two.
StudyMarker splitMarker(const QString &id)
{
    // The offset and anchor fields are computed in the older edition, so going to this marker in
    // the newer edition leads to the recovery page.
    const Publication &older = fixture::olderEnglish();
    StudyMarker marker = plainMarker(id, fixture::chapterTwo, u"Split"_s, std::nullopt);
    marker.contentAnchor = u"Split old."_s;
    marker.characterOffset = fixture::offsetOf(older, fixture::chapterTwo, u"Split old."_s);
    const CanonicalReadingAnchorResolver resolver(fixture::chapterTwo, english, older);
    // The assignment slices into the CanonicalAnchorFields base, so only the anchor fields
    // resolved at that offset are overwritten; id, title and the other fields stay as they were.
    static_cast<CanonicalAnchorFields &>(marker) =
        CanonicalAnchorFields::from(resolver.resolve(marker.characterOffset));
    return marker;
}

/// The list over the newer English edition of the fixture, installed in a real library, offscreen.
class BookmarkListScreenTest : public test::LibraryTest {
protected:
    // Both stores read and write under the application folder. The clock is fixed so that a save
    // stamps a known updatedAt.
    void SetUp() override
    {
        LibraryTest::SetUp();
        _store = std::make_shared<StudyMarkerStore>(fixedDirectoryResolver(applicationDirectory()));
        _ribbons = std::make_unique<ReadingRibbonStore>(fixedDirectoryResolver(applicationDirectory()));
        _clock->set(UtcInstant::fromCivil(2026, 6, 1, 12, 0, 0));
    }

    // The window is destroyed and events settle first; then the pending writes of both stores
    // finish before the base class's TearDown runs.
    void TearDown() override
    {
        _window.reset();
        test::settle(5);
        test::runTask(_store->waitForPendingWrites());
        test::runTask(_ribbons->waitForPendingWrites());
        LibraryTest::TearDown();
    }

    // Installs the newer English edition as a package with no figures and no cover, replacing any
    // folder the book already has, then loads the library. The version argument lets a test
    // install another version over the first.
    void installNewerEnglish(const QString &version = fixture::newerVersion)
    {
        test::PackageDescription description;
        description.bookId = fixture::englishBookId;
        description.publicationId = fixture::englishBookId;
        description.workId = fixture::workId;
        description.languageCode = english;
        description.locale = u"en-GB"_s;
        description.publicationVersion = version;
        description.publicationDocument =
            test::withNoFigures(fixture::newerEnglishBuilder().document().toObject());
        description.coverPng.reset();
        description.figures.clear();
        const QString folder = libraryPath(fixture::englishBookId);
        // A previous install is removed first, so the new package's files do not mix with the old
        // ones.
        if (entryType(folder) == FileEntryType::directory) {
            QDir(folder).removeRecursively();
        }
        QDir().mkpath(libraryDirectory());
        const test::BuiltPackage package = test::buildPackage(description, test::libraryPublisher());
        _entry = test::catalogPublicationFor(description, package);
        test::writeInstalledPublication(libraryDirectory(), description, test::libraryPublisher(), *_entry);
        // Uses the first publication the library loads, or the fixture's newer edition if the
        // library loads none.
        _publication = test::runTask(library().load()).value(0, fixture::newerEnglish());
    }

    // The run's stores over the test's folder, the marker store being the one the test reads.
    PublicationChapterReaderStores readerStores() const
    {
        PublicationChapterReaderStores stores =
            PublicationChapterReaderStores::over(fixedDirectoryResolver(applicationDirectory()));
        // The marker store is replaced by the test's own, so the screen and the test see the same
        // markers and the same pending writes.
        stores.markers = _store;
        return stores;
    }

    // Installs the book on first use, builds a fresh window with an overlay host, and opens the
    // list over the work's one publication. It waits until the list reports loaded, so callers can
    // read the markers at once. Calling it again replaces the previous window.
    BookmarkListScreen *open(QSize size = QSize(1000, 700), const QString &language = u"en"_s)
    {
        if (!_publication) {
            installNewerEnglish();
        }
        _window = std::make_unique<test::ReaderScreenTestWindow>(language);
        // The window owns the host, in which the edit and removal dialogs open.
        new OverlayHost(&_window->window());
        WorkModel work;
        work.workId = fixture::workId;
        work.canonicalTitle = u"The Book"_s;
        work.publications = {*_entry};
        BookmarkListScreen::Options options;
        options.stateBookId = fixture::englishBookId;
        options.workPublications = {*_publication};
        options.workModel = work;
        options.library = &library();
        options.stores = readerStores();
        options.clock = _clock;
        auto page = std::make_unique<BookmarkListScreen>(*_publication, *_ribbons, std::move(options));
        BookmarkListScreen *list = page.get();
        _window->open(std::move(page), size);
        EXPECT_TRUE(waitFor([list] { return list->isLoaded(); }));
        return list;
    }

    static bool waitFor(const std::function<bool()> &condition)
    {
        // Settling between the checks: the list's frames and deferred deletions need the test's own turns.
        return test::eventually([&] {
            test::settle(10);
            return condition();
        });
    }

    QWidget *find(const QString &name) const { return _window->window().findChild<QWidget *>(name); }
    // Returns the text of the named label inside the named row, or "(none)" when either is
    // missing, so a missing row shows up in the failure message instead of crashing the test.
    QString textOf(const QString &name, const QString &child) const
    {
        QWidget *row = find(name);
        auto *label = row != nullptr ? row->findChild<QLabel *>(child) : nullptr;
        return label != nullptr ? label->text() : u"(none)"_s;
    }

    // Clicks the named widget, failing the test if it is missing, then settles so the click's
    // effects have run.
    void click(const QString &name)
    {
        QWidget *widget = find(name);
        ASSERT_NE(widget, nullptr) << name.toStdString();
        QTest::mouseClick(widget, Qt::LeftButton);
        test::settle();
    }

    // The page on top of the window's navigator stack.
    QWidget *top() const { return _window->navigator()->top(); }

    std::shared_ptr<StudyMarkerStore> _store;
    std::unique_ptr<ReadingRibbonStore> _ribbons;
    std::optional<PublicationModel> _entry;
    std::optional<Publication> _publication;
    std::unique_ptr<test::ReaderScreenTestWindow> _window;
};

// With no markers the list is empty, its title is the translated study-markers text, and no row
// frames exist.
TEST_F(BookmarkListScreenTest, ABookWithoutMarkersShowsAnEmptyListUnderItsTitle)
{
    BookmarkListScreen *list = open();
    EXPECT_TRUE(list->markers().isEmpty());
    EXPECT_EQ(qobject_cast<QLabel *>(find(u"bookmark-list-title"_s))->text(),
              _window->text(u"reader.study_markers"));
    EXPECT_TRUE(list->findChildren<QFrame *>(QRegularExpression(u"^bookmark-list-row-"_s)).isEmpty());
}

// A file with another schema version is not read as markers: the list shows nothing, and a refresh
// leaves the file byte for byte as it was.
TEST_F(BookmarkListScreenTest, AMarkerFileOfAnotherVersionListsNothingAndStaysAsItWas)
{
    const QByteArray other = R"({"schema_version":2,"study_markers":[{"id":"m"}]})";
    QDir().mkpath(applicationDirectory());
    // The file is written with a flush, so the full bytes are on disk when the list opens.
    writeFileFlushed(path(u"app/study_markers.json"_s), other);
    BookmarkListScreen *list = open();
    EXPECT_TRUE(list->markers().isEmpty());
    test::runTask(list->refresh());
    QFile file(path(u"app/study_markers.json"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), other);
}

// Rows appear in creation order, with b first. A row's title is the marker's title, or the chapter
// id when the title is missing or empty; its subtitle is the note, or empty when there is none.
TEST_F(BookmarkListScreenTest, RowsShowTitleOrChapterIdAndNoteOrNothingInStoredOrder)
{
    test::runTask(_store->create(plainMarker(u"b"_s, fixture::chapterTwo, u"Second"_s, u"A note"_s)));
    test::runTask(_store->create(plainMarker(u"a"_s, fixture::chapterOne, std::nullopt, std::nullopt)));
    test::runTask(_store->create(plainMarker(u"c"_s, fixture::chapterOne, u""_s, std::nullopt)));
    BookmarkListScreen *list = open();
    ASSERT_EQ(list->markers().size(), 3);
    EXPECT_EQ(list->markers().at(0).id, u"b"_s);
    EXPECT_EQ(textOf(u"bookmark-list-row-b"_s, u"bookmark-list-row-title"_s), u"Second"_s);
    EXPECT_EQ(textOf(u"bookmark-list-row-b"_s, u"bookmark-list-row-subtitle"_s), u"A note"_s);
    EXPECT_EQ(textOf(u"bookmark-list-row-a"_s, u"bookmark-list-row-title"_s), fixture::chapterOne);
    EXPECT_EQ(textOf(u"bookmark-list-row-a"_s, u"bookmark-list-row-subtitle"_s), QString());
    EXPECT_EQ(textOf(u"bookmark-list-row-c"_s, u"bookmark-list-row-title"_s), fixture::chapterOne);
    EXPECT_EQ(qobject_cast<QPushButton *>(find(u"bookmark-list-go-to-b"_s))->text(),
              _window->text(u"reader.go_to"));
    EXPECT_EQ(qobject_cast<QPushButton *>(find(u"bookmark-list-edit-b"_s))->text(),
              _window->text(u"reader.edit"));
}

// colorDotColor gives the yellow dot for any colour outside the five, and the edit dialog selects
// yellow for such a marker.
TEST_F(BookmarkListScreenTest, ColoursOutsideTheFiveShowAsYellow)
{
    EXPECT_EQ(BookmarkListScreen::colorDotColor(u"teal"), BookmarkListScreen::colorDotColor(u"yellow"));
    EXPECT_NE(BookmarkListScreen::colorDotColor(u"green"), BookmarkListScreen::colorDotColor(u"yellow"));
    test::runTask(_store->create(plainMarker(u"m"_s, fixture::chapterOne, u"T"_s, std::nullopt, u"teal"_s)));
    open();
    click(u"bookmark-list-edit-m"_s);
    auto *color = qobject_cast<QComboBox *>(find(u"bookmark-edit-color"_s));
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->currentText(), _window->text(u"reader.yellow"));
    EXPECT_EQ(color->count(), 5);
}

// title is typed into the edit field; storedTitle is what the store must hold after saving:
// nothing for an empty field, otherwise the text exactly as typed, spaces included.
struct EditRow {
    const char *name;
    QString title;
    std::optional<QString> storedTitle;
};

class BookmarkListEditTest : public BookmarkListScreenTest, public testing::WithParamInterface<EditRow> {};

// Only the title and colour change, and index 3 of the colour list is red. Importance, tags,
// creation time, note and offset must survive the save, and updatedAt becomes the fixed clock
// time.
TEST_P(BookmarkListEditTest, SavingStoresTheTextsAsTypedAndKeepsTheRest)
{
    StudyMarker original = plainMarker(u"m"_s, fixture::chapterOne, u"Old"_s, u"Note"_s, u"green"_s);
    original.importance = 4;
    original.tags = {u"t1"_s};
    test::runTask(_store->create(original));
    BookmarkListScreen *list = open();
    QSignalSpy refreshed(list, &BookmarkListScreen::refreshed);
    click(u"bookmark-list-edit-m"_s);
    auto *title = qobject_cast<QLineEdit *>(find(u"bookmark-edit-title"_s));
    ASSERT_NE(title, nullptr);
    title->setText(GetParam().title);
    qobject_cast<QComboBox *>(find(u"bookmark-edit-color"_s))->setCurrentIndex(3);
    click(u"bookmark-edit-save"_s);
    // A save is followed by exactly one refresh; after it the store holds the saved marker.
    ASSERT_TRUE(waitFor([&] { return refreshed.count() == 1; }));

    const StudyMarker saved = *test::runTask(_store->getById(u"m"_s));
    EXPECT_EQ(saved.title, GetParam().storedTitle);
    EXPECT_EQ(saved.note, u"Note"_s);
    EXPECT_EQ(saved.color, u"red"_s);
    EXPECT_EQ(saved.importance, 4);
    EXPECT_EQ(saved.tags, original.tags);
    EXPECT_EQ(saved.createdAt, original.createdAt);
    EXPECT_EQ(saved.updatedAt, UtcInstant::fromCivil(2026, 6, 1, 12, 0, 0));
    EXPECT_EQ(saved.characterOffset, original.characterOffset);
    EXPECT_EQ(list->markers().front().color, u"red"_s);
}

INSTANTIATE_TEST_SUITE_P(Rows, BookmarkListEditTest,
                         testing::Values(EditRow{"cleared", u""_s, std::nullopt},
                                         EditRow{"spaces", u"   "_s, u"   "_s},
                                         EditRow{"untrimmed", u" New "_s, u" New "_s}),
                         [](const testing::TestParamInfo<EditRow> &info) {
                             return std::string(info.param.name);
                         });

// Closing the edit dialog with Cancel and then with Escape refreshes the list once each time and
// leaves no overlay open.
TEST_F(BookmarkListScreenTest, CancelAndDismissalStillRefresh)
{
    test::runTask(_store->create(plainMarker(u"m"_s, fixture::chapterOne, u"T"_s, std::nullopt)));
    BookmarkListScreen *list = open();
    QSignalSpy refreshed(list, &BookmarkListScreen::refreshed);
    click(u"bookmark-list-edit-m"_s);
    click(u"bookmark-edit-cancel"_s);
    ASSERT_TRUE(waitFor([&] { return refreshed.count() == 1; }));
    click(u"bookmark-list-edit-m"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return refreshed.count() == 2; }));
    EXPECT_EQ(OverlayHost::of(list)->overlayCount(), 0);
}

// Guards an edit whose marker went meanwhile: the store's "Unknown Study Marker ID." ends the edit
// without a refresh and without writing anything.
TEST_F(BookmarkListScreenTest, AnEditOfAMarkerRemovedMeanwhileEndsWithoutARefresh)
{
    test::runTask(_store->create(plainMarker(u"m"_s, fixture::chapterOne, u"T"_s, std::nullopt)));
    test::runTask(_store->create(plainMarker(u"n"_s, fixture::chapterOne, u"U"_s, std::nullopt)));
    BookmarkListScreen *list = open();
    QSignalSpy refreshed(list, &BookmarkListScreen::refreshed);
    click(u"bookmark-list-edit-m"_s);
    // The marker is removed while its edit dialog is still open, and the file is read afterwards
    // so it can be compared with what remains after the save.
    test::runTask(_store->remove(u"m"_s));
    QFile file(path(u"app/study_markers.json"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    click(u"bookmark-edit-save"_s);
    test::settle(50);
    // Waiting for pending writes ensures that any write caused by the save would already be in the
    // file before the comparison.
    test::runTask(_store->waitForPendingWrites());
    EXPECT_EQ(refreshed.count(), 0);
    EXPECT_EQ(list->markers().size(), 2) << "the list stays as shown";
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

// A single click highlights the row. Removing that marker goes through a confirmation whose
// confirm button is styled filled. Once the list drops to one marker, the highlight is cleared and
// the store no longer has the marker.
TEST_F(BookmarkListScreenTest, RemovingTheHighlightedMarkerAsksAndClearsTheHighlight)
{
    test::runTask(_store->create(plainMarker(u"m"_s, fixture::chapterOne, u"T"_s, std::nullopt)));
    test::runTask(_store->create(plainMarker(u"n"_s, fixture::chapterOne, u"U"_s, std::nullopt)));
    BookmarkListScreen *list = open();
    click(u"bookmark-list-row-m"_s);
    EXPECT_EQ(list->highlightedMarkerId(), u"m"_s);
    click(u"bookmark-list-edit-m"_s);
    click(u"bookmark-edit-remove"_s);
    ASSERT_TRUE(waitFor([&] { return find(u"bookmark-remove-dialog"_s) != nullptr; }));
    EXPECT_EQ(qobject_cast<QLabel *>(find(u"bookmark-remove-text"_s))->text(),
              _window->text(u"reader.remove_study_marker_confirmation"));
    EXPECT_EQ(find(u"bookmark-remove-confirm"_s)->property("lunverisButton"), u"filled"_s);
    click(u"bookmark-remove-confirm"_s);
    ASSERT_TRUE(waitFor([&] { return list->markers().size() == 1; }));
    EXPECT_FALSE(list->highlightedMarkerId().has_value());
    EXPECT_FALSE(test::runTask(_store->getById(u"m"_s)).has_value());
}

// Cancelling the confirmation keeps the marker, and the list still refreshes once.
TEST_F(BookmarkListScreenTest, ADeclinedRemovalKeepsTheMarker)
{
    test::runTask(_store->create(plainMarker(u"m"_s, fixture::chapterOne, u"T"_s, std::nullopt)));
    BookmarkListScreen *list = open();
    QSignalSpy refreshed(list, &BookmarkListScreen::refreshed);
    click(u"bookmark-list-edit-m"_s);
    click(u"bookmark-edit-remove"_s);
    ASSERT_TRUE(waitFor([&] { return find(u"bookmark-remove-cancel"_s) != nullptr; }));
    click(u"bookmark-remove-cancel"_s);
    ASSERT_TRUE(waitFor([&] { return refreshed.count() == 1; }));
    EXPECT_EQ(list->markers().size(), 1);
}

// refresh clears a highlight whose marker is no longer in the store.
TEST_F(BookmarkListScreenTest, AHighlightWhoseMarkerVanishedIsClearedByTheNextRefresh)
{
    test::runTask(_store->create(plainMarker(u"m"_s, fixture::chapterOne, u"T"_s, std::nullopt)));
    BookmarkListScreen *list = open();
    list->highlight(u"m"_s);
    test::runTask(_store->remove(u"m"_s));
    test::runTask(list->refresh());
    EXPECT_FALSE(list->highlightedMarkerId().has_value());
    EXPECT_TRUE(list->markers().isEmpty());
}

// A single click only highlights and stays on the list. A double click opens the reader on the
// marker's chapter, with the initial ribbon at offset 2 and the list's state book id. Popping the
// reader refreshes the list once, and the go-to button opens the reader as well.
TEST_F(BookmarkListScreenTest, ASingleTapHighlightsADoubleTapAndGoToOpenTheReaderAtTheStoredPlace)
{
    test::runTask(_store->create(plainMarker(u"m"_s, fixture::chapterTwo, u"T"_s, std::nullopt)));
    BookmarkListScreen *list = open();
    click(u"bookmark-list-row-m"_s);
    EXPECT_EQ(top(), list);
    EXPECT_EQ(list->highlightedMarkerId(), u"m"_s);

    QTest::mouseDClick(find(u"bookmark-list-row-m"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return qobject_cast<PublicationChapterReaderScreen *>(top()) != nullptr; }));
    auto *reader = qobject_cast<PublicationChapterReaderScreen *>(top());
    EXPECT_EQ(reader->activeChapter().chapterId(), fixture::chapterTwo);
    EXPECT_EQ(reader->initialRibbon()->characterOffset, 2);
    EXPECT_EQ(reader->stateBookId(), fixture::englishBookId);

    QSignalSpy refreshed(list, &BookmarkListScreen::refreshed);
    _window->navigator()->pop();
    ASSERT_TRUE(waitFor([&] { return refreshed.count() == 1; }));
    EXPECT_EQ(top(), list);

    click(u"bookmark-list-go-to-m"_s);
    EXPECT_TRUE(waitFor([&] { return qobject_cast<PublicationChapterReaderScreen *>(top()) != nullptr; }));
}

TEST_F(BookmarkListScreenTest, AMarkerTheReaderAddedAMomentBeforeIsListed)
{
    installNewerEnglish();
    // Queued by the reader below and not yet written when the list is shown.
    auto creation = _store->create(plainMarker(u"fresh"_s, fixture::chapterOne, u"T"_s, std::nullopt));
    BookmarkListScreen *list = open();
    ASSERT_EQ(list->markers().size(), 1);
    EXPECT_EQ(list->markers().front().id, u"fresh"_s);
    // Awaited at the end so the store has no pending creation when TearDown runs.
    test::runTask(std::move(creation));
}

TEST_F(BookmarkListScreenTest, AMarkerWhosePlaceCannotBeDecidedOpensNothing)
{
    // ch-9 is not a chapter of the fixture, so going to this marker pushes nothing and the list
    // stays on top.
    test::runTask(_store->create(plainMarker(u"m"_s, u"ch-9"_s, u"T"_s, std::nullopt)));
    BookmarkListScreen *list = open();
    click(u"bookmark-list-go-to-m"_s);
    test::settle(50);
    EXPECT_EQ(top(), list);
}

// openBookmarks pushes the list above the reader (depth 3 counts the page below the reader too).
// It hands the list's model the reader's own marker store, library and state book id, and the
// list's back button returns to the reader.
TEST_F(BookmarkListScreenTest, TheReaderPushesTheListWithItsStoresAndGetsBackWhenItCloses)
{
    installNewerEnglish();
    test::runTask(_store->create(plainMarker(u"m"_s, fixture::chapterTwo, u"T"_s, std::nullopt)));
    _window = std::make_unique<test::ReaderScreenTestWindow>();
    PublicationChapterReaderScreen::Options options;
    options.setStores(readerStores());
    options.stateBookId = fixture::englishBookId;
    options.library = &library();
    auto page = std::make_unique<PublicationChapterReaderScreen>(
        *_publication->chapterForId(fixture::chapterOne), std::nullopt, english, *_publication, *_ribbons,
        std::move(options));
    PublicationChapterReaderScreen *reader = page.get();
    _window->open(std::move(page));
    reader->openBookmarks();
    ASSERT_TRUE(waitFor([&] {
        auto *list = qobject_cast<BookmarkListScreen *>(top());
        return list != nullptr && list->isLoaded();
    }));
    auto *list = qobject_cast<BookmarkListScreen *>(top());
    EXPECT_EQ(_window->navigator()->depth(), 3) << "pushed above the reader, not in its place";
    EXPECT_EQ(list->model().inputs().bookmarkStore, _store);
    EXPECT_EQ(list->model().inputs().library, &library());
    EXPECT_EQ(list->model().inputs().stateBookId, fixture::englishBookId);
    ASSERT_EQ(list->markers().size(), 1);
    click(u"bookmark-list-back"_s);
    ASSERT_TRUE(waitFor([&] { return top() == reader; }));
}

// With 150 markers the list first builds more than a screen of rows but not all of them, and
// scrolling to the bottom builds the rest. A second opening checks that Tab from the edit button
// of the last built row moves on to the next row.
TEST_F(BookmarkListScreenTest, ALongListBuildsItsRowsAsTheViewAndTheFocusReachThem)
{
    installNewerEnglish();
    QList<StudyMarker> many;
    for (int index = 0; index < 150; ++index) {
        many.append(plainMarker(u"m"_s + QString::number(index), fixture::chapterOne,
                                u"Marker "_s + QString::number(index), std::nullopt));
    }
    // The creations are not awaited one by one; the list opens once it has loaded and must then
    // hold all 150 markers.
    for (const StudyMarker &marker : many) {
        (void)_store->create(marker);
    }
    BookmarkListScreen *list = open();
    const auto built = [&] {
        return list->findChildren<QFrame *>(QRegularExpression(u"^bookmark-list-row-m"_s)).size();
    };
    ASSERT_EQ(list->markers().size(), 150);
    const qsizetype first = built();
    EXPECT_GT(first, 8) << "more than a screen";
    EXPECT_LT(first, 150);
    auto *scroll = list->findChild<QScrollArea *>(u"bookmark-list-scroll"_s);
    // Each turn scrolls to the current bottom, which moves as more rows are built; 20 turns bound
    // the loop.
    for (int turn = 0; turn < 20 && built() < 150; ++turn) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        test::settle(5);
    }
    EXPECT_EQ(built(), 150);

    // The keyboard goes on past the rows built first.
    BookmarkListScreen *again = open();
    const qsizetype firstAgain =
        again->findChildren<QFrame *>(QRegularExpression(u"^bookmark-list-row-m"_s)).size();
    // Rows are numbered from 0 in creation order, so firstAgain - 1 names the last row built.
    const QString lastBuilt = u"bookmark-list-edit-m"_s + QString::number(firstAgain - 1);
    find(lastBuilt)->setFocus(Qt::TabFocusReason);
    test::settle(5);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(),
              u"bookmark-list-row-m"_s + QString::number(firstAgain));
}

// ----- a split passage, through the recovery page

class BookmarkListRecoveryScreenTest : public BookmarkListScreenTest {
protected:
    // Every recovery test starts with the split marker stored under id m; _marker keeps the stored
    // copy so its offset can be compared later.
    void SetUp() override
    {
        BookmarkListScreenTest::SetUp();
        _marker = test::runTask(_store->create(splitMarker(u"m"_s)));
    }

    // Opens the list, keeps a guarded pointer to it, and clicks go-to on the split marker, which
    // pushes the recovery page; returns that page, or null if it never appeared.
    SplitStudyMarkerRecoveryScreen *openSplitPage()
    {
        BookmarkListScreen *list = open();
        _list = list;
        click(u"bookmark-list-go-to-m"_s);
        EXPECT_TRUE(
            waitFor([&] { return qobject_cast<SplitStudyMarkerRecoveryScreen *>(top()) != nullptr; }));
        return qobject_cast<SplitStudyMarkerRecoveryScreen *>(top());
    }

    StudyMarker _marker;
    // The QPointer becomes null if the list is destroyed, so later checks do not touch a deleted
    // screen.
    QPointer<BookmarkListScreen> _list;
};

// The second candidate is the passage "Split why.". Confirming it opens the reader at that
// passage's offset in the newer edition and records the resolution as participantConfirmed. The
// list refreshes only after the reader is popped, and its marker then carries the new offset.
TEST_F(BookmarkListRecoveryScreenTest, ConfirmingTheSecondPartOpensTheReaderThereAndRefreshesWhenItCloses)
{
    SplitStudyMarkerRecoveryScreen *page = openSplitPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->viewData().candidates.size(), 2);
    EXPECT_EQ(page->viewData().candidates.at(1).candidateExcerpt, u"Split why."_s);
    QSignalSpy refreshed(_list.data(), &BookmarkListScreen::refreshed);
    click(u"split-recovery-candidate-focus-1"_s);
    click(u"split-recovery-confirm"_s);
    ASSERT_TRUE(waitFor([&] { return qobject_cast<PublicationChapterReaderScreen *>(top()) != nullptr; }));
    auto *reader = qobject_cast<PublicationChapterReaderScreen *>(top());
    const qint64 start = fixture::offsetOf(*_publication, fixture::chapterTwo, u"Split why."_s);
    EXPECT_EQ(reader->initialRibbon()->characterOffset, start);
    EXPECT_EQ(test::runTask(_store->getById(u"m"_s))->resolution->authority, u"participantConfirmed"_s);
    EXPECT_EQ(refreshed.count(), 0);

    _window->navigator()->pop();
    ASSERT_TRUE(waitFor([&] { return refreshed.count() == 1; }));
    EXPECT_EQ(_list->markers().front().characterOffset, start);
}

// Runs twice, once with the keep-original button and once with Escape; either way the test returns
// to the list with no refresh and the stored offset unchanged.
TEST_F(BookmarkListRecoveryScreenTest, KeepingTheOriginalOrEscapeLeavesMarkerAndList)
{
    for (const bool escape : {false, true}) {
        SplitStudyMarkerRecoveryScreen *page = openSplitPage();
        ASSERT_NE(page, nullptr);
        QSignalSpy refreshed(_list.data(), &BookmarkListScreen::refreshed);
        if (escape) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            click(u"split-recovery-keep-original"_s);
        }
        ASSERT_TRUE(waitFor([&] { return top() == _list; }));
        // The longer settle gives a late refresh time to show up before the count is checked.
        test::settle(30);
        EXPECT_EQ(refreshed.count(), 0);
        EXPECT_EQ(test::runTask(_store->getById(u"m"_s))->characterOffset, _marker.characterOffset);
    }
}

// Installing version 2.1 changes the installed edition while the page is open. Confirming
// afterwards ends without leaving the page and without writing a resolution.
TEST_F(BookmarkListRecoveryScreenTest, AnotherVersionInstalledBeforeTheConfirmationKeepsThePageAndTheMarker)
{
    SplitStudyMarkerRecoveryScreen *page = openSplitPage();
    ASSERT_NE(page, nullptr);
    installNewerEnglish(u"2.1"_s);
    click(u"split-recovery-candidate-focus-0"_s);
    click(u"split-recovery-confirm"_s);
    ASSERT_TRUE(waitFor([&] { return !page->isConfirming(); }));
    EXPECT_EQ(top(), page);
    EXPECT_FALSE(test::runTask(_store->getById(u"m"_s))->resolution.has_value());
}

// Two opens of one marker in flight each pushed their page when their wait ended, because a wait checked
// only that the list was still on the navigator: two readers or two recovery pages stood above it.
struct DoubleOpenRow {
    // name becomes the instance name; recovery picks the split marker, whose go-to opens the
    // recovery page, instead of a plain marker that opens the reader.
    std::string name;
    bool recovery;
};

class BookmarkListDoubleOpenTest : public BookmarkListScreenTest,
                                   public testing::WithParamInterface<DoubleOpenRow> {};

TEST_P(BookmarkListDoubleOpenTest, TwoOpensInFlightPushOnePage)
{
    const StudyMarker marker = GetParam().recovery
                                   ? splitMarker(u"m"_s)
                                   : plainMarker(u"m"_s, fixture::chapterTwo, u"T"_s, std::nullopt);
    test::runTask(_store->create(marker));
    BookmarkListScreen *list = open();
    // A write still queued holds both opens at their first wait.
    auto creation = _store->create(plainMarker(u"queued"_s, fixture::chapterOne, u"Q"_s, std::nullopt));
    QWidget *goTo = find(u"bookmark-list-go-to-m"_s);
    ASSERT_NE(goTo, nullptr);
    QTest::mouseClick(goTo, Qt::LeftButton);
    // Both clicks land before the queued write completes, so both opens are waiting at the same
    // time.
    QTest::mouseClick(goTo, Qt::LeftButton);
    test::runTask(std::move(creation));
    ASSERT_TRUE(waitFor([&] { return top() != list; }));
    test::settle(50);
    const QList<QWidget *> pages = _window->navigator()->pages();
    // Exactly one page stands above the list.
    ASSERT_EQ(pages.size(), pages.indexOf(list) + 2);
    if (GetParam().recovery) {
        EXPECT_NE(qobject_cast<SplitStudyMarkerRecoveryScreen *>(top()), nullptr);
    } else {
        EXPECT_NE(qobject_cast<PublicationChapterReaderScreen *>(top()), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, BookmarkListDoubleOpenTest,
                         testing::Values(DoubleOpenRow{"reader", false}, DoubleOpenRow{"recovery", true}),
                         [](const testing::TestParamInfo<DoubleOpenRow> &info) { return info.param.name; });

// Tab moves from the back button through each row and then its go-to and edit buttons, in list
// order. Space on a row highlights it and stays on the list, Return on the row opens the reader,
// and Escape on the list goes back home.
TEST_F(BookmarkListScreenTest, TheKeyboardReachesEveryRowAndItsActions)
{
    test::runTask(_store->create(plainMarker(u"m"_s, fixture::chapterTwo, u"T"_s, std::nullopt)));
    test::runTask(_store->create(plainMarker(u"n"_s, fixture::chapterTwo, u"U"_s, std::nullopt)));
    BookmarkListScreen *list = open();
    QStringList names;
    for (int step = 0; step < 7; ++step) {
        QWidget *focused = QApplication::focusWidget();
        names.append(focused != nullptr ? focused->objectName() : u"(none)"_s);
        QTest::keyClick(focused != nullptr ? focused : &_window->window(), Qt::Key_Tab);
    }
    EXPECT_EQ(names,
              (QStringList{u"bookmark-list-back"_s, u"bookmark-list-row-m"_s, u"bookmark-list-go-to-m"_s,
                           u"bookmark-list-edit-m"_s, u"bookmark-list-row-n"_s, u"bookmark-list-go-to-n"_s,
                           u"bookmark-list-edit-n"_s}));
    find(u"bookmark-list-row-n"_s)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(list->highlightedMarkerId(), u"n"_s);
    EXPECT_EQ(top(), list);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return qobject_cast<PublicationChapterReaderScreen *>(top()) != nullptr; }));
    _window->navigator()->pop();
    ASSERT_TRUE(waitFor([&] { return top() == list; }));
    QTest::keyClick(&_window->window(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return top() == _window->home(); }));
}

} // namespace
} // namespace lunveris
