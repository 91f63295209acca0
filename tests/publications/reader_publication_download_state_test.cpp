/*
 * Checks how the download state turns received and announced byte counts into a whole-number
 * percentage, and checks the idle state's defaults and the name of each stage. Each table row runs
 * through one parameterized test. The rows cover a missing or negative size, counts above the
 * size, a negative count, exact halves, and counts near the qint64 maximum, where multiplying the
 * count by 100 would not fit in a qint64.
 */
#include "publications/reader_publication_download_state.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace lunveris {
namespace {

using Stage = ReaderPublicationDownloadStage;

// One table row: a readable case name, the two byte counts put into the state, and the expected
// percentage, where nullopt means no percentage is reported.
struct ProgressCase {
    const char *name;
    qint64 receivedBytes;
    qint64 totalBytes;
    std::optional<int> percent;
};

// Lets gtest print a row by its name instead of dumping its raw bytes.
void PrintTo(const ProgressCase &row, std::ostream *out)
{
    *out << row.name;
}

class ProgressPercentTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressPercentTest, IsTheRoundedClampedShareOfTheAnnouncedSize)
{
    ReaderPublicationDownloadState state;
    // Every row runs in the downloading stage, so only the two byte counts vary between cases.
    state.stage = Stage::downloading;
    state.receivedBytes = GetParam().receivedBytes;
    state.totalBytes = GetParam().totalBytes;

    EXPECT_EQ(state.progressPercent(), GetParam().percent);
}

// Used to probe counts where the count times 100 exceeds the qint64 range, for example largest - 1
// of largest, which must still give 100.
constexpr qint64 largest = std::numeric_limits<qint64>::max();

// Worked rows: 50 of 200 is 25; 1 of 200 is 0.5 and rounds up to 1; 249 of 100000 is 0.249 and
// gives 0; 199 of 200 is 99.5 and rounds up to 100; 300 of 200 is clamped to 100 and -5 to 0; a
// total of 0 or below gives no percentage. The lambda names each generated test after its row.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressPercentTest,
    ::testing::Values(ProgressCase{"AQuarter", 50, 200, 25}, ProgressCase{"NothingYet", 0, 200, 0},
                      ProgressCase{"All", 200, 200, 100},
                      ProgressCase{"NoSizeAnnounced", 50, 0, std::nullopt},
                      ProgressCase{"ANegativeSize", 50, -1, std::nullopt},
                      ProgressCase{"MoreThanAnnounced", 300, 200, 100},
                      ProgressCase{"ANegativeCount", -5, 200, 0}, ProgressCase{"HalfRoundsUp", 1, 200, 1},
                      ProgressCase{"JustBelowHalfRoundsDown", 249, 100'000, 0},
                      ProgressCase{"NearTheLargestCount", largest - 1, largest, 100},
                      // Exact halves, which a floating-point share rounds one way or the other.
                      ProgressCase{"FourteenAndAHalfRoundsUp", 29, 200, 15},
                      ProgressCase{"TwelveAndAHalfRoundsUp", 1, 8, 13}, ProgressCase{"AThird", 1, 3, 33},
                      ProgressCase{"TwoThirds", 2, 3, 67},
                      ProgressCase{"HalfOfTheLargestSize", largest / 2 + 1, largest, 50},
                      ProgressCase{"JustBelowHalfOfTheLargestSize", largest / 200, largest, 0},
                      ProgressCase{"OneByteShortOfAll", 199, 200, 100}),
    [](const ::testing::TestParamInfo<ProgressCase> &info) { return std::string(info.param.name); });

TEST(ReaderPublicationDownloadStateTest, TheIdleStateHasNothingToReport)
{
    // The state produced by the factory, not a default-constructed one, is what must come out
    // empty.
    const ReaderPublicationDownloadState idle = ReaderPublicationDownloadState::idleState();

    EXPECT_EQ(idle.stage, Stage::idle);
    EXPECT_EQ(idle.failure, ReaderPublicationDownloadFailure::none);
    EXPECT_EQ(idle.receivedBytes, 0);
    EXPECT_EQ(idle.totalBytes, 0);
    EXPECT_EQ(idle.code, std::nullopt);
    EXPECT_EQ(idle.failedStage, std::nullopt);
    EXPECT_EQ(idle.progressPercent(), std::nullopt);
}

// Each stage is expected to map to its own lower-case name.
TEST(ReaderPublicationDownloadStateTest, StagesAreNamedByTheirDeclaration)
{
    EXPECT_EQ(readerPublicationDownloadStageName(Stage::idle), "idle");
    EXPECT_EQ(readerPublicationDownloadStageName(Stage::preparing), "preparing");
    EXPECT_EQ(readerPublicationDownloadStageName(Stage::downloading), "downloading");
    EXPECT_EQ(readerPublicationDownloadStageName(Stage::validating), "validating");
    EXPECT_EQ(readerPublicationDownloadStageName(Stage::installing), "installing");
    EXPECT_EQ(readerPublicationDownloadStageName(Stage::completed), "completed");
    EXPECT_EQ(readerPublicationDownloadStageName(Stage::cancelled), "cancelled");
    EXPECT_EQ(readerPublicationDownloadStageName(Stage::failed), "failed");
}

} // namespace
} // namespace lunveris
