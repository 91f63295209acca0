/*
 * Tests the library work card widget and the publication cover it can hold, checking the real
 * widget tree by object name. A fixture shows each card in a fresh window at a chosen inner width.
 * The card suites cover layout breakpoints, where focus lands after setContent, progress display,
 * row callbacks, accessible roles, the continue button and right-to-left layout. Their
 * expectations sit in tables: cover size and language column per width, the widget that keeps
 * focus, and the percentage and bar value per progress. The cover suite writes files, pipes,
 * folders and symlinks into a temporary folder, then checks the chosen source, whether an image
 * decodes and when the placeholder shows.
 */
#include "publications/views/lunveris_library_work_card.h"

#include "publications/views/lunveris_book_cover_placeholder.h"
#include "publications/views/publication_cover.h"
#include "screens/library_home_fixtures.h"
#include "support/test_images.h"
#include "ui/widget_test_window.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

// Builds a language row labelled with its upper-cased code. Only a selected row gets version text,
// so the callbacks test expects a version widget for "en" and none for "de". Leaving onSelect
// empty makes a row that cannot be selected.
LunverisLibraryLanguageAction row(const QString &code, bool selected, std::function<void()> onSelect = {})
{
    LunverisLibraryLanguageAction action;
    action.languageCode = code;
    action.label = code.toUpper();
    action.stateText = u"Installed on this device"_s;
    action.selected = selected;
    if (selected) {
        action.versionText = u"Version: 1.10"_s;
    }
    action.onSelect = std::move(onSelect);
    return action;
}

// Content with a fixed title, state and languages label. With no rows given the card has no
// language rows, which the divider and progress tests rely on.
LunverisLibraryWorkCardContent content(QList<LunverisLibraryLanguageAction> rows = {})
{
    LunverisLibraryWorkCardContent content;
    content.title = u"The Lantern Keeper"_s;
    content.stateText = u"Installed on this device"_s;
    content.languagesLabel = u"Available languages"_s;
    content.languageRows = std::move(rows);
    return content;
}

/// A card in a window, at a width inside its padding.
class LunverisLibraryWorkCardTest : public testing::Test {
protected:
    // The window, and with it the card it parents, goes first. The layout direction is then
    // restored so the right-to-left test cannot leak into later tests.
    void TearDown() override
    {
        _window.reset();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // Each call replaces the previous window, so a test can show several contents in turn and
    // _card always points at the newest card. The card gets the inner width plus padding on both
    // sides, and the height it asks for at that width. For example, inner 640 gives a card 640 + 2
    // * padding wide, so breakpoints are checked against the inner width.
    LunverisLibraryWorkCard *show(LunverisLibraryWorkCardContent shown, int innerWidth)
    {
        _window = std::make_unique<QWidget>();
        _card = new LunverisLibraryWorkCard(
            std::move(shown), std::make_unique<LunverisBookCoverPlaceholder>(), std::nullopt, _window.get());
        const int width = innerWidth + 2 * LunverisLibraryWorkCard::padding;
        _card->setGeometry(0, 0, width, _card->heightForWidth(width));
        test::showActiveWindow(*_window, QSize(width, 900));
        test::flushEvents();
        return _card;
    }

    // Finds a descendant of the card by object name and returns null when there is none; several
    // tests assert on that null to prove a widget was not built.
    template <typename T = QWidget> T *find(const QString &key) const { return _card->findChild<T *>(key); }

    std::unique_ptr<QWidget> _window;
    LunverisLibraryWorkCard *_card = nullptr;
};

// One breakpoint: the inner width, the composition expected there, the cover frame size and the
// language column width, 0 where compact has no column to check.
struct BreakpointCase {
    int innerWidth;
    LunverisLibraryWorkCard::Composition composition;
    QSize cover;
    int languageColumn;
};

// Prints only the width, so a failing case is named briefly.
void PrintTo(const BreakpointCase &row, std::ostream *stream)
{
    *stream << row.innerWidth;
}

class WorkCardBreakpointTest : public LunverisLibraryWorkCardTest,
                               public testing::WithParamInterface<BreakpointCase> {};

// Checks that what the card reports and its actual child widgets agree. The cover widget must have
// the frame size, and when there is a column the languages box must have its width.
TEST_P(WorkCardBreakpointTest, ComposesForTheWidthInsideThePadding)
{
    LunverisLibraryWorkCard *card = show(content({row(u"en"_s, true, [] {})}), GetParam().innerWidth);
    EXPECT_EQ(card->composition(), GetParam().composition);
    EXPECT_EQ(card->coverFrameSize(), GetParam().cover);
    EXPECT_EQ(find(u"lunveris-work-cover"_s)->size(), GetParam().cover);
    EXPECT_EQ(card->languageColumnWidth(), GetParam().languageColumn);
    if (GetParam().languageColumn > 0) {
        EXPECT_EQ(find(u"lunveris-publication-languages"_s)->width(), GetParam().languageColumn);
    }
}

using Composition = LunverisLibraryWorkCard::Composition;

// Each breakpoint is tested just below and at its width. 479 to 480 enlarges the cover within
// compact, 639 to 640 switches to wide with a 228 column, and 959 to 960 grows the cover to
// 148x210 and the column to 280.
INSTANTIATE_TEST_SUITE_P(LunverisLibraryWorkCard, WorkCardBreakpointTest,
                         testing::Values(BreakpointCase{479, Composition::compact, {96, 144}, 0},
                                         BreakpointCase{480, Composition::compact, {120, 174}, 0},
                                         BreakpointCase{639, Composition::compact, {120, 174}, 0},
                                         BreakpointCase{640, Composition::wide, {132, 188}, 228},
                                         BreakpointCase{959, Composition::wide, {132, 188}, 228},
                                         BreakpointCase{960, Composition::wide, {148, 210}, 280}),
                         [](const testing::TestParamInfo<BreakpointCase> &info) {
                             return "Inner" + std::to_string(info.param.innerWidth);
                         });

/// A card whose focused control may go with its next content.
struct FocusCase {
    const char *name;
    LunverisLibraryWorkCardContent before;
    // Object name of the widget focused before the content changes.
    QString focused;
    LunverisLibraryWorkCardContent after;
    // Object name of the widget that must hold focus afterwards.
    QString expected;
};

void PrintTo(const FocusCase &row, std::ostream *stream)
{
    *stream << row.name;
}

// Adds an action button to a row. Only a selected row's action is built, as the callbacks test
// shows, so the focus cases wrap selected rows.
LunverisLibraryLanguageAction withAction(LunverisLibraryLanguageAction row)
{
    row.actionLabel = u"Download and install"_s;
    row.onAction = [] {};
    return row;
}

// The callback matters: with continue enabled and no callback, the continue test shows that no
// button is built.
LunverisLibraryWorkCardContent withContinue(LunverisLibraryWorkCardContent content)
{
    content.continueLabel = u"Continue reading"_s;
    content.onContinue = [] {};
    return content;
}

class WorkCardFocusTest : public LunverisLibraryWorkCardTest,
                          public testing::WithParamInterface<FocusCase> {};

// Guards the focus of a card whose focused control goes with its new content, as a row's action does
// when its download ends: the focus fell to the start of the window.
TEST_P(WorkCardFocusTest, TheFocusStaysInTheCard)
{
    // An inner width of 700 lies in the wide range of the breakpoint table.
    show(GetParam().before, 700);
    QWidget *focused = find(GetParam().focused);
    ASSERT_NE(focused, nullptr);
    focused->setFocus(Qt::TabFocusReason);
    // Asserting here makes sure the focus really landed in the active window before the change is
    // tested.
    ASSERT_EQ(QApplication::focusWidget(), focused);

    // setContent changes the same card in place rather than showing a new one, so the focus effect
    // on the existing widget tree is what gets checked.
    _card->setContent(GetParam().after);
    test::flushEvents();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), GetParam().expected);
}

// Traced per case. The "de" row exists before and after, so it keeps focus while the selection
// moves. The "en" action vanishes and its row has onSelect, so the row takes focus. A row without
// onSelect cannot take focus, so continue does. When continue itself goes, the first focusable
// control is the "de" row, because "en" has no onSelect.
INSTANTIATE_TEST_SUITE_P(
    LunverisLibraryWorkCard, WorkCardFocusTest,
    testing::Values(FocusCase{"AControlThatStaysKeepsIt",
                              content({row(u"en"_s, true, [] {}), row(u"de"_s, false, [] {})}),
                              u"lunveris-publication-language-de"_s,
                              content({row(u"en"_s, false, [] {}), row(u"de"_s, true, [] {})}),
                              u"lunveris-publication-language-de"_s},
                    FocusCase{"AnEndedActionLeavesItOnItsRow",
                              content({row(u"de"_s, false, [] {}), withAction(row(u"en"_s, true, [] {}))}),
                              u"lunveris-publication-action-en"_s,
                              content({row(u"de"_s, false, [] {}), row(u"en"_s, true, [] {})}),
                              u"lunveris-publication-language-en"_s},
                    FocusCase{"AnEndedActionOfARowThatCannotBeSelectedLeavesItOnContinue",
                              withContinue(content({withAction(row(u"en"_s, true))})),
                              u"lunveris-publication-action-en"_s,
                              withContinue(content({row(u"en"_s, true)})), u"lunveris-work-continue"_s},
                    FocusCase{"OtherwiseTheCardsFirstControlTakesIt",
                              withContinue(content({row(u"en"_s, true), row(u"de"_s, false, [] {})})),
                              u"lunveris-work-continue"_s,
                              content({row(u"en"_s, true), row(u"de"_s, false, [] {})}),
                              u"lunveris-publication-language-de"_s}),
    [](const testing::TestParamInfo<FocusCase> &info) { return std::string(info.param.name); });

// Starts at 960 and shrinks to inner 600. The card must recompose itself on resize to compact,
// with the 120x174 cover of the 480 to 639 range.
TEST_F(LunverisLibraryWorkCardTest, FollowsItsWidthWhenResized)
{
    LunverisLibraryWorkCard *card = show(content({row(u"en"_s, true)}), 960);
    card->resize(600 + 2 * LunverisLibraryWorkCard::padding, card->height());
    test::flushEvents();
    EXPECT_EQ(card->composition(), Composition::compact);
    EXPECT_EQ(find(u"lunveris-work-cover"_s)->size(), QSize(120, 174));
}

// At inner 500, which is compact, the divider exists with rows and is gone without them, along
// with the languages box. At 800, which is wide, the languages box stays but holds no child
// widgets.
TEST_F(LunverisLibraryWorkCardTest, WithoutRowsTheCompactCardHasNoDividerAndTheWideOneAnEmptyBox)
{
    show(content({row(u"en"_s, true)}), 500);
    EXPECT_NE(find(u"lunveris-work-divider"_s), nullptr);
    show(content(), 500);
    EXPECT_EQ(find(u"lunveris-publication-languages"_s), nullptr);
    EXPECT_EQ(find(u"lunveris-work-divider"_s), nullptr);
    show(content(), 800);
    QWidget *languages = find(u"lunveris-publication-languages"_s);
    ASSERT_NE(languages, nullptr);
    EXPECT_TRUE(languages->findChildren<QWidget *>().isEmpty());
}

struct ProgressCase {
    const char *name;
    std::optional<double> progress;
    bool withLabel;
    /// The percentage shown, or "" for no progress at all.
    QString percentage;
    // The bar value in thousandths; 0.125 gives 125.
    int barValue;
};

void PrintTo(const ProgressCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class WorkCardProgressTest : public LunverisLibraryWorkCardTest,
                             public testing::WithParamInterface<ProgressCase> {};

// The percentage label and the bar need both a progress and a label, and lacking either builds
// neither. The bar's accessible name is the progress label.
TEST_P(WorkCardProgressTest, ShowsTheRoundedPercentage)
{
    LunverisLibraryWorkCardContent shown = content();
    shown.progress = GetParam().progress;
    if (GetParam().withLabel) {
        shown.progressLabel = u"Reading progress"_s;
    }
    show(shown, 800);
    auto *percentage = find<QLabel>(u"lunveris-work-progress-percentage"_s);
    auto *bar = find<QProgressBar>(u"lunveris-work-progress"_s);
    if (GetParam().percentage.isEmpty()) {
        EXPECT_EQ(percentage, nullptr);
        EXPECT_EQ(bar, nullptr);
        return;
    }
    ASSERT_NE(percentage, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(percentage->text(), GetParam().percentage);
    EXPECT_EQ(bar->value(), GetParam().barValue);
    EXPECT_EQ(bar->accessibleName(), u"Reading progress"_s);
}

// 0.125 is 12.5%, which shows as 13% because halves round away from zero. Progress is held to the
// range 0 to 1, so 1.2 gives 100% and a bar of 1000, and -0.5 gives 0%.
INSTANTIATE_TEST_SUITE_P(
    LunverisLibraryWorkCard, WorkCardProgressTest,
    testing::Values(ProgressCase{"HalfRoundsAwayFromZero", 0.125, true, u"13%"_s, 125},
                    ProgressCase{"AboveOneIsFull", 1.2, true, u"100%"_s, 1000},
                    ProgressCase{"BelowZeroIsEmpty", -0.5, true, u"0%"_s, 0},
                    ProgressCase{"WithoutLabelNothing", 0.5, false, QString(), 0},
                    ProgressCase{"WithoutProgressNothing", std::nullopt, true, QString(), 0}),
    [](const testing::TestParamInfo<ProgressCase> &info) { return std::string(info.param.name); });

// Only "en" is selected, so it alone gets its version and action. "de" and "fr" get no action
// despite their labels, and "fr" has no onSelect, so clicking its row records nothing. The clicks
// in order therefore record "update en" and "select de"; clicking the action does not select its
// row.
TEST_F(LunverisLibraryWorkCardTest, RowsCallTheirCallbacksAndOnlyTheSelectedOneHasItsAction)
{
    QStringList calls;
    LunverisLibraryLanguageAction english = row(u"en"_s, true, [&] { calls.append(u"select en"_s); });
    english.actionLabel = u"Update"_s;
    english.onAction = [&] { calls.append(u"update en"_s); };
    english.state = LunverisLibraryLanguageState::updateAvailable;
    LunverisLibraryLanguageAction german = row(u"de"_s, false, [&] { calls.append(u"select de"_s); });
    german.actionLabel = u"Download and install"_s;
    german.onAction = [&] { calls.append(u"download de"_s); };
    LunverisLibraryLanguageAction labelOnly = row(u"fr"_s, false);
    labelOnly.actionLabel = u"Download and install"_s;
    show(content({english, german, labelOnly}), 800);

    EXPECT_NE(find(u"lunveris-publication-version-en"_s), nullptr);
    EXPECT_EQ(find(u"lunveris-publication-version-de"_s), nullptr);
    EXPECT_EQ(find(u"lunveris-publication-action-de"_s), nullptr);
    EXPECT_EQ(find(u"lunveris-publication-action-fr"_s), nullptr);
    auto *update = find<QAbstractButton>(u"lunveris-publication-action-en"_s);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->text(), u"Update"_s);
    QTest::mouseClick(update, Qt::LeftButton);
    QTest::mouseClick(find(u"lunveris-publication-language-de"_s), Qt::LeftButton);
    QTest::mouseClick(find(u"lunveris-publication-language-fr"_s), Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList{u"update en"_s, u"select de"_s}));
}

// The accessible role follows onSelect, and the accessible selected state follows the row's
// selected flag.
TEST_F(LunverisLibraryWorkCardTest, RowsAreAnnouncedAsButtonsOnlyWithASelectCallback)
{
    show(content({row(u"en"_s, true, [] {}), row(u"de"_s, false)}), 800);
    QAccessibleInterface *english =
        QAccessible::queryAccessibleInterface(find(u"lunveris-publication-language-en"_s));
    QAccessibleInterface *german =
        QAccessible::queryAccessibleInterface(find(u"lunveris-publication-language-de"_s));
    ASSERT_NE(english, nullptr);
    ASSERT_NE(german, nullptr);
    EXPECT_EQ(english->role(), QAccessible::Button);
    EXPECT_TRUE(english->state().selected);
    EXPECT_NE(german->role(), QAccessible::Button);
    EXPECT_FALSE(german->state().selected);
}

// Three shows of the same content. With a callback, the button calls it once. Without a callback
// but disabled, the button stays and is disabled. Without a callback and enabled, no button is
// built.
TEST_F(LunverisLibraryWorkCardTest, ContinueButtonCallsBackAndStaysVisibleWhileDisabled)
{
    int opened = 0;
    LunverisLibraryWorkCardContent shown = content();
    shown.continueLabel = u"Continue reading"_s;
    shown.onContinue = [&] { ++opened; };
    show(shown, 800);
    auto *button = find<QAbstractButton>(u"lunveris-work-continue"_s);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(opened, 1);

    shown.onContinue = {};
    shown.continueEnabled = false;
    show(shown, 800);
    button = find<QAbstractButton>(u"lunveris-work-continue"_s);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());

    shown.continueEnabled = true;
    show(shown, 800);
    EXPECT_EQ(find(u"lunveris-work-continue"_s), nullptr);
}

// Both positions are mapped into card coordinates and compared. At 800 the card is wide, so cover
// and languages sit side by side. TearDown restores the direction.
TEST_F(LunverisLibraryWorkCardTest, RightToLeftPutsTheCoverAtTheRight)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    show(content({row(u"ar"_s, true)}), 800);
    QWidget *cover = find(u"lunveris-work-cover"_s);
    QWidget *languages = find(u"lunveris-publication-languages"_s);
    EXPECT_GT(cover->mapTo(_card, QPoint(0, 0)).x(), languages->mapTo(_card, QPoint(0, 0)).x());
}

// --- The cover ---------------------------------------------------------------------------------------

using test::hugePngHeader;
using test::png;

// Creates the parent folders first. A failing ASSERT ends only this helper, not the calling test.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Paths go through QFile::encodeName to reach the POSIX call in the file system's encoding.
void makeLink(const QString &destination, const QString &link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(destination).constData(), QFile::encodeName(link).constData()), 0);
}

/// Makes what stands at a package's cover path below folder, a valid cover sitting in folder/elsewhere;
/// the path, or nothing for a publication without a cover.
using CoverMaker = std::function<std::optional<QString>(const QString &folder)>;

// Writes the given bytes as a regular file at the package cover path.
CoverMaker coverFile(QByteArray bytes)
{
    return [bytes](const QString &folder) -> std::optional<QString> {
        writeBytes(folder + u"/book/cover.png"_s, bytes);
        return folder + u"/book/cover.png"_s;
    };
}

struct CoverCase {
    const char *name;
    CoverMaker make;
    PublicationCover::Source source;
    // Whether the cover holds a non-null image.
    bool decoded;
    bool placeholder;
};

void PrintTo(const CoverCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class PublicationCoverTest : public testing::TestWithParam<CoverCase> {};

// Each case gets its own temporary folder with a valid 240x360 image at elsewhere/cover.png, so
// the link cases point at a real image. The cover is read for language "en". With no source the
// size hint is 0x0; otherwise it has the box height even when the placeholder shows.
TEST_P(PublicationCoverTest, ShowsTheImageOrFallsBack)
{
    QTemporaryDir folder;
    writeBytes(folder.filePath(u"elsewhere/cover.png"_s), png(QSize(240, 360), Qt::darkBlue));
    const std::optional<QString> path = GetParam().make(folder.path());
    const Publication publication = test::home::installedPublication(
        u"salt.en"_s, u"en"_s, u"The Salt Road"_s, u"2.0"_s, std::nullopt, path);
    PublicationCover cover(publication, u"en"_s);
    EXPECT_EQ(cover.source(), GetParam().source);
    EXPECT_EQ(!cover.image().isNull(), GetParam().decoded);
    EXPECT_EQ(cover.showsPlaceholder(), GetParam().placeholder);
    if (GetParam().source == PublicationCover::Source::none) {
        EXPECT_EQ(cover.sizeHint(), QSize(0, 0));
    } else {
        EXPECT_EQ(cover.sizeHint().height(), PublicationCover::boxHeight);
    }
}

// Only the plain regular file decodes. The undecodable file, the huge header, the oversized file,
// the pipe, the folder, the link to an image and the linked package folder all keep the file
// source, but yield no image and show the placeholder. A publication without a cover path has no
// source and no placeholder.
INSTANTIATE_TEST_SUITE_P(
    PublicationCover, PublicationCoverTest,
    testing::Values(
        CoverCase{"PackageCover", coverFile(png(QSize(240, 360), Qt::darkBlue)),
                  PublicationCover::Source::file, true, false},
        CoverCase{"NoCover", [](const QString &) { return std::optional<QString>(); },
                  PublicationCover::Source::none, false, false},
        CoverCase{"Undecodable", coverFile("not an image"), PublicationCover::Source::file, false, true},
        CoverCase{"BeyondTheAllocationLimit", coverFile(hugePngHeader()), PublicationCover::Source::file,
                  false, true},
        CoverCase{"LargerThanTheFileLimit",
                  [](const QString &folder) -> std::optional<QString> {
                      writeBytes(folder + u"/book/cover.png"_s,
                                 QByteArray(PublicationCover::maximumFileBytes + 1, 'x'));
                      return folder + u"/book/cover.png"_s;
                  },
                  PublicationCover::Source::file, false, true},
        CoverCase{"Pipe",
                  [](const QString &folder) -> std::optional<QString> {
                      EXPECT_TRUE(QDir().mkpath(folder + u"/book"_s));
                      EXPECT_EQ(::mkfifo(QFile::encodeName(folder + u"/book/cover.png"_s).constData(), 0600),
                                0);
                      return folder + u"/book/cover.png"_s;
                  },
                  PublicationCover::Source::file, false, true},
        CoverCase{"Folder",
                  [](const QString &folder) -> std::optional<QString> {
                      EXPECT_TRUE(QDir().mkpath(folder + u"/book/cover.png"_s));
                      return folder + u"/book/cover.png"_s;
                  },
                  PublicationCover::Source::file, false, true},
        CoverCase{"LinkToAnImage",
                  [](const QString &folder) -> std::optional<QString> {
                      EXPECT_TRUE(QDir().mkpath(folder + u"/book"_s));
                      makeLink(folder + u"/elsewhere/cover.png"_s, folder + u"/book/cover.png"_s);
                      return folder + u"/book/cover.png"_s;
                  },
                  PublicationCover::Source::file, false, true},
        // Regression: the cover's type was checked through a linked package folder and then opened.
        CoverCase{"PackageFolderIsALink",
                  [](const QString &folder) -> std::optional<QString> {
                      makeLink(folder + u"/elsewhere"_s, folder + u"/book"_s);
                      return folder + u"/book/cover.png"_s;
                  },
                  PublicationCover::Source::file, false, true}),
    [](const testing::TestParamInfo<CoverCase> &info) { return std::string(info.param.name); });

// The metadata gives both a package cover file and a cover asset for "en". For "en" the asset is
// chosen and decodes; for "es", which has no asset, the package file is used.
TEST(PublicationCover, AnAssetOfTheSelectedLanguageWinsOverThePackageCover)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"cover.png"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png(QSize(10, 10), Qt::darkBlue));
    file.close();
    PublicationPackageMetadata metadata;
    metadata.coverPath = path;
    metadata.coverAssetPaths.insert(u"en"_s, u"assets/branding/lunveris-navigation-head.png"_s);
    const Publication publication =
        test::home::installedPublication(u"salt.en"_s, u"en"_s, u"The Salt Road"_s, u"2.0"_s)
            .withPackageMetadata(metadata);
    EXPECT_EQ(PublicationCover(publication, u"en"_s).source(), PublicationCover::Source::asset);
    EXPECT_FALSE(PublicationCover(publication, u"en"_s).image().isNull());
    EXPECT_EQ(PublicationCover(publication, u"es"_s).source(), PublicationCover::Source::file);
}

} // namespace
} // namespace lunveris
