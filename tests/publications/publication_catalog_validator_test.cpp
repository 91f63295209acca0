/*
 * Tests PublicationCatalogValidator, which reads catalog JSON bytes into a PublicationCatalog or
 * throws FormatError with a fixed message. catalogDocument builds one valid document. Each table
 * case applies an Edit to it, and the result is serialised with jsonBytes before validation. Edits
 * are small composable functions over JsonValue built from set, remove, both, replaceWhole and
 * appendWork. Accepted cases must not throw; rejected cases compare the exact message. Rows named
 * "XBeforeY" break two members at once to pin which check runs first, so changing the validator's
 * check order changes these expectations.
 */
#include "publications/publication_catalog_validator.h"

#include "platform/errors.h"
#include "platform/json_reader.h"
#include "publications/fixtures/publication_fixtures.h"
#include "support/failure_of.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using test::jsonBytes;
using test::withoutValue;
using test::withValue;

// Builds an edition with every required member and no download data. The title is "Title " plus
// the id, the version is "1.0" and the manifest version is 2. The status is passed in its wire
// spelling, such as "coming_soon".
JsonObject publication(const QString &id, const QString &workId, const QString &language,
                       const QString &status)
{
    return JsonObject{{u"publication_id"_s, id},      {u"work_id"_s, workId},
                      {u"language_code"_s, language}, {u"title"_s, u"Title "_s + id},
                      {u"version"_s, u"1.0"_s},       {u"publication_status"_s, status},
                      {u"manifest_version"_s, 2}};
}

// Two works: "w1" with an available "en" edition carrying download data and a withdrawn "fr" one;
// "w2" with one edition coming soon and no legacy ids.
JsonValue catalogDocument()
{
    // Only this edition carries download_url, file_hash (64 'a' characters) and file_size. The
    // French edition therefore checks that absent optional members read as nullopt.
    JsonObject english = publication(u"w1.en"_s, u"w1"_s, u"en"_s, u"available"_s);
    english.insert(u"download_url"_s, u"/packages/w1.en.lunverisbook"_s);
    english.insert(u"file_hash"_s, QString(64, u'a'));
    english.insert(u"file_size"_s, 4096);
    // The case paths index into this layout. "works/0" is "w1", with publication 0 English and
    // publication 1 French. "works/1" is "w2", with one coming-soon German edition and no
    // legacy_book_ids member at all.
    return JsonObject{
        {u"catalog_schema_version"_s, 1},
        {u"generated_at_utc"_s, u"2025-06-01T09:00:00Z"_s},
        {u"works"_s,
         JsonArray{JsonObject{{u"work_id"_s, u"w1"_s},
                              {u"canonical_title"_s, u"Work One"_s},
                              {u"canonical_language_code"_s, u"en"_s},
                              {u"legacy_book_ids"_s, JsonArray{u"old-one"_s}},
                              {u"publications"_s, JsonArray{english, publication(u"w1.fr"_s, u"w1"_s, u"fr"_s,
                                                                                 u"withdrawn"_s)}}},
                   JsonObject{{u"work_id"_s, u"w2"_s},
                              {u"canonical_title"_s, u"Work Two"_s},
                              {u"canonical_language_code"_s, u"de"_s},
                              {u"publications"_s,
                               JsonArray{publication(u"w2.de"_s, u"w2"_s, u"de"_s, u"coming_soon"_s)}}}}},
    };
}

PublicationCatalog validate(const JsonValue &document)
{
    // Every case goes through byte-level parsing, just as real input would, rather than handing
    // the validator a ready JsonValue.
    return PublicationCatalogValidator().validate(jsonBytes(document));
}

TEST(PublicationCatalogValidatorTest, ReadsEveryMemberOfTheDocument)
{
    const PublicationCatalog catalog = validate(catalogDocument());

    EXPECT_FALSE(catalog.isNull());
    // "2025-06-01T09:00:00Z" must become exactly 09:00 UTC on that day.
    EXPECT_EQ(catalog.generatedAtUtc(), UtcInstant::fromCivil(2025, 6, 1, 9));
    ASSERT_EQ(catalog.works().size(), 2);
    const WorkModel &first = catalog.works().at(0);
    EXPECT_EQ(first.workId, u"w1"_s);
    EXPECT_EQ(first.canonicalTitle, u"Work One"_s);
    EXPECT_EQ(first.legacyBookIds, QStringList{u"old-one"_s});
    ASSERT_EQ(first.publications.size(), 2);
    const PublicationModel &english = first.publications.at(0);
    // A brace-built model with the id, relation, language, title, version, status, the three
    // download fields and manifest version 2. The comparison checks every member read from the
    // English edition at once.
    EXPECT_EQ(english, (PublicationModel{u"w1.en"_s, u"w1"_s, u"en"_s, u"Title w1.en"_s, u"1.0"_s,
                                         PublicationStatus::available, u"/packages/w1.en.lunverisbook"_s,
                                         QString(64, u'a'), 4096, 2}));
    const PublicationModel &french = first.publications.at(1);
    EXPECT_EQ(french.status, PublicationStatus::withdrawn);
    EXPECT_EQ(french.downloadUrl, std::nullopt);
    EXPECT_EQ(french.fileHash, std::nullopt);
    EXPECT_EQ(french.fileSize, std::nullopt);
    const WorkModel &second = catalog.works().at(1);
    // "w2" has no legacy_book_ids member, and a missing member reads as an empty list.
    EXPECT_TRUE(second.legacyBookIds.isEmpty());
    EXPECT_EQ(second.publications.at(0).status, PublicationStatus::comingSoon);
}

TEST(PublicationCatalogValidatorTest, KeepsTextsUntrimmed)
{
    // Sets the English edition's title; surrounding spaces must survive validation unchanged.
    const PublicationCatalog catalog =
        validate(withValue(catalogDocument(), u"works/0/publications/0/title", u" Spaced "_s));
    EXPECT_EQ(catalog.works().at(0).publications.at(0).title, u" Spaced "_s);
}

TEST(PublicationCatalogValidatorTest, ConvertsTheGenerationTimeToUtc)
{
    const PublicationCatalog catalog =
        validate(withValue(catalogDocument(), u"generated_at_utc", u"2025-06-01T11:00:00+02:00"_s));
    EXPECT_EQ(catalog.generatedAtUtc(), UtcInstant::fromCivil(2025, 6, 1, 9));
}

TEST(PublicationCatalogValidatorTest, PassesJsonSyntaxErrorsThrough)
{
    // The JSON breaks off after a comma, so parsing must fail.
    const QByteArray text = QByteArrayLiteral("{\"catalog_schema_version\": 1,");
    QString expected;
    // The expected text comes from parseJson itself, so the test follows the parser's wording. The
    // validator must rethrow that same message as a FormatError.
    try {
        parseJson(text);
    } catch (const JsonParseError &error) {
        expected = error.message();
    }
    // Fails if parseJson did not throw, which would otherwise make the final comparison vacuous.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(test::failureOf<FormatError>([&] { PublicationCatalogValidator().validate(text); }), expected);
}

TEST(PublicationCatalogValidatorTest, RefusesMalformedUtf8)
{
    QByteArray text = jsonBytes(catalogDocument());
    // Overwrites the first byte of "Work One" with 0xff, a byte that never occurs in valid UTF-8.
    text[text.indexOf("Work One")] = '\xff';
    EXPECT_THROW(PublicationCatalogValidator().validate(text), FormatError);
}

TEST(PublicationCatalogValidatorTest, AcceptsACatalogOfNoWorks)
{
    const PublicationCatalog catalog = validate(withValue(catalogDocument(), u"works", JsonArray{}));
    EXPECT_TRUE(catalog.works().isEmpty());
    // Still the vendor's word, unlike the stand-in for no catalog.
    EXPECT_FALSE(catalog.isNull());
}

using Edit = std::function<JsonValue(const JsonValue &)>;

Edit set(const char16_t *path, JsonValue value)
{
    // Each edit returns a new document built by withValue and leaves its input untouched. The path
    // is captured as a pointer to the caller's literal.
    return [path, value](const JsonValue &document) { return withValue(document, path, value); };
}

Edit remove(const char16_t *path)
{
    return [path](const JsonValue &document) { return withoutValue(document, path); };
}

Edit both(Edit first, Edit second)
{
    // Applies first, then second. Nesting both calls chains three or more edits.
    return [first, second](const JsonValue &document) { return second(first(document)); };
}

Edit replaceWhole(JsonValue value)
{
    // Ignores the document and returns the given value, for cases where the root itself must be
    // wrong.
    return [value](const JsonValue &) { return value; };
}

/// A copy of the first work under another position, with the given id and publications.
Edit appendWork(const QString &workId, bool samePublications)
{
    // Copies works/0, renames it and writes it to works/2, one past the two existing works, which
    // appends it. With samePublications the copy keeps "w1.en" and "w1.fr", whose work_id still
    // reads "w1". Otherwise a single "w9.en" edition is put in, linked to the new id.
    return [workId, samePublications](const JsonValue &document) {
        JsonValue work = test::valueAt(document, u"works/0");
        work = withValue(work, u"work_id", workId);
        if (!samePublications) {
            work = withValue(work, u"publications",
                             JsonArray{publication(u"w9.en"_s, workId, u"en"_s, u"available"_s)});
        }
        return withValue(document, u"works/2", work);
    };
}

struct AcceptedCase {
    const char *name;
    Edit edit;
};

void PrintTo(const AcceptedCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class PublicationCatalogAcceptedTest : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(PublicationCatalogAcceptedTest, Validates)
{
    // Only the absence of a throw is checked here; ReadsEveryMemberOfTheDocument covers the values
    // read.
    EXPECT_NO_THROW(validate(GetParam().edit(catalogDocument())));
}

// Pins what stays legal. A file_size of 0 is allowed. The optional download members and
// legacy_book_ids may be null or missing. A case-insensitive clash of language codes is allowed
// when one edition is withdrawn. The same available language may appear in two different works. A
// bare date is accepted as a timestamp. Unknown members are ignored at any level.
INSTANTIATE_TEST_SUITE_P(
    Cases, PublicationCatalogAcceptedTest,
    ::testing::Values(AcceptedCase{"FileSizeNull", set(u"works/0/publications/0/file_size", nullptr)},
                      AcceptedCase{"FileSizeZero", set(u"works/0/publications/0/file_size", 0)},
                      AcceptedCase{"DownloadUrlNull", set(u"works/0/publications/0/download_url", nullptr)},
                      AcceptedCase{"FileHashMissing", remove(u"works/0/publications/0/file_hash")},
                      AcceptedCase{"LegacyIdsEmpty", set(u"works/0/legacy_book_ids", JsonArray{})},
                      AcceptedCase{"LegacyIdsNull", set(u"works/0/legacy_book_ids", nullptr)},
                      AcceptedCase{"LegacyIdsMissing", remove(u"works/0/legacy_book_ids")},
                      AcceptedCase{"SameLanguageInOtherCaseWhenOneIsWithdrawn",
                                   set(u"works/0/publications/1/language_code", u"EN"_s)},
                      AcceptedCase{"SameAvailableLanguageInAnotherWork",
                                   set(u"works/1/publications/0/language_code", u"en"_s)},
                      AcceptedCase{"DateWithoutTime", set(u"generated_at_utc", u"2025-06-01"_s)},
                      AcceptedCase{"UnknownMembers",
                                   both(set(u"extra", true), set(u"works/0/publications/0/extra", 1))}),
    [](const auto &info) { return std::string(info.param.name); });

struct RejectedCase {
    const char *name;
    Edit edit;
    QString message;
};

void PrintTo(const RejectedCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class PublicationCatalogRejectedTest : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(PublicationCatalogRejectedTest, FailsWithItsMessage)
{
    const JsonValue document = GetParam().edit(catalogDocument());
    // Compares the exact text of the FormatError message caught from validating the edited
    // document.
    EXPECT_EQ(test::failureOf<FormatError>([&] { validate(document); }), GetParam().message);
}

// Messages shared by several rows; each constant's name tells which rule failed.
const QString schema = u"Unsupported publication catalog schema."_s;
const QString timestamp = u"Invalid publication catalog timestamp."_s;
const QString relation = u"Publication has an invalid work relation."_s;
const QString status = u"Unknown publication status."_s;
const QString fileSize = u"Invalid publication file size."_s;
const QString manifest = u"Invalid publication manifest version."_s;
const QString legacy = u"Invalid legacy_book_ids."_s;

// Root-level order: the document must be an object, then catalog_schema_version must be the
// integer 1, which rejects the text "1" and the decimal 1.0. Next comes generated_at_utc, which
// gives a different message when missing, blank or not text than when it fails to parse. After
// that works must be a list of objects. CopiedWork reports the duplicate publication before the
// duplicate work id, so a work's publications are checked while it is read, before its id is
// compared.
INSTANTIATE_TEST_SUITE_P(
    Document, PublicationCatalogRejectedTest,
    ::testing::Values(
        RejectedCase{"NotAnObject", replaceWhole(JsonArray{}), u"Expected catalog to be an object."_s},
        RejectedCase{"SchemaMissing", remove(u"catalog_schema_version"), schema},
        RejectedCase{"SchemaTwo", set(u"catalog_schema_version", 2), schema},
        RejectedCase{"SchemaAsText", set(u"catalog_schema_version", u"1"_s), schema},
        RejectedCase{"SchemaAsDecimal", set(u"catalog_schema_version", 1.0), schema},
        RejectedCase{"SchemaBeforeTimestamp",
                     both(set(u"catalog_schema_version", 2), set(u"generated_at_utc", u"soon"_s)), schema},
        RejectedCase{"TimestampMissing", remove(u"generated_at_utc"),
                     u"Expected a non-empty generated_at_utc."_s},
        RejectedCase{"TimestampBlank", set(u"generated_at_utc", u" \t"_s),
                     u"Expected a non-empty generated_at_utc."_s},
        RejectedCase{"TimestampNumber", set(u"generated_at_utc", 20250601),
                     u"Expected a non-empty generated_at_utc."_s},
        RejectedCase{"TimestampWord", set(u"generated_at_utc", u"yesterday"_s), timestamp},
        RejectedCase{"TimestampBeforeWorks", both(set(u"generated_at_utc", u"yesterday"_s), remove(u"works")),
                     timestamp},
        RejectedCase{"WorksMissing", remove(u"works"), u"Expected works to be a list."_s},
        RejectedCase{"WorksAnObject", set(u"works", JsonObject{}), u"Expected works to be a list."_s},
        RejectedCase{"WorkNotAnObject", set(u"works/2", u"w3"_s), u"Expected work to be an object."_s},
        // The work is read whole before its id is compared with the others.
        RejectedCase{"DuplicateWorkId", appendWork(u"w1"_s, false), u"Duplicate work_id: w1."_s},
        RejectedCase{"CopiedWork", appendWork(u"w1"_s, true), u"Duplicate publication_id: w1.en."_s}),
    [](const auto &info) { return std::string(info.param.name); });

// Work-level order: publications are read before canonical_title, and canonical_language_code
// before legacy_book_ids. A lone U+00A0 counts as a blank work_id, so blanks cover more than ASCII
// spaces. Publication ids must be unique across all works. Within one work, available language
// codes must be unique ignoring case, and the message quotes the later code as written ("EN"). A
// duplicate publication id is reported before a duplicate language. Every legacy_book_ids fault
// shares one message.
INSTANTIATE_TEST_SUITE_P(
    Work, PublicationCatalogRejectedTest,
    ::testing::Values(
        RejectedCase{"WorkIdMissing", remove(u"works/0/work_id"), u"Expected a non-empty work_id."_s},
        RejectedCase{"WorkIdBlank", set(u"works/0/work_id", u"\u00A0"_s), u"Expected a non-empty work_id."_s},
        RejectedCase{"PublicationsMissing", remove(u"works/0/publications"),
                     u"Expected publications to be a list."_s},
        RejectedCase{"PublicationNotAnObject", set(u"works/0/publications/2", 7),
                     u"Expected publication to be an object."_s},
        RejectedCase{"PublicationIdInTwoWorks", set(u"works/1/publications/0/publication_id", u"w1.en"_s),
                     u"Duplicate publication_id: w1.en."_s},
        RejectedCase{"AvailableLanguageTwiceIgnoringCase",
                     both(set(u"works/0/publications/1/publication_status", u"available"_s),
                          set(u"works/0/publications/1/language_code", u"EN"_s)),
                     u"Duplicate available language_code: EN."_s},
        RejectedCase{"PublicationIdBeforeLanguage",
                     both(set(u"works/0/publications/1/publication_status", u"available"_s),
                          both(set(u"works/0/publications/1/language_code", u"en"_s),
                               set(u"works/0/publications/1/publication_id", u"w1.en"_s))),
                     u"Duplicate publication_id: w1.en."_s},
        RejectedCase{"CanonicalTitleMissing", remove(u"works/0/canonical_title"),
                     u"Expected a non-empty canonical_title."_s},
        RejectedCase{"PublicationsBeforeCanonicalTitle",
                     both(remove(u"works/0/canonical_title"), set(u"works/0/publications/0/title", u""_s)),
                     u"Expected a non-empty title."_s},
        RejectedCase{"CanonicalLanguageMissing", remove(u"works/0/canonical_language_code"),
                     u"Expected a non-empty canonical_language_code."_s},
        RejectedCase{"LegacyIdsNotAList", set(u"works/0/legacy_book_ids", u"old-one"_s), legacy},
        RejectedCase{"LegacyIdRepeated", set(u"works/0/legacy_book_ids", JsonArray{u"a"_s, u"a"_s}), legacy},
        RejectedCase{"LegacyIdBlank", set(u"works/0/legacy_book_ids", JsonArray{u" "_s}), legacy},
        RejectedCase{"LegacyIdNotText", set(u"works/0/legacy_book_ids", JsonArray{1}), legacy},
        RejectedCase{"CanonicalLanguageBeforeLegacyIds",
                     both(remove(u"works/0/canonical_language_code"), set(u"works/0/legacy_book_ids", 1)),
                     u"Expected a non-empty canonical_language_code."_s}),
    [](const auto &info) { return std::string(info.param.name); });

// Per publication, checks run in this order: work relation, status, file_size, manifest_version,
// publication_id, language_code. Separately, version is checked before download_url. The relation
// has one message whether work_id is missing, blank, not text or names another work. Status
// spellings are exact lower snake case. file_size must be a non-negative integer that fits, so
// 4096.0 and the quint64 maximum fail. manifest_version must be present and a positive integer.
// download_url and file_hash must be null or non-blank text.
INSTANTIATE_TEST_SUITE_P(
    Publication, PublicationCatalogRejectedTest,
    ::testing::Values(
        // One message for the relation rule whole, as for the manifest version.
        RejectedCase{"WorkIdMissing", remove(u"works/0/publications/0/work_id"), relation},
        RejectedCase{"WorkIdBlank", set(u"works/0/publications/0/work_id", u" "_s), relation},
        RejectedCase{"WorkIdNumber", set(u"works/0/publications/0/work_id", 1), relation},
        RejectedCase{"OtherWork", set(u"works/0/publications/0/work_id", u"w2"_s), relation},
        RejectedCase{"RelationBeforeStatus",
                     both(set(u"works/0/publications/0/work_id", u"w2"_s),
                          set(u"works/0/publications/0/publication_status", u"lost"_s)),
                     relation},
        RejectedCase{"StatusMissing", remove(u"works/0/publications/0/publication_status"), status},
        RejectedCase{"StatusBlank", set(u"works/0/publications/0/publication_status", u"\t"_s), status},
        RejectedCase{"StatusNull", set(u"works/0/publications/0/publication_status", nullptr), status},
        RejectedCase{"StatusInOtherCase", set(u"works/0/publications/0/publication_status", u"Available"_s),
                     status},
        RejectedCase{"StatusCamelCase", set(u"works/0/publications/0/publication_status", u"comingSoon"_s),
                     status},
        RejectedCase{"StatusBeforeFileSize",
                     both(set(u"works/0/publications/0/publication_status", u"lost"_s),
                          set(u"works/0/publications/0/file_size", -1)),
                     status},
        RejectedCase{"FileSizeNegative", set(u"works/0/publications/0/file_size", -1), fileSize},
        RejectedCase{"FileSizeDecimal", set(u"works/0/publications/0/file_size", 4096.0), fileSize},
        RejectedCase{"FileSizeText", set(u"works/0/publications/0/file_size", u"4096"_s), fileSize},
        RejectedCase{"FileSizeBeyond64Bits",
                     set(u"works/0/publications/0/file_size", std::numeric_limits<quint64>::max()), fileSize},
        RejectedCase{"FileSizeBeforeManifestVersion",
                     both(set(u"works/0/publications/0/file_size", -1),
                          set(u"works/0/publications/0/manifest_version", 0)),
                     fileSize},
        RejectedCase{"ManifestVersionZero", set(u"works/0/publications/0/manifest_version", 0), manifest},
        RejectedCase{"ManifestVersionText", set(u"works/0/publications/0/manifest_version", u"2"_s),
                     manifest},
        RejectedCase{"ManifestVersionDecimal", set(u"works/0/publications/0/manifest_version", 2.0),
                     manifest},
        RejectedCase{"ManifestVersionMissing", remove(u"works/0/publications/0/manifest_version"), manifest},
        RejectedCase{"ManifestVersionBeforeId",
                     both(set(u"works/0/publications/0/manifest_version", 0),
                          remove(u"works/0/publications/0/publication_id")),
                     manifest},
        RejectedCase{"IdMissing", remove(u"works/0/publications/0/publication_id"),
                     u"Expected a non-empty publication_id."_s},
        RejectedCase{"IdBeforeLanguage",
                     both(remove(u"works/0/publications/0/publication_id"),
                          remove(u"works/0/publications/0/language_code")),
                     u"Expected a non-empty publication_id."_s},
        RejectedCase{"LanguageBlank", set(u"works/0/publications/0/language_code", u"  "_s),
                     u"Expected a non-empty language_code."_s},
        RejectedCase{"TitleMissing", remove(u"works/0/publications/0/title"),
                     u"Expected a non-empty title."_s},
        RejectedCase{"VersionNumber", set(u"works/0/publications/0/version", 1),
                     u"Expected a non-empty version."_s},
        RejectedCase{"VersionBeforeDownloadUrl",
                     both(remove(u"works/0/publications/0/version"),
                          set(u"works/0/publications/0/download_url", u""_s)),
                     u"Expected a non-empty version."_s},
        RejectedCase{"DownloadUrlEmpty", set(u"works/0/publications/0/download_url", u""_s),
                     u"Expected download_url to be null or a non-empty string."_s},
        RejectedCase{"DownloadUrlBlank", set(u"works/0/publications/0/download_url", u" "_s),
                     u"Expected download_url to be null or a non-empty string."_s},
        RejectedCase{"DownloadUrlNumber", set(u"works/0/publications/0/download_url", 5),
                     u"Expected download_url to be null or a non-empty string."_s},
        RejectedCase{"FileHashEmpty", set(u"works/0/publications/0/file_hash", u""_s),
                     u"Expected file_hash to be null or a non-empty string."_s}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace lunveris
