/*
 * Checks DateTime and TimeSpan in three areas: calendar arithmetic with its limits, conversion
 * between local and universal time, and text output from standard and custom format strings.
 * Values are counted in ticks, 10000 to the millisecond. Results that depend on the time zone are
 * made repeatable by setting TZ for the length of a test, while the two Check helpers run tables
 * of format strings against one value. Invalid dates raise std::out_of_range, TimeSpan overflow
 * raises OverflowException and bad format strings raise FormatException.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "engine/Text/DateTime.hpp"
#include "engine/Text/Format.hpp"

using Engine::DateTime;
using Engine::DateTimeKind;
using Engine::Format;
using Engine::FormatException;
using Engine::TimeSpan;

namespace {

// Sets TZ for one test and puts the old value back.
class ScopedTz {
public:
    // The old value is copied before setenv, which may invalidate the pointer from getenv. The C
    // library picks up the new zone through tzset.
    explicit ScopedTz(const char* tz) {
        if (const char* old = std::getenv("TZ")) m_old = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    // An unset TZ is removed again rather than set to an empty text, because the two can mean
    // different zones.
    ~ScopedTz() {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was not set at all.
    std::optional<std::string> m_old;
};

// POSIX rules, so the tests do not depend on the zone database being installed.
constexpr const char* Pacific = "PST8PDT,M3.2.0,M11.1.0";
// POSIX offsets count westwards, so CST-8 means eight hours ahead of UTC.
constexpr const char* China = "CST-8";

// One format string and the exact text it must give.
struct Case {
    const char* spec;
    const char* expected;
};

// The trace adds the format string to a failure message, since the failing line is the same for
// each table entry.
void Check(const DateTime& dt, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("format \"") + c.spec + "\"");
        EXPECT_EQ(dt.ToString(c.spec), c.expected);
    }
}

void Check(TimeSpan ts, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("format \"") + c.spec + "\"");
        EXPECT_EQ(ts.ToString(c.spec), c.expected);
    }
}

}  // namespace

TEST(DateTime, CalendarComponentsAndArithmetic) {
    const DateTime dt(2008, 8, 29, 19, 27, 15, 18);
    EXPECT_EQ(dt.Year(), 2008);
    EXPECT_EQ(dt.Month(), 8);
    EXPECT_EQ(dt.Day(), 29);
    EXPECT_EQ(dt.Hour(), 19);
    EXPECT_EQ(dt.Minute(), 27);
    EXPECT_EQ(dt.Second(), 15);
    EXPECT_EQ(dt.Millisecond(), 18);
    EXPECT_EQ(dt.GetDayOfWeek(), Engine::DayOfWeek::Friday);
    // 2008 is a leap year: January to July have 213 days, and 29 more give 242.
    EXPECT_EQ(dt.DayOfYear(), 242);
    EXPECT_EQ(DateTime(1970, 1, 1).Ticks(), DateTime::UnixEpochTicks);
    // The constructor stops at milliseconds, so the last 9999 ticks of the final millisecond are
    // added by hand.
    EXPECT_EQ(DateTime(9999, 12, 31, 23, 59, 59, 999).Ticks() + 9999, DateTime::MaxTicks);
    EXPECT_EQ(DateTime(2000, 2, 29).GetDayOfWeek(), Engine::DayOfWeek::Tuesday);
    EXPECT_EQ(DateTime(2000, 12, 31).DayOfYear(), 366);
    // 2100 is divisible by 100 but not by 400, so unlike 2000 it has no leap day.
    EXPECT_EQ(DateTime(2100, 12, 31).DayOfYear(), 365);

    // Round trip of every day boundary over a few leap cycles.
    for (int64_t day = 730000; day < 732000; ++day) {
        // Builds the date from a tick count, then rebuilds it from year, month and day; a mismatch
        // means that the two directions of the calendar calculation disagree.
        const DateTime d(day * TimeSpan::TicksPerDay);
        ASSERT_EQ(DateTime(d.Year(), d.Month(), d.Day()).Ticks(), d.Ticks());
    }

    // When the target month is shorter, the day is cut back to its last day: January 31 plus one
    // month is February 29 in 2024 and February 28 in 2023.
    EXPECT_EQ(DateTime(2024, 1, 31).AddMonths(1), DateTime(2024, 2, 29));
    EXPECT_EQ(DateTime(2023, 1, 31).AddMonths(1), DateTime(2023, 2, 28));
    // Going back 15 months crosses two year ends: three months reach December 2023, twelve more
    // December 2022.
    EXPECT_EQ(DateTime(2024, 3, 15).AddMonths(-15), DateTime(2022, 12, 15));
    EXPECT_EQ(DateTime(2024, 2, 29).AddYears(1), DateTime(2025, 2, 28));
    EXPECT_EQ(DateTime(2024, 1, 1).AddDays(1.5), DateTime(2024, 1, 2, 12, 0, 0));
    // The amount is rounded to whole milliseconds: 0.6 becomes 1 ms, which is 10000 ticks.
    EXPECT_EQ(DateTime(2024, 1, 1).AddMilliseconds(0.6).Ticks() - DateTime(2024, 1, 1).Ticks(), 10000);
    EXPECT_EQ(DateTime(2024, 1, 1).AddSeconds(-1), DateTime(2023, 12, 31, 23, 59, 59));
    EXPECT_EQ(DateTime(2024, 3, 1) - DateTime(2024, 2, 1), TimeSpan(29, 0, 0, 0));
    EXPECT_EQ(DateTime(2024, 3, 1) - TimeSpan(1, 0, 0), DateTime(2024, 2, 29, 23, 0, 0));
    EXPECT_LT(DateTime(2024, 3, 1), DateTime(2024, 3, 2));
    // The kind is not part of equality.
    EXPECT_EQ(DateTime(2024, 3, 1, DateTimeKind::Utc), DateTime(2024, 3, 1, DateTimeKind::Local));
    // Arithmetic keeps the kind; equality ignores it, so it has to be checked separately.
    EXPECT_EQ(DateTime(2024, 3, 1, DateTimeKind::Utc).AddHours(1).Kind(), DateTimeKind::Utc);

    EXPECT_THROW(DateTime(2023, 2, 29), std::out_of_range);
    EXPECT_THROW(DateTime(0, 1, 1), std::out_of_range);
    EXPECT_THROW(DateTime(2023, 1, 1, 24, 0, 0), std::out_of_range);
    EXPECT_THROW(DateTime(-1), std::out_of_range);
    // Both ends of the range are guarded, so a result outside it throws rather than wrapping
    // round.
    EXPECT_THROW(DateTime::MaxValue().AddTicks(1), std::out_of_range);
    EXPECT_THROW(DateTime::MinValue().AddDays(-1), std::out_of_range);
}

TEST(TimeSpan, ComponentsTotalsAndOverflow) {
    const TimeSpan ts(1, 3, 16, 50, 500);
    EXPECT_EQ(ts.Days(), 1);
    EXPECT_EQ(ts.Hours(), 3);
    EXPECT_EQ(ts.Minutes(), 16);
    EXPECT_EQ(ts.Seconds(), 50);
    EXPECT_EQ(ts.Milliseconds(), 500);
    // 86400 + 10800 + 960 + 50.5 seconds.
    EXPECT_DOUBLE_EQ(ts.TotalSeconds(), 98210.5);
    EXPECT_DOUBLE_EQ(TimeSpan(0, 90, 0).TotalHours(), 1.5);
    const TimeSpan neg = -TimeSpan(1, 30, 15);
    // Each component of a negative span carries the sign, so -1:30:15 has hours -1 and minutes
    // -30.
    EXPECT_EQ(neg.Hours(), -1);
    EXPECT_EQ(neg.Minutes(), -30);
    EXPECT_EQ(neg.Duration(), TimeSpan(1, 30, 15));
    EXPECT_EQ(TimeSpan::FromSeconds(1.5).Ticks(), 15'000'000);
    // 0.00015 ms is 1.5 ticks and is cut to 1. Fractions of a tick are dropped here, unlike the
    // rounding in DateTime::AddMilliseconds.
    EXPECT_EQ(TimeSpan::FromMilliseconds(0.00015).Ticks(), 1);
    EXPECT_EQ(TimeSpan::FromDays(1) - TimeSpan::FromHours(25), -TimeSpan::FromHours(1));
    EXPECT_THROW(TimeSpan::MaxValue() + TimeSpan(1), Engine::OverflowException);
    // The lowest value has no positive counterpart in a signed 64-bit tick count, so negating it
    // must throw.
    EXPECT_THROW(-TimeSpan::MinValue(), Engine::OverflowException);
    EXPECT_THROW(TimeSpan::FromDays(1e20), Engine::OverflowException);
    EXPECT_THROW(TimeSpan::FromSeconds(std::nan("")), Engine::OverflowException);
}

TEST(DateTime, LocalAndUniversalTime) {
    ScopedTz tz(Pacific);
    const DateTime summerUtc(2009, 6, 15, 20, 45, 30, DateTimeKind::Utc);
    const DateTime local = summerUtc.ToLocalTime();
    EXPECT_EQ(local.Kind(), DateTimeKind::Local);
    // Summer time applies in June, so the offset is -7 hours: 20:45:30 becomes 13:45:30. The
    // January case below uses -8.
    EXPECT_EQ(local, DateTime(2009, 6, 15, 13, 45, 30));
    EXPECT_EQ(local.ToUniversalTime(), summerUtc);
    EXPECT_EQ(local.ToUniversalTime().Kind(), DateTimeKind::Utc);
    EXPECT_EQ(DateTime(2009, 1, 15, 20, 0, 0, DateTimeKind::Utc).ToLocalTime(),
              DateTime(2009, 1, 15, 12, 0, 0));
    // Unspecified counts as UTC going to local, and as local going to UTC.
    EXPECT_EQ(DateTime(2009, 1, 15, 20, 0, 0).ToLocalTime(), DateTime(2009, 1, 15, 12, 0, 0));
    EXPECT_EQ(DateTime(2009, 1, 15, 12, 0, 0).ToUniversalTime(), DateTime(2009, 1, 15, 20, 0, 0));
    // 2009-11-01 01:30 happens twice: read as standard time (UTC-8).
    EXPECT_EQ(DateTime(2009, 11, 1, 1, 30, 0, DateTimeKind::Local).ToUniversalTime(),
              DateTime(2009, 11, 1, 9, 30, 0));
    // 2009-03-08 02:30 does not exist: the offset before the change (UTC-8) applies.
    EXPECT_EQ(DateTime(2009, 3, 8, 2, 30, 0, DateTimeKind::Local).ToUniversalTime(),
              DateTime(2009, 3, 8, 10, 30, 0));
    EXPECT_EQ(local.LocalUtcOffset(), -TimeSpan(7, 0, 0));

    const DateTime now = DateTime::Now();
    const DateTime utcNow = DateTime::UtcNow();
    EXPECT_EQ(now.Kind(), DateTimeKind::Local);
    EXPECT_EQ(utcNow.Kind(), DateTimeKind::Utc);
    // The two clocks are read one after the other, so the test allows a gap of under a minute
    // instead of asking for equality.
    EXPECT_LT((now.ToUniversalTime() - utcNow).Duration(), TimeSpan(0, 1, 0));

    // Saves the Pacific setting as its old value. Destructors run in reverse order, so Pacific
    // comes back first and then the value from before the test.
    ScopedTz china(China);
    EXPECT_EQ(summerUtc.ToLocalTime(), DateTime(2009, 6, 16, 4, 45, 30));
}

TEST(DateTimeFormat, StandardFormatsFromTheDocumentation) {
    // The zone matters for "U", and for "O", "R" and the z formats once the kind is Local.
    ScopedTz tz(Pacific);
    const DateTime date(2009, 6, 15, 13, 45, 30);
    // The kind is Unspecified here. "U" treats the time as local and adds 7 hours, giving 8:45:30
    // PM, while "R" and "u" print the clock time unchanged despite their GMT and Z endings.
    Check(date, {
                    {"d", "6/15/2009"},
                    {"D", "Monday, June 15, 2009"},
                    {"f", "Monday, June 15, 2009 1:45 PM"},
                    {"F", "Monday, June 15, 2009 1:45:30 PM"},
                    {"g", "6/15/2009 1:45 PM"},
                    {"G", "6/15/2009 1:45:30 PM"},
                    {"", "6/15/2009 1:45:30 PM"},
                    {"M", "June 15"},
                    {"m", "June 15"},
                    {"O", "2009-06-15T13:45:30.0000000"},
                    {"R", "Mon, 15 Jun 2009 13:45:30 GMT"},
                    {"s", "2009-06-15T13:45:30"},
                    {"t", "1:45 PM"},
                    {"T", "1:45:30 PM"},
                    {"u", "2009-06-15 13:45:30Z"},
                    {"U", "Monday, June 15, 2009 8:45:30 PM"},
                    {"Y", "June 2009"},
                    {"y", "June 2009"},
                });
    Check(DateTime::SpecifyKind(date, DateTimeKind::Utc), {{"O", "2009-06-15T13:45:30.0000000Z"}});
    const DateTime local = DateTime::SpecifyKind(date, DateTimeKind::Local);
    // With kind Local, "R" does convert to 20:45:30. A single letter is read as a standard format,
    // so the percent sign in "%z" and "%K" marks it as a custom one.
    Check(local, {
                     {"O", "2009-06-15T13:45:30.0000000-07:00"},
                     {"R", "Mon, 15 Jun 2009 20:45:30 GMT"},
                     {"zzz", "-07:00"},
                     {"zz", "-07"},
                     {"%z", "-7"},
                     {"%K", "-07:00"},
                 });
    // Midnight is hour 0 but shows as 12 on the 12-hour clock.
    EXPECT_EQ(DateTime(2009, 6, 15, 0, 5, 0).ToString("t"), "12:05 AM");
}

TEST(DateTimeFormat, CustomFormatsFromTheDocumentation) {
    const DateTime date(2008, 8, 29, 19, 27, 15, 18);
    // Fractions are cut, not rounded: .018 gives "0" for f and "01" for ff. F also drops trailing
    // zeros, and when no digit is left the dot before it goes too, as in "hh:mm:ss.F". Quoted text
    // and a letter after a backslash are copied as they are.
    Check(date, {
                    {"%d", "29"},
                    {"dd", "29"},
                    {"ddd", "Fri"},
                    {"dddd", "Friday"},
                    {"ddd d MMM", "Fri 29 Aug"},
                    {"dddd dd MMMM", "Friday 29 August"},
                    {"%M", "8"},
                    {"MM", "08"},
                    {"MMM", "Aug"},
                    {"MMMM", "August"},
                    {"%h", "7"},
                    {"hh", "07"},
                    {"hhh", "07"},
                    {"%H", "19"},
                    {"HH", "19"},
                    {"%m", "27"},
                    {"%s", "15"},
                    {"tt", "PM"},
                    {"%t", "P"},
                    {"hh:mm:ss.f", "07:27:15.0"},
                    {"hh:mm:ss.F", "07:27:15"},
                    {"hh:mm:ss.ff", "07:27:15.01"},
                    {"hh:mm:ss.FF", "07:27:15.01"},
                    {"hh:mm:ss.fff", "07:27:15.018"},
                    {"hh:mm:ss.FFF", "07:27:15.018"},
                    {"HH:mm:ss.ffffff", "19:27:15.018000"},
                    {"HH:mm:ss.FFFFFF", "19:27:15.018"},
                    {"%g", "A.D."},
                    {"dd/MM/yyyy", "29/08/2008"},
                    {"'Date:' yyyy \"at\" HH\\h", "Date: 2008 at 19h"},
                    {"MMMM dd, yyyy (dddd)", "August 29, 2008 (Friday)"},
                });
    const DateTime year1(1, 12, 1);
    // The number of y letters sets the minimum width, so year 1 is padded up to five digits.
    Check(year1, {{"%y", "1"}, {"yy", "01"}, {"yyy", "001"}, {"yyyy", "0001"}, {"yyyyy", "00001"}});
    // One or two letters show the year modulo 100, giving 9 and 09; three or more show the full
    // year, so "yyy" prints four digits here.
    Check(DateTime(2009, 6, 15), {{"%y", "9"}, {"yy", "09"}, {"yyy", "2009"}});
}

TEST(DateTimeFormat, FormatsTheGameUses) {
    // Single-digit parts and 45 ms make missing zero padding visible in the expected names.
    const DateTime dt(2024, 3, 5, 7, 8, 9, 45);
    EXPECT_EQ(Format("[{0}][{1:yyyy-MM-dd HH:mm:ss:fff}]{2}\n{3}", "Log", dt, "msg", ""),
              "[Log][2024-03-05 07:08:09:045]msg\n");
    EXPECT_EQ(Format("log-{0:yyyyMMddHHmmss}.txt", dt), "log-20240305070809.txt");
    EXPECT_EQ(Format("zel/log/log_{0:yyyyMMdd}.log", dt), "zel/log/log_20240305.log");
    EXPECT_EQ(Format("{0:yyyy-MM-dd HH:mm:ss.fff}", dt), "2024-03-05 07:08:09.045");
    // 1234 ticks are 0.1234 ms, so the fraction is .0451234 and six digits cut it to .045123.
    EXPECT_EQ(dt.AddTicks(1234).ToString("yyyy-MM-dd HH:mm:ss.ffffff"), "2024-03-05 07:08:09.045123");
}

TEST(DateTimeFormat, BadFormatsThrow) {
    const DateTime dt(2024, 3, 5);
    // Covers unknown single letters, eight f letters where seven digits are the limit, unclosed
    // quotes, a backslash with nothing after it, and a percent sign without a format letter.
    for (const char* spec : {"x", "q", "ffffffff", "'abc", "yyyy\\", "%", "%%", "\"x"}) {
        SCOPED_TRACE(spec);
        EXPECT_THROW(dt.ToString(spec), FormatException);
    }
}

TEST(TimeSpanFormat, StandardAndCustomFormatsFromTheDocumentation) {
    Check(TimeSpan::Zero(),
          {{"c", "00:00:00"}, {"g", "0:00:00"}, {"G", "0:00:00:00.0000000"}, {"", "00:00:00"}});
    Check(TimeSpan(0, 0, 30, 0), {{"c", "00:30:00"}});
    // "c" leaves out the days when they are zero and the fraction when it is zero; otherwise the
    // fraction has seven digits.
    Check(TimeSpan(3, 17, 25, 30, 500), {{"c", "3.17:25:30.5000000"}, {"t", "3.17:25:30.5000000"}});
    Check(-TimeSpan(3, 17, 25, 30, 500), {{"c", "-3.17:25:30.5000000"}, {"g", "-3:17:25:30.5"}});
    Check(TimeSpan(1, 3, 16, 50, 500), {{"g", "1:3:16:50.5"}});
    // "g" prints hours unpadded and trims the fraction, while "G" pads the hours and keeps days
    // and seven digits even when they are zero.
    Check(TimeSpan(1, 3, 16, 50, 599), {{"g", "1:3:16:50.599"}, {"G", "1:03:16:50.5990000"}});
    Check(TimeSpan(18, 30, 0), {{"G", "0:18:30:00.0000000"}});
    // Separators need a backslash or quotes in custom formats. Repeating d pads the days, and 685
    // ms is cut to 6 or 68 for fewer digits.
    Check(TimeSpan(6, 14, 32, 17, 685), {
                                            {"%d", "6"},
                                            {"ddddd", "00006"},
                                            {"%h", "14"},
                                            {"hh", "14"},
                                            {"%m", "32"},
                                            {"%s", "17"},
                                            {"%f", "6"},
                                            {"ff", "68"},
                                            {"fff", "685"},
                                            {"%F", "6"},
                                            {"FF", "68"},
                                            {"FFFFFFF", "685"},
                                            {"d\\.hh\\:mm\\:ss", "6.14:32:17"},
                                            {"hh\\:mm\\:ss", "14:32:17"},
                                            {"hh':'mm':'ss", "14:32:17"},
                                            {"dd\\.hh\\:mm", "06.14:32"},
                                        });
    // Custom formats do not show the sign.
    EXPECT_EQ((-TimeSpan(1, 2, 3)).ToString("hh\\:mm\\:ss"), "01:02:03");
    // F drops its zero digits, but the escaped dot is literal text and stays. DateTime removes an
    // unescaped dot in the same position.
    EXPECT_EQ(TimeSpan(0, 0, 5).ToString("ss\\.FF"), "05.");
    EXPECT_EQ(Format("{0:mm\\:ss}", TimeSpan(0, 3, 7)), "03:07");
    // Without a format string the result is the same as with "c".
    EXPECT_EQ(Format("{0}", TimeSpan(1, 2, 3)), "01:02:03");
}

TEST(TimeSpanFormat, BadFormatsThrow) {
    const TimeSpan ts(1, 2, 3);
    // Stricter than DateTime: a bare colon or space is refused, and so is "hhh", which DateTime
    // accepts as two digits. Nine d letters exceed the allowed width, while five are accepted
    // above.
    for (const char* spec : {"hh:mm", "x", "hhh", "ddddddddd", "ffffffff", "'a", "\\", "%", "h h"}) {
        SCOPED_TRACE(spec);
        EXPECT_THROW(ts.ToString(spec), FormatException);
    }
}
