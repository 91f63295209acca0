/*
 * Tests how PublicationLoader turns a publication JSON document and its package folder into
 * Publication values, and the order in which it reports what is wrong. A document can come in as
 * bytes through the static loadDocument or as a file through the asynchronous load. The loader
 * checks the document shape, each publication, any content identity and then each figure's
 * placement and file. Figure files live under figures/ and are named by the lowercase hex SHA-256
 * of their bytes. Most checks go through loadFailure, which turns the first FormatError into its
 * message, so one expected string pins down which rule fails first.
 */
#include "publications/publication_loader.h"

#include "platform/errors.h"
#include "platform/hex.h"
#include "platform/json_reader.h"
#include "platform/sha256_hasher.h"
#include "publications/fixtures/publication_fixtures.h"
#include "support/failure_of.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using test::withoutValue;
using test::withValue;
namespace fixture = test::fixture;

// Figure files are named by this digest, and the same digest goes into each figure object, so a
// document and the files written for it agree.
QString digestOf(const QByteArray &bytes)
{
    return encodeLowerHex(sha256(bytes));
}

// Two different byte strings give two different digests, so both images can share one figures
// folder under separate names.
const QByteArray imageOne = "image one";
const QByteArray imageTwo = "image two";

// A plain document: one publication in "en" whose one chapter opens with a cover block.
const QString coveredText = u"Copyright \u00A9 House\n\nHello world"_s;

// The raw content starts with a cover block that the loader strips, leaving the 11 characters
// "Hello world" that LoadsSeveralPublicationsWithoutIdentity expects. Figures default to none, so
// the plain document needs no files on disk.
JsonValue plainDocument(JsonArray figures = {})
{
    const JsonObject content{{u"content"_s, coveredText},
                             {u"language_code"_s, u"en"_s},
                             {u"title"_s, u"One"_s},
                             {u"figures"_s, std::move(figures)}};
    const JsonObject publication{
        {u"book_id"_s, u"pub-en"_s},
        {u"default_title"_s, u"Book"_s},
        {u"available_languages"_s,
         JsonArray{JsonObject{{u"language_code"_s, u"en"_s}, {u"title"_s, u"English"_s}}}},
        {u"chapters"_s,
         JsonArray{JsonObject{
             {u"chapter_id"_s, u"ch-1"_s}, {u"order"_s, 1}, {u"languages"_s, JsonArray{content}}}}}};
    // read_only is the boolean true; the ReadOnly rows show that a string, the number 1, false or
    // a missing key all fail the read-only check.
    return JsonObject{{u"read_only"_s, true}, {u"publications"_s, JsonArray{publication}}};
}

// Paths are relative to the temporary directory, and the package folder is its pkg subfolder.
class PublicationLoaderTest : public test::TemporaryDirectoryTest {
protected:
    QString packageFolder() const { return path(u"pkg"_s); }

    // The file gets its digest-based name, so its bytes always match the digest in that name.
    void writeFigure(const QByteArray &bytes) const
    {
        writeFile(u"pkg/figures/"_s + digestOf(bytes) + u".png"_s, bytes);
    }

    // The document goes in as serialized bytes with the package folder as the place to look for
    // figures. A load that throws no FormatError gives "(no failure)", as the rows that expect
    // success show.
    QString loadFailure(const JsonValue &document) const
    {
        return test::failureOf<FormatError>(
            [&] { PublicationLoader::loadDocument(test::jsonBytes(document), packageFolder()); });
    }
};

// Goes through the asynchronous file path, and with contract version 2, as the identity check
// below shows.
TEST_F(PublicationLoaderTest, LoadsAnIdentityEnabledPackage)
{
    writeFigure(imageOne);
    JsonValue document = fixture::identityDocument(2);
    // withValue takes a slash-separated path into the JSON tree and returns a changed copy. Here
    // it gives the second chapter's only content one figure at offset 5.
    document = withValue(document, u"publications/0/chapters/1/languages/0/figures",
                         JsonArray{test::figureObject(digestOf(imageOne), u"fig-1"_s, 5)});
    writeFile(u"pkg/publication.json"_s, test::jsonBytes(document));

    // runTask drives the load task to completion and returns its result or rethrows its exception.
    const QList<Publication> publications =
        test::runTask(PublicationLoader().load(path(u"pkg/publication.json"_s)));
    ASSERT_EQ(publications.size(), 1);
    const Publication &publication = publications.front();
    ASSERT_TRUE(publication.contentIdentity().has_value());
    EXPECT_EQ(publication.contentIdentity()->contractVersion(), 2);

    const PublicationFigurePlacement &figure =
        publication.chapters().at(1).contents().front().figures().front();
    // The placement's asset path is the absolute file under the package folder, in native
    // separators.
    EXPECT_EQ(figure.assetPath,
              QDir::toNativeSeparators(path(u"pkg/figures/"_s + digestOf(imageOne) + u".png"_s)));

    // The chapter text lost its cover block, the identity's ranges still count in the raw text, and the
    // content converts between the two.
    const PublicationChapterContent chapter = *publication.chapters().front().contentForLanguage(u"en");
    EXPECT_FALSE(chapter.content().contains(u"Copyright"_s));
    const ContentIdentityRealization &second =
        publication.contentIdentity()->realization().passageRealizations.at(1);
    // contentOffsetForRaw maps an offset in the raw text onto the text without its cover block. An
    // empty optional means the offset has no place there, so both ends must map before the slice.
    const std::optional<qint64> start = chapter.contentOffsetForRaw(*second.startOffset);
    const std::optional<qint64> end = chapter.contentOffsetForRaw(*second.endOffset);
    ASSERT_TRUE(start && end);
    // mid takes a start and a length, so the length is end minus start.
    EXPECT_EQ(chapter.content().mid(*start, *end - *start), fixture::passageTwo.toString());
}

// Without a content identity a document may hold several publications.
TEST_F(PublicationLoaderTest, LoadsSeveralPublicationsWithoutIdentity)
{
    JsonValue document = plainDocument();
    // Writing to index 1 of a one-element array adds a second publication, copied from the first.
    document = withValue(document, u"publications/1", test::valueAt(document, u"publications/0"));
    document = withValue(document, u"publications/1/book_id", u"pub-fr"_s);
    const QList<Publication> publications =
        PublicationLoader::loadDocument(test::jsonBytes(document), packageFolder());
    ASSERT_EQ(publications.size(), 2);
    EXPECT_EQ(publications.at(1).bookId(), u"pub-fr"_s);
    EXPECT_FALSE(publications.at(0).contentIdentity().has_value());
    EXPECT_EQ(publications.at(0).chapters().front().contents().front().content(), u"Hello world"_s);
}

// No file is written, so the read fails and its IoError reaches the caller unchanged rather than
// as a FormatError.
TEST_F(PublicationLoaderTest, ReadFailuresPassThrough)
{
    EXPECT_THROW(test::runTask(PublicationLoader().load(path(u"pkg/publication.json"_s))), IoError);
}

TEST_F(PublicationLoaderTest, SyntaxErrorsPassThrough)
{
    // A truncated object and a leading UTF-8 byte order mark both fail in the JSON reader, before
    // any publication rule runs.
    EXPECT_THROW(PublicationLoader::loadDocument("{\"read_only\": true,", packageFolder()), JsonParseError);
    EXPECT_THROW(PublicationLoader::loadDocument("\xEF\xBB\xBF{}", packageFolder()), JsonParseError);
}

// One row of the document table: the name becomes the test name, the document is built anew for
// each run, and message is the failure expected first.
struct DocumentCase {
    const char *name;
    std::function<JsonValue()> document;
    QString message;
};

// Lets gtest print a row by its name alone.
void PrintTo(const DocumentCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class PublicationDocumentTest : public PublicationLoaderTest,
                                public ::testing::WithParamInterface<DocumentCase> {};

// Each row breaks one or more rules, and the message shows which one the loader reports first.
TEST_P(PublicationDocumentTest, ChecksTheDocumentInOrder)
{
    EXPECT_EQ(loadFailure(GetParam().document()), GetParam().message);
}

// Adds a second available language to a document that has an identity.
JsonValue identityWithTwoLanguages()
{
    JsonValue document = fixture::identityDocument(2);
    return withValue(document, u"publications/0/available_languages/1",
                     JsonObject{{u"language_code"_s, u"fr"_s}, {u"title"_s, u"Fran\u00E7ais"_s}});
}

// Shared by the rows that expect the one-language rule.
const QString oneLanguage = u"Identity-enabled publication must contain one language."_s;

INSTANTIATE_TEST_SUITE_P(
    Rows, PublicationDocumentTest,
    ::testing::ValuesIn(std::vector<DocumentCase>{
        {"Plain", [] { return plainDocument(); }, u"(no failure)"_s},
        {"Array", [] { return JsonValue(JsonArray{}); }, u"Publication artifact must contain an object."_s},
        {"ReadOnlyString", [] { return withValue(plainDocument(), u"read_only", u"true"_s); },
         u"Publication artifact must be read-only."_s},
        {"ReadOnlyMissing", [] { return withoutValue(plainDocument(), u"read_only"); },
         u"Publication artifact must be read-only."_s},
        {"ReadOnlyFalse", [] { return withValue(plainDocument(), u"read_only", false); },
         u"Publication artifact must be read-only."_s},
        {"ReadOnlyBeforePublications",
         [] { return withValue(withoutValue(plainDocument(), u"publications"), u"read_only", 1); },
         u"Publication artifact must be read-only."_s},
        {"PublicationsEmpty", [] { return withValue(plainDocument(), u"publications", JsonArray{}); },
         u"Publication artifact must contain publications."_s},
        {"PublicationsObject", [] { return withValue(plainDocument(), u"publications", JsonObject{}); },
         u"Publication artifact must contain publications."_s},
        {"PublicationNotObject", [] { return withValue(plainDocument(), u"publications/1", 5); },
         u"Publication must be an object."_s},
        {"PublicationReadInOrder",
         [] {
             // Publication 1 is not an object, yet publication 0's bad book_id is reported.
             // Publications are read in order, each one in full before the next.
             return withValue(withValue(plainDocument(), u"publications/1", 5), u"publications/0/book_id", 5);
         },
         u"Expected a non-empty string for \"book_id\"."_s},
        {"IdentityNull", [] { return withValue(fixture::identityDocument(2), u"content_identity", nullptr); },
         u"Projected content identity must be an object."_s},
        {"IdentityWithTwoPublications",
         [] {
             // Copying publication 0 gives an identity document two publications; the loader
             // reports the one-language rule for this shape.
             const JsonValue document = fixture::identityDocument(2);
             return withValue(document, u"publications/1", test::valueAt(document, u"publications/0"));
         },
         oneLanguage},
        // The language rule comes before any identity rule.
        {"NullIdentityWithTwoLanguages",
         [] { return withValue(identityWithTwoLanguages(), u"content_identity", nullptr); }, oneLanguage},
        {"IdentityChapterContentAmbiguous",
         [] {
             const JsonValue document = fixture::identityDocument(2);
             // Both chapters now have the id ch-1, so the identity cannot tell which chapter
             // content a range belongs to.
             return withValue(document, u"publications/0/chapters/1/chapter_id", u"ch-1"_s);
         },
         u"Invalid publication chapter content."_s},
        // Identity ranges lie on the raw text: a range over the cover block is valid.
        {"IdentityRangeOverCoverBlock",
         [] {
             // Offset 0 falls inside the cover block, which only the raw text has.
             return withValue(fixture::identityDocument(2),
                              u"content_identity/realization/passage_realizations/0/start_offset", 0);
         },
         u"(no failure)"_s},
        {"IdentityRangeBeyondRawText",
         [] {
             // One past the raw text's length is the first end offset rejected.
             return withValue(fixture::identityDocument(2),
                              u"content_identity/realization/passage_realizations/1/end_offset",
                              static_cast<qint64>(fixture::chapterOneRaw().size() + 1));
         },
         u"Passage realization range exceeds its chapter content."_s},
        {"IdentityBeforeFigures",
         [] {
             // A blank work_id together with a figure whose file was never written: the identity
             // error wins, so the identity is checked before any figure file.
             JsonValue document =
                 withValue(fixture::identityDocument(2), u"content_identity/work/work_id", u" "_s);
             return withValue(document, u"publications/0/chapters/0/languages/0/figures",
                              JsonArray{test::figureObject(digestOf(imageTwo), u"absent"_s, 0)});
         },
         u"Work.work_id must be non-empty text."_s},
    }),
    [](const ::testing::TestParamInfo<DocumentCase> &info) { return std::string(info.param.name); });

// One row of the figure table: the figures to place in the plain document and the message expected
// first.
struct FigureCheckCase {
    const char *name;
    std::function<JsonArray()> figures;
    QString message;
};

void PrintTo(const FigureCheckCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class FigureCheckTest : public PublicationLoaderTest,
                        public ::testing::WithParamInterface<FigureCheckCase> {};

// Both images are on disk for every row, so only figures built from "not written" lack a file.
TEST_P(FigureCheckTest, ChecksPlacementsAndFilesInOrder)
{
    writeFigure(imageOne);
    writeFigure(imageTwo);
    EXPECT_EQ(loadFailure(plainDocument(GetParam().figures())), GetParam().message);
}

// Adds a stable_id to the figure object that the helper builds.
JsonObject figureWith(const QByteArray &image, const QString &figureId, qint64 offset,
                      const QString &stableId)
{
    JsonObject figure = test::figureObject(digestOf(image), figureId, offset);
    figure.insert(u"stable_id"_s, stableId);
    return figure;
}

// Every placement rule shares this message.
const QString placement = u"Invalid publication figure placement."_s;
// The stripped text's length, 11. The AtTheEndOfTheText and BeyondTheReducedText rows show that
// offset 11 is accepted and 12 is rejected.
const qint64 reducedLength = QStringView(u"Hello world").size();

INSTANTIATE_TEST_SUITE_P(
    Rows, FigureCheckTest,
    ::testing::ValuesIn(std::vector<FigureCheckCase>{
        {"TwoAtOneOffset",
         [] {
             // Equal offsets are allowed; only a later figure at a smaller offset fails.
             return JsonArray{figureWith(imageOne, u"a"_s, 3, u"s-a"_s),
                              figureWith(imageTwo, u"b"_s, 3, u"s-b"_s)};
         },
         u"(no failure)"_s},
        {"AtTheEndOfTheText", [] { return JsonArray{figureWith(imageOne, u"a"_s, reducedLength, u"s-a"_s)}; },
         u"(no failure)"_s},
        // Figure offsets count in the text without the cover block.
        {"BeyondTheReducedText",
         [] { return JsonArray{figureWith(imageOne, u"a"_s, reducedLength + 1, u"s-a"_s)}; }, placement},
        {"DuplicateStableId",
         [] {
             // Two figures in one content share the stable id "s".
             return JsonArray{figureWith(imageOne, u"a"_s, 1, u"s"_s),
                              figureWith(imageTwo, u"b"_s, 2, u"s"_s)};
         },
         placement},
        {"DuplicateFigureId",
         [] {
             // Two figures in one content share the figure id "a".
             return JsonArray{figureWith(imageOne, u"a"_s, 1, u"s-a"_s),
                              figureWith(imageTwo, u"a"_s, 2, u"s-b"_s)};
         },
         placement},
        {"GoesBack",
         [] {
             // The offset goes from 4 back to 3.
             return JsonArray{figureWith(imageOne, u"a"_s, 4, u"s-a"_s),
                              figureWith(imageTwo, u"b"_s, 3, u"s-b"_s)};
         },
         placement},
        {"MissingFile", [] { return JsonArray{figureWith("not written", u"fig-9"_s, 0, u"s"_s)}; },
         u"Publication figure asset is missing or corrupt: fig-9."_s},
        {"FileCheckedBeforeLaterPlacement",
         [] {
             // The first figure's missing file is reported before the second figure's backward
             // offset. Each figure's placement and file are checked before the next figure.
             return JsonArray{figureWith("not written", u"first"_s, 4, u"s-a"_s),
                              figureWith(imageTwo, u"second"_s, 3, u"s-b"_s)};
         },
         u"Publication figure asset is missing or corrupt: first."_s},
        {"PlacementCheckedBeforeOwnFile",
         [] {
             // The second figure's backward offset is reported before its own missing file, so
             // placement comes before the file within one figure.
             return JsonArray{figureWith(imageOne, u"first"_s, 4, u"s-a"_s),
                              figureWith("not written", u"second"_s, 3, u"s-b"_s)};
         },
         placement},
    }),
    [](const ::testing::TestParamInfo<FigureCheckCase> &info) { return std::string(info.param.name); });

// The file named by imageOne's digest holds imageTwo's bytes. Its hash does not match its name, so
// it counts as corrupt.
TEST_F(PublicationLoaderTest, FigureWhoseBytesChangedIsCorrupt)
{
    writeFile(u"pkg/figures/"_s + digestOf(imageOne) + u".png"_s, imageTwo);
    EXPECT_EQ(loadFailure(plainDocument({figureWith(imageOne, u"fig-1"_s, 0, u"s"_s)})),
              u"Publication figure asset is missing or corrupt: fig-1."_s);
}

// Figure ids need only be unique within one content. A second language that copies the same figure
// list is accepted.
TEST_F(PublicationLoaderTest, SameFigureIdInTwoContentsIsAccepted)
{
    writeFigure(imageOne);
    JsonValue document = plainDocument({figureWith(imageOne, u"fig-1"_s, 0, u"s"_s)});
    JsonValue second = test::valueAt(document, u"publications/0/chapters/0/languages/0");
    second = withValue(second, u"language_code", u"fr"_s);
    // The copy, now in "fr", becomes the chapter's second language entry.
    document = withValue(document, u"publications/0/chapters/0/languages/1", second);
    EXPECT_EQ(loadFailure(document), u"(no failure)"_s);
}

// A link inside the package could make a figure read a file anywhere; a lexical containment check cannot
// see that, so the loader refuses figure files and folders that are links.
TEST_F(PublicationLoaderTest, FigureFileThatIsALinkIsRefused)
{
    // The target holds the right bytes, so only the link itself can cause the refusal.
    writeFile(u"outside/image"_s, imageOne);
    ASSERT_TRUE(QDir().mkpath(path(u"pkg/figures"_s)));
    ASSERT_TRUE(
        QFile::link(path(u"outside/image"_s), path(u"pkg/figures/"_s + digestOf(imageOne) + u".png"_s)));
    EXPECT_EQ(loadFailure(plainDocument({figureWith(imageOne, u"fig-1"_s, 0, u"s"_s)})),
              u"Publication figure asset is missing or corrupt: fig-1."_s);
}

TEST_F(PublicationLoaderTest, FigureFolderThatIsALinkIsRefused)
{
    // The file inside the linked folder has the right name and bytes; only the folder link causes
    // the refusal.
    writeFile(u"outside/figures/"_s + digestOf(imageOne) + u".png"_s, imageOne);
    ASSERT_TRUE(QDir().mkpath(packageFolder()));
    ASSERT_TRUE(QFile::link(path(u"outside/figures"_s), path(u"pkg/figures"_s)));
    EXPECT_EQ(loadFailure(plainDocument({figureWith(imageOne, u"fig-1"_s, 0, u"s"_s)})),
              u"Publication figure asset is missing or corrupt: fig-1."_s);
}

// A folder just written from validated entries is loaded with their digests: the figure files are not read,
// and a figure the digests lack or give otherwise fails as a missing or corrupt file does.
TEST_F(PublicationLoaderTest, KnownFigureDigestsStandForTheFiles)
{
    // Keys of the known-digest map are paths relative to the package folder, with forward slashes.
    const QString name = u"figures/"_s + digestOf(imageOne) + u".png"_s;
    const QByteArray document =
        test::jsonBytes(plainDocument(JsonArray{figureWith(imageOne, u"a"_s, 1, u"s-a"_s)}));
    // Loads the same bytes each time and changes only the map of known digests.
    const auto failure = [&](const PublicationLoader::FigureDigests &known) {
        return test::failureOf<FormatError>(
            [&] { PublicationLoader::loadDocument(document, packageFolder(), known); });
    };

    // The matching digest alone lets the load pass; no file exists at this point.
    EXPECT_EQ(failure({{name, digestOf(imageOne)}}), u"(no failure)"_s);
    EXPECT_EQ(failure({}), u"Publication figure asset is missing or corrupt: a."_s);
    // A digest that differs from the figure's is treated like a corrupt file.
    EXPECT_EQ(failure({{name, digestOf(imageTwo)}}), u"Publication figure asset is missing or corrupt: a."_s);
    // The file on disk does not count once digests are given.
    writeFigure(imageOne);
    // Even with the real file now on disk, the given empty map still fails the figure.
    EXPECT_EQ(failure({}), u"Publication figure asset is missing or corrupt: a."_s);
}

} // namespace
} // namespace lunveris
