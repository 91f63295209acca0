/*
 * Represents UTC instants as signed microseconds since the Unix epoch, and converts them to and
 * from proleptic Gregorian fields, ISO-8601 text and chrono durations. Calendar arithmetic goes
 * through daysFromCivil and civilFromDays; QDate is used only when fields must be read as the
 * system's local time. Parsing runs a FieldReader over the text under an Iso8601Grammar and yields
 * microseconds or nullopt. tryParseIso8601 then refuses results outside the years 0000..9999, and
 * parseIso8601 turns nullopt into a FormatError. Formatting and the arithmetic operators check
 * range or overflow first and throw StateError.
 */
#include "platform/utc_instant.h"

#include "platform/errors.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace lunveris {

namespace {

constexpr std::int64_t microsecondsPerSecond = 1'000'000;
constexpr std::int64_t microsecondsPerMinute = 60 * microsecondsPerSecond;
constexpr std::int64_t microsecondsPerHour = 60 * microsecondsPerMinute;
constexpr std::int64_t microsecondsPerDay = 24 * microsecondsPerHour;
// The Julian day number of 1970-01-01, which lets QDate receive a date without going through its
// own year numbering.
constexpr std::int64_t julianDayOfEpoch = 2'440'588;

const QString invalidDateTimeMessage = QStringLiteral("Invalid ISO-8601 date-time.");

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil): the year is
// shifted to start in March so that the leap day falls at the end of it.
constexpr std::int64_t daysFromCivil(std::int64_t year, int month, int day)
{
    // For example, 2000-03-01 has no shift, era 5, yearOfEra 0 and dayOfYear 0, so 5 * 146'097 -
    // 719'468 = 11'017. Here 146'097 is the length of a 400-year cycle in days, and 719'468 is the
    // number of days from 0000-03-01 to 1970-01-01.
    year -= month <= 2 ? 1 : 0;
    // The bias of 399 makes the division floor instead of truncate, so year -1 falls in era -1.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // Months count from March as 0 to February as 11; (153 * m + 2) / 5 is the day of the year on
    // which month m starts, for example 306 for January.
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + dayOfEra - 719'468;
}

struct CivilDate {
    std::int64_t year;
    int month;
    int day;
};

// The inverse of daysFromCivil (H. Hinnant's civil_from_days).
constexpr CivilDate civilFromDays(std::int64_t days)
{
    // Trace for days 0: 719'468 gives era 4, dayOfEra 135'080, yearOfEra 369, dayOfYear 306 and
    // shiftedMonth 10, which is 1970-01-01.
    days += 719'468;
    const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const std::int64_t dayOfEra = days - era * 146'097;
    // Removing the leap days contained in dayOfEra leaves whole 365-day years, 0..399 within the
    // era.
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    // January and February belong to the March-based year that began in the previous civil year,
    // hence the +1.
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr bool isLeapYear(std::int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr int daysInMonth(std::int64_t year, int month)
{
    constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Month must be 1..12; isValid checks the month before it calls here.
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

// The instants that four-digit years can name.
constexpr std::int64_t earliestMicroseconds = daysFromCivil(0, 1, 1) * microsecondsPerDay;
// This is one microsecond before 10000-01-01, so 9999-12-31T23:59:59.999999Z is the latest
// instant.
constexpr std::int64_t latestMicroseconds = daysFromCivil(10'000, 1, 1) * microsecondsPerDay - 1;

static_assert(daysFromCivil(1970, 1, 1) == 0);
static_assert(daysFromCivil(2000, 3, 1) == 11'017);
static_assert(civilFromDays(daysFromCivil(2024, 2, 29)).day == 29);

constexpr bool isRepresentable(std::int64_t microseconds)
{
    return microseconds >= earliestMicroseconds && microseconds <= latestMicroseconds;
}

struct CivilTime {
    std::int64_t year = 0;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
};

bool isValid(const CivilTime &civil)
{
    // Second stops at 59, so a leap second is refused. Day is checked against the month's real
    // length, so 2023-02-29 fails and 2024-02-29 passes.
    return civil.year >= 0 && civil.year <= 9999 && civil.month >= 1 && civil.month <= 12 && civil.day >= 1 &&
           civil.day <= daysInMonth(civil.year, civil.month) && civil.hour >= 0 && civil.hour <= 23 &&
           civil.minute >= 0 && civil.minute <= 59 && civil.second >= 0 && civil.second <= 59 &&
           civil.microsecond >= 0 && civil.microsecond < microsecondsPerSecond;
}

// Microseconds since the epoch of valid fields read as UTC; four-digit years keep this far from overflow.
std::int64_t utcMicroseconds(const CivilTime &civil)
{
    // For example, 1970-01-02T01:00:00 gives 86'400'000'000 + 3'600'000'000 = 90'000'000'000.
    return daysFromCivil(civil.year, civil.month, civil.day) * microsecondsPerDay +
           civil.hour * microsecondsPerHour + civil.minute * microsecondsPerMinute +
           civil.second * microsecondsPerSecond + civil.microsecond;
}

// The same fields read as the system's local time; nullopt where the system cannot place them.
std::optional<std::int64_t> localMicroseconds(const CivilTime &civil)
{
    // From the Julian day, since QDate has no year 0 while ISO-8601 years do.
    const QDate date =
        QDate::fromJulianDay(daysFromCivil(civil.year, civil.month, civil.day) + julianDayOfEpoch);
    // QTime gets no sub-second part; the microseconds are added back after the conversion.
    const QDateTime local(date, QTime(civil.hour, civil.minute, civil.second), Qt::LocalTime);
    if (!local.isValid()) {
        return std::nullopt;
    }
    // Whole milliseconds times 1000, plus the field's microseconds, restores full precision.
    return local.toMSecsSinceEpoch() * 1000 + civil.microsecond;
}

/// Reads the fixed-width ASCII fields of an ISO-8601 text from left to right.
class FieldReader {
public:
    explicit FieldReader(QStringView text) : _text(text) {}

    bool atEnd() const { return _position == _text.size(); }

    /// Consumes c when it is next; exact, so "t" never stands for "T".
    bool accept(char16_t c)
    {
        if (atEnd() || _text[_position] != c) {
            return false;
        }
        ++_position;
        return true;
    }

    /// Consumes a "+" (sign 1) or "-" (sign -1) when one is next.
    bool sign(int &sign)
    {
        sign = accept(u'+') ? 1 : accept(u'-') ? -1 : 0;
        return sign != 0;
    }

    /// Reads exactly count ASCII digits; QChar::isDigit would also take other scripts' digits.
    bool digits(int count, int &value)
    {
        // A failed read leaves the position after the digits it consumed; each caller then
        // abandons the whole text.
        value = 0;
        for (int i = 0; i < count; ++i) {
            if (!isAsciiDigitAt(_position)) {
                return false;
            }
            value = value * 10 + (_text[_position].unicode() - u'0');
            ++_position;
        }
        return true;
    }

    /// Reads a fraction's digits, at least one; the value is in microseconds, later digits truncated.
    int fraction(int &microseconds)
    {
        int count = 0;
        microseconds = 0;
        // For example, ".5" gives 500'000, and ".1234567" gives 123'456 with a count of 7.
        while (isAsciiDigitAt(_position)) {
            if (count < 6) {
                microseconds = microseconds * 10 + (_text[_position].unicode() - u'0');
            }
            ++count;
            ++_position;
        }
        for (int i = count; i < 6; ++i) {
            microseconds *= 10;
        }
        // The count includes truncated digits, so the grammar's maximum is tested against what the
        // text actually held.
        return count;
    }

private:
    bool isAsciiDigitAt(qsizetype position) const
    {
        return position < _text.size() && _text[position] >= u'0' && _text[position] <= u'9';
    }

    QStringView _text;
    qsizetype _position = 0;
};

std::optional<std::int64_t> parseMicroseconds(QStringView text, const Iso8601Grammar &grammar)
{
    FieldReader reader(text);
    CivilTime civil;
    // Read into an int because digits writes an int, while CivilTime keeps the year as int64.
    int year = 0;
    if (!reader.digits(4, year) || !reader.accept(u'-') || !reader.digits(2, civil.month) ||
        !reader.accept(u'-') || !reader.digits(2, civil.day)) {
        return std::nullopt;
    }
    civil.year = year;

    if (reader.atEnd()) {
        if (!grammar.allowDateOnly || !isValid(civil)) {
            return std::nullopt;
        }
        if (grammar.zone == Iso8601Grammar::Zone::utcOffsetOrLocal) {
            return localMicroseconds(civil);
        }
        return utcMicroseconds(civil);
    }

    if (!reader.accept(u'T') || !reader.digits(2, civil.hour) || !reader.accept(u':') ||
        !reader.digits(2, civil.minute) || !reader.accept(u':') || !reader.digits(2, civil.second)) {
        return std::nullopt;
    }
    // Without a '.', fractionDigits stays 0, so a minimum above 0 refuses the text below; a '.'
    // with no digits is refused at once.
    int fractionDigits = 0;
    if (reader.accept(u'.')) {
        fractionDigits = reader.fraction(civil.microsecond);
        if (fractionDigits == 0) {
            return std::nullopt;
        }
    }
    if (fractionDigits < grammar.minimumFractionDigits || fractionDigits > grammar.maximumFractionDigits) {
        return std::nullopt;
    }
    if (!isValid(civil)) {
        return std::nullopt;
    }

    std::int64_t result = 0;
    if (reader.accept(u'Z')) {
        result = utcMicroseconds(civil);
    } else if (grammar.zone == Iso8601Grammar::Zone::utcOffsetOrLocal && reader.atEnd()) {
        return localMicroseconds(civil);
    } else if (int sign = 0; grammar.zone != Iso8601Grammar::Zone::utcOnly && reader.sign(sign)) {
        int offsetHours = 0;
        int offsetMinutes = 0;
        // Offsets must be HH:MM, so "+02" and "+0200" fail.
        if (!reader.digits(2, offsetHours) || !reader.accept(u':') || !reader.digits(2, offsetMinutes) ||
            offsetHours > 23 || offsetMinutes > 59) {
            return std::nullopt;
        }
        // For example, +02:00 is sign 1 and 7'200'000'000 µs, so 10:00:00+02:00 lands on
        // 08:00:00Z.
        const std::int64_t offset = offsetHours * microsecondsPerHour + offsetMinutes * microsecondsPerMinute;
        // The text names local time at that offset from UTC, so UTC is the local time minus the offset.
        result = utcMicroseconds(civil) - sign * offset;
    } else {
        return std::nullopt;
    }
    // Anything left after the zone, such as trailing spaces, refuses the whole text.
    if (!reader.atEnd()) {
        return std::nullopt;
    }
    return result;
}

[[noreturn]] void throwOutOfRange()
{
    throw StateError(QStringLiteral("Time value out of range."));
}

} // namespace

UtcInstant UtcInstant::now()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    // floor keeps pre-epoch clock values on the earlier microsecond instead of rounding toward
    // zero.
    return fromMicroseconds(std::chrono::floor<std::chrono::microseconds>(sinceEpoch).count());
}

UtcInstant UtcInstant::fromCivil(int year, int month, int day, int hour, int minute, int second,
                                 int microsecond)
{
    const CivilTime civil{year, month, day, hour, minute, second, microsecond};
    if (!isValid(civil)) {
        throw FormatError(QStringLiteral("Invalid calendar date or time."));
    }
    return fromMicroseconds(utcMicroseconds(civil));
}

UtcInstant UtcInstant::parseIso8601(QStringView text, const Iso8601Grammar &grammar)
{
    if (const auto instant = tryParseIso8601(text, grammar)) {
        return *instant;
    }
    throw FormatError(invalidDateTimeMessage);
}

std::optional<UtcInstant> UtcInstant::tryParseIso8601(QStringView text, const Iso8601Grammar &grammar)
{
    const auto microseconds = parseMicroseconds(text, grammar);
    // An offset or the local zone can carry the first or last day of the range across its edge.
    if (!microseconds || !isRepresentable(*microseconds)) {
        return std::nullopt;
    }
    return fromMicroseconds(*microseconds);
}

QString UtcInstant::toIso8601() const
{
    if (!isRepresentable(_microseconds)) {
        throwOutOfRange();
    }
    // The range check keeps the value non-negative after the shift, so plain division floors.
    const std::int64_t shifted = _microseconds - earliestMicroseconds;
    // For example, one microsecond before the epoch gives days -1 and timeOfDay 86'399'999'999,
    // which is 1969-12-31T23:59:59.999999Z.
    const std::int64_t days = shifted / microsecondsPerDay + daysFromCivil(0, 1, 1);
    const std::int64_t timeOfDay = shifted % microsecondsPerDay;
    const CivilDate date = civilFromDays(days);
    const int hour = static_cast<int>(timeOfDay / microsecondsPerHour);
    const int minute = static_cast<int>(timeOfDay / microsecondsPerMinute % 60);
    const int second = static_cast<int>(timeOfDay / microsecondsPerSecond % 60);
    const int microsecond = static_cast<int>(timeOfDay % microsecondsPerSecond);
    const QString dateTime = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(date.year),
                                               date.month, date.day, hour, minute, second);
    // For example, 1'500 µs past the second prints as .001500Z and 2'000 µs as .002Z; a whole
    // second prints as .000Z.
    if (microsecond % 1000 == 0) {
        return dateTime + QString::asprintf(".%03dZ", microsecond / 1000);
    }
    return dateTime + QString::asprintf(".%06dZ", microsecond);
}

std::chrono::microseconds UtcInstant::operator-(UtcInstant other) const
{
    const std::int64_t a = _microseconds;
    const std::int64_t b = other._microseconds;
    // a - b overflows only when b < 0 and a > max + b, or b > 0 and a < min + b; neither bound
    // overflows itself.
    if ((b < 0 && a > std::numeric_limits<std::int64_t>::max() + b) ||
        (b > 0 && a < std::numeric_limits<std::int64_t>::min() + b)) {
        throwOutOfRange();
    }
    return std::chrono::microseconds(a - b);
}

std::int64_t UtcInstant::scaleToMicroseconds(std::int64_t count, std::intmax_t factor)
{
    // The limits are divided by factor to test count * factor before multiplying; seconds have
    // factor 1'000'000, so more than about 9.2e12 seconds throws.
    if (count > std::numeric_limits<std::int64_t>::max() / factor ||
        count < std::numeric_limits<std::int64_t>::min() / factor) {
        throwOutOfRange();
    }
    return count * factor;
}

UtcInstant UtcInstant::plusMicroseconds(std::int64_t microseconds) const
{
    if ((microseconds > 0 && _microseconds > std::numeric_limits<std::int64_t>::max() - microseconds) ||
        (microseconds < 0 && _microseconds < std::numeric_limits<std::int64_t>::min() - microseconds)) {
        throwOutOfRange();
    }
    return fromMicroseconds(_microseconds + microseconds);
}

UtcInstant UtcInstant::minusMicroseconds(std::int64_t microseconds) const
{
    if ((microseconds < 0 && _microseconds > std::numeric_limits<std::int64_t>::max() + microseconds) ||
        (microseconds > 0 && _microseconds < std::numeric_limits<std::int64_t>::min() + microseconds)) {
        throwOutOfRange();
    }
    return fromMicroseconds(_microseconds - microseconds);
}

} // namespace lunveris
