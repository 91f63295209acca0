/*
 * Tests the marker recovery page that offers to move a study marker to its current passage, using
 * real widgets in a test window. The tests cover how the two passage cards sit at each body width,
 * the focus order, the texts shown, the direction of each excerpt, and how confirm, keep-original,
 * Escape and the back routes close the page. Each page comes from makePage. Its confirm callback
 * goes through a ManualConfirmation that the test finishes by hand, so the page can be checked
 * while a confirmation is still pending. Whether the page closed, and with which result, is read
 * from the RecoveryTestWindow that hosts it.
 */
#include "screens/merge_study_marker_recovery_screen.h"

#include "screens/study_marker_recovery_test_context.h"
#include "ui/widget_test_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace lunveris {
namespace {

using test::ManualConfirmation;
using test::RecoveryTestWindow;

class MergeStudyMarkerRecoveryScreenTest : public testing::Test {
protected:
    // Passes only translation keys with empty values for the explanation and the confirm button.
    // The window's translations turn them into text, so tests compare against _window.text(...)
    // rather than fixed strings. The callback captures this, so every confirmation lands in
    // _confirmation.
    std::unique_ptr<MergeStudyMarkerRecoveryScreen> makePage(MergeStudyMarkerRecoveryViewData viewData)
    {
        return std::make_unique<MergeStudyMarkerRecoveryScreen>(
            std::move(viewData), [this] { return _confirmation(0); },
            QStringLiteral("reader.marker_recovery.merge_explanation"), ReaderTextValues{},
            QStringLiteral("reader.marker_recovery.use_current"), ReaderTextValues{});
    }

    // Defaults to version candidate 1 in a 1000 by 800 window. The window takes ownership of the
    // page, and the test keeps a plain pointer for direct checks.
    MergeStudyMarkerRecoveryScreen *
    open(MergeStudyMarkerRecoveryViewData viewData = test::versionCandidate(1), QSize size = QSize(1000, 800))
    {
        auto page = makePage(std::move(viewData));
        // The pointer has to be taken before the move, because page is empty once it has been
        // moved into the window.
        MergeStudyMarkerRecoveryScreen *raw = page.get();
        _window.open(std::move(page), size);
        return raw;
    }

    QPushButton *confirmButton()
    {
        return _window.find<QPushButton>(QStringLiteral("merge-recovery-confirm"));
    }
    QPushButton *keepButton()
    {
        return _window.find<QPushButton>(QStringLiteral("merge-recovery-keep-original"));
    }
    QWidget *widget(const QString &name) { return _window.find<QWidget>(name); }
    QString label(const QString &name) { return _window.find<QLabel>(name)->text(); }

    // Events are flushed after the click so that the confirmation call has happened before tests
    // read _confirmation.calls().
    void clickConfirm()
    {
        QTest::mouseClick(confirmButton(), Qt::LeftButton);
        test::flushEvents();
    }

    // It is declared before _window, so it is destroyed after the window and the page whose
    // callback calls it.
    ManualConfirmation _confirmation;
    RecoveryTestWindow _window;
};

// One breakpoint row: the body width to open at and whether the cards are expected side by side
// there. name becomes the test's suffix.
struct BreakpointCase {
    const char *name;
    int width;
    bool sideBySide;
};

class MergeStudyMarkerRecoveryBreakpointTest : public MergeStudyMarkerRecoveryScreenTest,
                                               public testing::WithParamInterface<BreakpointCase> {};

// The test first asserts that the body width equals the window width, so each row checks the
// breakpoint itself. Side by side, the cards share a top edge, differ in width by at most one
// pixel and have a 16-pixel gap between them. Stacked, they share a left edge and have a 16-pixel
// vertical gap.
TEST_P(MergeStudyMarkerRecoveryBreakpointTest, PlacesTheCardsByTheBodyWidth)
{
    MergeStudyMarkerRecoveryScreen *page = open(test::versionCandidate(1), QSize(GetParam().width, 900));
    ASSERT_EQ(page->bodyWidth(), GetParam().width);
    QWidget *original = widget(QStringLiteral("study-marker-recovery-original"));
    QWidget *current = widget(QStringLiteral("merge-recovery-current"));
    EXPECT_EQ(page->isSideBySide(), GetParam().sideBySide);
    if (GetParam().sideBySide) {
        EXPECT_EQ(original->y(), current->y());
        EXPECT_NEAR(original->width(), current->width(), 1);
        // The gap is the current card's left edge minus the original card's right edge; for
        // example, 500 − (40 + 444) = 16.
        EXPECT_EQ(current->x() - (original->x() + original->width()), 16);
    } else {
        EXPECT_EQ(original->x(), current->x());
        EXPECT_EQ(current->y() - (original->y() + original->height()), 16);
    }
}

// The rows bracket the breakpoint: 759 stacks, while 760 and 1400 place the cards side by side.
INSTANTIATE_TEST_SUITE_P(Widths, MergeStudyMarkerRecoveryBreakpointTest,
                         testing::Values(BreakpointCase{"stacked_at_759", 759, false},
                                         BreakpointCase{"side_by_side_at_760", 760, true},
                                         BreakpointCase{"side_by_side_wide", 1400, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MergeStudyMarkerRecoveryScreenTest, FocusStartsAtTheHeadingAndFollowsThePageOrder)
{
    open();
    ASSERT_NE(_window.focused(), nullptr);
    // Focus starts on the label that carries the merge explanation (see the next test), not on a
    // button.
    EXPECT_EQ(_window.focused()->objectName(), QStringLiteral("merge-recovery-initial-focus"));
    // tabSequence(5) follows five Tab steps. The order runs heading, original card, current card,
    // keep, confirm, which is top to bottom with the buttons last.
    EXPECT_EQ(
        _window.tabSequence(5),
        (QStringList{"merge-recovery-initial-focus", "study-marker-recovery-original",
                     "merge-recovery-current", "merge-recovery-keep-original", "merge-recovery-confirm"}));
}

TEST_F(MergeStudyMarkerRecoveryScreenTest, ShowsTheMarkerAndTheDestinationWithTheirTexts)
{
    open();
    // The explanation label shows the translated merge_explanation key given in makePage.
    EXPECT_EQ(label(QStringLiteral("merge-recovery-initial-focus")),
              _window.text(u"reader.marker_recovery.merge_explanation"));
    EXPECT_EQ(label(QStringLiteral("study-marker-recovery-original-title")),
              QStringLiteral("Where the river turns"));
    EXPECT_EQ(label(QStringLiteral("study-marker-recovery-original-note")),
              QStringLiteral("Note: Compare with the second letter"));
    EXPECT_EQ(label(QStringLiteral("study-marker-recovery-original-language")),
              QStringLiteral("Language: en"));
    // The original chapter is shown with its id after the number, while the candidate chapter
    // below shows its title.
    EXPECT_EQ(label(QStringLiteral("study-marker-recovery-original-chapter")),
              QStringLiteral("Chapter 2: chapter-2"));
    EXPECT_EQ(label(QStringLiteral("study-marker-recovery-candidate-chapter")),
              QStringLiteral("Chapter 2: The Mill Road"));
    EXPECT_EQ(label(QStringLiteral("study-marker-recovery-candidate-section")),
              QStringLiteral("Section: Part 1"));
    EXPECT_EQ(confirmButton()->text(), QStringLiteral("Use current passage"));
    EXPECT_EQ(widget(QStringLiteral("merge-recovery-current"))->accessibleName(),
              QStringLiteral("Current passage"));
    EXPECT_EQ(widget(QStringLiteral("study-marker-recovery-original"))->accessibleName(),
              QStringLiteral("Original passage"));
    // The page-level change notice stays hidden until a confirmation has failed.
    EXPECT_FALSE(widget(QStringLiteral("merge-recovery-changed"))->isVisible());
}

// Each optional part is handled in its own way. A missing excerpt shows the "unavailable" text,
// while a missing section and an empty note remove their labels, so find returns nullptr.
TEST_F(MergeStudyMarkerRecoveryScreenTest, AMarkerWithoutExcerptOrSectionShowsWhatItHas)
{
    MergeStudyMarkerRecoveryViewData viewData = test::versionCandidate(1);
    viewData.originalExcerpt.reset();
    viewData.candidateSection.reset();
    viewData.originalChapterNumber.reset();
    viewData.note = QString();
    open(viewData);
    EXPECT_EQ(label(QStringLiteral("study-marker-recovery-original-excerpt")),
              _window.text(u"reader.marker_recovery.original_context_unavailable"));
    EXPECT_EQ(widget(QStringLiteral("study-marker-recovery-candidate-section")), nullptr);
    EXPECT_EQ(widget(QStringLiteral("study-marker-recovery-original-note")), nullptr);
    // Without the chapter's number the id stands in for it, so no placeholder is ever shown.
    EXPECT_EQ(label(QStringLiteral("study-marker-recovery-original-chapter")),
              QStringLiteral("Chapter chapter-2"));
}

// Only the original's language is changed to Arabic. The original excerpt turns right-to-left, and
// the candidate excerpt and the English page heading stay left-to-right.
TEST_F(MergeStudyMarkerRecoveryScreenTest, ExcerptsRunInTheirOwnLanguagesDirection)
{
    MergeStudyMarkerRecoveryViewData viewData = test::versionCandidate(1);
    viewData.originalLanguageCode = QStringLiteral("ar");
    viewData.originalExcerpt = QStringLiteral("انعطف النهر غربًا تحت الطاحونة القديمة");
    open(viewData);
    EXPECT_EQ(widget(QStringLiteral("study-marker-recovery-original-excerpt"))->layoutDirection(),
              Qt::RightToLeft);
    EXPECT_EQ(widget(QStringLiteral("study-marker-recovery-candidate-excerpt"))->layoutDirection(),
              Qt::LeftToRight);
    EXPECT_EQ(widget(QStringLiteral("merge-recovery-initial-focus"))->layoutDirection(), Qt::LeftToRight);
}

// This is the reverse of the previous test. An Arabic window makes the page right-to-left, but the
// candidate's Latin excerpt keeps left-to-right.
TEST_F(MergeStudyMarkerRecoveryScreenTest, ARightToLeftPageKeepsALatinExcerptLeftToRight)
{
    RecoveryTestWindow arabic(QStringLiteral("ar"));
    arabic.open(makePage(test::versionCandidate(1)));
    EXPECT_EQ(arabic.find<QWidget>(QStringLiteral("merge-recovery-initial-focus"))->layoutDirection(),
              Qt::RightToLeft);
    EXPECT_EQ(
        arabic.find<QWidget>(QStringLiteral("study-marker-recovery-candidate-excerpt"))->layoutDirection(),
        Qt::LeftToRight);
    // The chapter text is the translated "reader.chapter" with number 2, followed by ":
    // chapter-2".
    EXPECT_EQ(arabic.find<QLabel>(QStringLiteral("study-marker-recovery-original-chapter"))->text(),
              arabic.text(u"reader.chapter", {{QStringLiteral("number"), QStringLiteral("2")}}) +
                  QStringLiteral(": chapter-2"));
}

TEST_F(MergeStudyMarkerRecoveryScreenTest, ATrueConfirmationClosesWithTrue)
{
    open();
    // The click only starts the confirmation. The page stays open until the test finishes it, and
    // only then does it close with true.
    clickConfirm();
    ASSERT_EQ(_confirmation.calls(), 1);
    EXPECT_FALSE(_window.closed());
    _confirmation.finish(true);
    ASSERT_TRUE(_window.closed());
    EXPECT_EQ(_window.result(), std::optional<bool>(true));
}

// While a confirmation is pending, both buttons and the back button are disabled. Escape, the Back
// key and the mouse back button are all ignored.
TEST_F(MergeStudyMarkerRecoveryScreenTest, EscapeAndTheBackActionsWaitWhileConfirming)
{
    MergeStudyMarkerRecoveryScreen *page = open();
    clickConfirm();
    ASSERT_TRUE(page->isConfirming());
    EXPECT_FALSE(keepButton()->isEnabled());
    EXPECT_FALSE(confirmButton()->isEnabled());
    auto *back = _window.find<QToolButton>(QStringLiteral("study-marker-recovery-back"));
    EXPECT_FALSE(back->isEnabled());
    _window.press(Qt::Key_Escape);
    _window.press(Qt::Key_Back);
    QTest::mouseClick(page, Qt::BackButton);
    test::flushEvents();
    EXPECT_FALSE(_window.closed());

    // After a false outcome the back route works again, and Escape closes with no result
    // (nullopt), which is different from closing with false.
    _confirmation.finish(false);
    EXPECT_TRUE(back->isEnabled());
    _window.press(Qt::Key_Escape);
    ASSERT_TRUE(_window.closed());
    EXPECT_EQ(_window.result(), std::nullopt);
}

// A false outcome keeps the page open. The change is shown on the current card and at page level,
// the candidate excerpt is hidden and the same text is announced in the live region. Confirm stays
// disabled, so keep-original is the only way out, and it closes with false.
TEST_F(MergeStudyMarkerRecoveryScreenTest, AFailedConfirmationShowsTheChangeTwiceAndLeavesOnlyKeepOriginal)
{
    open();
    clickConfirm();
    _confirmation.finish(false);
    EXPECT_FALSE(_window.closed());
    EXPECT_TRUE(widget(QStringLiteral("merge-recovery-current-changed"))->isVisible());
    EXPECT_TRUE(widget(QStringLiteral("merge-recovery-changed"))->isVisible());
    EXPECT_FALSE(widget(QStringLiteral("study-marker-recovery-candidate-excerpt"))->isVisible());
    EXPECT_EQ(label(QStringLiteral("merge-recovery-changed")),
              _window.text(u"reader.marker_recovery.changed"));
    EXPECT_EQ(_window.find<QLabel>(QStringLiteral("lunveris-live-region"))->text(),
              _window.text(u"reader.marker_recovery.changed"));
    EXPECT_FALSE(confirmButton()->isEnabled());
    EXPECT_TRUE(keepButton()->isEnabled());

    QTest::mouseClick(keepButton(), Qt::LeftButton);
    test::flushEvents();
    ASSERT_TRUE(_window.closed());
    EXPECT_EQ(_window.result(), std::optional<bool>(false));
}

TEST_F(MergeStudyMarkerRecoveryScreenTest, AFailingCallbackCountsAsFalse)
{
    open();
    clickConfirm();
    // fail makes the callback fail even though it returns true. The page treats this like a false
    // outcome: it shows the change and leaves confirm disabled.
    _confirmation.finish(true, /*fail=*/true);
    EXPECT_FALSE(_window.closed());
    EXPECT_TRUE(widget(QStringLiteral("merge-recovery-changed"))->isVisible());
    EXPECT_FALSE(confirmButton()->isEnabled());
}

TEST_F(MergeStudyMarkerRecoveryScreenTest, KeepOriginalClosesWithFalseAndEscapeWithNothing)
{
    open();
    QTest::mouseClick(keepButton(), Qt::LeftButton);
    test::flushEvents();
    ASSERT_TRUE(_window.closed());
    EXPECT_EQ(_window.result(), std::optional<bool>(false));

    // A second window is used because _window already closed above. The calls count stays 0, since
    // neither keep nor Escape asks for confirmation.
    RecoveryTestWindow other;
    other.open(makePage(test::versionCandidate(1)));
    other.press(Qt::Key_Escape);
    ASSERT_TRUE(other.closed());
    EXPECT_EQ(other.result(), std::nullopt);
    EXPECT_EQ(_confirmation.calls(), 0);
}

TEST_F(MergeStudyMarkerRecoveryScreenTest, ThePageClosedWhileConfirmingIgnoresTheOutcome)
{
    open();
    clickConfirm();
    // Popping the stack while a confirmation is pending closes the page. The later finish(true)
    // must not set a result or pop anything: depth stays 1.
    _window.navigator()->popUntilFirst();
    test::flushEvents();
    ASSERT_TRUE(_window.closed());
    _confirmation.finish(true);
    EXPECT_EQ(_window.result(), std::nullopt);
    EXPECT_EQ(_window.navigator()->depth(), 1);
}

} // namespace
} // namespace lunveris
