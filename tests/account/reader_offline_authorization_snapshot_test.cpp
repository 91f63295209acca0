/*
 * Checks the snapshot a sign-in leaves for offline use. of() takes the access token, a profile and
 * work ids, and keeps only the token's SHA-256 as lowercase hex. It also sorts the ids and drops
 * repeats. toJson() writes the members in a fixed order under schema 1, and fromJson() reads that
 * text back. A table of edits to the written text marks which stored forms still read as a
 * snapshot.
 */
#include "account/reader_offline_authorization_snapshot.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <string>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

// SHA-256 of "abc" (FIPS 180-2).
const QString abcDigest = u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s;

// The ids are given out of order and with a repeat, so the tests see both the sorting and the
// removal of duplicates.
ReaderOfflineAuthorizationSnapshot sample()
{
    return ReaderOfflineAuthorizationSnapshot::of(
        u"abc"_s, ReaderAccountProfile{u"reader@lunveris.example"_s, std::nullopt, u"reader"_s, false},
        {u"b"_s, u"a"_s, u"C"_s, u"a"_s});
}

TEST(ReaderOfflineAuthorizationSnapshotTest, TheStoredTextHasItsMembersInOrderAndTheIdsSorted)
{
    // The ids come out as C, a, b: the uppercase id sorts first, as in code-unit order, and the
    // second a is gone. An absent first name is written as null.
    EXPECT_EQ(sample().toJson(),
              QByteArray(R"({"schema":1,"access_token_sha256":")" + abcDigest.toLatin1() +
                         R"(","email":"reader@lunveris.example","first_name":null,"role":"reader",)"
                         R"("email_verified":false,"entitled_work_ids":["C","a","b"]})"));
}

TEST(ReaderOfflineAuthorizationSnapshotTest, ItHoldsTheTokensDigestNeverTheToken)
{
    ReaderOfflineAuthorizationSnapshot snapshot = sample();
    EXPECT_EQ(snapshot.accessTokenSha256, abcDigest);
    // digestOf alone gives the same hex, so the stored member is exactly that function's result
    // for the token.
    EXPECT_EQ(ReaderOfflineAuthorizationSnapshot::digestOf(u"abc"_s), abcDigest);
    EXPECT_EQ(snapshot.entitledWorkIds, (QStringList{u"C"_s, u"a"_s, u"b"_s}));
    snapshot.firstName = u"Mara"_s;
    EXPECT_TRUE(snapshot.toJson().contains(R"("first_name":"Mara")"));
    // The token's own text must not appear anywhere in the written form.
    EXPECT_FALSE(snapshot.toJson().contains("abc"));
}

TEST(ReaderOfflineAuthorizationSnapshotTest, TheStoredTextReadsBackAsTheSameSnapshot)
{
    ReaderOfflineAuthorizationSnapshot snapshot = sample();
    snapshot.firstName = u"Mara"_s;
    snapshot.emailVerified = true;
    // The first name and verification flag differ from the sample, so values other than the
    // sample's also survive writing and reading back.
    EXPECT_EQ(ReaderOfflineAuthorizationSnapshot::fromJson(snapshot.toJson()), snapshot);
    EXPECT_EQ(snapshot.profile(),
              (ReaderAccountProfile{u"reader@lunveris.example"_s, u"Mara"_s, u"reader"_s, true}));
}

/// A stored text, as a change to the valid one, and whether it reads as a snapshot.
struct StoredCase {
    const char *name;
    QByteArray from;
    QByteArray to;
    bool valid;
};

void PrintTo(const StoredCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class StoredSnapshotTest : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredSnapshotTest, OnlyAValidTextIsASnapshot)
{
    QByteArray text = sample().toJson();
    // Guards each row against a change in the written form: if the text to replace no longer
    // occurs, the row fails here instead of testing unchanged text.
    ASSERT_TRUE(text.contains(GetParam().from)) << GetParam().from.toStdString();
    text.replace(GetParam().from, GetParam().to);
    EXPECT_EQ(ReaderOfflineAuthorizationSnapshot::fromJson(text).has_value(), GetParam().valid)
        << text.toStdString();
}

// Accepted: unknown members, no first name, and ids that are unsorted, repeated or absent.
// Rejected: a schema other than the integer 1, a digest not of 64 lowercase hex characters, or a
// blank email. Also rejected: a non-boolean email_verified, a first_name that is neither null nor
// text, an empty or non-text id, and anything after the closing brace. Unchanged swaps { for
// itself as the baseline.
INSTANTIATE_TEST_SUITE_P(
    Texts, StoredSnapshotTest,
    ::testing::Values(StoredCase{"Unchanged", "{", "{", true},
                      StoredCase{"FirstNameAbsent", R"("first_name":null,)", "", true},
                      StoredCase{"FirstNameText", R"("first_name":null)", R"("first_name":"Mara")", true},
                      StoredCase{"SchemaMissing", R"({"schema":1,)", R"({"extra":true,)", false},
                      StoredCase{"UnknownMemberBesides", R"("role")", R"("extra":[],"role")", true},
                      StoredCase{"IdsUnsortedAndRepeated", R"(["C","a","b"])", R"(["b","a","a"])", true},
                      StoredCase{"NoIds", R"(["C","a","b"])", "[]", true},
                      StoredCase{"SchemaTwo", R"("schema":1)", R"("schema":2)", false},
                      StoredCase{"SchemaAsDecimal", R"("schema":1)", R"("schema":1.0)", false},
                      StoredCase{"SchemaAsText", R"("schema":1)", R"("schema":"1")", false},
                      StoredCase{"DigestUpperCase", "ba7816bf", "BA7816BF", false},
                      StoredCase{"DigestTooShort", "ba7816bf", "ba7816b", false},
                      StoredCase{"EmailEmpty", R"("reader@lunveris.example")", R"("")", false},
                      StoredCase{"EmailBlank", R"("reader@lunveris.example")", R"("  ")", false},
                      StoredCase{"RoleMissing", R"("role":"reader",)", "", false},
                      StoredCase{"EmailVerifiedAsText", R"("email_verified":false)",
                                 R"("email_verified":"true")", false},
                      StoredCase{"FirstNameNumber", R"("first_name":null)", R"("first_name":5)", false},
                      StoredCase{"EmptyWorkId", R"(["C","a","b"])", R"(["C",""])", false},
                      StoredCase{"WorkIdNotText", R"(["C","a","b"])", R"(["C",7])", false},
                      StoredCase{"IdsNotAList", R"(["C","a","b"])", R"("C")", false},
                      StoredCase{"SyntaxError", "}", "", false},
                      StoredCase{"TrailingText", "}", "}x", false}),
    [](const ::testing::TestParamInfo<StoredCase> &info) { return std::string(info.param.name); });

TEST(ReaderOfflineAuthorizationSnapshotTest, ABlankFirstNameReadsAsNone)
{
    QByteArray text = sample().toJson();
    // A first name of only spaces still reads as a valid snapshot but as no first name, while a
    // blank email makes the whole text invalid.
    text.replace(R"("first_name":null)", R"("first_name":"  ")");
    const auto snapshot = ReaderOfflineAuthorizationSnapshot::fromJson(text);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->firstName, std::nullopt);
}

} // namespace
} // namespace lunveris
