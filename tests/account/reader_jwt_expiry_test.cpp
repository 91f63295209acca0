/*
 * Checks that readerJwtExpiry reads the exp claim from a token's middle part as an optional UTC
 * instant. The table builds most tokens by encoding a JSON payload between a fixed header and
 * signature. It covers whole, fractional and exponent seconds, missing Base64 padding, and the
 * shapes, payloads and exp values that give no expiry. A separate test pins the largest exp still
 * accepted. Results are compared as ISO-8601 text with milliseconds.
 */
#include "account/reader_jwt_expiry.h"

#include "platform/base64.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

/// A token whose payload is the given bytes, URL-safe Base64 without padding, as issuers write it.
QString tokenWithPayload(const QByteArray &payload)
{
    // Only the middle part comes from the argument; the header and signature are the same fixed
    // text in every token built here.
    return u"eyJhbGciOiJIUzI1NiJ9."_s + encodeBase64(payload, Base64Variant::urlSafeUnpadded) +
           u".c2lnbmF0dXJl"_s;
}

struct ExpiryCase {
    const char *name;
    QString token;
    /// The expiry as ISO-8601 text, or nothing.
    std::optional<QString> expected;
};

// gtest finds this through argument lookup when it prints a failing row, so the row shows by its
// name.
void PrintTo(const ExpiryCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class ReaderJwtExpiryTest : public ::testing::TestWithParam<ExpiryCase> {};

TEST_P(ReaderJwtExpiryTest, TheExpiryIsReadFromThePayload)
{
    const std::optional<UtcInstant> expiry = readerJwtExpiry(GetParam().token);
    // Mapping the instant to its text lets an expected nullopt and an expected time go through one
    // comparison.
    EXPECT_EQ(expiry ? std::optional<QString>(expiry->toIso8601()) : std::nullopt, GetParam().expected);
}

// Worked values: 1767225600 s is 2026-01-01T00:00:00Z, and 1.7672256e9 is the same number.
// 1767225600.1236 carries 123.6 ms and rounds to .124, while .1234 gives .123. Exp 100 is
// 00:01:40. No expiry comes from a zero, negative, text or out-of-range exp. The same holds for a
// payload that is not a JSON object, not UTF-8 or starts with a byte order mark. It also holds for
// a payload holding + or /, one of 13 characters (no Base64 length), or a token of other than
// three parts.
INSTANTIATE_TEST_SUITE_P(
    Tokens, ReaderJwtExpiryTest,
    ::testing::Values(
        ExpiryCase{"IntegerSeconds", tokenWithPayload(R"({"sub":"a","exp":1767225600})"),
                   u"2026-01-01T00:00:00.000Z"_s},
        ExpiryCase{"FractionToTheNearestMillisecond", tokenWithPayload(R"({"exp":1767225600.1236})"),
                   u"2026-01-01T00:00:00.124Z"_s},
        ExpiryCase{"FractionRoundedDown", tokenWithPayload(R"({"exp":1767225600.1234})"),
                   u"2026-01-01T00:00:00.123Z"_s},
        ExpiryCase{"ExponentForm", tokenWithPayload(R"({"exp":1.7672256e9})"), u"2026-01-01T00:00:00.000Z"_s},
        // {"exp":10} needs two padding characters, {"exp":100} one: both are restored.
        ExpiryCase{"TwoPaddingCharactersMissing", tokenWithPayload(R"({"exp":10})"),
                   u"1970-01-01T00:00:10.000Z"_s},
        ExpiryCase{"OnePaddingCharacterMissing", tokenWithPayload(R"({"exp":100})"),
                   u"1970-01-01T00:01:40.000Z"_s},
        ExpiryCase{"PaddingPresent",
                   u"h."_s + encodeBase64(R"({"exp":10})", Base64Variant::urlSafe) + u".s"_s,
                   u"1970-01-01T00:00:10.000Z"_s},
        ExpiryCase{"EmptySignature", tokenWithPayload(R"({"exp":10})").section(u'.', 0, 1) + u'.',
                   u"1970-01-01T00:00:10.000Z"_s},
        ExpiryCase{"ExpAsText", tokenWithPayload(R"({"exp":"1767225600"})"), std::nullopt},
        ExpiryCase{"ExpMissing", tokenWithPayload(R"({"sub":"a"})"), std::nullopt},
        ExpiryCase{"ExpNull", tokenWithPayload(R"({"exp":null})"), std::nullopt},
        ExpiryCase{"ExpZero", tokenWithPayload(R"({"exp":0})"), std::nullopt},
        ExpiryCase{"ExpNegative", tokenWithPayload(R"({"exp":-5})"), std::nullopt},
        ExpiryCase{"ExpBeyondTheDateRange", tokenWithPayload(R"({"exp":8640000000001})"), std::nullopt},
        ExpiryCase{"ExpHuge", tokenWithPayload(R"({"exp":1e300})"), std::nullopt},
        ExpiryCase{"ExpBeyond64Bits", tokenWithPayload(R"({"exp":123456789012345678901234567890})"),
                   std::nullopt},
        ExpiryCase{"PayloadAList", tokenWithPayload(R"([{"exp":10}])"), std::nullopt},
        ExpiryCase{"PayloadNotJson", tokenWithPayload("exp=10"), std::nullopt},
        ExpiryCase{"PayloadNotUtf8", tokenWithPayload("{\"exp\":10,\"n\":\"\xff\"}"), std::nullopt},
        ExpiryCase{"PayloadWithByteOrderMark", tokenWithPayload("\xEF\xBB\xBF{\"exp\":10}"), std::nullopt},
        ExpiryCase{"PayloadInStandardBase64", u"h.eyJleHAiOjEwfQ+/.s"_s, std::nullopt},
        ExpiryCase{"PayloadOfImpossibleLength", u"h.eyJleHAiOjEwf.s"_s, std::nullopt},
        ExpiryCase{"TwoParts", tokenWithPayload(R"({"exp":10})").section(u'.', 0, 1), std::nullopt},
        ExpiryCase{"FourParts", tokenWithPayload(R"({"exp":10})") + u".more"_s, std::nullopt},
        ExpiryCase{"NoToken", u"opaque-token"_s, std::nullopt}),
    [](const ::testing::TestParamInfo<ExpiryCase> &info) { return std::string(info.param.name); });

TEST(ReaderJwtExpiryBoundaryTest, TheLastInstantOfTheDateRangeIsAnExpiry)
{
    // 8640000000000 s is the last accepted value; the ExpBeyondTheDateRange row shows that one
    // second more gives no expiry.
    const std::optional<UtcInstant> expiry = readerJwtExpiry(tokenWithPayload(R"({"exp":8640000000000})"));
    ASSERT_TRUE(expiry);
    // The instant counts microseconds, so 8,640,000,000,000 s reads as 8.64e18, still under the
    // signed 64-bit maximum of about 9.22e18.
    EXPECT_EQ(expiry->microseconds(), 8'640'000'000'000'000'000);
}

} // namespace
} // namespace lunveris
