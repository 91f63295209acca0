/*
 * Tests the pure functions in readerUpdateCard that turn an update stage into the card's status
 * text identifier and button states, pick the starting stage from an optional release, and clamp
 * download progress. A parameterized table gives one row per stage and checks every function
 * against it. Separate tests cover how the two failure flags rank and which release versions start
 * the card at available.
 */
#include "updates/reader_update_stage.h"

#include "updates/reader_release_manifest.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using namespace readerUpdateCard;

/// What the card shows in one stage.
struct CardStageCase {
    std::string name;
    ReaderUpdateStage stage;
    // nullopt means the stage shows no status text; only idle has none.
    std::optional<QString> status;
    bool checkEnabled;
    // Checked with direct-installer delivery.
    bool install;
    bool cancel;
    bool installing;
};

class ReaderUpdateStageTest : public ::testing::TestWithParam<CardStageCase> {};

TEST_P(ReaderUpdateStageTest, ShowsItsStatusAndButtons)
{
    const CardStageCase &row = GetParam();
    // Both flags are false, so the failed row expects the check-failure text.
    EXPECT_EQ(statusTextId(row.stage, false, false), row.status);
    EXPECT_EQ(checkEnabled(row.stage), row.checkEnabled);
    EXPECT_EQ(showsInstall(row.stage, ReaderBinaryUpdateDelivery::directInstaller), row.install);
    EXPECT_EQ(showsCancel(row.stage), row.cancel);
    EXPECT_EQ(isInstalling(row.stage), row.installing);
}

// Across the rows: checking, downloading, verified and launching disable the check button; only
// available shows install; only downloading shows cancel; downloading, verified and launching
// count as installing.
INSTANTIATE_TEST_SUITE_P(
    Stages, ReaderUpdateStageTest,
    ::testing::Values(CardStageCase{"Idle", ReaderUpdateStage::idle, std::nullopt, true, false, false, false},
                      CardStageCase{"Checking", ReaderUpdateStage::checking, u"reader.checking_for_updates"_s,
                                    false, false, false, false},
                      CardStageCase{"Current", ReaderUpdateStage::current, u"reader.no_update_available"_s,
                                    true, false, false, false},
                      CardStageCase{"Available", ReaderUpdateStage::available, u"reader.update_available"_s,
                                    true, true, false, false},
                      CardStageCase{"Downloading", ReaderUpdateStage::downloading,
                                    u"reader.downloading_update"_s, false, false, true, true},
                      CardStageCase{"Cancelled", ReaderUpdateStage::cancelled, u"reader.download_cancelled"_s,
                                    true, false, false, false},
                      CardStageCase{"Verified", ReaderUpdateStage::verified, u"reader.update_verified"_s,
                                    false, false, false, true},
                      CardStageCase{"Launching", ReaderUpdateStage::launching,
                                    u"reader.launching_installer"_s, false, false, false, true},
                      CardStageCase{"Failed", ReaderUpdateStage::failed, u"reader.unable_check_updates"_s,
                                    true, false, false, false}),
    [](const ::testing::TestParamInfo<CardStageCase> &info) { return info.param.name; });

TEST(ReaderUpdateStageFailureTest, TheInstallerCheckOutranksTheInstallationWhichOutranksTheCheck)
{
    EXPECT_EQ(statusTextId(ReaderUpdateStage::failed, false, false), u"reader.unable_check_updates"_s);
    // The first flag alone gives update_failed; the second flag wins whenever it is set, whatever
    // the first one is.
    EXPECT_EQ(statusTextId(ReaderUpdateStage::failed, true, false), u"reader.update_failed"_s);
    EXPECT_EQ(statusTextId(ReaderUpdateStage::failed, false, true),
              u"reader.installer_verification_failed"_s);
    EXPECT_EQ(statusTextId(ReaderUpdateStage::failed, true, true), u"reader.installer_verification_failed"_s);
    // The flags only speak in the failed stage.
    EXPECT_EQ(statusTextId(ReaderUpdateStage::current, true, true), u"reader.no_update_available"_s);
}

ReaderReleaseManifest stageTestRelease(const QString &version)
{
    const QString filename = u"LunverisReader-%1-windows-x64-setup.exe"_s.arg(version);
    // The digest is 64 repeated 'a' characters, the length of a hex SHA-256.
    return ReaderReleaseManifest::fromPolicy(
        QUrl(u"https://reader.lunveris.example/downloads/reader/%1/%2"_s.arg(version, filename)), filename,
        QString(64, u'a'), 1, version);
}

TEST(ReaderUpdateStageStartTest, StartsAtAvailableOnlyForANewerReleaseHandedIn)
{
    EXPECT_EQ(startStage(std::nullopt), ReaderUpdateStage::idle);
    EXPECT_EQ(startStage(stageTestRelease(u"1.1.24.27"_s)), ReaderUpdateStage::idle);
    EXPECT_EQ(startStage(stageTestRelease(u"1.1.23.99"_s)), ReaderUpdateStage::idle);
    EXPECT_EQ(startStage(stageTestRelease(u"1.1.25.3"_s)), ReaderUpdateStage::available);
}

TEST(ReaderUpdateStageProgressTest, ClampsTheFractionToTheBar)
{
    // Values below 0 or above 1 are pinned to the ends; NaN maps to 0 and positive infinity to 1.
    EXPECT_EQ(clampedProgress(-0.5), 0.0);
    EXPECT_EQ(clampedProgress(0.25), 0.25);
    EXPECT_EQ(clampedProgress(1.0), 1.0);
    EXPECT_EQ(clampedProgress(1.5), 1.0);
    EXPECT_EQ(clampedProgress(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(clampedProgress(std::numeric_limits<double>::infinity()), 1.0);
}

} // namespace
} // namespace lunveris
