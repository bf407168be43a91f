// Date-time and time-span formatting, en-US: standard and custom formats.

#include <charconv>
#include <cstdlib>

#include "engine/Text/FormatDetail.hpp"
#include "engine/Text/TextException.hpp"

namespace Engine::FormatDetail {

namespace {

// Indexed by month - 1, while the day tables are indexed by the DayOfWeek value, so they must
// start with Sunday.
constexpr const char* MonthNames[12] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
constexpr const char* MonthAbbrev[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* DayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* DayAbbrev[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view AMDesignator = "AM";
constexpr std::string_view PMDesignator = "PM";
constexpr std::string_view Era = "A.D.";
constexpr char DateSeparator = '/';
constexpr char TimeSeparator = ':';

// The standard formats are written as custom patterns and go through AppendCustomDate, so changing
// a token there changes them as well.
constexpr std::string_view ShortDate = "M/d/yyyy";
constexpr std::string_view LongDate = "dddd, MMMM d, yyyy";
constexpr std::string_view ShortTime = "h:mm tt";
constexpr std::string_view LongTime = "h:mm:ss tt";
constexpr std::string_view FullShort = "dddd, MMMM d, yyyy h:mm tt";
constexpr std::string_view FullLong = "dddd, MMMM d, yyyy h:mm:ss tt";
constexpr std::string_view GeneralShort = "M/d/yyyy h:mm tt";
constexpr std::string_view GeneralLong = "M/d/yyyy h:mm:ss tt";
constexpr std::string_view MonthDay = "MMMM d";
constexpr std::string_view YearMonth = "MMMM yyyy";
// Quoted text is copied as it stands, so the quoted separators in these patterns do not follow
// DateSeparator or TimeSeparator. In Rfc1123 the quotes also keep the M of GMT from being read as
// a month.
constexpr std::string_view RoundTrip = "yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'fffffffK";
constexpr std::string_view Rfc1123 = "ddd, dd MMM yyyy HH':'mm':'ss 'GMT'";
constexpr std::string_view Sortable = "yyyy'-'MM'-'dd'T'HH':'mm':'ss";
constexpr std::string_view UniversalSortable = "yyyy'-'MM'-'dd HH':'mm':'ss'Z'";

// Being noreturn lets a function with a result, such as AppendQuoted, end in a call to this
// without a return statement.
[[noreturn]] void Bad() { ThrowBadFormat(); }

// minDigits is a minimum, not a width: 2024 with 2 stays 2024, and 5 becomes 05. Values should not
// be negative, since the zeros would go in front of the minus sign. The buffer holds any int64_t,
// so the to_chars result needs no error check.
void AppendPadded(std::string& out, int64_t value, int minDigits) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    const int len = static_cast<int>(r.ptr - buf);
    for (int k = len; k < minDigits; ++k) out.push_back('0');
    out.append(buf, r.ptr);
}

// Length of the run of equal characters starting at pos, which must be inside the format. The
// result is at least 1, so the loops that advance by it make progress.
int RepeatCount(std::string_view format, size_t pos) {
    const char c = format[pos];
    size_t end = pos + 1;
    while (end < format.size() && format[end] == c) ++end;
    return static_cast<int>(end - pos);
}

// Copies a quoted literal starting at the quote; returns the length consumed.
size_t AppendQuoted(std::string& out, std::string_view format, size_t pos) {
    const char quote = format[pos];
    size_t i = pos + 1;
    while (i < format.size()) {
        const char ch = format[i++];
        if (ch == quote) return i - pos;
        // A backslash makes the next character literal, even the closing quote: 'a\'b' gives a'b.
        // A backslash at the very end has nothing to escape and fails.
        if (ch == '\\') {
            if (i >= format.size()) Bad();
            out.push_back(format[i++]);
        } else {
            out.push_back(ch);
        }
    }
    Bad();  // no closing quote
}

// Fraction of a second: `digits` digits; trimmed of trailing zeros for 'F'.
void AppendFraction(std::string& out, int64_t fraction, int digits, bool trim) {
    int64_t value = fraction;
    // The fraction is in ticks, seven digits. Dividing drops the digits that were not asked for
    // without rounding: 1239999 with three digits gives 123.
    for (int k = digits; k < 7; ++k) value /= 10;
    if (!trim) {
        AppendPadded(out, value, digits);
        return;
    }
    int effective = digits;
    // Each zero removed also lowers the digit count, so leading zeros survive the padding below.
    // 500000 ticks (0.05 s) at seven digits shrinks to 5 with two digits left and prints 05. A
    // zero fraction runs down to no digits and prints nothing.
    while (effective > 0 && value % 10 == 0) {
        value /= 10;
        --effective;
    }
    if (effective > 0) AppendPadded(out, value, effective);
}

void AppendOffset(std::string& out, int64_t offsetTicks, int tokenLen) {
    // The sign is written first and the rest works on the magnitude, so an offset of less than an
    // hour west of UTC still gets its minus. For -3 h 30 min, one token character gives -3, two
    // give -03, and three or more give -03:30.
    out.push_back(offsetTicks < 0 ? '-' : '+');
    const int64_t minutesTotal = std::llabs(offsetTicks) / TimeSpan::TicksPerMinute;
    const int64_t hours = minutesTotal / 60, minutes = minutesTotal % 60;
    if (tokenLen <= 1) {
        AppendPadded(out, hours, 1);
        return;
    }
    AppendPadded(out, hours, 2);
    if (tokenLen >= 3) {
        out.push_back(':');
        AppendPadded(out, minutes, 2);
    }
}

// Reads the pattern token by token. Each case leaves in tokenLen the number of pattern characters
// it used, and the end of the loop skips that many; a case that takes more than one character must
// set it, or the rest would be read again as new tokens.
void AppendCustomDate(std::string& out, const DateTime& dt, std::string_view format) {
    int year, month, day;
    dt.GetDate(year, month, day);
    const int64_t ticks = dt.Ticks();
    size_t i = 0;
    while (i < format.size()) {
        const char ch = format[i];
        int tokenLen = 1;
        switch (ch) {
            case 'g':
                tokenLen = RepeatCount(format, i);
                out.append(Era);
                break;
            case 'h': {
                tokenLen = RepeatCount(format, i);
                int h = dt.Hour() % 12;
                // Midnight and noon both leave remainder 0 and are shown as 12.
                if (h == 0) h = 12;
                AppendPadded(out, h, std::min(tokenLen, 2));
                break;
            }
            case 'H':
                tokenLen = RepeatCount(format, i);
                AppendPadded(out, dt.Hour(), std::min(tokenLen, 2));
                break;
            case 'm':
                tokenLen = RepeatCount(format, i);
                AppendPadded(out, dt.Minute(), std::min(tokenLen, 2));
                break;
            case 's':
                tokenLen = RepeatCount(format, i);
                AppendPadded(out, dt.Second(), std::min(tokenLen, 2));
                break;
            case 'f':
            case 'F': {
                tokenLen = RepeatCount(format, i);
                // A tick is the seventh decimal of a second, so there are no further digits to
                // print.
                if (tokenLen > 7) Bad();
                // Comparing sizes shows whether AppendFraction wrote anything: "ss.FFF" on a whole
                // second ends as 05, not "05." with a stray point.
                const size_t before = out.size();
                AppendFraction(out, ticks % TimeSpan::TicksPerSecond, tokenLen, ch == 'F');
                // An empty 'F' fraction takes its decimal point with it.
                if (ch == 'F' && out.size() == before && !out.empty() && out.back() == '.') out.pop_back();
                break;
            }
            case 't': {
                tokenLen = RepeatCount(format, i);
                const std::string_view designator = dt.Hour() < 12 ? AMDesignator : PMDesignator;
                out.append(tokenLen == 1 ? designator.substr(0, 1) : designator);
                break;
            }
            case 'd':
                tokenLen = RepeatCount(format, i);
                // One or two letters print the day number, three the short name and four or more
                // the full name. Months follow the same scheme.
                if (tokenLen <= 2)
                    AppendPadded(out, day, tokenLen);
                else
                    out.append((tokenLen == 3 ? DayAbbrev : DayNames)[static_cast<int>(dt.GetDayOfWeek())]);
                break;
            case 'M':
                tokenLen = RepeatCount(format, i);
                if (tokenLen <= 2)
                    AppendPadded(out, month, tokenLen);
                else
                    out.append((tokenLen == 3 ? MonthAbbrev : MonthNames)[month - 1]);
                break;
            case 'y':
                tokenLen = RepeatCount(format, i);
                // Up to two letters keep the last two digits of the year: 2005 gives 5 for y and
                // 05 for yy. Longer runs print the whole year padded to the run's length, so yyyyy
                // gives 02005.
                if (tokenLen <= 2)
                    AppendPadded(out, year % 100, tokenLen);
                else
                    AppendPadded(out, year, tokenLen);
                break;
            case 'z':
                tokenLen = RepeatCount(format, i);
                AppendOffset(out, DateTime::SpecifyKind(dt, DateTimeKind::Local).LocalUtcOffset().Ticks(),
                             tokenLen);
                break;
            // Utc gives Z and Local an offset such as -03:30, while Unspecified writes nothing, so
            // the three kinds stay distinct in round-trip text.
            case 'K':
                if (dt.Kind() == DateTimeKind::Utc)
                    out.push_back('Z');
                else if (dt.Kind() == DateTimeKind::Local)
                    AppendOffset(out, dt.LocalUtcOffset().Ticks(), 3);
                break;
            case ':':
                out.push_back(TimeSeparator);
                break;
            case '/':
                out.push_back(DateSeparator);
                break;
            case '\'':
            case '"':
                // The length covers both quotes, so reading resumes after the closing one.
                tokenLen = static_cast<int>(AppendQuoted(out, format, i));
                break;
            case '%':
                // One pattern character on its own: "%d" is the day, not the short date.
                if (i + 1 >= format.size() || format[i + 1] == '%') Bad();
                // The nested call sees one character, and %% was rejected above, so it goes one
                // level deep at most. A quote or backslash after % fails inside it, because
                // nothing follows to close or escape.
                AppendCustomDate(out, dt, format.substr(i + 1, 1));
                tokenLen = 2;
                break;
            case '\\':
                if (i + 1 >= format.size()) Bad();
                out.push_back(format[i + 1]);
                tokenLen = 2;
                break;
            default:
                out.push_back(ch);
                break;
        }
        i += static_cast<size_t>(tokenLen);
    }
}

// A time span broken into non-negative parts with the sign kept apart, so the formatting code can
// pad each part without meeting a minus.
struct SpanParts {
    bool negative;
    int64_t days;  // at most 10675199, so never overflows
    int hours, minutes, seconds;
    int64_t fraction;  // ticks below a second
};

// Parts of the magnitude (safe for the minimum value).
SpanParts Split(TimeSpan span) {
    const int64_t ticks = span.Ticks();
    // Negating in unsigned arithmetic yields 2^63 for INT64_MIN, where -ticks would overflow.
    const uint64_t mag = ticks < 0 ? 0 - static_cast<uint64_t>(ticks) : static_cast<uint64_t>(ticks);
    const uint64_t time = mag % TimeSpan::TicksPerDay;
    return {ticks < 0,
            static_cast<int64_t>(mag / TimeSpan::TicksPerDay),
            static_cast<int>(time / TimeSpan::TicksPerHour),
            static_cast<int>(time / TimeSpan::TicksPerMinute % 60),
            static_cast<int>(time / TimeSpan::TicksPerSecond % 60),
            static_cast<int64_t>(time % TimeSpan::TicksPerSecond)};
}

// The kinds differ in the day separator, hour padding and fraction. One day, 2 h, 3 min and 4.5 s
// gives 1.02:03:04.5000000 for c, 1:2:03:04.5 for g and 1:02:03:04.5000000 for G. Only G prints
// zero days and a zero fraction; c and g leave them out.
void AppendStandardSpan(std::string& out, TimeSpan span, char kind) {
    const auto [negative, days, hours, minutes, seconds, fraction] = Split(span);
    if (negative) out.push_back('-');
    if (kind == 'c') {
        if (days != 0) {
            AppendPadded(out, days, 1);
            out.push_back('.');
        }
        AppendPadded(out, hours, 2);
    } else if (kind == 'g') {
        if (days != 0) {
            AppendPadded(out, days, 1);
            out.push_back(':');
        }
        AppendPadded(out, hours, 1);
    } else {
        AppendPadded(out, days, 1);
        out.push_back(':');
        AppendPadded(out, hours, 2);
    }
    out.push_back(':');
    AppendPadded(out, minutes, 2);
    out.push_back(':');
    AppendPadded(out, seconds, 2);
    if (kind == 'c') {
        if (fraction != 0) {
            out.push_back('.');
            AppendPadded(out, fraction, 7);
        }
    } else if (kind == 'g') {
        if (fraction != 0) {
            out.push_back('.');
            AppendFraction(out, fraction, 7, true);
        }
    } else {
        out.push_back('.');
        AppendPadded(out, fraction, 7);
    }
}

// Works like AppendCustomDate but is stricter about run lengths and literals. The parts are
// magnitudes and no sign is written, so minus one hour under hh prints 01.
void AppendCustomSpan(std::string& out, TimeSpan span, std::string_view format) {
    const auto [negative, days, hours, minutes, seconds, fraction] = Split(span);
    size_t i = 0;
    while (i < format.size()) {
        const char ch = format[i];
        int tokenLen = 1;
        switch (ch) {
            case 'h':
            case 'm':
            case 's':
                tokenLen = RepeatCount(format, i);
                if (tokenLen > 2) Bad();
                AppendPadded(out, ch == 'h' ? hours : (ch == 'm' ? minutes : seconds), tokenLen);
                break;
            case 'f':
            case 'F':
                tokenLen = RepeatCount(format, i);
                if (tokenLen > 7) Bad();
                AppendFraction(out, fraction, tokenLen, ch == 'F');
                break;
            case 'd':
                tokenLen = RepeatCount(format, i);
                // Eight digits are enough for the largest day count a TimeSpan can hold, 10675199.
                if (tokenLen > 8) Bad();
                AppendPadded(out, days, tokenLen);
                break;
            case '\'':
            case '"':
                tokenLen = static_cast<int>(AppendQuoted(out, format, i));
                break;
            case '%':
                if (i + 1 >= format.size() || format[i + 1] == '%') Bad();
                AppendCustomSpan(out, span, format.substr(i + 1, 1));
                tokenLen = 2;
                break;
            case '\\':
                if (i + 1 >= format.size()) Bad();
                out.push_back(format[i + 1]);
                tokenLen = 2;
                break;
            default:
                // Every literal in a time-span format must be quoted or escaped.
                Bad();
        }
        i += static_cast<size_t>(tokenLen);
    }
}

}  // namespace

[[noreturn]] void ThrowBadFormat() { throw FormatException("Input string was not in a correct format."); }

void AppendDateTime(std::string& out, DateTime value, std::string_view spec) {
    // Two or more characters make a custom pattern, while a single one names a standard format.
    // That is why a lone custom token has to be written with %, as in %d.
    if (spec.size() > 1) {
        AppendCustomDate(out, value, spec);
        return;
    }
    const char c = spec.empty() ? 'G' : spec[0];
    std::string_view pattern;
    switch (c) {
        case 'd':
            pattern = ShortDate;
            break;
        case 'D':
            pattern = LongDate;
            break;
        case 'f':
            pattern = FullShort;
            break;
        case 'F':
            pattern = FullLong;
            break;
        case 'g':
            pattern = GeneralShort;
            break;
        case 'G':
            pattern = GeneralLong;
            break;
        // Both cases of this letter mean the same, as with o, r and y. For d, f, g, t and u the
        // case selects a different format.
        case 'm':
        case 'M':
            pattern = MonthDay;
            break;
        case 'o':
        case 'O':
            pattern = RoundTrip;
            break;
        case 'r':
        case 'R':
            pattern = Rfc1123;
            // value is this function's own copy, so converting it leaves the caller's untouched.
            // An Unspecified time is printed as it is here.
            if (value.Kind() == DateTimeKind::Local) value = value.ToUniversalTime();
            break;
        case 's':
            pattern = Sortable;
            break;
        case 't':
            pattern = ShortTime;
            break;
        case 'T':
            pattern = LongTime;
            break;
        case 'u':
            pattern = UniversalSortable;
            break;
        case 'U':
            pattern = FullLong;
            // Unlike r, this converts Unspecified as well, which ToUniversalTime reads as local
            // time; a Utc value comes back unchanged.
            value = value.ToUniversalTime();
            break;
        case 'y':
        case 'Y':
            pattern = YearMonth;
            break;
        default:
            Bad();
    }
    AppendCustomDate(out, value, pattern);
}

void AppendTimeSpan(std::string& out, TimeSpan value, std::string_view spec) {
    // An empty spec means c, the same output as t and T below.
    if (spec.empty()) {
        AppendStandardSpan(out, value, 'c');
        return;
    }
    if (spec.size() == 1) {
        switch (spec[0]) {
            case 'c':
            case 't':
            case 'T':
                AppendStandardSpan(out, value, 'c');
                return;
            case 'g':
                AppendStandardSpan(out, value, 'g');
                return;
            case 'G':
                AppendStandardSpan(out, value, 'G');
                return;
            default:
                Bad();
        }
    }
    // Reached only with two or more characters, since the switch above returns or throws for a
    // single one. Hours alone are therefore asked for as %h; a bare h throws.
    AppendCustomSpan(out, value, spec);
}

}  // namespace Engine::FormatDetail
