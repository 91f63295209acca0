#pragma once

#include <QString>
#include <QStringView>

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <ratio>
#include <type_traits>

namespace lunveris {

/// Which texts the ISO-8601 reader accepts beyond its fixed core "YYYY-MM-DDTHH:MM:SS".
///
/// The default is the project's own persisted form: an optional fraction of 1 to 9 digits and a final
/// upper-case "Z". Readers of outside formats widen or narrow it field by field.
struct Iso8601Grammar {
    /// What may follow the time of day.
    enum class Zone {
        utcOnly,          ///< exactly "Z"
        utcOrOffset,      ///< "Z" or "+HH:MM" / "-HH:MM"
        utcOffsetOrLocal, ///< as utcOrOffset, or nothing at all, which means the system's local time
    };

    Zone zone = Zone::utcOnly;
    /// Whether "YYYY-MM-DD" alone is a date-time: midnight UTC, or local midnight under utcOffsetOrLocal.
    bool allowDateOnly = false;
    /// Fewest fraction digits; above 0 the fraction is required.
    int minimumFractionDigits = 0;
    /// Most fraction digits; digits beyond the sixth are read but truncated, not rounded, since an
    /// instant keeps microseconds.
    int maximumFractionDigits = 9;
};

/// A point in time in UTC, in microseconds since 1970-01-01T00:00:00Z (QDateTime keeps milliseconds only).
class UtcInstant {
public:
    /// The Unix epoch.
    constexpr UtcInstant() = default;

    static constexpr UtcInstant fromMicroseconds(std::int64_t microseconds)
    {
        UtcInstant instant;
        instant._microseconds = microseconds;
        return instant;
    }

    /// The system clock's current time, with microseconds; prefer a Clock where time matters to tests.
    static UtcInstant now();

    /// Midnight plus the given time of day on a proleptic Gregorian date, each field in its range and the
    /// year in 0..9999; a FormatError otherwise.
    static UtcInstant fromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                                int microsecond = 0);

    /// Reads an ISO-8601 date-time in the given grammar; a FormatError "Invalid ISO-8601 date-time." on any
    /// other text. Leap seconds, lower-case designators and years outside 0000..9999 are refused.
    static UtcInstant parseIso8601(QStringView text, const Iso8601Grammar &grammar = {});

    /// parseIso8601 without the exception, for readers that drop what does not parse.
    static std::optional<UtcInstant> tryParseIso8601(QStringView text, const Iso8601Grammar &grammar = {});

    constexpr std::int64_t microseconds() const { return _microseconds; }

    /// "YYYY-MM-DDTHH:MM:SS.mmmZ", or "YYYY-MM-DDTHH:MM:SS.uuuuuuZ" when the microseconds are not a whole
    /// millisecond; a StateError for instants outside the years 0000..9999.
    QString toIso8601() const;

    friend constexpr auto operator<=>(UtcInstant, UtcInstant) = default;

    /// Shifts by a whole number of microseconds or coarser units; a StateError on overflow.
    template <typename Rep, typename Period>
    UtcInstant operator+(std::chrono::duration<Rep, Period> offset) const
    {
        return plusMicroseconds(checkedMicroseconds(offset));
    }

    /// Shifts back; a StateError on overflow.
    template <typename Rep, typename Period>
    UtcInstant operator-(std::chrono::duration<Rep, Period> offset) const
    {
        return minusMicroseconds(checkedMicroseconds(offset));
    }

    /// The signed distance from other to this; a StateError on overflow.
    std::chrono::microseconds operator-(UtcInstant other) const;

private:
    template <typename Rep, typename Period>
    static std::int64_t checkedMicroseconds(std::chrono::duration<Rep, Period> offset)
    {
        static_assert(std::is_integral_v<Rep> && std::is_signed_v<Rep>,
                      "instants move by whole signed units");
        using Factor = std::ratio_divide<Period, std::micro>;
        static_assert(Factor::den == 1, "instants keep whole microseconds");
        return scaleToMicroseconds(static_cast<std::int64_t>(offset.count()), Factor::num);
    }

    static std::int64_t scaleToMicroseconds(std::int64_t count, std::intmax_t factor);
    UtcInstant plusMicroseconds(std::int64_t microseconds) const;
    UtcInstant minusMicroseconds(std::int64_t microseconds) const;

    std::int64_t _microseconds = 0;
};

} // namespace lunveris
