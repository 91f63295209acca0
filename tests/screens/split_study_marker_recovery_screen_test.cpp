/*
 * Checks the split recovery screen, which lists candidate passages as radio entries and passes the
 * chosen index to a confirmation callback before closing with a bool. The fixture wires that
 * callback to ManualConfirmation, which records each index and keeps the answer pending until the
 * test calls finish. RecoveryTestWindow holds the screen and reports whether it closed and with
 * which result. The tests follow one order: open, choose, confirm, then finish the confirmation.
 * ChoicePageTest then checks that the semantic-rewrite and language-transition screens wrap a
 * merge page for one candidate and a split list for several.
 */
#include "screens/split_study_marker_recovery_screen.h"

#include "screens/language_transition_study_marker_recovery_screen.h"
#include "screens/merge_study_marker_recovery_screen.h"
#include "screens/semantic_rewrite_study_marker_recovery_screen.h"
#include "screens/study_marker_recovery_test_context.h"
#include "ui/widget_test_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace lunveris {
namespace {

using test::ManualConfirmation;
using test::RecoveryTestWindow;

// All candidates share markerEntry as their original. The candidate at index i is
// versionCandidate(i + 1), so its excerpt starts "Passage i+1:".
SplitStudyMarkerRecoveryViewData splitViewData(int count)
{
    SplitStudyMarkerRecoveryViewData viewData;
    viewData.original = test::markerEntry();
    for (int number = 1; number <= count; ++number) {
        viewData.candidates.append(test::versionCandidate(number));
    }
    return viewData;
}

class SplitStudyMarkerRecoveryScreenTest : public testing::Test {
protected:
    // The callback forwards each index to _confirmation, which records it and returns a task that
    // stays pending. The raw pointer is taken before ownership moves into the navigator and stays
    // valid while the window keeps the page.
    SplitStudyMarkerRecoveryScreen *open(SplitStudyMarkerRecoveryViewData viewData = splitViewData(3))
    {
        auto page = std::make_unique<SplitStudyMarkerRecoveryScreen>(
            std::move(viewData), [this](int index) { return _confirmation(index); },
            QStringLiteral("reader.marker_recovery.split_explanation"), ReaderTextValues{},
            QStringLiteral("reader.marker_recovery.use_current"), ReaderTextValues{});
        SplitStudyMarkerRecoveryScreen *raw = page.get();
        _window.open(std::move(page));
        return raw;
    }

    QPushButton *confirmButton()
    {
        return _window.find<QPushButton>(QStringLiteral("split-recovery-confirm"));
    }
    QRadioButton *radio(int index)
    {
        return _window.find<QRadioButton>(QStringLiteral("split-recovery-candidate-%1").arg(index));
    }
    QWidget *entry(int index)
    {
        return _window.find<QWidget>(QStringLiteral("split-recovery-candidate-focus-%1").arg(index));
    }
    QWidget *changedNotice() { return _window.find<QWidget>(QStringLiteral("split-recovery-changed")); }

    // The flush lets the click's handling, including the call into the confirmation, finish before
    // the test checks counts.
    void clickConfirm()
    {
        QTest::mouseClick(confirmButton(), Qt::LeftButton);
        test::flushEvents();
    }

    // Focus goes to the entry container named candidate-focus, not to the radio, so these keys
    // test the entry's own keyboard handling; press then sends the key to whatever has focus.
    void chooseWithKey(int index, Qt::Key key)
    {
        entry(index)->setFocus(Qt::TabFocusReason);
        _window.press(key);
    }

    // Members are destroyed in reverse order, so the window goes first and the confirmation's
    // destructor then finishes any wait still pending with false.
    ManualConfirmation _confirmation;
    RecoveryTestWindow _window;
};

// One pointer way and three keys that should all select an entry.
enum class Choice { pointer, space, enter, returnKey };

struct ChoiceCase {
    const char *name;
    Choice choice;
};

class SplitStudyMarkerRecoveryChoiceTest : public SplitStudyMarkerRecoveryScreenTest,
                                           public testing::WithParamInterface<ChoiceCase> {};

// The confirm button stays disabled until something is chosen, so a first click reaches no
// confirmation. Each way then selects index 1, and after finish(true) the screen closes with true.
TEST_P(SplitStudyMarkerRecoveryChoiceTest, ConfirmWaitsForAChoice)
{
    SplitStudyMarkerRecoveryScreen *page = open();
    EXPECT_FALSE(confirmButton()->isEnabled());
    clickConfirm();
    EXPECT_EQ(_confirmation.calls(), 0);

    switch (GetParam().choice) {
    case Choice::pointer:
        QTest::mouseClick(radio(1), Qt::LeftButton);
        break;
    case Choice::space:
        chooseWithKey(1, Qt::Key_Space);
        break;
    case Choice::enter:
        chooseWithKey(1, Qt::Key_Enter);
        break;
    case Choice::returnKey:
        chooseWithKey(1, Qt::Key_Return);
        break;
    }
    test::flushEvents();
    EXPECT_EQ(page->selectedIndex(), std::optional<int>(1));
    EXPECT_TRUE(radio(1)->isChecked());
    EXPECT_FALSE(radio(0)->isChecked());
    // Asserted because the following click only means something on an enabled button.
    ASSERT_TRUE(confirmButton()->isEnabled());

    clickConfirm();
    EXPECT_EQ(_confirmation.indexes(), QList<int>{1});
    _confirmation.finish(true);
    ASSERT_TRUE(_window.closed());
    EXPECT_EQ(_window.result(), std::optional<bool>(true));
}

// The name generator gives each case a readable name, such as the "pointer" case of the Ways
// suite.
INSTANTIATE_TEST_SUITE_P(Ways, SplitStudyMarkerRecoveryChoiceTest,
                         testing::Values(ChoiceCase{"pointer", Choice::pointer},
                                         ChoiceCase{"space", Choice::space},
                                         ChoiceCase{"enter", Choice::enter},
                                         ChoiceCase{"return", Choice::returnKey}),
                         [](const auto &info) { return std::string(info.param.name); });

// Focus starts on the heading. tabSequence(6) records the focused widget before each of six Tab
// presses, so the list begins with the heading and ends with confirm.
TEST_F(SplitStudyMarkerRecoveryScreenTest, FocusRunsFromTheHeadingThroughTheCandidatesToTheButtons)
{
    open();
    ASSERT_NE(_window.focused(), nullptr);
    EXPECT_EQ(_window.focused()->objectName(), QStringLiteral("split-recovery-initial-focus"));
    // Choosing one first: the confirm button takes the focus only when it is enabled.
    QTest::mouseClick(radio(0), Qt::LeftButton);
    _window.find<QWidget>(QStringLiteral("split-recovery-initial-focus"))->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(_window.tabSequence(6),
              (QStringList{"split-recovery-initial-focus", "split-recovery-candidate-0",
                           "split-recovery-candidate-1", "split-recovery-candidate-2",
                           "split-recovery-keep-original", "split-recovery-confirm"}));
    entry(2)->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(entry(2)->hasFocus());
}

// With the default three candidates, excerpt i must sit inside entry i and begin "Passage i+1:".
// Each radio shows the use_current text, and the changed notice starts hidden.
TEST_F(SplitStudyMarkerRecoveryScreenTest, ListsEveryCandidateWithItsLinesInOrder)
{
    open();
    const QList<QLabel *> excerpts =
        _window.find<QWidget>(QStringLiteral("split-recovery-candidates"))
            ->findChildren<QLabel *>(QStringLiteral("study-marker-recovery-candidate-excerpt"));
    ASSERT_EQ(excerpts.size(), 3);
    for (int index = 0; index < 3; ++index) {
        EXPECT_TRUE(entry(index)->isAncestorOf(excerpts.at(index)));
        EXPECT_TRUE(excerpts.at(index)->text().startsWith(QStringLiteral("Passage %1:").arg(index + 1)));
        EXPECT_EQ(radio(index)->text(), QStringLiteral("Current passage"));
    }
    EXPECT_EQ(_window.find<QWidget>(QStringLiteral("split-recovery-candidates"))->accessibleName(),
              QStringLiteral("Possible passages"));
    EXPECT_FALSE(changedNotice()->isVisible());
}

// finish(false) gives the answer false without the failure flag. The screen stays open, shows the
// changed notice exactly once among visible labels, and keeps index 2 chosen. Confirming again
// with index 0 hides the notice while it waits, so the recorded indexes read 2 then 0.
TEST_F(SplitStudyMarkerRecoveryScreenTest, AFailedConfirmationKeepsTheChoiceAndAllowsAnother)
{
    SplitStudyMarkerRecoveryScreen *page = open();
    QTest::mouseClick(radio(2), Qt::LeftButton);
    clickConfirm();
    _confirmation.finish(false);
    EXPECT_FALSE(_window.closed());
    EXPECT_TRUE(changedNotice()->isVisible());
    // Shown once, below the list.
    const QList<QLabel *> labels = _window.window().findChildren<QLabel *>();
    EXPECT_EQ(std::count_if(labels.begin(), labels.end(),
                            [&](const QLabel *label) {
                                return label->isVisible() &&
                                       label->text() == _window.text(u"reader.marker_recovery.changed");
                            }),
              1);
    EXPECT_EQ(page->selectedIndex(), std::optional<int>(2));
    ASSERT_TRUE(confirmButton()->isEnabled());

    QTest::mouseClick(radio(0), Qt::LeftButton);
    clickConfirm();
    EXPECT_FALSE(changedNotice()->isVisible());
    EXPECT_EQ(_confirmation.indexes(), (QList<int>{2, 0}));
    _confirmation.finish(true);
    EXPECT_EQ(_window.result(), std::optional<bool>(true));
}

// While the first confirmation is pending, a click on another radio, a key choice, Escape and Back
// all leave the choice and the window unchanged. Only after finish(false) does Back close the
// screen, with no result.
TEST_F(SplitStudyMarkerRecoveryScreenTest, WhileConfirmingTheChoiceEscapeAndBackAreIgnored)
{
    SplitStudyMarkerRecoveryScreen *page = open();
    QTest::mouseClick(radio(0), Qt::LeftButton);
    clickConfirm();
    ASSERT_TRUE(page->isConfirming());
    QTest::mouseClick(radio(1), Qt::LeftButton);
    chooseWithKey(2, Qt::Key_Space);
    _window.press(Qt::Key_Escape);
    QTest::mouseClick(_window.find<QToolButton>(QStringLiteral("study-marker-recovery-back")),
                      Qt::LeftButton);
    test::flushEvents();
    EXPECT_EQ(page->selectedIndex(), std::optional<int>(0));
    EXPECT_TRUE(radio(0)->isChecked());
    EXPECT_FALSE(radio(1)->isChecked());
    EXPECT_FALSE(_window.closed());

    _confirmation.finish(false);
    QTest::mouseClick(_window.find<QToolButton>(QStringLiteral("study-marker-recovery-back")),
                      Qt::LeftButton);
    test::flushEvents();
    ASSERT_TRUE(_window.closed());
    EXPECT_EQ(_window.result(), std::nullopt);
}

// Shrinking to two candidates removes the widgets for index 2 and clears that choice, which
// disables confirm. Growing to four keeps the choice of index 1 and adds a fourth radio with the
// same label.
TEST_F(SplitStudyMarkerRecoveryScreenTest, OtherViewDataClearsASelectionItNoLongerHas)
{
    SplitStudyMarkerRecoveryScreen *page = open();
    QTest::mouseClick(radio(2), Qt::LeftButton);
    page->setViewData(splitViewData(2));
    test::flushEvents();
    EXPECT_EQ(page->selectedIndex(), std::nullopt);
    EXPECT_EQ(radio(2), nullptr);
    EXPECT_EQ(entry(2), nullptr);
    EXPECT_FALSE(confirmButton()->isEnabled());
    QTest::mouseClick(radio(1), Qt::LeftButton);
    page->setViewData(splitViewData(4));
    test::flushEvents();
    EXPECT_EQ(page->selectedIndex(), std::optional<int>(1));
    ASSERT_NE(radio(3), nullptr);
    EXPECT_EQ(radio(3)->text(), QStringLiteral("Current passage"));
}

// Keep-original gives false here, while Escape and Back close the screen with no result.
TEST_F(SplitStudyMarkerRecoveryScreenTest, KeepOriginalClosesWithFalse)
{
    open();
    QTest::mouseClick(_window.find<QPushButton>(QStringLiteral("split-recovery-keep-original")),
                      Qt::LeftButton);
    test::flushEvents();
    ASSERT_TRUE(_window.closed());
    EXPECT_EQ(_window.result(), std::optional<bool>(false));
}

// The semantic-rewrite and language-transition pages choose between the two pages by the candidates.
class ChoicePageTest : public testing::Test {
protected:
    ManualConfirmation _confirmation;
    RecoveryTestWindow _window;
};

// With one replacement the wrapper holds a merge page; at 800 points wide it lays the passages
// side by side. Its confirm passes index 0.
TEST_F(ChoicePageTest, ASemanticRewriteWithOneReplacementIsAMergePage)
{
    SemanticRewriteStudyMarkerRecoveryViewData viewData{test::markerEntry(), {test::versionCandidate(1)}};
    auto page = std::make_unique<SemanticRewriteStudyMarkerRecoveryScreen>(
        viewData, [this](int index) { return _confirmation(index); });
    auto *merge = qobject_cast<MergeStudyMarkerRecoveryScreen *>(page->page());
    ASSERT_NE(merge, nullptr);
    _window.open(std::move(page), QSize(800, 800));
    EXPECT_TRUE(merge->isSideBySide());
    EXPECT_EQ(merge->viewData(), test::versionCandidate(1));
    EXPECT_EQ(_window.find<QLabel>(QStringLiteral("merge-recovery-initial-focus"))->text(),
              _window.text(u"reader.marker_recovery.semantic_rewrite_explanation"));
    QTest::mouseClick(_window.find<QPushButton>(QStringLiteral("merge-recovery-confirm")), Qt::LeftButton);
    test::flushEvents();
    EXPECT_EQ(_confirmation.indexes(), QList<int>{0});
    _confirmation.finish(true);
    EXPECT_EQ(_window.result(), std::optional<bool>(true));
}

// Three replacements give a split list with a third entry, and Escape closes it with no result.
TEST_F(ChoicePageTest, ASemanticRewriteWithThreeReplacementsIsASplitList)
{
    SemanticRewriteStudyMarkerRecoveryViewData viewData{
        test::markerEntry(),
        {test::versionCandidate(1), test::versionCandidate(2), test::versionCandidate(3)}};
    auto page = std::make_unique<SemanticRewriteStudyMarkerRecoveryScreen>(
        viewData, [this](int index) { return _confirmation(index); });
    auto *split = qobject_cast<SplitStudyMarkerRecoveryScreen *>(page->page());
    ASSERT_NE(split, nullptr);
    _window.open(std::move(page));
    EXPECT_EQ(split->viewData().candidates.size(), 3);
    EXPECT_NE(_window.find<QWidget>(QStringLiteral("split-recovery-candidate-focus-2")), nullptr);
    EXPECT_EQ(_window.find<QLabel>(QStringLiteral("split-recovery-initial-focus"))->text(),
              _window.text(u"reader.marker_recovery.semantic_rewrite_explanation"));
    _window.press(Qt::Key_Escape);
    ASSERT_TRUE(_window.closed());
    EXPECT_EQ(_window.result(), std::nullopt);
}

// The candidate fields of the original are cleared, and the explanation, confirm label and both
// language labels are expected to name German and English.
TEST_F(ChoicePageTest, ALanguageTransitionNamesBothLanguages)
{
    LanguageTransitionStudyMarkerRecoveryViewData viewData;
    viewData.original = test::languageCandidate(0);
    viewData.original.candidateLanguageCode.clear();
    viewData.original.candidateLanguageLabel.reset();
    viewData.original.candidateChapterTitle.clear();
    viewData.original.candidateExcerpt.clear();
    viewData.candidates = {test::languageCandidate(1)};
    viewData.sourceLanguageLabel = QStringLiteral("German");
    viewData.targetLanguageLabel = QStringLiteral("English");
    _window.open(std::make_unique<LanguageTransitionStudyMarkerRecoveryScreen>(
        viewData, [this](int index) { return _confirmation(index); }));
    EXPECT_EQ(_window.find<QLabel>(QStringLiteral("merge-recovery-initial-focus"))->text(),
              QStringLiteral("This study marker was set in another language (German). Confirm the matching "
                             "passage in the reading language (English)."));
    EXPECT_EQ(_window.find<QPushButton>(QStringLiteral("merge-recovery-confirm"))->text(),
              QStringLiteral("Use current passage (English)"));
    EXPECT_EQ(_window.find<QLabel>(QStringLiteral("study-marker-recovery-original-language"))->text(),
              QStringLiteral("Language: German"));
    EXPECT_EQ(_window.find<QLabel>(QStringLiteral("study-marker-recovery-candidate-language"))->text(),
              QStringLiteral("Language: English"));
}

// Two passages give a split list whose confirm button still names the target language.
TEST_F(ChoicePageTest, ALanguageTransitionWithSeveralPassagesIsASplitList)
{
    LanguageTransitionStudyMarkerRecoveryViewData viewData;
    viewData.original = test::languageCandidate(0);
    viewData.candidates = {test::languageCandidate(1), test::languageCandidate(2)};
    viewData.sourceLanguageLabel = QStringLiteral("German");
    viewData.targetLanguageLabel = QStringLiteral("English");
    auto page = std::make_unique<LanguageTransitionStudyMarkerRecoveryScreen>(
        viewData, [this](int index) { return _confirmation(index); });
    ASSERT_NE(qobject_cast<SplitStudyMarkerRecoveryScreen *>(page->page()), nullptr);
    _window.open(std::move(page));
    EXPECT_EQ(_window.find<QPushButton>(QStringLiteral("split-recovery-confirm"))->text(),
              QStringLiteral("Use current passage (English)"));
}

} // namespace
} // namespace lunveris
