/*
 * Exercises UtcInstant, a signed microsecond count since the Unix epoch, through its ISO-8601
 * writer and parser, its construction from civil fields and its arithmetic. Formatting cases are
 * written and then parsed back, so the writer and parser must agree on the canonical text. Parse
 * and reject cases go through both parseIso8601, which throws FormatError, and tryParseIso8601,
 * which returns no value. An Iso8601Grammar passed to the parser widens or narrows the accepted
 * forms: offsets, local time, dates alone and fraction digit limits. Range failures in writing and
 * in arithmetic surface as a StateError with one message.
 */
#include "platform/utc_instant.h"

#include "platform/errors.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <limits>

namespace lunveris {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t march2025Noon = 1'740'830'400'000'000; // 2025-03-01T12:00:00Z
// Midnight opening year 0000, the earliest instant the four-digit writer accepts: 62'167'219'200
// seconds is 719'528 days of 86'400 seconds before the epoch.
constexpr std::int64_t firstOfYear0 = -62'167'219'200'000'000;
// The last microsecond of 9999-12-31, the latest instant the writer accepts.
constexpr std::int64_t lastOfYear9999 = 253'402'300'799'999'999;

// Pairs a text with its microsecond count; reject cases leave microseconds at zero, unused.
struct Case {
    const char *name;
    const char *text;
    std::int64_t microseconds;
};

std::string caseName(const testing::TestParamInfo<Case> &info)
{
    return info.param.name;
}

// Persisted timestamps: three fractional digits, six when the microseconds are not a whole millisecond.
class UtcInstantFormatTest : public testing::TestWithParam<Case> {};

TEST_P(UtcInstantFormatTest, WritesTheCanonicalTextAndReadsItBack)
{
    const UtcInstant instant = UtcInstant::fromMicroseconds(GetParam().microseconds);
    EXPECT_EQ(instant.toIso8601(), QString::fromLatin1(GetParam().text));
    // Parsing the written text back means every instant listed must survive a full round trip with
    // no lost microseconds.
    EXPECT_EQ(UtcInstant::parseIso8601(instant.toIso8601()), instant);
}

// Milliseconds adds 250'000 µs, a whole number of milliseconds, so three digits ".250" are
// written. Microseconds adds 250, which is not, so six digits ".000250" are written. BeforeEpoch
// at -1000 must floor to the previous second, giving 23:59:59.999 rather than a negative fraction.
// The leap cases cover a year divisible by 4, one divisible by 400, and 1900, which is divisible
// by 100 only.
INSTANTIATE_TEST_SUITE_P(
    Instants, UtcInstantFormatTest,
    testing::Values(Case{"Epoch", "1970-01-01T00:00:00.000Z", 0},
                    Case{"WholeSecond", "2025-03-01T12:00:00.000Z", march2025Noon},
                    Case{"Milliseconds", "2025-03-01T12:00:00.250Z", march2025Noon + 250'000},
                    Case{"Microseconds", "2025-03-01T12:00:00.000250Z", march2025Noon + 250},
                    Case{"OneMicrosecond", "2025-03-01T12:00:00.000001Z", march2025Noon + 1},
                    Case{"LastMicrosecond", "2025-03-01T12:00:00.999999Z", march2025Noon + 999'999},
                    Case{"BeforeEpoch", "1969-12-31T23:59:59.999Z", -1000},
                    Case{"LeapDay2024", "2024-02-29T23:59:59.000Z", 1'709'251'199'000'000},
                    Case{"LeapDay2000", "2000-02-29T00:00:00.000Z", 951'782'400'000'000},
                    Case{"NoLeapDay1900", "1900-03-01T00:00:00.000Z", -2'203'891'200'000'000},
                    Case{"FirstOfYear1", "0001-01-01T00:00:00.000Z", -62'135'596'800'000'000},
                    Case{"FirstOfYear0", "0000-01-01T00:00:00.000Z", firstOfYear0},
                    Case{"LastOfYear9999", "9999-12-31T23:59:59.999999Z", lastOfYear9999}),
    caseName);

TEST(UtcInstantTest, RefusesToWriteYearsBeyondFourDigits)
{
    // Each value lies just outside years 0000 to 9999, or at the int64 minimum; the instant itself
    // is built, and only writing it fails.
    for (const std::int64_t microseconds :
         {firstOfYear0 - 1, lastOfYear9999 + 1, std::numeric_limits<std::int64_t>::min()}) {
        try {
            UtcInstant::fromMicroseconds(microseconds).toIso8601();
            ADD_FAILURE() << microseconds;
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Time value out of range."));
        }
    }
}

class UtcInstantParseTest : public testing::TestWithParam<Case> {};

TEST_P(UtcInstantParseTest, ReadsTheInstant)
{
    // These texts need not be canonical, so only the parsed count is compared and no round trip is
    // made.
    EXPECT_EQ(UtcInstant::parseIso8601(QString::fromUtf8(GetParam().text)).microseconds(),
              GetParam().microseconds);
}

// One to nine fraction digits are read. ".1234567" keeps 123'456 µs, and LastSecondOfDay is 11 h
// 59 min 59 s after noon, 43'199 seconds.
INSTANTIATE_TEST_SUITE_P(
    Valid, UtcInstantParseTest,
    testing::Values(Case{"NoFraction", "2025-03-01T12:00:00Z", march2025Noon},
                    Case{"OneDigit", "2025-03-01T12:00:00.5Z", march2025Noon + 500'000},
                    Case{"ThreeDigits", "2025-03-01T12:00:00.250Z", march2025Noon + 250'000},
                    Case{"SixDigits", "2025-03-01T12:00:00.000250Z", march2025Noon + 250},
                    // Beyond microseconds the digits are truncated, never rounded up into the next one.
                    Case{"SevenDigitsTruncated", "2025-03-01T12:00:00.1234567Z", march2025Noon + 123'456},
                    Case{"NineNinesTruncated", "2025-03-01T12:00:00.999999999Z", march2025Noon + 999'999},
                    Case{"LeapDay", "2024-02-29T23:59:59Z", 1'709'251'199'000'000},
                    Case{"LastSecondOfDay", "2025-03-01T23:59:59Z", march2025Noon + 43'199'000'000},
                    Case{"FirstOfYear0", "0000-01-01T00:00:00Z", firstOfYear0},
                    Case{"LastOfYear9999", "9999-12-31T23:59:59.999999Z", lastOfYear9999}),
    caseName);

class UtcInstantRejectTest : public testing::TestWithParam<Case> {};

TEST_P(UtcInstantRejectTest, ThrowsAFormatError)
{
    const QString text = QString::fromUtf8(GetParam().text);
    try {
        UtcInstant::parseIso8601(text);
        FAIL() << "accepted " << GetParam().text;
    } catch (const FormatError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Invalid ISO-8601 date-time."));
    }
    // Both entry points must refuse the same inputs, one by throwing and the other by returning no
    // value.
    EXPECT_EQ(UtcInstant::tryParseIso8601(text), std::nullopt);
}

// Under the default grammar a text needs a four-digit year and the extended form with dashes and
// colons. T and Z must be uppercase, seconds are required, and no offset or surrounding space is
// allowed. Any fraction needs one to nine ASCII digits after a point. Calendar checks apply each
// month's length with leap rules, hours 0 to 23, and no second 60. Non-ASCII digits are refused
// even where they are decimal digits.
INSTANTIATE_TEST_SUITE_P(
    Invalid, UtcInstantRejectTest,
    testing::Values(
        Case{"Empty", "", 0}, Case{"Word", "yesterday", 0}, Case{"DateOnly", "2025-03-01", 0},
        Case{"NoZone", "2025-03-01T12:00:00", 0}, Case{"LowercaseT", "2025-03-01t12:00:00Z", 0},
        Case{"LowercaseZ", "2025-03-01T12:00:00z", 0}, Case{"SpaceSeparator", "2025-03-01 12:00:00Z", 0},
        Case{"Offset", "2025-03-01T12:00:00+00:00", 0}, Case{"OffsetAfterZ", "2025-03-01T12:00:00Z+01:00", 0},
        Case{"TrailingSpace", "2025-03-01T12:00:00Z ", 0}, Case{"LeadingSpace", " 2025-03-01T12:00:00Z", 0},
        Case{"NoMinutesSeconds", "2025-03-01T12Z", 0}, Case{"NoSeconds", "2025-03-01T12:00Z", 0},
        Case{"ShortYear", "25-03-01T12:00:00Z", 0}, Case{"FiveDigitYear", "12025-03-01T12:00:00Z", 0},
        Case{"SignedYear", "+2025-03-01T12:00:00Z", 0}, Case{"BasicFormat", "20250301T120000Z", 0},
        Case{"SingleDigitMonth", "2025-3-01T12:00:00Z", 0}, Case{"MonthZero", "2025-00-01T12:00:00Z", 0},
        Case{"Month13", "2025-13-01T12:00:00Z", 0}, Case{"DayZero", "2025-03-00T12:00:00Z", 0},
        Case{"April31", "2025-04-31T12:00:00Z", 0}, Case{"February29NonLeap", "2025-02-29T12:00:00Z", 0},
        Case{"February29Of1900", "1900-02-29T12:00:00Z", 0}, Case{"February30", "2024-02-30T12:00:00Z", 0},
        Case{"Hour24", "2025-03-01T24:00:00Z", 0}, Case{"Minute60", "2025-03-01T12:60:00Z", 0},
        Case{"LeapSecond", "2016-12-31T23:59:60Z", 0}, Case{"EmptyFraction", "2025-03-01T12:00:00.Z", 0},
        Case{"TenFractionDigits", "2025-03-01T12:00:00.1234567890Z", 0},
        Case{"CommaFraction", "2025-03-01T12:00:00,5Z", 0},
        Case{"ArabicIndicDigit", "2025-03-01T12:00:0\u0660Z", 0},
        Case{"FullwidthDigit", "\uFF12025-03-01T12:00:00Z", 0}),
    caseName);

TEST(UtcInstantTest, ReadsOffsetsWhenTheGrammarAllowsThem)
{
    // Offsets must take the +hh:mm form with hours below 24 and minutes below 60; "Z" stays
    // accepted, but not together with an offset.
    const Iso8601Grammar grammar{.zone = Iso8601Grammar::Zone::utcOrOffset};
    EXPECT_EQ(UtcInstant::parseIso8601(u"2025-03-01T14:00:00+02:00", grammar).microseconds(), march2025Noon);
    // 00:30:00.5 at -05:30 is 06:00:00.5 UTC, six hours before noon plus half a second.
    EXPECT_EQ(UtcInstant::parseIso8601(u"2025-03-01T00:30:00.5-05:30", grammar).microseconds(),
              march2025Noon - 6 * 3'600'000'000 + 500'000); // 06:00:00.5Z
    EXPECT_EQ(UtcInstant::parseIso8601(u"2025-03-01T12:00:00Z", grammar).microseconds(), march2025Noon);
    // "+00:01" on the first instant of year 0 gives one minute before it, and "-00:01" on the last
    // second of 9999 gives one minute after, although every written field is in range.
    for (const char16_t *text :
         {u"2025-03-01T12:00:00", u"2025-03-01T12:00:00+0200", u"2025-03-01T12:00:00+02",
          u"2025-03-01T12:00:00+24:00", u"2025-03-01T12:00:00+02:60", u"2025-03-01T12:00:00+02:00Z",
          // An offset must not carry the instant out of the four-digit years.
          u"0000-01-01T00:00:00+00:01", u"9999-12-31T23:59:59-00:01"}) {
        EXPECT_EQ(UtcInstant::tryParseIso8601(text, grammar), std::nullopt)
            << QStringView(text).toString().toStdString();
    }
}

TEST(UtcInstantTest, ReadsATextWithoutZoneAsLocalTimeWhenAllowed)
{
    const Iso8601Grammar grammar{.zone = Iso8601Grammar::Zone::utcOffsetOrLocal, .allowDateOnly = true};
    // QDateTime counts milliseconds, so the expectation is built in whole milliseconds and the 250
    // µs of the first text is added separately. The result depends on the machine's time zone,
    // which parser and QDateTime must resolve alike.
    const auto localMicroseconds = [](QDate date, QTime time) {
        return QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch() * 1000;
    };
    EXPECT_EQ(UtcInstant::parseIso8601(u"2025-03-01T12:00:00.000250", grammar).microseconds(),
              localMicroseconds(QDate(2025, 3, 1), QTime(12, 0)) + 250);
    // Under this grammar a date alone becomes local midnight, not UTC midnight.
    EXPECT_EQ(UtcInstant::parseIso8601(u"2025-03-01", grammar).microseconds(),
              localMicroseconds(QDate(2025, 3, 1), QTime(0, 0)));
    // An explicit offset still takes precedence over local time.
    EXPECT_EQ(UtcInstant::parseIso8601(u"2025-03-01T14:00:00+02:00", grammar).microseconds(), march2025Noon);
    // A date alone is still checked against the calendar: 2025 is not a leap year.
    EXPECT_EQ(UtcInstant::tryParseIso8601(u"2025-02-29", grammar), std::nullopt);
}

TEST(UtcInstantTest, ReadsADateAloneAsUtcMidnightUnlessLocalTimeIsAllowed)
{
    const Iso8601Grammar grammar{.allowDateOnly = true};
    // 43'200'000'000 µs is twelve hours, taking the noon constant back to UTC midnight of the same
    // day.
    EXPECT_EQ(UtcInstant::parseIso8601(u"2025-03-01", grammar).microseconds(),
              march2025Noon - 43'200'000'000);
    // A zone designator without a time is refused even when dates alone are allowed.
    EXPECT_EQ(UtcInstant::tryParseIso8601(u"2025-03-01Z", grammar), std::nullopt);
}

TEST(UtcInstantTest, HonoursTheFractionDigitLimits)
{
    const Iso8601Grammar milliseconds{.minimumFractionDigits = 3, .maximumFractionDigits = 6};
    EXPECT_EQ(UtcInstant::parseIso8601(u"2025-03-01T12:00:00.250Z", milliseconds).microseconds(),
              march2025Noon + 250'000);
    EXPECT_EQ(UtcInstant::parseIso8601(u"2025-03-01T12:00:00.000250Z", milliseconds).microseconds(),
              march2025Noon + 250);
    // No fraction, two digits and seven digits all fall outside three to six. The seven-digit text
    // is refused here rather than truncated as under the default grammar.
    for (const char16_t *text :
         {u"2025-03-01T12:00:00Z", u"2025-03-01T12:00:00.25Z", u"2025-03-01T12:00:00.0002500Z"}) {
        EXPECT_EQ(UtcInstant::tryParseIso8601(text, milliseconds), std::nullopt)
            << QStringView(text).toString().toStdString();
    }
}

TEST(UtcInstantTest, BuildsFromCivilFieldsAndRefusesInvalidOnes)
{
    EXPECT_EQ(UtcInstant::fromCivil(2025, 3, 1, 12).microseconds(), march2025Noon);
    // The seventh argument is microseconds within the second, adding 250 µs to noon.
    EXPECT_EQ(UtcInstant::fromCivil(2025, 3, 1, 12, 0, 0, 250).microseconds(), march2025Noon + 250);
    try {
        UtcInstant::fromCivil(2023, 2, 29);
        FAIL();
    } catch (const FormatError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Invalid calendar date or time."));
    }
    // Year 10000 is refused here as a FormatError, whereas writing an out-of-range instant is a
    // StateError.
    EXPECT_THROW(UtcInstant::fromCivil(10'000, 1, 1), FormatError);
    // One million microseconds would be a whole second and is refused rather than carried into the
    // seconds.
    EXPECT_THROW(UtcInstant::fromCivil(2025, 3, 1, 0, 0, 0, 1'000'000), FormatError);
}

TEST(UtcInstantTest, MovesByDurationsAndMeasuresDistances)
{
    const UtcInstant noon = UtcInstant::fromMicroseconds(march2025Noon);
    EXPECT_EQ((noon + 600s).toIso8601(), QStringLiteral("2025-03-01T12:10:00.000Z"));
    EXPECT_EQ((noon - 24h * 7).toIso8601(), QStringLiteral("2025-02-22T12:00:00.000Z"));
    EXPECT_EQ((noon + 1ms - 1us).toIso8601(), QStringLiteral("2025-03-01T12:00:00.000999Z"));
    // 365 days from 2025-03-01 reach 2026-03-01, since February 2026 has no 29th, so 366 days land
    // on 2026-03-02.
    EXPECT_EQ((noon + std::chrono::days(366)).toIso8601(), QStringLiteral("2026-03-02T12:00:00.000Z"));
    // Subtracting instants yields a std::chrono::microseconds distance, negative when the left
    // operand is earlier.
    EXPECT_EQ(noon + 600s - noon, std::chrono::microseconds(600'000'000));
    EXPECT_EQ(noon - (noon + 1s), std::chrono::microseconds(-1'000'000));
    EXPECT_LT(noon, noon + 1us);
    EXPECT_GT(noon, noon - 1us);
    EXPECT_EQ(noon, UtcInstant::parseIso8601(u"2025-03-01T12:00:00Z"));
    // A default-constructed instant is the epoch.
    EXPECT_EQ(UtcInstant(), UtcInstant::fromMicroseconds(0));
}

// Arithmetic on instants from outside (a stored time plus a policy's validity) must not wrap around.
TEST(UtcInstantTest, ThrowsInsteadOfOverflowing)
{
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    const UtcInstant latest = UtcInstant::fromMicroseconds(max);
    const UtcInstant earliest = UtcInstant::fromMicroseconds(min);
    const auto expectOutOfRange = [](auto operation) {
        try {
            operation();
            ADD_FAILURE() << "no overflow reported";
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Time value out of range."));
        }
    };
    expectOutOfRange([&] { return latest + 1us; });
    expectOutOfRange([&] { return earliest - 1us; });
    expectOutOfRange([&] { return earliest + std::chrono::microseconds(-1); });
    expectOutOfRange([&] { return latest - std::chrono::microseconds(min); });
    // max / 1000 seconds is about a thousand times the int64 microsecond range, so converting the
    // duration itself must be checked, not only the final sum.
    expectOutOfRange([&] { return UtcInstant() + std::chrono::seconds(max / 1000); });
    // hours(min / 1000) is a huge negative duration; subtracting it would add a count far beyond
    // max.
    expectOutOfRange([&] { return UtcInstant() - std::chrono::hours(min / 1000); });
    // The distance between the two extremes exceeds the int64 range in either order, so both
    // subtractions must throw.
    expectOutOfRange([&] { return latest - earliest; });
    expectOutOfRange([&] { return earliest - latest; });
    // Steps that stay in range succeed up to the limits, and the distance from the epoch to latest
    // is exactly max.
    EXPECT_EQ((latest - 1us).microseconds(), max - 1);
    EXPECT_EQ((earliest + 1us).microseconds(), min + 1);
    EXPECT_EQ(latest - UtcInstant(), std::chrono::microseconds(max));
}

TEST(UtcInstantTest, NowReadsTheSystemClockWithMicroseconds)
{
    using std::chrono::floor;
    using std::chrono::microseconds;
    using std::chrono::system_clock;
    // The instant must fall between two clock reads taken around it. Both bounds are floored to
    // whole microseconds, the unit microseconds() reports.
    const auto before = floor<microseconds>(system_clock::now().time_since_epoch()).count();
    const UtcInstant now = UtcInstant::now();
    const auto after = floor<microseconds>(system_clock::now().time_since_epoch()).count();
    EXPECT_GE(now.microseconds(), before);
    EXPECT_LE(now.microseconds(), after);
}

} // namespace
} // namespace lunveris
