/*
 * Checks how PublicationFigurePlacement::fromJson reads one figure object against a package
 * folder. A parameterized table pairs each altered JSON object with the exact FormatError message
 * it must raise, or test::noFailure, and two direct tests check the stored values and the resolved
 * asset path. Each row starts from the valid object built by figure() and changes one or two keys
 * with with() or without(), so a failing row points at the one rule it covers. Rows whose names
 * contain "CheckedBefore" fix the order in which fields are validated: an object with two bad
 * fields only matches if the earlier check reports first.
 */
#include "publications/publication_figure_placement.h"

#include "platform/errors.h"
#include "platform/json_value.h"
#include "publications/fixtures/publication_fixtures.h"
#include "support/failure_of.h"
#include "support/json_object_edits.h"

#include <gtest/gtest.h>

#include <QDir>

#include <functional>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

// A 64-character lower-case hexadecimal digest. Asset paths are built from it as
// "figures/<digest>.<ext>", and the ShortName and HashShort rows cut it to 63 characters to fall
// one short of the required length.
const QString digest = u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"_s;
// Absolute package folder that a valid asset path is resolved inside.
const QString packageFolder = u"/library/pub-en"_s;

// Baseline valid figure with this digest, figure id "fig-1" and content offset 4. The direct test
// below also expects height 80 and stable id "stable-fig-1" from it, so every row inherits those
// values.
JsonObject figure()
{
    return test::figureObject(digest, u"fig-1"_s, 4);
}

using test::with;
using test::without;

// One row of the read table: its name doubles as the gtest case suffix, object is read as given,
// and message is the expected FormatError text.
struct FigureCase {
    const char *name;
    JsonObject object;
    QString message;
};

// Makes gtest print a failing row by its name rather than as the raw bytes of the struct.
void PrintTo(const FigureCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class FigurePlacementReadTest : public ::testing::TestWithParam<FigureCase> {};

TEST_P(FigurePlacementReadTest, ReadsStrictlyInOrder)
{
    const FigureCase &row = GetParam();
    // failureOf runs the read and yields the message of the FormatError it throws; rows expecting
    // test::noFailure must read without throwing.
    EXPECT_EQ(test::failureOf<FormatError>(
                  [&] { PublicationFigurePlacement::fromJson(row.object, packageFolder); }),
              row.message);
}

// One message covers every asset path rejection, whether for extension, letter case, length, dot
// segments, a leading slash, a backslash or a trailing line feed.
const QString unsafe = u"Unsafe publication figure asset path."_s;
// Used when sha256 is present but wrong; a missing hash gets the generic non-empty-string message
// instead.
const QString badHash = u"Invalid publication figure content hash."_s;

// Only the lower-case extensions png, jpg, jpeg and webp are accepted, and the file name must be
// exactly the 64 lower-case hex digits. The sha256 field, by contrast, is matched without regard
// to case: UpperCaseHashAccepted passes while UpperCaseDigits fails. HashOfAnotherFile shows that
// a well-formed hash must still equal the digest named in the path. Offset 0 and a null title are
// valid.
INSTANTIATE_TEST_SUITE_P(
    Rows, FigurePlacementReadTest,
    ::testing::ValuesIn(std::vector<FigureCase>{
        {"Png", figure(), test::noFailure},
        {"Jpg", test::figureObject(digest, u"f"_s, 0, u"jpg"_s), test::noFailure},
        {"Jpeg", test::figureObject(digest, u"f"_s, 0, u"jpeg"_s), test::noFailure},
        {"Webp", test::figureObject(digest, u"f"_s, 0, u"webp"_s), test::noFailure},
        {"AssetPathMissing", without(figure(), u"asset_path"_s),
         u"Expected a non-empty string for \"asset_path\"."_s},
        {"Gif", test::figureObject(digest, u"f"_s, 0, u"gif"_s), unsafe},
        {"UpperCaseExtension", test::figureObject(digest, u"f"_s, 0, u"PNG"_s), unsafe},
        {"UpperCaseDigits", with(figure(), u"asset_path"_s, u"figures/"_s + digest.toUpper() + u".png"_s),
         unsafe},
        {"ShortName", with(figure(), u"asset_path"_s, u"figures/"_s + digest.left(63) + u".png"_s), unsafe},
        {"ParentFolder", with(figure(), u"asset_path"_s, u"../figures/"_s + digest + u".png"_s), unsafe},
        {"DotSegmentsInside", with(figure(), u"asset_path"_s, u"figures/../../"_s + digest + u".png"_s),
         unsafe},
        {"AbsolutePath", with(figure(), u"asset_path"_s, u"/figures/"_s + digest + u".png"_s), unsafe},
        {"Backslash", with(figure(), u"asset_path"_s, u"figures\\"_s + digest + u".png"_s), unsafe},
        {"TrailingLineFeed", with(figure(), u"asset_path"_s, u"figures/"_s + digest + u".png\n"_s), unsafe},
        {"AssetPathCheckedBeforeHash", with(with(figure(), u"asset_path"_s, u"cover.png"_s), u"sha256"_s, 1),
         unsafe},
        {"UpperCaseHashAccepted", with(figure(), u"sha256"_s, digest.toUpper()), test::noFailure},
        {"HashMissing", without(figure(), u"sha256"_s), u"Expected a non-empty string for \"sha256\"."_s},
        {"HashShort", with(figure(), u"sha256"_s, digest.left(63)), badHash},
        {"HashNotHex", with(figure(), u"sha256"_s, digest.left(63) + u'g'), badHash},
        {"HashOfAnotherFile", with(figure(), u"sha256"_s, QString(64, u'e')), badHash},
        {"OffsetNegative", with(figure(), u"content_offset"_s, -1),
         u"Invalid publication figure position."_s},
        {"OffsetDecimal", with(figure(), u"content_offset"_s, 1.5),
         u"Expected an integer for \"content_offset\"."_s},
        {"OffsetZero", with(figure(), u"content_offset"_s, 0), test::noFailure},
        {"WidthZero", with(figure(), u"width_points"_s, 0), u"Invalid publication figure dimensions."_s},
        {"HeightNegative", with(figure(), u"height_points"_s, -2.5),
         u"Invalid publication figure dimensions."_s},
        {"WidthText", with(figure(), u"width_points"_s, u"2"_s),
         u"Expected a number for \"width_points\"."_s},
        {"WidthCheckedBeforeHeightIsRead",
         with(with(figure(), u"width_points"_s, 0), u"height_points"_s, u"x"_s),
         u"Invalid publication figure dimensions."_s},
        {"FigureIdBlank", with(figure(), u"figure_id"_s, u" "_s),
         u"Expected a non-empty string for \"figure_id\"."_s},
        {"StableIdMissing", without(figure(), u"stable_id"_s),
         u"Expected a non-empty string for \"stable_id\"."_s},
        {"CaptionNumber", with(figure(), u"caption"_s, 5), u"Expected text for \"caption\"."_s},
        {"AlternativeTextArray", with(figure(), u"alternative_text"_s, JsonArray{}),
         u"Expected text for \"alternative_text\"."_s},
        {"TitleNull", with(figure(), u"title"_s, nullptr), test::noFailure},
    }),
    [](const ::testing::TestParamInfo<FigureCase> &info) { return std::string(info.param.name); });

// An upper-case sha256 is stored in lower case, and an empty caption becomes no caption.
// Alternative text keeps its surrounding spaces, and a package folder containing "." and ".."
// segments is cleaned before the asset path is joined to it.
TEST(FigurePlacementTest, KeepsValuesAndResolvesThePathInsideThePackage)
{
    JsonObject object = with(figure(), u"sha256"_s, digest.toUpper());
    object.insert(u"width_points"_s, 2);
    object.insert(u"caption"_s, u""_s);
    object.insert(u"alternative_text"_s, u"  A map  "_s);
    const PublicationFigurePlacement placement =
        PublicationFigurePlacement::fromJson(object, u"/library/./pub-en/../pub-en"_s);
    EXPECT_EQ(placement.sha256, digest);
    // The expected path is converted with native separators, so the comparison holds on Windows as
    // well as on systems that use forward slashes.
    EXPECT_EQ(placement.assetPath,
              QDir::toNativeSeparators(u"/library/pub-en/figures/"_s + digest + u".png"_s));
    EXPECT_EQ(placement.contentOffset, 4);
    EXPECT_DOUBLE_EQ(placement.widthPoints, 2.0);
    EXPECT_DOUBLE_EQ(placement.heightPoints, 80.0);
    EXPECT_EQ(placement.figureId, u"fig-1"_s);
    EXPECT_EQ(placement.stableId, u"stable-fig-1"_s);
    EXPECT_FALSE(placement.caption.has_value());
    EXPECT_EQ(placement.alternativeText, u"  A map  "_s);
    EXPECT_FALSE(placement.title.has_value());
}

// A relative folder "pkg" is resolved against the current working directory, then cleaned and
// given native separators.
TEST(FigurePlacementTest, ResolvesARelativePackageFolderToAnAbsolutePath)
{
    const PublicationFigurePlacement placement = PublicationFigurePlacement::fromJson(figure(), u"pkg"_s);
    EXPECT_EQ(placement.assetPath, QDir::toNativeSeparators(QDir::cleanPath(QDir::current().absoluteFilePath(
                                       u"pkg/figures/"_s + digest + u".png"_s))));
}

} // namespace
} // namespace lunveris
