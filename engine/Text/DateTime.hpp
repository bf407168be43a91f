#pragma once
// Points in time and durations with the runtime's rules: ticks of 100 ns, dates from
// 0001-01-01 to 9999-12-31 in the proleptic Gregorian calendar, and a kind that says
// whether a value is UTC, local wall-clock time or unspecified. The local zone is the
// C library's (TZ).
//
// Comparisons look at the ticks only, never at the kind, as the runtime does.
// Out-of-range results throw std::out_of_range; a NaN or overflowing double argument
// throws OverflowException.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace Engine {

class TimeSpan {
public:
    static constexpr int64_t TicksPerMillisecond = 10'000;
    static constexpr int64_t TicksPerSecond = 10'000'000;
    static constexpr int64_t TicksPerMinute = TicksPerSecond * 60;
    static constexpr int64_t TicksPerHour = TicksPerMinute * 60;
    static constexpr int64_t TicksPerDay = TicksPerHour * 24;

    constexpr TimeSpan() noexcept = default;
    constexpr explicit TimeSpan(int64_t ticks) noexcept : m_ticks(ticks) {}
    TimeSpan(int hours, int minutes, int seconds);
    TimeSpan(int days, int hours, int minutes, int seconds, int milliseconds = 0);

    static constexpr TimeSpan Zero() noexcept { return TimeSpan(0); }
    static constexpr TimeSpan MaxValue() noexcept { return TimeSpan(INT64_MAX); }
    static constexpr TimeSpan MinValue() noexcept { return TimeSpan(INT64_MIN); }

    // From a count of units (whole ticks, the fraction below a tick truncated).
    static TimeSpan FromDays(double value);
    static TimeSpan FromHours(double value);
    static TimeSpan FromMinutes(double value);
    static TimeSpan FromSeconds(double value);
    static TimeSpan FromMilliseconds(double value);
    static constexpr TimeSpan FromTicks(int64_t ticks) noexcept { return TimeSpan(ticks); }

    constexpr int64_t Ticks() const noexcept { return m_ticks; }
    constexpr int Days() const noexcept { return static_cast<int>(m_ticks / TicksPerDay); }
    constexpr int Hours() const noexcept { return static_cast<int>(m_ticks / TicksPerHour % 24); }
    constexpr int Minutes() const noexcept { return static_cast<int>(m_ticks / TicksPerMinute % 60); }
    constexpr int Seconds() const noexcept { return static_cast<int>(m_ticks / TicksPerSecond % 60); }
    constexpr int Milliseconds() const noexcept {
        return static_cast<int>(m_ticks / TicksPerMillisecond % 1000);
    }

    constexpr double TotalDays() const noexcept { return static_cast<double>(m_ticks) / TicksPerDay; }
    constexpr double TotalHours() const noexcept { return static_cast<double>(m_ticks) / TicksPerHour; }
    constexpr double TotalMinutes() const noexcept { return static_cast<double>(m_ticks) / TicksPerMinute; }
    constexpr double TotalSeconds() const noexcept { return static_cast<double>(m_ticks) / TicksPerSecond; }
    constexpr double TotalMilliseconds() const noexcept {
        return static_cast<double>(m_ticks) / TicksPerMillisecond;
    }

    // Throw OverflowException when the result does not fit.
    TimeSpan Add(TimeSpan other) const;
    TimeSpan Subtract(TimeSpan other) const;
    TimeSpan Negate() const;
    TimeSpan Duration() const;

    TimeSpan operator+(TimeSpan other) const { return Add(other); }
    TimeSpan operator-(TimeSpan other) const { return Subtract(other); }
    TimeSpan operator-() const { return Negate(); }
    TimeSpan& operator+=(TimeSpan other) { return *this = Add(other); }
    TimeSpan& operator-=(TimeSpan other) { return *this = Subtract(other); }
    constexpr auto operator<=>(const TimeSpan&) const noexcept = default;

    // Like the runtime's ToString(format): "c" when empty; see Format.hpp.
    std::string ToString(std::string_view format = {}) const;

private:
    int64_t m_ticks = 0;
};

enum class DateTimeKind : uint8_t { Unspecified = 0, Utc = 1, Local = 2 };

enum class DayOfWeek : int { Sunday = 0, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };

class DateTime {
public:
    static constexpr int64_t MaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999
    static constexpr int64_t UnixEpochTicks = 621'355'968'000'000'000;

    constexpr DateTime() noexcept = default;
    // Throws std::out_of_range outside 0..MaxTicks.
    explicit DateTime(int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified);
    // Throws std::out_of_range for a date or time that does not exist.
    DateTime(int year, int month, int day, DateTimeKind kind = DateTimeKind::Unspecified);
    DateTime(int year, int month, int day, int hour, int minute, int second,
             DateTimeKind kind = DateTimeKind::Unspecified);
    DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
             DateTimeKind kind = DateTimeKind::Unspecified);

    static DateTime Now();
    static DateTime UtcNow();
    static DateTime Today();
    static constexpr DateTime MinValue() noexcept { return DateTime(); }
    static DateTime MaxValue() { return DateTime(MaxTicks); }
    // 1970-01-01 00:00:00 UTC.
    static DateTime UnixEpoch() { return DateTime(UnixEpochTicks, DateTimeKind::Utc); }
    static DateTime SpecifyKind(DateTime value, DateTimeKind kind) { return DateTime(value.m_ticks, kind); }

    static bool IsLeapYear(int year);
    static int DaysInMonth(int year, int month);

    constexpr int64_t Ticks() const noexcept { return m_ticks; }
    constexpr DateTimeKind Kind() const noexcept { return m_kind; }
    int Year() const noexcept;
    int Month() const noexcept;
    int Day() const noexcept;
    int Hour() const noexcept { return static_cast<int>(m_ticks / TimeSpan::TicksPerHour % 24); }
    int Minute() const noexcept { return static_cast<int>(m_ticks / TimeSpan::TicksPerMinute % 60); }
    int Second() const noexcept { return static_cast<int>(m_ticks / TimeSpan::TicksPerSecond % 60); }
    int Millisecond() const noexcept {
        return static_cast<int>(m_ticks / TimeSpan::TicksPerMillisecond % 1000);
    }
    DayOfWeek GetDayOfWeek() const noexcept {
        return static_cast<DayOfWeek>((m_ticks / TimeSpan::TicksPerDay + 1) % 7);
    }
    int DayOfYear() const noexcept;
    // Year, month and day in one pass.
    void GetDate(int& year, int& month, int& day) const noexcept;
    DateTime Date() const noexcept {
        return DateTime(m_ticks - m_ticks % TimeSpan::TicksPerDay, m_kind, Raw{});
    }
    TimeSpan TimeOfDay() const noexcept { return TimeSpan(m_ticks % TimeSpan::TicksPerDay); }

    // Each throws std::out_of_range when the result leaves the calendar's range. The
    // double forms round to the nearest millisecond, as the runtime does.
    DateTime Add(TimeSpan span) const;
    DateTime AddTicks(int64_t ticks) const;
    DateTime AddMilliseconds(double value) const;
    DateTime AddSeconds(double value) const;
    DateTime AddMinutes(double value) const;
    DateTime AddHours(double value) const;
    DateTime AddDays(double value) const;
    // Clamps the day to the new month's length (Jan 31 + 1 month = Feb 28/29).
    DateTime AddMonths(int months) const;
    DateTime AddYears(int years) const;
    DateTime Subtract(TimeSpan span) const { return Add(-span); }
    TimeSpan Subtract(DateTime other) const noexcept { return TimeSpan(m_ticks - other.m_ticks); }

    DateTime operator+(TimeSpan span) const { return Add(span); }
    DateTime operator-(TimeSpan span) const { return Subtract(span); }
    TimeSpan operator-(DateTime other) const noexcept { return Subtract(other); }
    DateTime& operator+=(TimeSpan span) { return *this = Add(span); }
    DateTime& operator-=(TimeSpan span) { return *this = Subtract(span); }

    bool operator==(const DateTime& other) const noexcept { return m_ticks == other.m_ticks; }
    std::strong_ordering operator<=>(const DateTime& other) const noexcept {
        return m_ticks <=> other.m_ticks;
    }

    // Local: unchanged; Utc and Unspecified are taken as UTC.
    DateTime ToLocalTime() const;
    // Utc: unchanged; Local and Unspecified are taken as local time. A local time that
    // occurs twice (clocks set back) is read as standard time; one that does not occur
    // (clocks set forward) with the offset in force before the change.
    DateTime ToUniversalTime() const;

    // Offset of the local zone from UTC at this instant (read as UTC when Utc, else as
    // local wall-clock time).
    TimeSpan LocalUtcOffset() const;

    // Like the runtime's ToString(format): "G" when empty; see Format.hpp.
    std::string ToString(std::string_view format = {}) const;

private:
    struct Raw {};
    constexpr DateTime(int64_t ticks, DateTimeKind kind, Raw) noexcept : m_ticks(ticks), m_kind(kind) {}

    int64_t m_ticks = 0;
    DateTimeKind m_kind = DateTimeKind::Unspecified;
};

}  // namespace Engine
