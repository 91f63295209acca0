/*
 * Checks how PublicationReadingLanguageChoices::of turns a work's catalog editions, the reading
 * language, the installed copies, a download-state lookup, a download permission and an optional
 * running download into a form, a current edition and menu entries. Catalog editions and installed
 * copies share one hash, so in these tests only the version tells them apart. The state lookup
 * gives a stage to "w1.fr" alone. The first tests pin the three forms; the table-driven test keeps
 * English installed and read, and varies only the French edition's row.
 */
#include "publications/publication_reading_language_choices.h"

#include "platform/json_value.h"
#include "publications/publication.h"
#include "publications/work_model.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using ChoiceAvailability = PublicationLanguageAvailability;
using ChoiceStage = ReaderPublicationDownloadStage;
using ChoiceAction = PublicationReadingLanguageChoices::Action;
using ChoiceForm = PublicationReadingLanguageChoices::Form;

// Used both by the catalog editions and by the installed copies' metadata, so an installed copy
// here differs from its edition only by version.
const QString choicesHash = QString(64, u'a');

// Builds the catalog edition "w1.<code>" of work w1 at version 2.0; the status defaults to
// available, and only editions with that status appear as entries in the tests below.
PublicationModel choicesEdition(const QString &code, PublicationStatus status = PublicationStatus::available)
{
    PublicationModel model;
    model.publicationId = u"w1."_s + code;
    model.workId = u"w1"_s;
    model.languageCode = code;
    model.title = u"Lantern "_s + code;
    model.version = u"2.0"_s;
    model.status = status;
    model.fileHash = choicesHash;
    model.manifestVersion = 1;
    return model;
}

/// The installed copy of edition code: the catalog's version, or an older one.
Publication installedCopy(const QString &code, const QString &version = u"2.0"_s)
{
    // One language and one chapter; book_id is the same id that choicesEdition gives the catalog
    // edition for this code.
    const JsonObject object{
        {u"book_id"_s, u"w1."_s + code},
        {u"default_title"_s, u"Lantern"_s},
        {u"available_languages"_s, JsonArray{JsonObject{{u"language_code"_s, code}, {u"title"_s, code}}}},
        {u"chapters"_s,
         JsonArray{JsonObject{{u"chapter_id"_s, u"ch-1"_s},
                              {u"order"_s, 1},
                              {u"languages"_s, JsonArray{JsonObject{{u"language_code"_s, code},
                                                                    {u"title"_s, u"One"_s},
                                                                    {u"content"_s, u"Text"_s}}}}}}},
    };
    // The version is what the table varies: "1.0" against the catalog's "2.0" gives
    // updateAvailable.
    PublicationPackageMetadata metadata;
    metadata.catalogVersion = version;
    metadata.catalogFileHash = choicesHash;
    metadata.packageSchemaVersion = 1;
    return Publication::fromJson(object, u"/library/w1."_s + code).withPackageMetadata(metadata);
}

// Keeps the publications in the order given; the menu test relies on that order reaching the
// entries.
WorkModel choicesWork(QList<PublicationModel> publications)
{
    return WorkModel{u"w1"_s, u"Lantern"_s, {}, std::move(publications)};
}

// Stands for a download controller: the lookup answers every id with a state, default-constructed
// unless the id is "w1.fr" and frenchStage is set. Passing std::nullopt still yields a lookup,
// unlike an empty DownloadStates, which means no controller.
PublicationReadingLanguageChoices::DownloadStates statesWith(std::optional<ChoiceStage> frenchStage,
                                                             qint64 received = 0, qint64 total = 0)
{
    return
        [frenchStage, received, total](const QString &id) -> std::optional<ReaderPublicationDownloadState> {
            ReaderPublicationDownloadState state;
            if (id == u"w1.fr"_s && frenchStage) {
                state.stage = *frenchStage;
                state.receivedBytes = received;
                state.totalBytes = total;
            }
            return state;
        };
}

// Spanish is not among the editions, so even with English installed and downloads allowed there is
// no current edition and no entry.
TEST(PublicationReadingLanguageChoicesTest, AReadingLanguageTheCatalogDoesNotListIsABareCode)
{
    const auto choices =
        PublicationReadingLanguageChoices::of(choicesWork({choicesEdition(u"en"_s), choicesEdition(u"fr"_s)}),
                                              u"es"_s, {installedCopy(u"en"_s)}, {}, true);
    EXPECT_EQ(choices.form, ChoiceForm::bareCode);
    EXPECT_FALSE(choices.current);
    EXPECT_TRUE(choices.entries.isEmpty());
}

// Only English has status available; comingSoon and unavailable editions do not make a menu, so
// the form is a plain label naming English.
TEST(PublicationReadingLanguageChoicesTest, OneAvailableEditionIsAPlainLabelWhateverTheOthersAre)
{
    const auto choices = PublicationReadingLanguageChoices::of(
        choicesWork({choicesEdition(u"en"_s), choicesEdition(u"fr"_s, PublicationStatus::comingSoon),
                     choicesEdition(u"de"_s, PublicationStatus::unavailable)}),
        u"en"_s, {installedCopy(u"en"_s)}, statesWith(std::nullopt), true);
    EXPECT_EQ(choices.form, ChoiceForm::plainLabel);
    ASSERT_TRUE(choices.current);
    EXPECT_EQ(choices.current->languageCode, u"en"_s);
    EXPECT_TRUE(choices.entries.isEmpty());
}

TEST(PublicationReadingLanguageChoicesTest,
     TheMenuListsTheAvailableEditionsInCatalogOrderWithTheReadOneChecked)
{
    // The withdrawn German edition is left out, leaving two entries in catalog order, French
    // before English, with the read English one selected.
    const auto choices = PublicationReadingLanguageChoices::of(
        choicesWork({choicesEdition(u"fr"_s), choicesEdition(u"de"_s, PublicationStatus::withdrawn),
                     choicesEdition(u"en"_s)}),
        u"en"_s, {installedCopy(u"en"_s)}, {}, true);
    EXPECT_EQ(choices.form, ChoiceForm::menu);
    ASSERT_EQ(choices.entries.size(), 2);
    EXPECT_EQ(choices.entries.at(0).model.languageCode, u"fr"_s);
    EXPECT_FALSE(choices.entries.at(0).selected);
    EXPECT_EQ(choices.entries.at(1).model.languageCode, u"en"_s);
    EXPECT_TRUE(choices.entries.at(1).selected);
    EXPECT_EQ(choices.entries.at(1).action, ChoiceAction::none);
    EXPECT_EQ(choices.entries.at(1).stateLabel, u"reader.installed_on_device"_s);
    // Without a controller there is no download state.
    EXPECT_FALSE(choices.entries.at(0).download);
}

/// One row: the French edition's installed copy, its download stage and whether downloads are offered.
struct FrenchEntryCase {
    // Used as the test's name by PrintTo and by the instantiation's name generator.
    const char *name;
    /// Nothing: not installed; else the installed version.
    std::optional<QString> installedVersion;
    /// Nothing: no download controller.
    std::optional<ChoiceStage> stage;
    // Passed as the download permission argument of of.
    bool canDownload;
    ChoiceAvailability availability;
    // Expected true in exactly the rows that install a French copy, whatever its version.
    bool selectable;
    const char16_t *stateLabel;
    ChoiceAction action;
    // Whether the row's action can be triggered; for cancel it stays true even where canDownload
    // is false.
    bool actionEnabled;
    /// The publication whose download runs (started from the reader or from a work card), if any.
    const char16_t *runningDownload = nullptr;
};

// Makes gtest print a row by its name instead of its bytes.
void PrintTo(const FrenchEntryCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class FrenchEntryTest : public ::testing::TestWithParam<FrenchEntryCase> {};

// English is always installed and read, so French is the second entry and never selected; the row
// decides whether a French copy is installed, whether a state lookup exists, the permission, and
// which publication's download is running.
TEST_P(FrenchEntryTest, FollowsAvailabilityAndDownloadStage)
{
    const FrenchEntryCase &row = GetParam();
    QList<Publication> installed{installedCopy(u"en"_s)};
    if (row.installedVersion) {
        installed.append(installedCopy(u"fr"_s, *row.installedVersion));
    }
    const auto choices = PublicationReadingLanguageChoices::of(
        choicesWork({choicesEdition(u"en"_s), choicesEdition(u"fr"_s)}), u"en"_s, installed,
        row.stage ? statesWith(*row.stage) : PublicationReadingLanguageChoices::DownloadStates{},
        row.canDownload,
        row.runningDownload ? std::optional<QString>(QString::fromUtf16(row.runningDownload)) : std::nullopt);
    ASSERT_EQ(choices.form, ChoiceForm::menu);
    ASSERT_EQ(choices.entries.size(), 2);
    const PublicationReadingLanguageChoices::Entry &french = choices.entries.at(1);
    EXPECT_EQ(french.availability, row.availability);
    EXPECT_EQ(french.selectable, row.selectable);
    EXPECT_FALSE(french.selected);
    EXPECT_EQ(french.stateLabel, QString::fromUtf16(row.stateLabel));
    EXPECT_EQ(french.action, row.action);
    EXPECT_EQ(french.actionEnabled, row.actionEnabled);
}

// Worked rows: an installed 1.0 against catalog 2.0 is updateAvailable with an enabled update; a
// failed stage reads like idle, while cancelled has its own label; validating and installing keep
// the download action but disable it; cancel stays enabled without the permission and also when
// the running download is "w1.fr" itself.
INSTANTIATE_TEST_SUITE_P(
    Rows, FrenchEntryTest,
    ::testing::Values(
        FrenchEntryCase{"Installed", u"2.0"_s, ChoiceStage::idle, true, ChoiceAvailability::installed, true,
                        u"reader.installed_on_device", ChoiceAction::none, false},
        FrenchEntryCase{"InstalledAndCompleted", u"2.0"_s, ChoiceStage::completed, true,
                        ChoiceAvailability::installed, true, u"reader.installed_on_device",
                        ChoiceAction::none, false},
        FrenchEntryCase{"OlderInstalled", u"1.0"_s, ChoiceStage::idle, true,
                        ChoiceAvailability::updateAvailable, true, u"reader.update_available",
                        ChoiceAction::update, true},
        FrenchEntryCase{"OlderInstalledDownloading", u"1.0"_s, ChoiceStage::downloading, true,
                        ChoiceAvailability::updateAvailable, true, u"reader.downloading_publication",
                        ChoiceAction::cancel, true},
        FrenchEntryCase{"NotInstalled", std::nullopt, ChoiceStage::idle, true, ChoiceAvailability::available,
                        false, u"reader.available_to_download", ChoiceAction::download, true},
        FrenchEntryCase{"NoController", std::nullopt, std::nullopt, true, ChoiceAvailability::available,
                        false, u"reader.available_to_download", ChoiceAction::download, true},
        FrenchEntryCase{"NoLibraryOrController", std::nullopt, std::nullopt, false,
                        ChoiceAvailability::available, false, u"reader.available_to_download",
                        ChoiceAction::download, false},
        FrenchEntryCase{"Preparing", std::nullopt, ChoiceStage::preparing, true,
                        ChoiceAvailability::available, false, u"reader.preparing_download",
                        ChoiceAction::cancel, true},
        FrenchEntryCase{"Downloading", std::nullopt, ChoiceStage::downloading, true,
                        ChoiceAvailability::available, false, u"reader.downloading_publication",
                        ChoiceAction::cancel, true},
        FrenchEntryCase{"DownloadingWithoutDownloadAction", std::nullopt, ChoiceStage::downloading, false,
                        ChoiceAvailability::available, false, u"reader.downloading_publication",
                        ChoiceAction::cancel, true},
        FrenchEntryCase{"Validating", std::nullopt, ChoiceStage::validating, true,
                        ChoiceAvailability::available, false, u"reader.validating_publication",
                        ChoiceAction::download, false},
        FrenchEntryCase{"Installing", std::nullopt, ChoiceStage::installing, true,
                        ChoiceAvailability::available, false, u"reader.installing_publication",
                        ChoiceAction::download, false},
        FrenchEntryCase{"Cancelled", std::nullopt, ChoiceStage::cancelled, true,
                        ChoiceAvailability::available, false, u"reader.download_cancelled",
                        ChoiceAction::download, true},
        FrenchEntryCase{"Failed", std::nullopt, ChoiceStage::failed, true, ChoiceAvailability::available,
                        false, u"reader.available_to_download", ChoiceAction::download, true},
        FrenchEntryCase{"FailedUpdate", u"1.0"_s, ChoiceStage::failed, true,
                        ChoiceAvailability::updateAvailable, true, u"reader.update_available",
                        ChoiceAction::update, true},
        // The controller runs one download at a time: another one running disables the action.
        FrenchEntryCase{"NotInstalledWhileAnotherDownloads", std::nullopt, ChoiceStage::idle, true,
                        ChoiceAvailability::available, false, u"reader.available_to_download",
                        ChoiceAction::download, false, u"w2.en"},
        FrenchEntryCase{"OlderInstalledWhileAnotherDownloads", u"1.0"_s, ChoiceStage::failed, true,
                        ChoiceAvailability::updateAvailable, true, u"reader.update_available",
                        ChoiceAction::update, false, u"w2.en"},
        FrenchEntryCase{"DownloadingItself", std::nullopt, ChoiceStage::downloading, true,
                        ChoiceAvailability::available, false, u"reader.downloading_publication",
                        ChoiceAction::cancel, true, u"w1.fr"},
        FrenchEntryCase{"ValidatingItself", std::nullopt, ChoiceStage::validating, true,
                        ChoiceAvailability::available, false, u"reader.validating_publication",
                        ChoiceAction::download, false, u"w1.fr"}),
    [](const ::testing::TestParamInfo<FrenchEntryCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace lunveris
