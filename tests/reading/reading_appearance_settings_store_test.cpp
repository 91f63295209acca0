/*
 * Checks the reading appearance settings: font size, line height, column width, and a light, dark
 * or system appearance. fromFileText turns file text into settings, falling back to defaults for
 * one field or for the whole file depending on what is wrong, and clamps sizes into fixed ranges;
 * toFileText and copyWith are checked on their own. The store tests show that the store keeps the
 * last settings it was given in memory, writes through a temporary name, restores a leftover
 * backup, and survives a stale hard link or a folder at the file's name.
 */
#include "reading/reading_appearance_settings_store.h"

#include "support/failing_file_operations.h"
#include "support/failure_of.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <QFile>

#include <unistd.h>

namespace lunveris {
namespace {

using Appearance = ReadingAppearance;

// The file name is relative to the fixture's temporary root.
const QString appearanceFile = QStringLiteral("reading_appearance.json");

// expected lists the settings fields in order: font size, line height, column width, appearance.
struct SettingsCase {
    const char *name;
    QByteArray text;
    ReadingAppearanceSettings expected;
};

class ReadingAppearanceSettingsFileTest : public testing::TestWithParam<SettingsCase> {};

TEST_P(ReadingAppearanceSettingsFileTest, ReadsTheSettings)
{
    // Parsing never fails; every case, however damaged, gives a settings value that is compared
    // whole.
    EXPECT_EQ(ReadingAppearanceSettings::fromFileText(GetParam().text), GetParam().expected);
}

// Defaults are 18.0, 1.6, 760.0 and system. An integer or null size is accepted, with null taking
// that field's default, and an unknown appearance name falls back to system alone. A size given as
// text, or an appearance that is not text, discards the whole file. Out-of-range sizes are
// clamped: -4 becomes 12.0, 0 becomes 1.0, 400 becomes 32.0 and 1e6 becomes 1000.0. Numbers beyond
// double range, such as 1e999, take the default rather than a bound.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingAppearanceSettingsFileTest,
    testing::Values(
        SettingsCase{"Complete",
                     R"({"fontSize":20.5,"lineHeight":1.8,"columnWidth":600.0,"appearance":"dark"})",
                     {20.5, 1.8, 600.0, Appearance::dark}},
        SettingsCase{"IntegerSize", R"({"fontSize":20})", {20.0, 1.6, 760.0, Appearance::system}},
        SettingsCase{"NullSizesTakeDefaults",
                     R"({"fontSize":null,"lineHeight":null,"appearance":"light"})",
                     {18.0, 1.6, 760.0, Appearance::light}},
        SettingsCase{"SizeAsTextGivesAllDefaults", R"({"fontSize":"20","appearance":"dark"})",
                     ReadingAppearanceSettings::defaults()},
        SettingsCase{"UnknownAppearance",
                     R"({"columnWidth":500,"appearance":"sepia"})",
                     {18.0, 1.6, 500.0, Appearance::system}},
        SettingsCase{"AppearanceNotText", R"({"appearance":1})", ReadingAppearanceSettings::defaults()},
        SettingsCase{"RootAnArray", R"([18.0,1.6,760.0,"dark"])", ReadingAppearanceSettings::defaults()},
        SettingsCase{"NotJson", "fontSize=20", ReadingAppearanceSettings::defaults()},
        // Clamped into the sliders' ranges: a damaged file must not hide the text.
        SettingsCase{"TooSmall",
                     R"({"fontSize":-4,"lineHeight":0,"columnWidth":-100})",
                     {12.0, 1.0, 420.0, Appearance::system}},
        SettingsCase{"TooLarge",
                     R"({"fontSize":400,"lineHeight":9.5,"columnWidth":1e6})",
                     {32.0, 2.5, 1000.0, Appearance::system}},
        SettingsCase{"BeyondDoubleTakesTheDefault",
                     R"({"fontSize":1e999,"lineHeight":-1e999})",
                     {18.0, 1.6, 760.0, Appearance::system}}),
    [](const testing::TestParamInfo<SettingsCase> &info) { return std::string(info.param.name); });

TEST(ReadingAppearanceSettingsTest, CopiesWithTheValuesGiven)
{
    // copyWith takes the appearance first; std::nullopt leaves its field as it was, and 22.0 lands
    // in the font size, as the expected value shows.
    const auto settings =
        ReadingAppearanceSettings::defaults().copyWith(Appearance::dark, std::nullopt, 22.0);
    EXPECT_EQ(settings, (ReadingAppearanceSettings{22.0, 1.6, 760.0, Appearance::dark}));
    // Whole numbers are written with a trailing ".0", and the keys come in the order fontSize,
    // lineHeight, columnWidth, appearance.
    EXPECT_EQ(settings.toFileText(),
              QByteArray(R"({"fontSize":22.0,"lineHeight":1.6,"columnWidth":760.0,"appearance":"dark"})"));
}

class ReadingAppearanceSettingsStoreTest : public test::TemporaryDirectoryTest {};

TEST_F(ReadingAppearanceSettingsStoreTest, NoFileGivesTheDefaults)
{
    ReadingAppearanceSettingsStore store(fixedDirectoryResolver(root()));
    // A missing file gives the defaults, and loading does not create it.
    EXPECT_EQ(test::runTask(store.load()), ReadingAppearanceSettings::defaults());
    EXPECT_FALSE(exists(appearanceFile));
}

TEST_F(ReadingAppearanceSettingsStoreTest, SavesWholeAndKeepsWhatItSaved)
{
    ReadingAppearanceSettingsStore store(fixedDirectoryResolver(root()));
    const ReadingAppearanceSettings first{18.0, 2.0, 800.0, Appearance::light};
    const ReadingAppearanceSettings last{24.0, 1.2, 600.0, Appearance::dark};
    // Both saves are created before either is run to completion, yet load already returns the last
    // settings given.
    auto one = store.save(first);
    auto two = store.save(last);
    EXPECT_EQ(test::runTask(store.load()), last);
    test::runTask(std::move(one));
    test::runTask(std::move(two));
    // Running the saves in creation order leaves the last settings on disk, with no temporary or
    // backup file left over.
    EXPECT_EQ(readFile(appearanceFile),
              QByteArray(R"({"fontSize":24.0,"lineHeight":1.2,"columnWidth":600.0,"appearance":"dark"})"));
    EXPECT_FALSE(exists(appearanceFile + ".tmp"));
    EXPECT_FALSE(exists(appearanceFile + ".previous"));

    // The store never reads the file again.
    writeFile(appearanceFile, R"({"fontSize":13})");
    EXPECT_EQ(test::runTask(store.load()), last);
}

// An interrupted replacement leaves the old settings under the backup name; they must come back.
TEST_F(ReadingAppearanceSettingsStoreTest, RestoresALeftOverBackup)
{
    // The backup holds only two fields; the others take their defaults when read.
    writeFile(appearanceFile + ".previous", R"({"fontSize":30.0,"appearance":"light"})");
    ReadingAppearanceSettingsStore store(fixedDirectoryResolver(root()));
    EXPECT_EQ(test::runTask(store.load()), (ReadingAppearanceSettings{30.0, 1.6, 760.0, Appearance::light}));
    // The backup is put back under the real name, not just read.
    EXPECT_TRUE(exists(appearanceFile));
}

TEST_F(ReadingAppearanceSettingsStoreTest, AFailedSaveKeepsTheOldFileAndTheNewSettings)
{
    const QByteArray old = R"({"fontSize":20.0,"lineHeight":1.6,"columnWidth":760.0,"appearance":"system"})";
    writeFile(appearanceFile, old);
    test::FailingFileOperations operations;
    // Failing the rename of the temporary file stops the save after the new text is written but
    // before it replaces the real file.
    operations.failOn(test::FileOperation::rename, path(appearanceFile) + ".tmp");
    ReadingAppearanceSettingsStore store(fixedDirectoryResolver(root()), operations);
    const ReadingAppearanceSettings settings{16.0, 1.6, 760.0, Appearance::dark};
    EXPECT_EQ(test::failureOf<IoError>(store.save(settings)),
              test::FailingFileOperations::injectedMessage(test::FileOperation::rename,
                                                           path(appearanceFile) + ".tmp"));
    // The file keeps the old settings, but the in-memory settings keep the new values after the
    // failure.
    EXPECT_EQ(test::runTask(store.load()), settings);
    EXPECT_EQ(readFile(appearanceFile), old);
    // The temporary file does not outlive the failed rename.
    EXPECT_FALSE(exists(appearanceFile + ".tmp"));
}

// Regression: a stale temporary name sharing the inode of a file outside the folder had the settings
// written into that file.
TEST_F(ReadingAppearanceSettingsStoreTest, AStaleTemporaryHardLinkIsNotWrittenThrough)
{
    writeFile(QStringLiteral("outside/notes.txt"), "keep");
    // Before any save, the stale temporary name is hard-linked to a file outside the settings
    // folder.
    ASSERT_EQ(::link(QFile::encodeName(path(QStringLiteral("outside/notes.txt"))).constData(),
                     QFile::encodeName(path(appearanceFile + ".tmp")).constData()),
              0);
    ReadingAppearanceSettingsStore store(fixedDirectoryResolver(root()));

    test::runTask(store.save(ReadingAppearanceSettings{16.0, 1.6, 760.0, Appearance::dark}));

    // The outside file keeps its contents, so the save did not write into the existing temporary
    // entry.
    EXPECT_EQ(readFile(QStringLiteral("outside/notes.txt")), "keep");
    EXPECT_EQ(readFile(appearanceFile),
              QByteArray(R"({"fontSize":16.0,"lineHeight":1.6,"columnWidth":760.0,"appearance":"dark"})"));
    EXPECT_FALSE(exists(appearanceFile + ".tmp"));
}

// Regression: a folder under the file's name was moved aside by one save and deleted with its contents
// by the next.
TEST_F(ReadingAppearanceSettingsStoreTest, AFolderUnderTheFileNameFailsEverySaveAndIsKept)
{
    writeFile(appearanceFile + "/notes.txt", "keep");
    ReadingAppearanceSettingsStore store(fixedDirectoryResolver(root()));

    // Two saves in a row: each must fail with the same message, and the folder's file must survive
    // both.
    for (const double fontSize : {16.0, 18.0}) {
        EXPECT_EQ(test::failureOf<IoError>(
                      store.save(ReadingAppearanceSettings{fontSize, 1.6, 760.0, Appearance::dark})),
                  QStringLiteral("The file cannot be written: the entry is a folder."));
    }

    EXPECT_EQ(readFile(appearanceFile + "/notes.txt"), "keep");
    // Neither save moved the folder to the backup name or left a temporary file behind.
    EXPECT_FALSE(exists(appearanceFile + ".previous"));
    EXPECT_FALSE(exists(appearanceFile + ".tmp"));
}

} // namespace
} // namespace lunveris
