/*
 * Tests ReaderReleaseManifest. It covers how parse turns a vendor release manifest into an
 * installer path, size, digest, address and policy envelope, and how it computes a manifest digest
 * without the policy member. It also covers the order in which parse reports a broken rule, the
 * release that fromPolicy builds without a manifest, and version comparison against an installed
 * build. Most cases start from fixedManifest and change one member through withMember or
 * withChannelMember, which parse the text, edit the object and write it back with writeJson. The
 * last tests cover the manifest address and the comparison of installer addresses.
 */
#include "updates/reader_release_manifest.h"

#include "platform/errors.h"
#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"
#include "support/failure_of.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace lunveris {
namespace {

// Vendor host passed to every parse; the expected installer address is built under it.
const QString host = QStringLiteral("downloads.lunveris.invalid");

// A fixed manifest as a vendor might write it: indented, members out of order, an upper-case digest,
// a member the reader does not know, and an embedded policy object that is not canonical.
const QString fixedManifest = QStringLiteral(R"({
  "product": "Lunveris Reader",
  "release_status": "public",
  "user_approved": true,
  "latest_version": "1.1.25.3",
  "latest_build_number": 3,
  "notes": "Première version",
  "distribution_channels": {
    "website_public": {
      "status": "public",
      "distribution_ready": true,
      "website_download_available": true,
      "version": "1.1.25.3",
      "build_number": 3,
      "filename": "1.1.25.3/LunverisReader-1.1.25.3-windows-x64-setup.exe",
      "size_bytes": 73400320,
      "sha256": "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789"
    }
  },
  "runtime_policy": {"b": 1, "a": [true, null, "x/y"]}
}
)");

// SHA-256 of the canonical form of fixedManifest without "runtime_policy", worked out independently
// (sorted keys, no white space, UTF-8, the digest's original letter case).
const QString fixedManifestSha256 =
    QStringLiteral("218e664d04c60a9759cc39e60df11aaecf02ae7d32655afbfd67eb2482e392a9");

// Parses the fixed text again on each call, so every case edits its own copy and none affects
// another.
JsonObject fixedObject()
{
    return parseJson(fixedManifest.toUtf8()).toObject();
}

// Writes an object back to text with the platform writer; every edited case is parsed from this
// form, not from the indented original.
QString textOf(const JsonObject &object)
{
    return QString::fromUtf8(writeJson(object));
}

/// fixedManifest with its public channel's member key set to value (removed when value is empty).
QString withChannelMember(const char *key, std::optional<JsonValue> value)
{
    // The channel and the channels object are separate JsonObject values, so each edited level has
    // to be put back into its parent before writing.
    JsonObject manifest = fixedObject();
    JsonObject channels = manifest.value("distribution_channels")->toObject();
    JsonObject channel = channels.value("website_public")->toObject();
    if (value) {
        // The same call both replaces existing members and adds new ones, as the cases below use
        // it.
        channel.insert(QString::fromLatin1(key), *value);
    } else {
        channel.remove(key);
    }
    // Reinserts the edited channel, then the channels object, because editing the local copies
    // alone would leave the manifest unchanged.
    channels.insert(QStringLiteral("website_public"), channel);
    manifest.insert(QStringLiteral("distribution_channels"), channels);
    return textOf(manifest);
}

/// fixedManifest with member key set to value (removed when value is empty).
QString withMember(const char *key, std::optional<JsonValue> value)
{
    JsonObject manifest = fixedObject();
    if (value) {
        manifest.insert(QString::fromLatin1(key), *value);
    } else {
        manifest.remove(key);
    }
    return textOf(manifest);
}

TEST(ReaderReleaseManifestTest, AFixedManifestParsesIntoItsRelease)
{
    // The expectations show what parse normalizes: the installer digest comes back lower-cased,
    // and the address is https, the host, a downloads/reader prefix and the filename.
    const ReaderReleaseManifest release = ReaderReleaseManifest::parse(fixedManifest, host);

    EXPECT_EQ(release.latestVersion(), QStringLiteral("1.1.25.3"));
    EXPECT_EQ(release.path(), QStringLiteral("1.1.25.3/LunverisReader-1.1.25.3-windows-x64-setup.exe"));
    EXPECT_EQ(release.sizeBytes(), 73400320);
    EXPECT_EQ(release.sha256(),
              QStringLiteral("abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789"));
    // The policy object is rewritten in canonical form, with keys sorted and white space dropped,
    // while the array keeps its order.
    EXPECT_EQ(release.runtimePolicyEnvelope(), QStringLiteral(R"({"a":[true,null,"x/y"],"b":1})"));
    // Matches the independently worked digest, so it is taken over the canonical form and not over
    // the raw indented text.
    EXPECT_EQ(release.manifestSha256(), fixedManifestSha256);
    EXPECT_EQ(release.url(),
              QUrl(QStringLiteral("https://downloads.lunveris.invalid/downloads/reader/1.1.25.3/"
                                  "LunverisReader-1.1.25.3-windows-x64-setup.exe")));
}

// Rebuilds the object with its members in reverse order, walking them by position with at(index),
// and then sets the policy member to null.
TEST(ReaderReleaseManifestTest, TheDigestIgnoresWhiteSpaceMemberOrderAndThePolicy)
{
    JsonObject reordered;
    const JsonObject original = fixedObject();
    for (qsizetype index = original.size() - 1; index >= 0; --index) {
        reordered.insert(original.at(index).key, original.at(index).value);
    }
    // A null policy member leaves the digest as if the member were absent, and it gives no
    // envelope.
    reordered.insert(QStringLiteral("runtime_policy"), nullptr);

    const ReaderReleaseManifest release = ReaderReleaseManifest::parse(textOf(reordered), host);

    EXPECT_EQ(release.manifestSha256(), fixedManifestSha256);
    EXPECT_EQ(release.runtimePolicyEnvelope(), std::nullopt);
}

// Removing the notes member, which parse does not interpret, changes the digest, so unknown
// members are part of it.
TEST(ReaderReleaseManifestTest, AnUnknownMemberIsPartOfTheDigest)
{
    EXPECT_EQ(ReaderReleaseManifest::parse(withMember("notes", std::nullopt), host).manifestSha256(),
              QStringLiteral("bb83428fa0f44ffe8150ef75593e88f249f521e022973730e2f7cc41f386434f"));
}

// Lower-casing the installer digest in the text changes the manifest digest, yet sha256() is the
// same as for the upper-case original, because parse lower-cases it either way.
TEST(ReaderReleaseManifestTest, TheDigestHashesTheInstallerDigestInItsOriginalCase)
{
    const QString lowered = withChannelMember(
        "sha256", JsonValue("abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789"));
    const ReaderReleaseManifest release = ReaderReleaseManifest::parse(lowered, host);

    EXPECT_EQ(release.manifestSha256(),
              QStringLiteral("5e6338d71390bf433cc3e6ec63efcf7d2432c8e46149f1dc74280922dd741df7"));
    EXPECT_EQ(release.sha256(), ReaderReleaseManifest::parse(fixedManifest, host).sha256());
}

// Without a runtime_policy member the release still parses and simply has no envelope.
TEST(ReaderReleaseManifestTest, AManifestWithoutPolicyMemberHasNoEnvelope)
{
    EXPECT_EQ(ReaderReleaseManifest::parse(withMember("runtime_policy", std::nullopt), host)
                  .runtimePolicyEnvelope(),
              std::nullopt);
}

// A case breaks one rule, or two to show which is checked first; text builds the manifest only
// when the case runs, and message is the FormatError text expected.
struct ParseCase {
    const char *name;
    std::function<QString()> text;
    QString message;
};

// Prints a row by its name in gtest output.
void PrintTo(const ParseCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class ReaderReleaseManifestParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ReaderReleaseManifestParseTest, TheFirstViolationDecidesTheMessage)
{
    // failureOf runs the parse and returns the message of the FormatError it throws.
    EXPECT_EQ(test::failureOf<FormatError>([&] { ReaderReleaseManifest::parse(GetParam().text(), host); }),
              GetParam().message);
}

const QString invalidManifest = QStringLiteral("Invalid release manifest.");
const QString missingChannel = QStringLiteral("Missing public release channel.");
const QString invalidProjection = QStringLiteral("Invalid Reader runtime policy projection.");
const QString invalidIdentity = QStringLiteral("Invalid public release identity.");

// Takes the expected syntax message from parseJson itself, so the rows follow whatever the JSON
// reader reports for the same kind of fault.
QString jsonReaderMessage(const char *text)
{
    return test::failureOf<FormatError>([&] { parseJson(QByteArray(text)); });
}

QString channelsWith(const JsonValue &channels)
{
    return withMember("distribution_channels", channels);
}

// TrailingText expects the same reader message as for "{} x", so the message for trailing text
// does not depend on the document before it.
INSTANTIATE_TEST_SUITE_P(
    Messages, ReaderReleaseManifestParseTest,
    ::testing::Values(
        // Syntax first, then the shape of the document, then the channel, then the policy member.
        ParseCase{"NotJson", [] { return QStringLiteral("{\"product\":"); },
                  jsonReaderMessage("{\"product\":")},
        ParseCase{"TrailingText", [] { return fixedManifest + QStringLiteral("x"); },
                  jsonReaderMessage("{} x")},
        ParseCase{"AnArray", [] { return QStringLiteral("[]"); }, invalidManifest},
        ParseCase{"AText", [] { return QStringLiteral("\"manifest\""); }, invalidManifest},
        ParseCase{"NoChannels", [] { return withMember("distribution_channels", std::nullopt); },
                  missingChannel},
        ParseCase{"ChannelsNotAnObject", [] { return channelsWith(JsonArray{}); }, missingChannel},
        ParseCase{"NoPublicChannel",
                  [] {
                      // A channels object without website_public counts as a missing channel.
                      return channelsWith(JsonObject{{QStringLiteral("beta"), JsonObject{}}});
                  },
                  missingChannel},
        ParseCase{"PublicChannelNotAnObject",
                  [] {
                      // A website_public member that is a string, not an object, is also reported
                      // as a missing channel.
                      return channelsWith(JsonObject{{QStringLiteral("website_public"), "public"}});
                  },
                  missingChannel},
        ParseCase{"MissingChannelBeforeABadPolicy",
                  [] {
                      // Breaks both the channel rule and the policy rule; the channel message is
                      // expected, so channels are checked before the policy member.
                      JsonObject manifest = fixedObject();
                      manifest.remove("distribution_channels");
                      manifest.insert(QStringLiteral("runtime_policy"), "envelope");
                      return textOf(manifest);
                  },
                  missingChannel},
        ParseCase{"PolicyAText", [] { return withMember("runtime_policy", JsonValue("{}")); },
                  invalidProjection},
        ParseCase{"PolicyAnArray", [] { return withMember("runtime_policy", JsonArray{}); },
                  invalidProjection},
        ParseCase{"BadPolicyBeforeABadIdentity",
                  [] {
                      // Reparses the edited text so that a wrong product and a bad policy sit in
                      // one object; the policy message is expected, so the policy member is
                      // checked before the identity.
                      JsonObject manifest =
                          parseJson(withMember("product", JsonValue("Other")).toUtf8()).toObject();
                      // false is neither null nor an object, and like text or an array it fails
                      // the policy projection rule.
                      manifest.insert(QStringLiteral("runtime_policy"), false);
                      return textOf(manifest);
                  },
                  invalidProjection},
        // Every rule of the release identity.
        ParseCase{"OtherProduct", [] { return withMember("product", JsonValue("Lunveris reader")); },
                  invalidIdentity},
        ParseCase{"NotPublic", [] { return withMember("release_status", JsonValue("beta")); },
                  invalidIdentity},
        ParseCase{"NotApprovedAsText", [] { return withMember("user_approved", JsonValue("true")); },
                  invalidIdentity},
        ParseCase{"NotApproved", [] { return withMember("user_approved", false); }, invalidIdentity},
        ParseCase{"BuildNumberZero", [] { return withMember("latest_version", JsonValue("1.1.25.0")); },
                  invalidIdentity},
        ParseCase{"VersionOfThreeParts", [] { return withMember("latest_version", JsonValue("1.1.25")); },
                  invalidIdentity},
        ParseCase{"VersionWithLineBreak",
                  [] { return withMember("latest_version", JsonValue("1.1.25.3\n")); }, invalidIdentity},
        ParseCase{"BuildNumberDisagrees", [] { return withMember("latest_build_number", 4); },
                  invalidIdentity},
        ParseCase{"BuildNumberWrittenAsDecimal",
                  [] {
                      // Edits the raw indented text, where the search string appears exactly; a
                      // build number written as 3.0 is refused even though its value is 3.
                      QString text = fixedManifest;
                      return text.replace(QStringLiteral("\"latest_build_number\": 3,"),
                                          QStringLiteral("\"latest_build_number\": 3.0,"));
                  },
                  invalidIdentity},
        ParseCase{"BuildNumberAsText", [] { return withMember("latest_build_number", JsonValue("3")); },
                  invalidIdentity},
        ParseCase{"ChannelNotPublic", [] { return withChannelMember("status", JsonValue("private")); },
                  invalidIdentity},
        ParseCase{"ChannelNotReady", [] { return withChannelMember("distribution_ready", false); },
                  invalidIdentity},
        ParseCase{"ChannelWithoutDownload",
                  [] { return withChannelMember("website_download_available", std::nullopt); },
                  invalidIdentity},
        ParseCase{"ChannelVersionDisagrees",
                  [] { return withChannelMember("version", JsonValue("1.1.25.4")); }, invalidIdentity},
        ParseCase{"ChannelBuildNumberDisagrees", [] { return withChannelMember("build_number", 4); },
                  invalidIdentity},
        ParseCase{"ChannelBuildNumberWrittenAsDecimal", [] { return withChannelMember("build_number", 3.0); },
                  invalidIdentity},
        ParseCase{"FilenameOfAnotherVersion",
                  [] {
                      // The folder names the right version but the file names another, so both
                      // must agree with the channel version.
                      return withChannelMember(
                          "filename", JsonValue("1.1.25.3/LunverisReader-1.1.25.4-windows-x64-setup.exe"));
                  },
                  invalidIdentity},
        ParseCase{"FilenameWithoutFolder",
                  [] {
                      // A filename without its version folder is refused, although the file name
                      // itself is right.
                      return withChannelMember("filename",
                                               JsonValue("LunverisReader-1.1.25.3-windows-x64-setup.exe"));
                  },
                  invalidIdentity},
        ParseCase{"SizeZero", [] { return withChannelMember("size_bytes", 0); }, invalidIdentity},
        ParseCase{"SizeAsText", [] { return withChannelMember("size_bytes", JsonValue("73400320")); },
                  invalidIdentity},
        ParseCase{"DigestTooShort", [] { return withChannelMember("sha256", JsonValue(QString(63, u'a'))); },
                  invalidIdentity},
        ParseCase{"DigestNotHexadecimal",
                  [] { return withChannelMember("sha256", JsonValue(QString(64, u'g'))); }, invalidIdentity},
        ParseCase{"DigestFollowedByLineBreak",
                  [] { return withChannelMember("sha256", JsonValue(QString(64, u'a') + u'\n')); },
                  invalidIdentity}),
    [](const ::testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

// fromPolicy builds the path as the version folder plus the filename, keeps the given address as
// it is, explicit port included, and leaves the envelope and manifest digest empty, since no
// manifest was parsed.
TEST(ReaderReleaseManifestTest, FromPolicyBuildsThePathAndCarriesNoPolicy)
{
    const QUrl url(QStringLiteral("https://downloads.lunveris.invalid:443/downloads/reader/1.1.25.0/"
                                  "LunverisReader-1.1.25.0-windows-x64-setup.exe"));
    const ReaderReleaseManifest release = ReaderReleaseManifest::fromPolicy(
        url, QStringLiteral("LunverisReader-1.1.25.0-windows-x64-setup.exe"), QString(64, u'b'), 42,
        QStringLiteral("1.1.25.0"));

    EXPECT_EQ(release.latestVersion(), QStringLiteral("1.1.25.0"));
    EXPECT_EQ(release.path(), QStringLiteral("1.1.25.0/LunverisReader-1.1.25.0-windows-x64-setup.exe"));
    EXPECT_EQ(release.sizeBytes(), 42);
    EXPECT_EQ(release.sha256(), QString(64, u'b'));
    EXPECT_EQ(release.url(), url);
    EXPECT_EQ(release.runtimePolicyEnvelope(), std::nullopt);
    EXPECT_EQ(release.manifestSha256(), std::nullopt);
}

struct NewerCase {
    const char *name;
    const char *latestVersion;
    bool newer;
};

void PrintTo(const NewerCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class ReaderReleaseNewerTest : public ::testing::TestWithParam<NewerCase> {};

// Only the version matters here, so the address and digest stay empty; a release version that is
// malformed or out of range is never newer, whatever its parts would give.
TEST_P(ReaderReleaseNewerTest, ComparesTheFourPartsAsIntegers)
{
    const ReaderReleaseManifest release = ReaderReleaseManifest::fromPolicy(
        QUrl(), QStringLiteral("x.exe"), QString(), 1, QString::fromLatin1(GetParam().latestVersion));
    EXPECT_EQ(release.isNewerThan(), GetParam().newer);
}

// The installed build is 1.1.24 build 27.
INSTANTIATE_TEST_SUITE_P(
    Versions, ReaderReleaseNewerTest,
    ::testing::Values(NewerCase{"TheInstalledBuild", "1.1.24.27", false},
                      NewerCase{"NextBuild", "1.1.24.28", true}, NewerCase{"NextMinor", "1.2.0.1", true},
                      NewerCase{"OlderPatch", "1.1.23.99", false},
                      // Numerically, not as text: "100" > "27" and "9" < "10".
                      NewerCase{"BuildOfThreeDigits", "1.1.24.100", true},
                      NewerCase{"LowerMinorOfOneDigit", "1.0.99.99", false},
                      // Leading zeros where the manifest's pattern allows them, in the first three parts.
                      NewerCase{"LeadingZeroInTheMajor", "01.1.25.3", true},
                      NewerCase{"LeadingZerosInTheMinorAndPatch", "1.01.0024.28", true},
                      NewerCase{"LeadingZerosOfTheInstalledBuild", "001.001.024.27", false},
                      NewerCase{"LeadingZerosOfAnOlderPatch", "1.1.023.99", false},
                      NewerCase{"ALongRunOfZeros", "1.1.00000000000000000000025.1", true},
                      // Never in the build number, nor beyond the range of a part.
                      NewerCase{"LeadingZeros", "1.1.024.0028", false},
                      NewerCase{"LeadingZeroInTheBuild", "1.1.25.03", false},
                      NewerCase{"AMajorBeyondThirtyTwoBits", "02147483648.0.0.1", false},
                      NewerCase{"BeyondThirtyTwoBits", "1.1.24.2147483648", false},
                      NewerCase{"BeyondSixtyFourBits", "1.1.24.99999999999999999999", false},
                      NewerCase{"HighestPart", "1.1.24.2147483647", true},
                      NewerCase{"NotAnIntegerAfterAHigherPart", "2.x.0.1", false},
                      NewerCase{"LetterInTheLastPart", "1.1.25.x", false},
                      NewerCase{"ThreeParts", "1.1.25", false}, NewerCase{"FiveParts", "1.1.25.1.1", false},
                      NewerCase{"NotAnInteger", "1.1.x.1", false}, NewerCase{"Signed", "1.1.+25.1", false},
                      NewerCase{"EmptyPart", "1..25.1", false}),
    [](const ::testing::TestParamInfo<NewerCase> &info) { return std::string(info.param.name); });

// The two-argument form takes the installed version's first three parts and its build number
// separately.
TEST(ReaderReleaseManifestTest, IsNewerThanAnotherInstalledBuild)
{
    const ReaderReleaseManifest release = ReaderReleaseManifest::fromPolicy(
        QUrl(), QStringLiteral("x.exe"), QString(), 1, QStringLiteral("2.0.0.5"));
    EXPECT_TRUE(release.isNewerThan(u"2.0.0", u"4"));
    EXPECT_FALSE(release.isNewerThan(u"2.0.0", u"5"));
    // A malformed installed identity is never older than anything.
    EXPECT_FALSE(release.isNewerThan(u"2.0", u"4"));
    EXPECT_FALSE(release.isNewerThan(u"1.0.0", u"0"));
    // Regression: the first differing part decided before the installed parts were checked.
    EXPECT_FALSE(release.isNewerThan(u"1.2.0", u"x"));
    // A leading zero in the installed major part is malformed, although a release version may have
    // one there.
    EXPECT_FALSE(release.isNewerThan(u"01.0.0", u"4"));
}

// Port 443 is left out of the manifest address, while 8443 on localhost is written into it.
TEST(ReaderReleaseManifestTest, TheManifestAddressNamesAPortOnlyForALocalServer)
{
    EXPECT_EQ(
        readerReleaseManifestUri({QStringLiteral("reader.lunveris.example"), 443}),
        QUrl(QStringLiteral("https://reader.lunveris.example/downloads/reader/release-manifest.v1.json")));
    EXPECT_EQ(readerReleaseManifestUri({QStringLiteral("localhost"), 8443}),
              QUrl(QStringLiteral("https://localhost:8443/downloads/reader/release-manifest.v1.json")));
}

// An explicit 443 equals the implied https port; another port, the http scheme or another file
// does not.
TEST(ReaderReleaseManifestTest, InstallerAddressesCompareWithTheDefaultPortLeftOut)
{
    const QUrl plain(QStringLiteral("https://h.example/downloads/reader/1.1.25.3/a.exe"));
    EXPECT_TRUE(sameReaderInstallerUrl(
        plain, QUrl(QStringLiteral("https://h.example:443/downloads/reader/1.1.25.3/a.exe"))));
    EXPECT_FALSE(sameReaderInstallerUrl(
        plain, QUrl(QStringLiteral("https://h.example:8443/downloads/reader/1.1.25.3/a.exe"))));
    EXPECT_FALSE(sameReaderInstallerUrl(
        plain, QUrl(QStringLiteral("http://h.example/downloads/reader/1.1.25.3/a.exe"))));
    EXPECT_FALSE(sameReaderInstallerUrl(
        plain, QUrl(QStringLiteral("https://h.example/downloads/reader/1.1.25.3/b.exe"))));
}

} // namespace
} // namespace lunveris
