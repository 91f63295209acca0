/*
 * Exercises PublicationChapterListModel, which is built from the publication whose chapter list is
 * shown, the catalog WorkModel of the work's editions, and the installed publications of that
 * work. The fixtures build catalog editions and installed publications from JSON, so each test can
 * vary which languages exist, which are installed and which can be downloaded. The tests cover
 * language options, the first language chosen, titles, chapter rows, what choosing a language
 * leads to, how a download state maps to a shown block, and how a newly installed publication
 * joins the installed list.
 */
#include "publications/publication_chapter_list_model.h"

#include "platform/json_value.h"

#include <gtest/gtest.h>

#include <QDir>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

using Stage = ReaderPublicationDownloadStage;
using Action = PublicationChapterListDownloadAction;
using Kind = PublicationChapterListChoice::Kind;

// Builds a catalog edition of work w1 named after its language, e.g. "fr" gives id "w1.fr" and
// title "Title fr". Only a downloadable edition gets an address, hash and size; the test below
// shows that lacking any one of them makes it undownloadable.
PublicationModel chapterListEdition(const QString &language,
                                    PublicationStatus status = PublicationStatus::available,
                                    bool downloadable = true)
{
    PublicationModel model;
    model.publicationId = u"w1."_s + language;
    model.workId = u"w1"_s;
    model.languageCode = language;
    model.title = u"Title "_s + language;
    model.version = u"1"_s;
    model.status = status;
    model.manifestVersion = 2;
    if (downloadable) {
        model.downloadUrl = u"w1."_s + language + u".lunverisbook"_s;
        model.fileHash = QString(64, u'a');
        model.fileSize = 100;
    }
    return model;
}

/// An installed publication of the work: bookId lists languages; chapter c2 (order 1) has content in
/// every language, c1 (order 2) only in the first.
Publication chapterListInstalled(const QString &bookId, const QStringList &languages)
{
    // Builds one language entry of a chapter; its title "Chapter in <language>" is what rows()
    // shows for a chapter with content in that language.
    const auto content = [](const QString &language) {
        return JsonObject{{u"language_code"_s, language},
                          {u"title"_s, u"Chapter in "_s + language},
                          {u"content"_s, u"Text."_s},
                          {u"blocks"_s, JsonArray{}},
                          {u"figures"_s, JsonArray{}}};
    };
    JsonArray available;
    JsonArray every;
    for (const QString &language : languages) {
        available.append(JsonObject{{u"language_code"_s, language}, {u"title"_s, language}});
        every.append(content(language));
    }
    // Only the first language has a localized title, which title() falls back to. c1 precedes c2
    // in the array though its order is higher, so rows() must sort by order rather than keep array
    // position.
    const JsonObject publication{
        {u"book_id"_s, bookId},
        {u"default_title"_s, u"Default"_s},
        {u"localized_titles"_s, JsonObject{{languages.first(), u"Own title"_s}}},
        {u"available_languages"_s, available},
        {u"chapters"_s,
         JsonArray{JsonObject{{u"chapter_id"_s, u"c1"_s},
                              {u"order"_s, 2},
                              {u"languages"_s, JsonArray{content(languages.first())}}},
                   JsonObject{{u"chapter_id"_s, u"c2"_s}, {u"order"_s, 1}, {u"languages"_s, every}}}},
    };
    return Publication::fromJson(publication, QDir::tempPath());
}

/// English, German (not downloadable), a withdrawn Italian and French, in that catalog order.
WorkModel chapterListWork()
{
    // Italian is withdrawn and German has nothing to download, so each is a different way of not
    // being a usable option.
    return WorkModel{
        u"w1"_s,
        u"Work"_s,
        {},
        {chapterListEdition(u"en"_s), chapterListEdition(u"de"_s, PublicationStatus::available, false),
         chapterListEdition(u"it"_s, PublicationStatus::withdrawn), chapterListEdition(u"fr"_s)}};
}

// With only French installed, withdrawn Italian gets no option and the rest keep catalog order.
// English is enabled though not installed because it can be downloaded; German is neither and is
// disabled.
TEST(PublicationChapterListModelTest, OneOptionPerAvailableEditionInCatalogOrder)
{
    const PublicationChapterListModel model(chapterListInstalled(u"w1.fr"_s, {u"fr"_s}), chapterListWork(),
                                            {chapterListInstalled(u"w1.fr"_s, {u"fr"_s})});
    QStringList codes;
    QList<bool> installedFlags;
    QList<bool> enabled;
    for (const PublicationLanguageOption &option : model.languageOptions()) {
        codes.append(option.language.languageCode);
        installedFlags.append(option.installed);
        enabled.append(option.enabled());
    }
    EXPECT_EQ(codes, (QStringList{u"en"_s, u"de"_s, u"fr"_s}));
    EXPECT_EQ(installedFlags, (QList<bool>{false, false, true}));
    // German can neither be read nor downloaded.
    EXPECT_EQ(enabled, (QList<bool>{true, false, true}));
}

TEST(PublicationChapterListModelTest, AnEditionWithoutAddressHashOrSizeCannotBeDownloaded)
{
    // Each row clears one download field of an otherwise downloadable edition; the name goes into
    // any failure message to tell the rows apart.
    for (const auto &[name, clear] : std::vector<std::pair<const char *, void (*)(PublicationModel &)>>{
             {"address", [](PublicationModel &m) { m.downloadUrl.reset(); }},
             {"hash", [](PublicationModel &m) { m.fileHash.reset(); }},
             {"size", [](PublicationModel &m) { m.fileSize.reset(); }},
         }) {
        PublicationModel model = chapterListEdition(u"en"_s);
        clear(model);
        const PublicationLanguageOption option{model, PublicationLanguage{u"en"_s}, false};
        EXPECT_FALSE(option.downloadable()) << name;
        EXPECT_FALSE(option.enabled()) << name;
    }
    // The unmodified edition is the control: with all three fields present the same construction
    // is enabled.
    EXPECT_TRUE((PublicationLanguageOption{chapterListEdition(u"en"_s), PublicationLanguage{u"en"_s}, false}
                     .enabled()));
}

// The language already selected, if any, the installed publications of the work, and what
// initialLanguage should return.
struct ChapterListInitialLanguageRow {
    const char *name;
    std::optional<QString> selected;
    QList<Publication> workPublications;
    std::optional<QString> expected;
};

class ChapterListInitialLanguageTest : public testing::TestWithParam<ChapterListInitialLanguageRow> {};

TEST_P(ChapterListInitialLanguageTest, Chooses)
{
    const ChapterListInitialLanguageRow &row = GetParam();
    // The page offers Spanish and Portuguese, which no catalog edition has, so the last row can
    // show the fallback to the page's first language.
    const PublicationChapterListModel model(chapterListInstalled(u"w1.x"_s, {u"es"_s, u"pt"_s}),
                                            chapterListWork(), row.workPublications);
    EXPECT_EQ(model.initialLanguage(row.selected), row.expected);
}

// French selected and installed stays French; English selected but not installed gives the first
// installed, French; with no selection and French installed before English, English wins by coming
// first in the catalog; with nothing installed the result is "es".
INSTANTIATE_TEST_SUITE_P(
    Rows, ChapterListInitialLanguageTest,
    testing::Values(ChapterListInitialLanguageRow{"SelectionInstalled",
                                                  u"fr"_s,
                                                  {chapterListInstalled(u"w1.en"_s, {u"en"_s}),
                                                   chapterListInstalled(u"w1.fr"_s, {u"fr"_s})},
                                                  u"fr"_s},
                    ChapterListInitialLanguageRow{"SelectionNotInstalledTakesTheFirstInstalled",
                                                  u"en"_s,
                                                  {chapterListInstalled(u"w1.fr"_s, {u"fr"_s})},
                                                  u"fr"_s},
                    ChapterListInitialLanguageRow{"NoSelectionTakesTheFirstInstalledInCatalogOrder",
                                                  std::nullopt,
                                                  {chapterListInstalled(u"w1.fr"_s, {u"fr"_s}),
                                                   chapterListInstalled(u"w1.en"_s, {u"en"_s})},
                                                  u"en"_s},
                    ChapterListInitialLanguageRow{
                        "NoneInstalledTakesThePublicationsFirstLanguage", u"en"_s, {}, u"es"_s}),
    [](const testing::TestParamInfo<ChapterListInitialLanguageRow> &info) {
        // The row name becomes the test name, so it must stay letters, digits and underscores.
        return std::string(info.param.name);
    });

// With an empty catalog there are no options, yet initialLanguage still returns the page's own
// language.
TEST(PublicationChapterListModelTest, APublicationWithoutLanguagesAndNothingInstalledHasNoLanguage)
{
    const WorkModel none{u"w1"_s, u"Work"_s, {}, {}};
    const PublicationChapterListModel model(chapterListInstalled(u"w1.x"_s, {u"es"_s}), none, {});
    EXPECT_TRUE(model.languageOptions().isEmpty());
    EXPECT_EQ(model.initialLanguage(std::nullopt), u"es"_s);
}

// French takes its catalog edition's title; Spanish has no catalog edition, so the page's
// localized title is used.
TEST(PublicationChapterListModelTest, TheTitleIsTheCatalogEditionsElseThePublicationsOwn)
{
    const Publication publication = chapterListInstalled(u"w1.es"_s, {u"es"_s});
    const PublicationChapterListModel model(publication, chapterListWork(), {publication});
    EXPECT_EQ(model.title(u"fr"), u"Title fr"_s);
    EXPECT_EQ(model.title(u"es"), u"Own title"_s);
}

// c2 (order 1) has French content and is row 1 with its French title; c1 (order 2) has only
// English, so row 2 is titled by its chapter id.
TEST(PublicationChapterListModelTest, RowsByOrderWithTheChapterIdWhereThereIsNoContent)
{
    const Publication publication = chapterListInstalled(u"w1.en"_s, {u"en"_s, u"fr"_s});
    const PublicationChapterListModel model(publication, chapterListWork(), {publication});
    const QList<PublicationChapterListRow> rows = model.rows(u"fr");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).chapter.chapterId(), u"c2"_s);
    EXPECT_EQ(rows.at(0).title, u"Chapter in fr"_s);
    EXPECT_EQ(rows.at(0).number, 1);
    // c1 has no French content.
    EXPECT_EQ(rows.at(1).title, u"c1"_s);
    EXPECT_EQ(rows.at(1).number, 2);
}

struct ChapterListChoiceRow {
    const char *name;
    QString code;
    Kind kind;
    std::optional<QString> publication;
};

class ChapterListChoiceTest : public testing::TestWithParam<ChapterListChoiceRow> {};

TEST_P(ChapterListChoiceTest, Chooses)
{
    const ChapterListChoiceRow &row = GetParam();
    // The English page; French is installed in a publication of its own. Nothing has Spanish.
    const Publication english = chapterListInstalled(u"w1.en"_s, {u"en"_s});
    // English is the page, French is installed separately, German is disabled, Italian withdrawn,
    // Spanish absent from the catalog.
    const PublicationChapterListModel model(english, chapterListWork(),
                                            {english, chapterListInstalled(u"w1.fr"_s, {u"fr"_s})});
    const PublicationChapterListChoice choice = model.choose(row.code);
    EXPECT_EQ(choice.kind, row.kind);
    EXPECT_EQ(choice.publication ? std::optional<QString>(choice.publication->bookId()) : std::nullopt,
              row.publication);
}

// The shown language keeps the page, another installed edition replaces it with that publication,
// and a disabled, withdrawn or unknown language yields nothing with no publication.
INSTANTIATE_TEST_SUITE_P(
    Rows, ChapterListChoiceTest,
    testing::Values(
        ChapterListChoiceRow{"TheShownLanguageChangesNothing", u"en"_s, Kind::keep, std::nullopt},
        ChapterListChoiceRow{"AnotherInstalledEditionReplacesThePage", u"fr"_s, Kind::replace, u"w1.fr"_s},
        ChapterListChoiceRow{"ADisabledEditionDoesNothing", u"de"_s, Kind::nothing, std::nullopt},
        ChapterListChoiceRow{"AWithdrawnEditionIsNoOption", u"it"_s, Kind::nothing, std::nullopt},
        ChapterListChoiceRow{"AnUnknownLanguageDoesNothing", u"es"_s, Kind::nothing, std::nullopt}),
    [](const testing::TestParamInfo<ChapterListChoiceRow> &info) { return std::string(info.param.name); });

// English is downloadable and not installed, so choosing it yields a download whose option carries
// the English edition.
TEST(PublicationChapterListModelTest, AMissingDownloadableEditionIsDownloaded)
{
    const Publication french = chapterListInstalled(u"w1.fr"_s, {u"fr"_s});
    const PublicationChapterListModel model(french, chapterListWork(), {french});
    const PublicationChapterListChoice choice = model.choose(u"en");
    EXPECT_EQ(choice.kind, Kind::download);
    EXPECT_EQ(choice.option->publication.publicationId, u"w1.en"_s);
}

// A download stage with received and total byte counts, and the block downloadBlock should build
// from them.
struct ChapterListDownloadBlockRow {
    const char *name;
    Stage stage;
    qint64 received;
    qint64 total;
    PublicationChapterListDownloadBlock expected;
};

class ChapterListDownloadBlockTest : public testing::TestWithParam<ChapterListDownloadBlockRow> {};

TEST_P(ChapterListDownloadBlockTest, Shows)
{
    const ChapterListDownloadBlockRow &row = GetParam();
    ReaderPublicationDownloadState state;
    state.stage = row.stage;
    state.receivedBytes = row.received;
    state.totalBytes = row.total;
    EXPECT_EQ(PublicationChapterListModel::downloadBlock(state), row.expected);
}

// Each stage has its own message key; the second value repeats the received bytes; the flag is
// true only while downloading; a fraction exists only when downloading with a known total, e.g. 25
// of 100 gives 0.25, none for total 0; cancel is offered while preparing or downloading, retry
// after cancellation or failure, nothing otherwise.
INSTANTIATE_TEST_SUITE_P(
    Rows, ChapterListDownloadBlockTest,
    testing::Values(
        ChapterListDownloadBlockRow{
            "Idle", Stage::idle, 0, 0, {u"reader.preparing_download", 0, false, {}, Action::none}},
        ChapterListDownloadBlockRow{"Preparing",
                                    Stage::preparing,
                                    0,
                                    0,
                                    {u"reader.preparing_download", 0, false, {}, Action::cancel}},
        ChapterListDownloadBlockRow{
            "DownloadingWithoutSize",
            Stage::downloading,
            10,
            0,
            {u"reader.downloading_publication", 0, true, std::nullopt, Action::cancel}},
        ChapterListDownloadBlockRow{"Downloading",
                                    Stage::downloading,
                                    25,
                                    100,
                                    {u"reader.downloading_publication", 25, true, 0.25, Action::cancel}},
        ChapterListDownloadBlockRow{"Validating",
                                    Stage::validating,
                                    100,
                                    100,
                                    {u"reader.validating_publication", 100, false, {}, Action::none}},
        ChapterListDownloadBlockRow{"Installing",
                                    Stage::installing,
                                    100,
                                    100,
                                    {u"reader.installing_publication", 100, false, {}, Action::none}},
        ChapterListDownloadBlockRow{"Completed",
                                    Stage::completed,
                                    100,
                                    100,
                                    {u"reader.download_complete", 100, false, {}, Action::none}},
        ChapterListDownloadBlockRow{"Cancelled",
                                    Stage::cancelled,
                                    40,
                                    100,
                                    {u"reader.download_cancelled", 40, false, {}, Action::retry}},
        ChapterListDownloadBlockRow{
            "Failed", Stage::failed, 0, 0, {u"reader.download_failed", 0, false, {}, Action::retry}}),
    [](const testing::TestParamInfo<ChapterListDownloadBlockRow> &info) {
        return std::string(info.param.name);
    });

// Re-installing French drops its earlier entry by book id and appends the new one last; English
// and German keep their relative order.
TEST(PublicationChapterListModelTest, AnInstalledEditionReplacesItsBookIdAtTheEnd)
{
    const QList<Publication> previous{chapterListInstalled(u"w1.en"_s, {u"en"_s}),
                                      chapterListInstalled(u"w1.fr"_s, {u"fr"_s}),
                                      chapterListInstalled(u"w1.de"_s, {u"de"_s})};
    QStringList ids;
    for (const Publication &p :
         PublicationChapterListModel::withInstalled(previous, chapterListInstalled(u"w1.fr"_s, {u"fr"_s}))) {
        ids.append(p.bookId());
    }
    EXPECT_EQ(ids, (QStringList{u"w1.en"_s, u"w1.de"_s, u"w1.fr"_s}));
}

} // namespace
} // namespace lunveris
