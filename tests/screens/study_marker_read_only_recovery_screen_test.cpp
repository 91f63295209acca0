/*
 * Runs the same checks against the deleted and the unavailable read-only recovery screens,
 * parameterized by HeadingCase. Each check builds the screen from one German fixture and expects
 * both types to show the same marker details, tab order and closing behaviour. The only expected
 * difference is the heading. Escape, Back and keep-original each close the screen with no result.
 * An Urdu excerpt is laid out right-to-left, and a missing excerpt falls back to a translated
 * placeholder.
 */
#include "screens/study_marker_read_only_recovery_screen.h"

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

using test::RecoveryTestWindow;

// The excerpt is German text, but the expected language line shows the raw code "de".
DeletedStudyMarkerRecoveryViewData readOnlyViewData()
{
    DeletedStudyMarkerRecoveryViewData viewData;
    viewData.title = QStringLiteral("Where the river turns");
    viewData.languageCode = QStringLiteral("de");
    viewData.chapterId = QStringLiteral("kapitel-2");
    viewData.chapterNumber = 2;
    viewData.excerpt = QStringLiteral("Unterhalb der alten Mühle wandte sich der Fluss nach Westen.");
    // The pages set the state themselves.
    viewData.state = StudyMarkerReadOnlyRecoveryState::unavailable;
    return viewData;
}

// deleted selects the screen type, and heading is the translation identifier that screen must
// show.
struct HeadingCase {
    const char *name;
    bool deleted;
    const char16_t *heading;
};

class StudyMarkerReadOnlyRecoveryScreenTest : public testing::TestWithParam<HeadingCase> {
protected:
    std::unique_ptr<QWidget> makePage(const DeletedStudyMarkerRecoveryViewData &viewData) const
    {
        if (GetParam().deleted) {
            return std::make_unique<DeletedStudyMarkerRecoveryScreen>(viewData);
        }
        // Each type receives the other type's state: the deleted screen receives unavailable from
        // the fixture and the unavailable screen receives deleted. The heading checks then show
        // that the heading follows the screen type.
        return std::make_unique<UnavailableStudyMarkerRecoveryScreen>(
            viewData.copyWith(StudyMarkerReadOnlyRecoveryState::deleted));
    }

    RecoveryTestWindow _window;
};

TEST_P(StudyMarkerReadOnlyRecoveryScreenTest, DiffersOnlyInTheHeading)
{
    _window.open(makePage(readOnlyViewData()));
    auto *heading = _window.find<QLabel>(QStringLiteral("deleted-recovery-initial-focus"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), _window.text(GetParam().heading));
    EXPECT_EQ(_window.focused(), heading);
    EXPECT_EQ(_window.find<QLabel>(QStringLiteral("read-only-recovery-marker-preserved"))->text(),
              _window.text(u"reader.marker_recovery.marker_preserved"));
    // The code itself, not a display name.
    EXPECT_EQ(_window.find<QLabel>(QStringLiteral("study-marker-recovery-original-language"))->text(),
              QStringLiteral("Language: de"));
    EXPECT_EQ(_window.find<QLabel>(QStringLiteral("study-marker-recovery-original-chapter"))->text(),
              QStringLiteral("Chapter 2: kapitel-2"));
    EXPECT_EQ(_window.find<QWidget>(QStringLiteral("study-marker-recovery-original-note")), nullptr);
    // Three Tab steps run from the heading through the original block to the keep-original button.
    // No note widget exists, because this data has no note.
    EXPECT_EQ(_window.tabSequence(3),
              (QStringList{"deleted-recovery-initial-focus", "study-marker-recovery-original",
                           "read-only-recovery-keep-original"}));
}

TEST_P(StudyMarkerReadOnlyRecoveryScreenTest, KeepOriginalClosesWithoutAResult)
{
    _window.open(makePage(readOnlyViewData()));
    QTest::mouseClick(_window.find<QPushButton>(QStringLiteral("read-only-recovery-keep-original")),
                      Qt::LeftButton);
    test::flushEvents();
    ASSERT_TRUE(_window.closed());
    EXPECT_EQ(_window.result(), std::nullopt);
}

// A fresh window is needed for Back because the first one has already closed.
TEST_P(StudyMarkerReadOnlyRecoveryScreenTest, EscapeAndBackCloseWithoutAResult)
{
    _window.open(makePage(readOnlyViewData()));
    _window.press(Qt::Key_Escape);
    ASSERT_TRUE(_window.closed());
    EXPECT_EQ(_window.result(), std::nullopt);

    RecoveryTestWindow other;
    other.open(makePage(readOnlyViewData()));
    QTest::mouseClick(other.find<QToolButton>(QStringLiteral("study-marker-recovery-back")), Qt::LeftButton);
    test::flushEvents();
    ASSERT_TRUE(other.closed());
    EXPECT_EQ(other.result(), std::nullopt);
}

// The language code "ur" alone turns the excerpt widget right-to-left. After the excerpt is reset,
// a second window shows the original_context_unavailable text instead.
TEST_P(StudyMarkerReadOnlyRecoveryScreenTest, AnUrduExcerptRunsRightToLeft)
{
    DeletedStudyMarkerRecoveryViewData viewData = readOnlyViewData();
    viewData.languageCode = QStringLiteral("ur");
    viewData.excerpt = QStringLiteral("دریا پرانی چکی کے نیچے مغرب کی طرف مڑ گیا");
    _window.open(makePage(viewData));
    EXPECT_EQ(
        _window.find<QWidget>(QStringLiteral("study-marker-recovery-original-excerpt"))->layoutDirection(),
        Qt::RightToLeft);
    viewData.excerpt.reset();
    RecoveryTestWindow other;
    other.open(makePage(viewData));
    EXPECT_EQ(other.find<QLabel>(QStringLiteral("study-marker-recovery-original-excerpt"))->text(),
              other.text(u"reader.marker_recovery.original_context_unavailable"));
}

INSTANTIATE_TEST_SUITE_P(
    States, StudyMarkerReadOnlyRecoveryScreenTest,
    testing::Values(HeadingCase{"deleted", true, u"reader.marker_recovery.no_corresponding_passage"},
                    HeadingCase{"unavailable", false, u"reader.marker_recovery.current_unavailable"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace lunveris
