/*
 * Checks the stateless helpers of PublicationChapterReaderCommands, each tested with plain values.
 * They cover decoding key presses into page shortcuts or reading-view actions, paging and scroll
 * arithmetic, font size steps kept within a range, wrapping through search results, converting
 * between fractions and offsets, building markers, and choosing where a language switch or a go-to
 * request opens. The switch and go-to tests share one small two-language publication whose
 * chapters are listed out of order.
 */
#include "reading/publication_chapter_reader_commands.h"

#include "platform/json_value.h"
#include "publications/publication.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using Commands = PublicationChapterReaderCommands;
using Shortcut = ReaderPageShortcut;
using Content = ReaderContentKey;

constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
// The modifier Qt sets for keys coming from the numeric keypad.
constexpr Qt::KeyboardModifiers keypad = Qt::KeypadModifier;

struct ShortcutCase {
    const char *name;
    int key;
    Qt::KeyboardModifiers modifiers;
    Shortcut expected;
};

class PageShortcutTest : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(PageShortcutTest, Decides)
{
    EXPECT_EQ(Commands::pageShortcutFor(GetParam().key, GetParam().modifiers), GetParam().expected);
}

// Builds the 7 shortcut rows, then 21 rows adding Shift, Alt or Meta to each, then 4 other rows:
// 32 in all.
std::vector<ShortcutCase> shortcutCases()
{
    const std::vector<ShortcutCase> shortcuts{
        {"CtrlG", Qt::Key_G, ctrl, Shortcut::goTo},
        {"CtrlEqual", Qt::Key_Equal, ctrl, Shortcut::increaseFontSize},
        {"CtrlPlus", Qt::Key_Plus, ctrl, Shortcut::increaseFontSize},
        {"CtrlMinus", Qt::Key_Minus, ctrl, Shortcut::decreaseFontSize},
        {"CtrlZero", Qt::Key_0, ctrl, Shortcut::resetFontSize},
        {"CtrlF", Qt::Key_F, ctrl, Shortcut::openSearch},
        {"Escape", Qt::Key_Escape, none, Shortcut::closeTransientControls},
    };
    std::vector<ShortcutCase> cases = shortcuts;
    // Every shortcut with Shift, Alt or Meta added does nothing.
    static std::vector<std::string> names;
    // Reserving up front stops push_back from reallocating; a reallocation would move short
    // strings held inline and leave earlier c_str pointers dangling.
    names.reserve(shortcuts.size() * 3);
    for (const ShortcutCase &shortcut : shortcuts) {
        for (const auto &[extra, label] :
             {std::pair{Qt::ShiftModifier, "Shift"}, std::pair{Qt::AltModifier, "Alt"},
              std::pair{Qt::MetaModifier, "Meta"}}) {
            names.push_back(std::string(shortcut.name) + "With" + label);
            // An extra modifier must cancel the shortcut, so every such row expects
            // Shortcut::none.
            cases.push_back({names.back().c_str(), shortcut.key, shortcut.modifiers | extra, Shortcut::none});
        }
    }
    // Ctrl with keypad plus, G without Ctrl, Escape with Ctrl and an unbound Ctrl letter all do
    // nothing.
    const std::vector<ShortcutCase> others{
        {"KeypadPlus", Qt::Key_Plus, ctrl | keypad, Shortcut::none},
        {"GWithoutCtrl", Qt::Key_G, none, Shortcut::none},
        {"EscapeWithCtrl", Qt::Key_Escape, ctrl, Shortcut::none},
        {"CtrlOtherLetter", Qt::Key_H, ctrl, Shortcut::none},
    };
    cases.insert(cases.end(), others.begin(), others.end());
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Keys, PageShortcutTest, ::testing::ValuesIn(shortcutCases()),
                         [](const ::testing::TestParamInfo<ShortcutCase> &info) {
                             return std::string(info.param.name);
                         });

struct ContentKeyCase {
    const char *name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat;
    Content expected;
};

class ContentKeyTest : public ::testing::TestWithParam<ContentKeyCase> {};

TEST_P(ContentKeyTest, Decides)
{
    const ContentKeyCase &row = GetParam();
    EXPECT_EQ(Commands::contentKeyFor(row.key, row.modifiers, row.autoRepeat), row.expected);
}

// Home and End need Ctrl, auto-repeated presses are swallowed, and the keypad modifier is accepted
// on navigation keys but not on digits. Shift and unbound keys pass on.
INSTANTIATE_TEST_SUITE_P(
    Keys, ContentKeyTest,
    ::testing::Values(
        ContentKeyCase{"CtrlHome", Qt::Key_Home, ctrl, false, Content::jumpToStart},
        ContentKeyCase{"CtrlEnd", Qt::Key_End, ctrl, false, Content::jumpToEnd},
        ContentKeyCase{"HomeAlonePassesOn", Qt::Key_Home, none, false, Content::passOn},
        ContentKeyCase{"EndAlonePassesOn", Qt::Key_End, none, false, Content::passOn},
        ContentKeyCase{"PageUp", Qt::Key_PageUp, none, false, Content::pageUp},
        ContentKeyCase{"PageDown", Qt::Key_PageDown, none, false, Content::pageDown},
        ContentKeyCase{"ArrowUp", Qt::Key_Up, none, false, Content::lineUp},
        ContentKeyCase{"ArrowDown", Qt::Key_Down, none, false, Content::lineDown},
        ContentKeyCase{"HeldArrowDown", Qt::Key_Down, none, true, Content::swallow},
        ContentKeyCase{"HeldPageDown", Qt::Key_PageDown, none, true, Content::swallow},
        // Num Lock off: the keypad reports navigation keys.
        ContentKeyCase{"Keypad2AsNavigation", Qt::Key_Down, keypad, false, Content::lineDown},
        ContentKeyCase{"Keypad8AsNavigation", Qt::Key_Up, keypad, false, Content::lineUp},
        ContentKeyCase{"Keypad3AsNavigation", Qt::Key_PageDown, keypad, false, Content::pageDown},
        ContentKeyCase{"Keypad9AsNavigation", Qt::Key_PageUp, keypad, false, Content::pageUp},
        ContentKeyCase{"Keypad7WithCtrl", Qt::Key_Home, ctrl | keypad, false, Content::jumpToStart},
        ContentKeyCase{"Keypad1WithCtrl", Qt::Key_End, ctrl | keypad, false, Content::jumpToEnd},
        // Num Lock on: digits, which are not the reading view's.
        ContentKeyCase{"Keypad2AsDigit", Qt::Key_2, keypad, false, Content::passOn},
        ContentKeyCase{"Keypad8AsDigit", Qt::Key_8, keypad, false, Content::passOn},
        ContentKeyCase{"ShiftArrowPassesOn", Qt::Key_Down, Qt::ShiftModifier, false, Content::passOn},
        ContentKeyCase{"OtherKey", Qt::Key_A, none, false, Content::passOn}),
    [](const ::testing::TestParamInfo<ContentKeyCase> &info) { return std::string(info.param.name); });

// Up to 48 the whole viewport is the step; above it, 48 units overlap, so 500 gives 500 - 48 =
// 452.
TEST(PublicationChapterReaderCommandsTest, PageStepLeavesOneArrowStepOfOverlapInTallViewports)
{
    EXPECT_DOUBLE_EQ(Commands::pageStep(40), 40);
    EXPECT_DOUBLE_EQ(Commands::pageStep(48), 48);
    EXPECT_DOUBLE_EQ(Commands::pageStep(500), 452);
    EXPECT_DOUBLE_EQ(Commands::pageStep(0), 0);
}

// The target is clamped to 0 and the extent: 10 - 48 gives 0, 90 + 48 gives 100, 10 + 48 gives 58,
// and a zero extent stays at 0.
TEST(PublicationChapterReaderCommandsTest, ScrollTargetsStayWithinTheExtent)
{
    EXPECT_DOUBLE_EQ(Commands::scrollTarget(10, -48, 100), 0);
    EXPECT_DOUBLE_EQ(Commands::scrollTarget(90, 48, 100), 100);
    EXPECT_DOUBLE_EQ(Commands::scrollTarget(10, 48, 100), 58);
    EXPECT_DOUBLE_EQ(Commands::scrollTarget(0, 48, 0), 0);
}

struct ZoomCase {
    const char *name;
    double fontSize;
    double delta;
    double expected;
};

class ZoomTest : public ::testing::TestWithParam<ZoomCase> {};

// Restoring the original font size through copyWith must reproduce before exactly, so
// changedFontSize may change nothing but the font size.
TEST_P(ZoomTest, StaysWithinTheSliderRangeAndKeepsTheOtherSettings)
{
    // Distinct values in the other three settings let any accidental change show up.
    const ReadingAppearanceSettings before{GetParam().fontSize, 2.1, 500.5, ReadingAppearance::dark};
    const ReadingAppearanceSettings after = Commands::changedFontSize(before, GetParam().delta);
    EXPECT_DOUBLE_EQ(after.fontSize, GetParam().expected);
    EXPECT_EQ(after.copyWith(std::nullopt, std::nullopt, before.fontSize), before);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ZoomTest,
                         ::testing::Values(ZoomCase{"LargerAtTheTop", 32, 1, 32},
                                           ZoomCase{"SmallerAtTheBottom", 12, -1, 12},
                                           ZoomCase{"Larger", 18, 1, 19}, ZoomCase{"Smaller", 18, -1, 17},
                                           ZoomCase{"FractionStays", 18.4, 1, 19.4},
                                           ZoomCase{"FractionNearTheTopStops", 31.5, 1, 32}),
                         [](const ::testing::TestParamInfo<ZoomCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(PublicationChapterReaderCommandsTest, ResetGivesEighteenAndKeepsTheOtherSettings)
{
    const ReadingAppearanceSettings before{25.5, 2.1, 500.5, ReadingAppearance::light};
    const ReadingAppearanceSettings after = Commands::resetFontSize(before);
    // Only the font size goes back to 18; spacing, width and appearance are kept.
    EXPECT_EQ(after, (ReadingAppearanceSettings{18.0, 2.1, 500.5, ReadingAppearance::light}));
}

struct StepCase {
    const char *name;
    qsizetype active;
    int delta;
    std::optional<qsizetype> expected;
};

class SearchStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(SearchStepTest, WrapsAroundAmongFiveResults)
{
    // Five results: stepping wraps past either end, and with none active (-1) both directions land
    // on index 0.
    EXPECT_EQ(Commands::steppedSearchIndex(GetParam().active, 5, GetParam().delta), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SearchStepTest,
    ::testing::Values(StepCase{"NextAtTheLast", 4, 1, 0}, StepCase{"PreviousAtTheFirst", 0, -1, 4},
                      StepCase{"PreviousWithNoneActive", -1, -1, 0}, StepCase{"NextWithNoneActive", -1, 1, 0},
                      StepCase{"Next", 1, 1, 2}, StepCase{"Previous", 3, -1, 2}),
    [](const ::testing::TestParamInfo<StepCase> &info) { return std::string(info.param.name); });

TEST(PublicationChapterReaderCommandsTest, NoResultsGiveNoStep)
{
    // With zero results there is no index to step to.
    EXPECT_EQ(Commands::steppedSearchIndex(-1, 0, 1), std::nullopt);
}

TEST(PublicationChapterReaderCommandsTest, TheCounterShowsThePositionOfTheActiveMatch)
{
    // The counter shows the active index plus one, and 0 when none is active.
    EXPECT_EQ(Commands::searchCounter(-1, 0), u"0 / 0"_s);
    EXPECT_EQ(Commands::searchCounter(-1, 5), u"0 / 5"_s);
    EXPECT_EQ(Commands::searchCounter(0, 5), u"1 / 5"_s);
    EXPECT_EQ(Commands::searchCounter(4, 5), u"5 / 5"_s);
}

TEST(PublicationChapterReaderCommandsTest, FractionsAndOffsets)
{
    // The fraction is position over extent, capped at 1 and 0 for a zero extent; 50 / 200 gives
    // 0.25 and 300 / 200 is capped to 1.
    EXPECT_DOUBLE_EQ(Commands::scrollFraction(50, 0), 0);
    EXPECT_DOUBLE_EQ(Commands::scrollFraction(50, 200), 0.25);
    EXPECT_DOUBLE_EQ(Commands::scrollFraction(300, 200), 1);
    // Halves away from zero.
    EXPECT_EQ(Commands::offsetForFraction(5, 0.5), 3);
    // The offset is capped at the length: 5 × 1.5 = 7.5 still gives 5, while 5 × 0.5 = 2.5 rounds
    // to 3.
    EXPECT_EQ(Commands::offsetForFraction(5, 1.5), 5);
    EXPECT_EQ(Commands::offsetForFraction(0, 0.5), 0);
}

TEST(PublicationChapterReaderCommandsTest, MarkersMadeInTheSameMicrosecondGetDifferentIds)
{
    const UtcInstant first = UtcInstant::fromMicroseconds(1'700'000'000'000'001);
    // Given a now equal to the previous marker's instant, markerInstant returns one microsecond
    // later.
    const UtcInstant second = Commands::markerInstant(first, first);
    const UtcInstant later = UtcInstant::fromMicroseconds(1'700'000'000'500'000);
    EXPECT_EQ(second.microseconds(), first.microseconds() + 1);
    // A later instant passes through unchanged, as does any instant when there is no previous one.
    EXPECT_EQ(Commands::markerInstant(later, first), later);
    EXPECT_EQ(Commands::markerInstant(first, std::nullopt), first);
    const ReaderMarker a =
        Commands::newMarker(u"book"_s, u"en"_s, u"ch-1"_s, u"Text"_s, 0, u"yellow"_s, {}, {}, first);
    const ReaderMarker b =
        Commands::newMarker(u"book"_s, u"en"_s, u"ch-1"_s, u"Text"_s, 0, u"yellow"_s, {}, {}, second);
    // The id is the book key, a dash and the instant in microseconds, so the bumped instant gives
    // the second marker a distinct id.
    EXPECT_EQ(a.id, u"book-1700000000000001"_s);
    EXPECT_NE(a.id, b.id);
}

TEST(PublicationChapterReaderCommandsTest, AMarkerAtTheChaptersEndHasTheLengthAsOffsetAndNoExcerpt)
{
    const QString text = u"Alpha beta gamma"_s;
    const ReaderMarker marker = Commands::newMarker(u"book"_s, u"fr"_s, u"ch-2"_s, text, 1.0, u"green"_s,
                                                    u"T"_s, u" "_s, UtcInstant::fromMicroseconds(5));
    // Fraction 1.0 of the 16-unit text gives offset 16, the length itself, and nothing follows it
    // to excerpt.
    EXPECT_EQ(marker.characterOffset, text.size());
    EXPECT_FALSE(marker.contentAnchor);
    EXPECT_DOUBLE_EQ(marker.scrollFraction, 1.0);
    EXPECT_EQ(marker.color, u"green"_s);
    EXPECT_EQ(marker.title, u"T"_s);
    // Not trimmed: a blank note is a note.
    EXPECT_EQ(marker.note, u" "_s);
    EXPECT_EQ(marker.languageCode, u"fr"_s);
    EXPECT_EQ(marker.chapterId, u"ch-2"_s);
    // A new marker's updated time equals its creation time.
    EXPECT_EQ(marker.createdAt, marker.updatedAt);
}

TEST(PublicationChapterReaderCommandsTest, AMarkerCarriesUpToEightyUnitsOfExcerptAndNoEmptyTexts)
{
    const QString text = QString(100, u'a') + QString(100, u'b');
    const ReaderMarker marker = Commands::newMarker(u"book"_s, u"en"_s, u"ch-1"_s, text, 0.5, u"orange"_s, {},
                                                    {}, UtcInstant::fromMicroseconds(5));
    // Fraction 0.5 of 200 units gives offset 100, the first 'b'.
    EXPECT_EQ(marker.characterOffset, 100);
    // The excerpt is the 80 units starting at the offset, taken from the 100 that remain.
    EXPECT_EQ(marker.contentAnchor, QString(80, u'b'));
    // The requested "orange" comes back as "yellow".
    EXPECT_EQ(marker.color, u"yellow"_s);
    // Empty title and note become absent rather than empty strings.
    EXPECT_FALSE(marker.title);
    EXPECT_FALSE(marker.note);
}

/// Chapters 1 (both languages), 2 (English only) and 3 (both), 100 code units each.
Publication twoLanguageBook()
{
    const auto language = [](const QString &code, QChar fill) {
        return JsonObject{
            {u"language_code"_s, code}, {u"title"_s, u"T"_s + code}, {u"content"_s, QString(100, fill)}};
    };
    // The chapters array lists ch-3, ch-1, ch-2. chapters() keeps this order, as the go-to test
    // shows, while "first chapter" in switchTarget follows the order field.
    const JsonObject object{
        {u"book_id"_s, u"lantern"_s},
        {u"default_title"_s, u"Lantern"_s},
        {u"available_languages"_s,
         JsonArray{JsonObject{{u"language_code"_s, u"en"_s}, {u"title"_s, u"en"_s}},
                   JsonObject{{u"language_code"_s, u"fr"_s}, {u"title"_s, u"fr"_s}}}},
        {u"chapters"_s,
         JsonArray{JsonObject{{u"chapter_id"_s, u"ch-3"_s},
                              {u"order"_s, 3},
                              {u"languages"_s, JsonArray{language(u"en"_s, u'e'), language(u"fr"_s, u'f')}}},
                   JsonObject{{u"chapter_id"_s, u"ch-1"_s},
                              {u"order"_s, 1},
                              {u"languages"_s, JsonArray{language(u"en"_s, u'e'), language(u"fr"_s, u'f')}}},
                   JsonObject{{u"chapter_id"_s, u"ch-2"_s},
                              {u"order"_s, 2},
                              {u"languages"_s, JsonArray{language(u"en"_s, u'e')}}}}},
    };
    return Publication::fromJson(object, u"/library/lantern"_s);
}

// A French ribbon at fraction 0.3 whose chapter and offset are supplied by the caller.
ReadingRibbon savedRibbon(const QString &chapterId, qint64 offset)
{
    ReadingRibbon ribbon;
    ribbon.key = u"lantern"_s;
    ribbon.selectedLanguage = u"fr"_s;
    ribbon.chapterId = chapterId;
    ribbon.characterOffset = offset;
    ribbon.scrollFraction = 0.3;
    ribbon.contentAnchor = u"fff"_s;
    return ribbon;
}

// A saved ribbon in the target language wins: it is returned unchanged, even though the shown
// chapter is ch-1 at 0.5.
TEST(PublicationChapterReaderCommandsTest, ASwitchOpensTheSavedRibbonOfTheOtherLanguage)
{
    const auto target = Commands::switchTarget(twoLanguageBook(), u"fr"_s, u"lantern"_s,
                                               savedRibbon(u"ch-3"_s, 30), u"ch-1"_s, 0.5);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->chapterId, u"ch-3"_s);
    EXPECT_EQ(target->ribbon, savedRibbon(u"ch-3"_s, 30));
}

TEST(PublicationChapterReaderCommandsTest, ASwitchWithoutASavedRibbonKeepsTheChapterAndTheFraction)
{
    // Without a saved ribbon, the shown chapter is kept at the fraction read: 0.5 × 100 units
    // gives offset 50, with no content anchor.
    const auto target =
        Commands::switchTarget(twoLanguageBook(), u"fr"_s, u"lantern"_s, std::nullopt, u"ch-3"_s, 0.5);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->chapterId, u"ch-3"_s);
    EXPECT_EQ(target->ribbon.characterOffset, 50);
    EXPECT_DOUBLE_EQ(target->ribbon.scrollFraction, 0.5);
    EXPECT_EQ(target->ribbon.key, u"lantern"_s);
    EXPECT_EQ(target->ribbon.selectedLanguage, u"fr"_s);
    EXPECT_FALSE(target->ribbon.contentAnchor);
}

TEST(PublicationChapterReaderCommandsTest, AChapterTheOtherEditionLacksOpensItsFirstChapterAtTheSameFraction)
{
    // ch-2 has no French text, so the French chapter with the lowest order, ch-1, opens: 0.25 ×
    // 100 gives offset 25.
    const auto target =
        Commands::switchTarget(twoLanguageBook(), u"fr"_s, u"lantern"_s, std::nullopt, u"ch-2"_s, 0.25);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->chapterId, u"ch-1"_s);
    EXPECT_EQ(target->ribbon.characterOffset, 25);
}

TEST(PublicationChapterReaderCommandsTest, ASavedRibbonOfAChapterWithoutContentIsPassedOver)
{
    // The saved chapter lacks French text: the shown chapter is taken, at the fraction read.
    const auto target = Commands::switchTarget(twoLanguageBook(), u"fr"_s, u"lantern"_s,
                                               savedRibbon(u"ch-2"_s, 30), u"ch-3"_s, 0.1);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->chapterId, u"ch-3"_s);
    // 0.1 × 100 units gives offset 10; the saved ribbon's offset of 30 is ignored.
    EXPECT_EQ(target->ribbon.characterOffset, 10);
}

TEST(PublicationChapterReaderCommandsTest, AGoToTargetOpensAtItsPercentageOrTheStart)
{
    const Publication book = twoLanguageBook();
    // Index 0 is ch-3, because chapters() keeps the array order.
    const PublicationChapter third = book.chapters().at(0);
    // A percentage of 50 on 100 units gives offset 50 and fraction 0.5, with no content anchor.
    const std::optional<ReadingRibbon> half = Commands::goToRibbon(third, u"en"_s, u"lantern"_s, 50.0);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->chapterId, u"ch-3"_s);
    EXPECT_EQ(half->characterOffset, 50);
    EXPECT_DOUBLE_EQ(half->scrollFraction, 0.5);
    EXPECT_FALSE(half->contentAnchor);
    const std::optional<ReadingRibbon> start =
        Commands::goToRibbon(third, u"en"_s, u"lantern"_s, std::nullopt);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->characterOffset, 0);
    EXPECT_DOUBLE_EQ(start->scrollFraction, 0);
    // The second chapter has no French text.
    EXPECT_FALSE(Commands::goToRibbon(book.chapters().at(2), u"fr"_s, u"lantern"_s, 50.0));
}

TEST(PublicationChapterReaderCommandsTest, ALanguageWithoutAnyChapterGivesNoTarget)
{
    // "de" is not among the available languages, so no chapter qualifies and no target is
    // returned.
    EXPECT_FALSE(
        Commands::switchTarget(twoLanguageBook(), u"de"_s, u"lantern"_s, std::nullopt, u"ch-1"_s, 0));
}

} // namespace
} // namespace lunveris
