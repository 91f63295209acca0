/*
 * Drives the reader's command views inside one shown window and checks what each one hands back:
 * the go-to dialog, the study-marker dialog, the search bar, the zoom group, the controls sheet
 * and the settings sheet. Dialogs and sheets open through their static open calls, which return a
 * PendingResult; the test clicks, types or closes the overlay and then awaits that result with
 * runTask. The OverlayHost made in SetUp counts the open overlays, so a test can tell whether an
 * input closed a dialog or left it standing. Expected labels are looked up in the shipped English
 * translations rather than written out.
 */
#include "i18n/reader_localizations.h"
#include "platform/json_value.h"
#include "publications/publication.h"
#include "reading/views/add_study_marker_dialog.h"
#include "reading/views/reading_controls_sheet.h"
#include "reading/views/reading_go_to_dialog.h"
#include "reading/views/reading_search_bar.h"
#include "reading/views/reading_settings_sheet.h"
#include "reading/views/reading_zoom_group.h"
#include "support/run_task.h"
#include "support/shipped_translations.h"
#include "ui/await_result.h"
#include "ui/overlay_host.h"
#include "ui/widget_test_window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using test::awaitResult;

/// Chapters "ch-2" (order 2, titled "Second") and "ch-1" (order 1, with no English text).
Publication goToBook()
{
    // Builds one chapter object; languages holds its per-language title and content entries, so a
    // chapter with no "en" entry has no English text.
    const auto chapter = [](const QString &id, int order, const JsonArray &languages) {
        return JsonObject{{u"chapter_id"_s, id}, {u"order"_s, order}, {u"languages"_s, languages}};
    };
    // ch-2 is listed before ch-1, so the dialog listing ch-1 first shows that it sorts by the
    // order field and not by array position.
    const JsonObject object{
        {u"book_id"_s, u"book"_s},
        {u"default_title"_s, u"Book"_s},
        {u"available_languages"_s,
         JsonArray{JsonObject{{u"language_code"_s, u"en"_s}, {u"title"_s, u"en"_s}},
                   JsonObject{{u"language_code"_s, u"fr"_s}, {u"title"_s, u"fr"_s}}}},
        {u"chapters"_s, JsonArray{chapter(u"ch-2"_s, 2,
                                          JsonArray{JsonObject{{u"language_code"_s, u"en"_s},
                                                               {u"title"_s, u"Second"_s},
                                                               {u"content"_s, u"Two"_s}}}),
                                  chapter(u"ch-1"_s, 1,
                                          JsonArray{JsonObject{{u"language_code"_s, u"fr"_s},
                                                               {u"title"_s, u"Premier"_s},
                                                               {u"content"_s, u"Un"_s}}})}},
    };
    return Publication::fromJson(object, u"/library/book"_s);
}

// Shared fixture: a shown 800 x 600 window with a vertical layout, an opener widget placed in it,
// an OverlayHost over it, and the localizations the views read their texts from.
class ReadingCommandViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Parented to the window so the localizations live as long as it; both language arguments
        // are English, and the callback returns at once, so nothing reacts to a language change.
        _localizations = new ReaderLocalizations(
            test::shippedTranslations(), u"en"_s, u"en"_s, [](QString) -> QCoro::Task<void> { co_return; },
            &_window);
        // The layout must exist before the opener is added, because the next lines reach it
        // through _window.layout().
        new QVBoxLayout(&_window);
        _opener = new QWidget(&_window);
        _window.layout()->addWidget(_opener);
        // Dialogs opened from _opener appear in this host, and its overlayCount tells the tests
        // whether a dialog is still open.
        _host = new OverlayHost(&_window);
        // Showing and activating the window lets the focus checks and key clicks of the tests
        // reach real, focused widgets.
        test::showActiveWindow(_window, QSize(800, 600));
    }

    // Looks up the English text for a key, so assertions follow the translations instead of fixed
    // strings.
    QString text(QStringView identifier) const { return _localizations->text(identifier); }

    QWidget _window;
    QWidget *_opener = nullptr;
    ReaderLocalizations *_localizations = nullptr;
    OverlayHost *_host = nullptr;
};

// ch-1 comes first because its order is 1, and the dialog starts on ch-2 because that is the
// chapter passed in as the one shown; the percentage field starts empty and holds the focus.
TEST_F(ReadingCommandViewsTest, TheGoToDialogListsTheChaptersByOrderAndStartsOnTheShownOne)
{
    PendingResult<ReadingGoToTarget> result =
        ReadingGoToDialog::open(_opener, goToBook(), u"en"_s, u"ch-2"_s);
    auto *dialog = _window.findChild<ReadingGoToDialog *>(u"reading-go-to-dialog"_s);
    ASSERT_NE(dialog, nullptr);
    QComboBox *chapters = dialog->chapterField();
    ASSERT_EQ(chapters->count(), 2);
    // Without English text a chapter is shown by its id.
    EXPECT_EQ(chapters->itemText(0), u"ch-1"_s);
    EXPECT_EQ(chapters->itemText(1), u"Second"_s);
    EXPECT_EQ(chapters->currentData().toString(), u"ch-2"_s);
    EXPECT_TRUE(dialog->percentageField()->text().isEmpty());
    EXPECT_FALSE(dialog->findChild<QLabel *>(u"reading-go-to-page"_s)->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), dialog->percentageField());
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    // A cancelled dialog resolves the pending result to an empty optional, not to a target.
    EXPECT_EQ(test::runTask(awaitResult(result)), std::nullopt);
}

// One input row: name becomes the instance suffix, text is typed into the percentage field, stays
// says whether Return must leave the dialog open, and percentage is the value expected in the
// target when it closes.
struct GoToInputCase {
    const char *name;
    const char16_t *text;
    bool stays;
    std::optional<double> percentage;
};

class GoToInputTest : public ReadingCommandViewsTest, public ::testing::WithParamInterface<GoToInputCase> {};

TEST_P(GoToInputTest, ClosesWithThePercentageOrStays)
{
    const GoToInputCase &row = GetParam();
    PendingResult<ReadingGoToTarget> result =
        ReadingGoToDialog::open(_opener, goToBook(), u"en"_s, u"ch-2"_s);
    auto *dialog = _window.findChild<ReadingGoToDialog *>(u"reading-go-to-dialog"_s);
    ASSERT_NE(dialog, nullptr);
    // Index 0 is ch-1 because the chapters are listed by order, so every row that closes expects a
    // target on ch-1.
    dialog->chapterField()->setCurrentIndex(0);
    QTest::keyClicks(dialog->percentageField(), QString::fromUtf16(row.text));
    QTest::keyClick(dialog->percentageField(), Qt::Key_Return);
    // Events are flushed so the dialog's response to Return has run before overlayCount is read.
    test::flushEvents();
    // Rejected input keeps the single overlay open; closing it from the host then resolves the
    // result to nothing.
    if (row.stays) {
        EXPECT_EQ(_host->overlayCount(), 1);
        _host->closeAll();
        EXPECT_EQ(test::runTask(awaitResult(result)), std::nullopt);
        return;
    }
    EXPECT_EQ(_host->overlayCount(), 0);
    // A closing dialog gives ch-1 with the percentage, which is nullopt when the text is no usable
    // number.
    EXPECT_EQ(test::runTask(awaitResult(result)), (ReadingGoToTarget{u"ch-1"_s, row.percentage}));
}

// The rows split input three ways. A number in range closes the dialog with that number, and
// spaces around it are trimmed, so " 50 " gives 50.0. A number out of range, such as -1, 150 or
// 1e999 (too large to be finite), keeps the dialog open. Text that reads as no finite number,
// including inf, nan and the empty string, closes the dialog with no percentage, so the target is
// the chapter alone.
INSTANTIATE_TEST_SUITE_P(Inputs, GoToInputTest,
                         ::testing::Values(GoToInputCase{"FiftyBetweenBlanks", u" 50 ", false, 50.0},
                                           GoToInputCase{"AboveHundred", u"150", true, std::nullopt},
                                           GoToInputCase{"Negative", u"-1", true, std::nullopt},
                                           GoToInputCase{"BeyondFinite", u"1e999", true, std::nullopt},
                                           GoToInputCase{"Letters", u"abc", false, std::nullopt},
                                           GoToInputCase{"Infinity", u"inf", false, std::nullopt},
                                           GoToInputCase{"NotANumber", u"nan", false, std::nullopt},
                                           GoToInputCase{"Empty", u"", false, std::nullopt}),
                         [](const ::testing::TestParamInfo<GoToInputCase> &info) {
                             // The row name becomes the instance name, so a failure reads, for
                             // example, as
                             // Inputs/GoToInputTest.ClosesWithThePercentageOrStays/Negative.
                             return std::string(info.param.name);
                         });

// The colour list has five entries; it starts on yellow, has green at index 1 and purple at index
// 4. The result stores the colour as its key ("green"), not the shown text, and keeps the title
// exactly as typed.
TEST_F(ReadingCommandViewsTest, TheMarkerDialogSavesItsFieldsAsTypedWithTheChosenColour)
{
    PendingResult<AddStudyMarkerInput> result = AddStudyMarkerDialog::open(_opener);
    auto *dialog = _window.findChild<AddStudyMarkerDialog *>(u"reading-add-marker-dialog"_s);
    ASSERT_NE(dialog, nullptr);
    QComboBox *colours = dialog->colorField();
    ASSERT_EQ(colours->count(), 5);
    EXPECT_EQ(colours->currentText(), text(u"reader.yellow"));
    EXPECT_EQ(colours->itemText(4), text(u"reader.purple"));
    colours->setCurrentIndex(1);
    EXPECT_EQ(colours->currentText(), text(u"reader.green"));
    // Spaces around the title are typed on purpose, because the result must keep them.
    QTest::keyClicks(dialog->titleField(), u" Lamp "_s);
    dialog->noteField()->setPlainText(u"A note"_s);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    EXPECT_EQ(test::runTask(awaitResult(result)),
              (AddStudyMarkerInput{u" Lamp "_s, u"green"_s, u"A note"_s}));
}

// Cancel and Escape must both resolve the result to nullopt.
TEST_F(ReadingCommandViewsTest, TheMarkerDialogGivesNothingWhenCancelledOrDismissed)
{
    PendingResult<AddStudyMarkerInput> cancelled = AddStudyMarkerDialog::open(_opener);
    QTest::mouseClick(_window.findChild<AddStudyMarkerDialog *>()->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(test::runTask(awaitResult(cancelled)), std::nullopt);
    // Flushing lets the first dialog go away before the second opens, so Escape reaches the second
    // dialog.
    test::flushEvents();
    PendingResult<AddStudyMarkerInput> dismissed = AddStudyMarkerDialog::open(_opener);
    // Escape goes to whichever widget holds the focus; the newly opened dialog is expected to have
    // taken it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(test::runTask(awaitResult(dismissed)), std::nullopt);
}

// At 600 wide and above, the field and the buttons stand side by side; at 599, the field is
// stacked above the buttons. In both layouts the cancel button must stay within the bar's width.
// The final 900 checks that the bar returns to side by side after being narrow.
TEST_F(ReadingCommandViewsTest, TheSearchBarStandsSideBySideFromSixHundred)
{
    ReadingSearchBar bar(_opener, &_window);
    bar.show();
    for (const auto &[width, sideBySide] :
         {std::pair{600, true}, std::pair{599, false}, std::pair{900, true}}) {
        // Only the width varies; the height is the bar's own size hint.
        bar.resize(width, bar.sizeHint().height());
        test::flushEvents();
        EXPECT_EQ(bar.isSideBySide(), sideBySide) << width;
        if (sideBySide) {
            EXPECT_LT(bar.field()->geometry().right(), bar.previousButton()->geometry().left()) << width;
        } else {
            EXPECT_LT(bar.field()->geometry().bottom(), bar.previousButton()->geometry().top()) << width;
        }
        EXPECT_LE(bar.cancelButton()->geometry().right(), bar.width()) << width;
    }
}

// Each typed character emits textChanged, so "ab" gives two signals. Return and Next step by 1 and
// Previous steps by -1, in the order pressed, and Cancel emits once. The counter starts at "0 / 0"
// and then shows whatever setCounter is given.
TEST_F(ReadingCommandViewsTest, TheSearchBarReportsItsTextStepsAndCancel)
{
    ReadingSearchBar bar(_opener, &_window);
    QSignalSpy texts(&bar, &ReadingSearchBar::textChanged);
    QSignalSpy steps(&bar, &ReadingSearchBar::stepRequested);
    QSignalSpy cancels(&bar, &ReadingSearchBar::cancelRequested);
    bar.show();
    EXPECT_EQ(bar.objectName(), u"reading-search-panel"_s);
    EXPECT_EQ(bar.field()->placeholderText(), text(u"reader.search_publication"));
    EXPECT_EQ(bar.counter()->text(), u"0 / 0"_s);
    bar.setCounter(u"3 / 5"_s);
    EXPECT_EQ(bar.counter()->text(), u"3 / 5"_s);
    QTest::keyClicks(bar.field(), u"ab"_s);
    EXPECT_EQ(texts.size(), 2);
    QTest::keyClick(bar.field(), Qt::Key_Return);
    bar.previousButton()->click();
    bar.nextButton()->click();
    ASSERT_EQ(steps.size(), 3);
    EXPECT_EQ(steps.at(0).at(0).toInt(), 1);
    EXPECT_EQ(steps.at(1).at(0).toInt(), -1);
    EXPECT_EQ(steps.at(2).at(0).toInt(), 1);
    bar.cancelButton()->click();
    EXPECT_EQ(cancels.size(), 1);
}

// The decrease button shows A followed by a minus sign, and each tooltip is the translated name
// followed by the shortcut in parentheses. The buttons are at least 40 high. The window width
// decides the shortcut badge: at 600 the increase button shows it, and at 599 it does not and its
// size hint becomes narrower.
TEST_F(ReadingCommandViewsTest, ZoomCommandsNameTheirShortcutAndShowBadgesFromSixHundred)
{
    int decreased = 0;
    // Only the decrease callback is given and the other two are empty; the group sits under
    // _opener, so resizing the window reaches it.
    ReadingZoomGroup group(
        _opener, [&decreased] { ++decreased; }, {}, {}, _opener);
    EXPECT_EQ(group.decreaseButton()->text(), u"A\u2212"_s);
    EXPECT_EQ(group.decreaseButton()->toolTip(), text(u"reader.decrease_font_size") + u" (Ctrl+-)"_s);
    EXPECT_EQ(group.resetButton()->toolTip(), text(u"reader.reset_font_size") + u" (Ctrl+0)"_s);
    EXPECT_EQ(group.increaseButton()->toolTip(), text(u"reader.increase_font_size") + u" (Ctrl++)"_s);
    EXPECT_GE(group.increaseButton()->sizeHint().height(), 40);
    group.decreaseButton()->click();
    EXPECT_EQ(decreased, 1);
    group.show();
    _window.resize(600, 400);
    // Flushing lets the resize and relayout run before the badge is checked.
    test::flushEvents();
    EXPECT_TRUE(group.increaseButton()->showsShortcutBadge());
    const int wide = group.increaseButton()->sizeHint().width();
    _window.resize(599, 400);
    test::flushEvents();
    EXPECT_FALSE(group.increaseButton()->showsShortcutBadge());
    EXPECT_LT(group.increaseButton()->sizeHint().width(), wide);
}

// The sheet holds one button per entry of readingControlEntries(), in the order listed below, each
// with a 19 x 19 icon. A zoom button runs its callback and leaves the sheet open; an action button
// closes the sheet and resolves it to that control.
TEST_F(ReadingCommandViewsTest, TheMoreSheetHoldsTheSevenActionsInOrderAndClosesWithTheChosenOne)
{
    int enlarged = 0;
    ReadingControlsSheet::Fields fields;
    fields.publicationTitle = u"The Lantern Keeper"_s;
    fields.chapterTitle = u"One"_s;
    // Every control except study markers is enabled, which checks that the sheet asks isEnabled
    // for each button.
    fields.isEnabled = [](ReadingControl control) { return control != ReadingControl::studyMarkers; };
    fields.onIncreaseFontSize = [&enlarged] { ++enlarged; };
    PendingResult<ReadingControl> result = ReadingControlsSheet::open(_opener, fields);
    auto *sheet = _window.findChild<ReadingControlsSheet *>(u"reading-context-panel"_s);
    ASSERT_NE(sheet, nullptr);
    const QStringList expected{
        u"reader.table_of_contents"_s, u"reader.search"_s,           u"reader.go_to"_s,
        u"reader.study_markers"_s,     u"reader.add_study_marker"_s, u"reader.reading_settings"_s,
        u"reader.interface_language"_s};
    const QList<ReadingControlEntry> &entries = readingControlEntries();
    ASSERT_EQ(entries.size(), expected.size());
    // Starting at -1 puts the reference above and to the left of any button, so the first button
    // passes the order check.
    int previousTop = -1;
    int previousLeft = -1;
    for (qsizetype index = 0; index < entries.size(); ++index) {
        QPushButton *button = sheet->button(entries.at(index).control);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), text(expected.at(index)));
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_EQ(button->iconSize(), QSize(19, 19));
        // Reading order in a wrapping group: further along the line, or on a later line.
        const QPoint at = button->mapTo(sheet, QPoint(0, 0));
        EXPECT_TRUE(at.y() > previousTop || (at.y() == previousTop && at.x() > previousLeft)) << index;
        previousTop = at.y();
        previousLeft = at.x();
    }
    EXPECT_FALSE(sheet->button(ReadingControl::studyMarkers)->isEnabled());
    // Zoom acts at once and keeps the sheet open.
    sheet->zoomGroup()->increaseButton()->click();
    EXPECT_EQ(enlarged, 1);
    EXPECT_EQ(_host->overlayCount(), 1);
    sheet->button(ReadingControl::goTo)->click();
    EXPECT_EQ(test::runTask(awaitResult(result)), std::optional<ReadingControl>(ReadingControl::goTo));
}

// Slider values are hundredths, so 2050 gives a font size of 20.5 and 42000 a column width of
// 420.0. Each move hands on the last settings with that one field changed. A value set beyond a
// slider's maximum is clamped to the maximum, which gives a line height of 2.5 here.
TEST_F(ReadingCommandViewsTest, SettingsSlidersHandOnOneChangedFieldAndKeepTheirFraction)
{
    QList<ReadingAppearanceSettings> changes;
    const ReadingAppearanceSettings start{18.0, 1.6, 760.0, ReadingAppearance::system};
    ReadingSettingsSheet *sheet = nullptr;
    // The sheet is handed back through the last argument; the callback records each change and
    // refreshes the sheet with it, so the next change builds on it.
    PendingResult<bool> result = ReadingSettingsSheet::open(
        _opener, start,
        [&changes, &sheet](const ReadingAppearanceSettings &settings) {
            changes.append(settings);
            sheet->refresh(settings);
        },
        &sheet);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->objectName(), u"reading-settings-panel"_s);
    sheet->fontSizeSlider()->setValue(2050);
    ASSERT_EQ(changes.size(), 1);
    // Passing only copyWith's third argument changes just the font size and leaves the rest of
    // start as it was.
    EXPECT_EQ(changes.last(), start.copyWith(std::nullopt, std::nullopt, 20.5));
    sheet->lineHeightSlider()->setValue(sheet->lineHeightSlider()->maximum() + 100);
    EXPECT_DOUBLE_EQ(changes.last().lineHeight, 2.5);
    // The font size set by the first move is still there, showing that each change starts from the
    // last refreshed settings.
    EXPECT_DOUBLE_EQ(changes.last().fontSize, 20.5);
    sheet->readingWidthSlider()->setValue(42000);
    EXPECT_DOUBLE_EQ(changes.last().columnWidth, 420.0);
    QComboBox *appearance = sheet->appearanceField();
    EXPECT_EQ(appearance->itemText(0), text(u"reader.light"));
    EXPECT_EQ(appearance->itemText(1), text(u"reader.dark"));
    EXPECT_EQ(appearance->itemText(2), text(u"reader.system"));
    // Index 2 is system, matching the start settings.
    EXPECT_EQ(appearance->currentIndex(), 2);
    appearance->setCurrentIndex(1);
    EXPECT_EQ(changes.last().appearance, ReadingAppearance::dark);
    const qsizetype before = changes.size();
    // A change to no value is ignored.
    appearance->setCurrentIndex(-1);
    EXPECT_EQ(changes.size(), before);
    // Closing the sheet from the host resolves its bool result to nullopt.
    _host->closeAll();
    EXPECT_EQ(test::runTask(awaitResult(result)), std::nullopt);
}

} // namespace
} // namespace lunveris
