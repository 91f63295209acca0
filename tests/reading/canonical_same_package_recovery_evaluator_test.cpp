/*
 * Checks CanonicalSamePackageRecoveryEvaluator, which compares a stored reading position, made up
 * of an anchor, a chapter, an offset and a language, with the package now open: chapter one of the
 * newer English publication. Each row resolves an anchor 4 units into "Same one." in its source
 * package, shifts the stored offset, and then checks the status, offset and anchor of the result.
 * Only an anchor taken in the open package, with a matching chapter and language and a usable
 * stored offset, applies at all.
 */
#include "reading/canonical_same_package_recovery_evaluator.h"

#include "reading/fixtures/reading_fixtures.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace test::readingFixture;
using Status = CanonicalSamePackageRecoveryStatus;

const QString english = QStringLiteral("en");

// The source is a plain function pointer because the rows pass fixture accessors directly.
struct SamePackageCase {
    const char *name;
    /// The package the anchor was taken in.
    const Publication &(*source)();
    QString chapterId;
    // Added to the offset where the anchor lands in the open package, giving the stored offset the
    // evaluator compares against.
    qint64 storedOffsetDelta;
    QString languageCode;
    Status status;
    // When false, the evaluator receives no anchor at all.
    bool withAnchor = true;
};

class CanonicalSamePackageRecoveryEvaluatorTest : public testing::TestWithParam<SamePackageCase> {};

TEST_P(CanonicalSamePackageRecoveryEvaluatorTest, PlacesTheAnchorInTheOpenPackage)
{
    const SamePackageCase &row = GetParam();
    const Publication &source = row.source();
    const QString text = QStringLiteral("Same one.");
    // Four units in lands inside the sentence rather than on its first unit.
    const qint64 anchoredAt = offsetOf(source, chapterOne, text) + 4;
    // An anchor from the older package carries that package's version and hash, which is what
    // makes AnotherVersion not applicable.
    const auto anchor = row.withAnchor
                            ? CanonicalReadingAnchorResolver(chapterOne, english, source).resolve(anchoredAt)
                            : std::nullopt;
    ASSERT_EQ(anchor.has_value(), row.withAnchor);
    // Measured in the open package, so it is the position the evaluator should derive from the
    // anchor.
    const qint64 resolvedOffset = offsetOf(newerEnglish(), chapterOne, text) + 4;

    const CanonicalSamePackageRecoveryEvaluator evaluator(chapterOne, english, newerEnglish());
    const auto result =
        evaluator.evaluate(anchor, row.chapterId, resolvedOffset + row.storedOffsetDelta, row.languageCode);
    EXPECT_EQ(result.status, row.status);
    // Both exact matches and conflicts report the anchor's position, not the stored one; for
    // StoredElsewhere that is resolvedOffset and not resolvedOffset plus 5.
    EXPECT_EQ(result.absoluteOffset,
              row.status == Status::notApplicable ? std::nullopt : std::optional(resolvedOffset));
    // Only an exact match hands the anchor back, and it must serialize the same as the one passed
    // in.
    EXPECT_EQ(result.anchor.has_value(), row.status == Status::exactMatch);
    if (result.anchor) {
        EXPECT_EQ(result.anchor->toJson(), anchor->toJson());
    }
}

// A stored offset 5 units off gives a conflict, while -1000 puts it before the chapter and makes
// it not applicable. A different chapter, language or version, or a missing anchor, is also not
// applicable.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanonicalSamePackageRecoveryEvaluatorTest,
    testing::Values(
        SamePackageCase{"ExactMatch", newerEnglish, chapterOne, 0, english, Status::exactMatch},
        SamePackageCase{"StoredElsewhere", newerEnglish, chapterOne, 5, english, Status::conflict},
        SamePackageCase{"AnotherVersion", olderEnglish, chapterOne, 0, english, Status::notApplicable},
        SamePackageCase{"NegativeStoredOffset", newerEnglish, chapterOne, -1000, english,
                        Status::notApplicable},
        SamePackageCase{"AnotherChapter", newerEnglish, chapterTwo, 0, english, Status::notApplicable},
        SamePackageCase{"AnotherLanguage", newerEnglish, chapterOne, 0, QStringLiteral("de"),
                        Status::notApplicable},
        SamePackageCase{"NoAnchor", newerEnglish, chapterOne, 0, english, Status::notApplicable, false}),
    [](const testing::TestParamInfo<SamePackageCase> &info) { return std::string(info.param.name); });

TEST(CanonicalSamePackageRecoveryResultTest, NotApplicableCarriesNothing)
{
    // The ready-made not-applicable result carries neither an offset nor an anchor.
    const auto &result = CanonicalSamePackageRecoveryResult::notApplicable();
    EXPECT_EQ(result.status, Status::notApplicable);
    EXPECT_EQ(result.absoluteOffset, std::nullopt);
    EXPECT_FALSE(result.anchor);
}

} // namespace
} // namespace lunveris
