/*
 * Does calendar and duration arithmetic on signed 64-bit tick counts. DateToTicks turns a year,
 * month and day into a day number and GetDate undoes it, so the two must stay exact inverses. The
 * public constructors and the Add methods check the range before a value is stored, which lets the
 * private Raw constructor skip that check. Zone conversions ask the C library for the offset at a
 * UTC instant; for a local time the offset is found by probing instants around it.
 */
#include "engine/Text/DateTime.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <stdexcept>

#include "engine/Text/TextException.hpp"

namespace Engine {

namespace {

// 400 years hold 97 leap days (400 * 365 + 97), a century that does not end a 400-year cycle holds
// 24, and a four-year group with a leap year holds one.
constexpr int DaysPer400Years = 146097;
constexpr int DaysPer100Years = 36524;
constexpr int DaysPer4Years = 1461;
// Entry m counts the days before month m + 1, so month m has days[m] - days[m - 1] days. The 13th
// entry gives December its length and ends the month search in GetDate.
constexpr int DaysToMonth365[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr int DaysToMonth366[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

bool Leap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int64_t DateToTicks(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12)
        throw std::out_of_range("DateTime: year or month out of range");
    const int* days = Leap(year) ? DaysToMonth366 : DaysToMonth365;
    if (day < 1 || day > days[month] - days[month - 1]) throw std::out_of_range("DateTime: day out of range");
    const int y = year - 1;
    // Whole years before this one, plus their leap days, plus the days already past in this year.
    // 1970-01-01 gives 718685 + 492 - 19 + 4 = 719162 days, which is UnixEpochTicks once
    // multiplied by TicksPerDay.
    const int64_t n = static_cast<int64_t>(y) * 365 + y / 4 - y / 100 + y / 400 + days[month - 1] + day - 1;
    return n * TimeSpan::TicksPerDay;
}

int64_t TimeToTicks(int hour, int minute, int second, int millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        throw std::out_of_range("DateTime: time of day out of range");
    return hour * TimeSpan::TicksPerHour + minute * TimeSpan::TicksPerMinute +
           second * TimeSpan::TicksPerSecond + millisecond * TimeSpan::TicksPerMillisecond;
}

int64_t CheckedTicks(int64_t ticks) {
    if (ticks < 0 || ticks > DateTime::MaxTicks) throw std::out_of_range("DateTime: ticks out of range");
    return ticks;
}

int64_t SpanTicks(double value, int64_t scale) {
    if (std::isnan(value)) throw OverflowException("TimeSpan: value is not a number");
    const double ticks = value * static_cast<double>(scale);
    // 2^63 as a double; anything at or beyond it does not fit.
    if (!(ticks < 9223372036854775808.0 && ticks >= -9223372036854775808.0))
        throw OverflowException("TimeSpan overflowed because the duration is too long");
    // The cast truncates towards zero, so a fraction of a tick is dropped for positive and
    // negative values alike.
    return static_cast<int64_t>(ticks);
}

// Seconds east of UTC in force at the given UTC instant.
int64_t OffsetAtUtcSeconds(int64_t utcSeconds) {
    // tzset picks up a changed TZ; it writes libc globals, so calls are serialised.
    static std::mutex zoneMutex;
    const time_t t = static_cast<time_t>(utcSeconds);
    std::tm tm{};
    std::lock_guard lock(zoneMutex);
    ::tzset();
    if (!::localtime_r(&t, &tm)) return 0;
    return tm.tm_gmtoff;
}

// Rounds down where / truncates towards zero. Half a second before 1970 is -5000000 ticks, which
// belongs to second -1; plain division would give 0 and could pick the wrong side of a zone
// change.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int64_t OffsetTicksAtUtc(int64_t utcTicks) {
    return OffsetAtUtcSeconds(FloorDiv(utcTicks - DateTime::UnixEpochTicks, TimeSpan::TicksPerSecond)) *
           TimeSpan::TicksPerSecond;
}

// Offset that applies to a local wall-clock time.
int64_t OffsetTicksAtLocal(int64_t localTicks) {
    // The local ticks are used here as if they were UTC. A day's margin is larger than any real
    // zone offset, so the two probes land before and after a change close to this time.
    const int64_t before = OffsetTicksAtUtc(localTicks - TimeSpan::TicksPerDay);
    const int64_t after = OffsetTicksAtUtc(localTicks + TimeSpan::TicksPerDay);
    // An offset fits when the instant it leads to really has that offset. If clocks go from -5h to
    // -4h at 02:00, then 02:30 fits neither: -5h leads to 07:30 UTC, where -4h applies, and -4h
    // leads to 06:30 UTC, where -5h applies.
    const bool beforeFits = OffsetTicksAtUtc(localTicks - before) == before;
    const bool afterFits = OffsetTicksAtUtc(localTicks - after) == after;
    // With no change nearby both offsets are equal and this returns their common value. When
    // clocks go back from -4h to -5h, 01:30 fits both and the smaller, -5h, gives 06:30 UTC, the
    // later of the two instants.
    if (beforeFits && afterFits) return std::min(before, after);  // twice: standard time
    if (afterFits) return after;
    return before;  // in the gap, or no change nearby
}

DateTime AddScaled(const DateTime& dt, double value, int64_t msScale) {
    if (std::isnan(value)) throw std::out_of_range("DateTime: value is not a number");
    // Adding half a millisecond away from zero makes the truncating cast below round to nearest:
    // 1.0006 seconds becomes 1000.6 + 0.5 and ends as 1001 ms.
    const double millis = value * static_cast<double>(msScale) + (value >= 0 ? 0.5 : -0.5);
    constexpr double maxMillis = static_cast<double>(DateTime::MaxTicks / TimeSpan::TicksPerMillisecond);
    // Must come before the cast, because converting a double that does not fit in int64_t is
    // undefined. It also keeps the multiplication by TicksPerMillisecond from overflowing.
    if (millis <= -maxMillis || millis >= maxMillis) throw std::out_of_range("DateTime: value out of range");
    return dt.AddTicks(static_cast<int64_t>(millis) * TimeSpan::TicksPerMillisecond);
}

}  // namespace

TimeSpan::TimeSpan(int hours, int minutes, int seconds) : TimeSpan(0, hours, minutes, seconds, 0) {}

TimeSpan::TimeSpan(int days, int hours, int minutes, int seconds, int milliseconds) {
    // Widening to 64 bits before multiplying matters: even INT_MAX days is only about 1.9e17 ms,
    // so the sum cannot overflow and the range can be checked afterwards.
    const int64_t ms = (static_cast<int64_t>(days) * 3600 * 24 + static_cast<int64_t>(hours) * 3600 +
                        static_cast<int64_t>(minutes) * 60 + seconds) *
                           1000 +
                       milliseconds;
    constexpr int64_t maxMs = INT64_MAX / TicksPerMillisecond;
    if (ms > maxMs || ms < -maxMs)
        throw OverflowException("TimeSpan overflowed because the duration is too long");
    m_ticks = ms * TicksPerMillisecond;
}

TimeSpan TimeSpan::FromDays(double value) { return TimeSpan(SpanTicks(value, TicksPerDay)); }
TimeSpan TimeSpan::FromHours(double value) { return TimeSpan(SpanTicks(value, TicksPerHour)); }
TimeSpan TimeSpan::FromMinutes(double value) { return TimeSpan(SpanTicks(value, TicksPerMinute)); }
TimeSpan TimeSpan::FromSeconds(double value) { return TimeSpan(SpanTicks(value, TicksPerSecond)); }
TimeSpan TimeSpan::FromMilliseconds(double value) { return TimeSpan(SpanTicks(value, TicksPerMillisecond)); }

TimeSpan TimeSpan::Add(TimeSpan other) const {
    int64_t r;
    if (__builtin_add_overflow(m_ticks, other.m_ticks, &r))
        throw OverflowException("TimeSpan overflowed because the duration is too long");
    return TimeSpan(r);
}

TimeSpan TimeSpan::Subtract(TimeSpan other) const {
    int64_t r;
    if (__builtin_sub_overflow(m_ticks, other.m_ticks, &r))
        throw OverflowException("TimeSpan overflowed because the duration is too long");
    return TimeSpan(r);
}

TimeSpan TimeSpan::Negate() const {
    // INT64_MIN has no positive counterpart in 64 bits. Duration goes through here for negative
    // values, so it throws for MinValue too.
    if (m_ticks == INT64_MIN) throw OverflowException("Negating the minimum value of a TimeSpan is invalid");
    return TimeSpan(-m_ticks);
}

TimeSpan TimeSpan::Duration() const { return m_ticks < 0 ? Negate() : *this; }

DateTime::DateTime(int64_t ticks, DateTimeKind kind) : m_ticks(CheckedTicks(ticks)), m_kind(kind) {}

DateTime::DateTime(int year, int month, int day, DateTimeKind kind)
    : m_ticks(DateToTicks(year, month, day)), m_kind(kind) {}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, DateTimeKind kind)
    : DateTime(year, month, day, hour, minute, second, 0, kind) {}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                   DateTimeKind kind)
    : m_ticks(DateToTicks(year, month, day) + TimeToTicks(hour, minute, second, millisecond)), m_kind(kind) {}

DateTime DateTime::UtcNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
    return DateTime(ticks + UnixEpochTicks, DateTimeKind::Utc);
}

DateTime DateTime::Now() { return UtcNow().ToLocalTime(); }

DateTime DateTime::Today() { return Now().Date(); }

bool DateTime::IsLeapYear(int year) {
    if (year < 1 || year > 9999) throw std::out_of_range("DateTime: year out of range");
    return Leap(year);
}

int DateTime::DaysInMonth(int year, int month) {
    if (month < 1 || month > 12) throw std::out_of_range("DateTime: month out of range");
    const int* days = IsLeapYear(year) ? DaysToMonth366 : DaysToMonth365;
    return days[month] - days[month - 1];
}

// Peels off 400-year, 100-year, 4-year and single-year blocks in turn, leaving n as the zero-based
// day within the year.
void DateTime::GetDate(int& year, int& month, int& day) const noexcept {
    int n = static_cast<int>(m_ticks / TimeSpan::TicksPerDay);
    const int y400 = n / DaysPer400Years;
    n -= y400 * DaysPer400Years;
    int y100 = n / DaysPer100Years;
    // The last century of a cycle is one day longer than the others, so day 146096 divides to 4.
    // Clamping to 3 keeps December 31 of year 400 from becoming a day of year 401.
    if (y100 == 4) y100 = 3;  // last day of a 400-year cycle
    n -= y100 * DaysPer100Years;
    const int y4 = n / DaysPer4Years;
    n -= y4 * DaysPer4Years;
    int y1 = n / 365;
    if (y1 == 4) y1 = 3;  // last day of a leap year
    n -= y1 * 365;
    year = y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1;
    // The fourth year of a group is a leap year, except in the 25th group of a century (y4 == 24),
    // whose last year is divisible by 100; that one counts only in the fourth century of the
    // cycle.
    const int* days = (y1 == 3 && (y4 != 24 || y100 == 3)) ? DaysToMonth366 : DaysToMonth365;
    // Dividing by 32 cannot overshoot, as no month is longer than 31 days, so the loop only has to
    // step forward. Day 59 of a common year starts at month 2 and moves to 3, giving March 1.
    int m = (n >> 5) + 1;
    while (n >= days[m]) ++m;
    month = m;
    day = n - days[m - 1] + 1;
}

int DateTime::Year() const noexcept {
    int y, m, d;
    GetDate(y, m, d);
    return y;
}

int DateTime::Month() const noexcept {
    int y, m, d;
    GetDate(y, m, d);
    return m;
}

int DateTime::Day() const noexcept {
    int y, m, d;
    GetDate(y, m, d);
    return d;
}

int DateTime::DayOfYear() const noexcept {
    int y, m, d;
    GetDate(y, m, d);
    return (Leap(y) ? DaysToMonth366 : DaysToMonth365)[m - 1] + d;
}

DateTime DateTime::Add(TimeSpan span) const { return AddTicks(span.Ticks()); }

DateTime DateTime::AddTicks(int64_t ticks) const {
    int64_t r;
    if (__builtin_add_overflow(m_ticks, ticks, &r) || r < 0 || r > MaxTicks)
        throw std::out_of_range(
            "DateTime: the added or subtracted value results in an un-representable DateTime");
    return DateTime(r, m_kind, Raw{});
}

DateTime DateTime::AddMilliseconds(double value) const { return AddScaled(*this, value, 1); }
DateTime DateTime::AddSeconds(double value) const { return AddScaled(*this, value, 1000); }
DateTime DateTime::AddMinutes(double value) const { return AddScaled(*this, value, 60'000); }
DateTime DateTime::AddHours(double value) const { return AddScaled(*this, value, 3'600'000); }
DateTime DateTime::AddDays(double value) const { return AddScaled(*this, value, 86'400'000); }

DateTime DateTime::AddMonths(int months) const {
    if (months < -120000 || months > 120000) throw std::out_of_range("DateTime: months out of range");
    int y, m, d;
    GetDate(y, m, d);
    // Counts months from January = 0. The negative branch needs its own formulas because / and %
    // truncate towards zero: January minus one month gives i = -1, so month 12 and year - 1; i =
    // -12 gives January of that same year.
    int i = m - 1 + months;
    if (i >= 0) {
        m = i % 12 + 1;
        y += i / 12;
    } else {
        m = 12 + (i + 1) % 12;
        y += (i - 11) / 12;
    }
    if (y < 1 || y > 9999) throw std::out_of_range("DateTime: the result is out of range");
    const int dim = DaysInMonth(y, m);
    if (d > dim) d = dim;
    // The time of day is carried over unchanged, and the year check above keeps the sum within
    // MaxTicks, so Raw can be used.
    return DateTime(DateToTicks(y, m, d) + m_ticks % TimeSpan::TicksPerDay, m_kind, Raw{});
}

DateTime DateTime::AddYears(int years) const {
    if (years < -10000 || years > 10000) throw std::out_of_range("DateTime: years out of range");
    // The limit above keeps the product within what AddMonths accepts. Its day clamp also applies:
    // February 29 plus one year is February 28.
    return AddMonths(years * 12);
}

DateTime DateTime::ToLocalTime() const {
    if (m_kind == DateTimeKind::Local) return *this;
    int64_t local = m_ticks + OffsetTicksAtUtc(m_ticks);
    // The runtime clamps instead of failing at the ends of the calendar.
    if (local < 0) local = 0;
    if (local > MaxTicks) local = MaxTicks;
    return DateTime(local, DateTimeKind::Local, Raw{});
}

DateTime DateTime::ToUniversalTime() const {
    if (m_kind == DateTimeKind::Utc) return *this;
    int64_t utc = m_ticks - OffsetTicksAtLocal(m_ticks);
    if (utc < 0) utc = 0;
    if (utc > MaxTicks) utc = MaxTicks;
    return DateTime(utc, DateTimeKind::Utc, Raw{});
}

TimeSpan DateTime::LocalUtcOffset() const {
    return TimeSpan(m_kind == DateTimeKind::Utc ? OffsetTicksAtUtc(m_ticks) : OffsetTicksAtLocal(m_ticks));
}

}  // namespace Engine
