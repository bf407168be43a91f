// Durations and points in time as the windows show them, with unit words and date patterns
// from the localization tables.
#include <cmath>
#include <optional>

#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/Runtime/UI/Component/Text/QvnText.hpp"
#include "core/Runtime/UI/Helper/UIHelper.hpp"
#include "core/Runtime/Utils/TimeFormat.hpp"
#include "engine/Text/Format.hpp"

namespace Qvn::UI {
namespace {

using Engine::DateTime;
using Engine::Format;
using Engine::FormatArg;
using Localization::LocalizationMgr;

// A duration split into parts. For input that is not negative, hour is 0 to 23 and min and second
// are 0 to 59, while day has no upper limit.
struct Dhms {
    int64_t day, hour, min, second;
};

// Each part is the total in its unit minus the next larger total converted to that unit; leftover
// milliseconds are dropped. For 90061000 ms this gives 1 day, 25 - 24 = 1 hour, 1501 - 1500 = 1
// minute and 90061 - 90060 = 1 second.
Dhms ConvertTimestamp2DHMS(int64_t ms) {
    return {ms / 86400000, ms / 3600000 - (ms / 86400000) * 24, ms / 60000 - (ms / 3600000) * 60,
            ms / 1000 - (ms / 60000) * 60};
}

std::string Word(std::string_view key) { return LocalizationMgr::Get(key); }
std::string Day() { return Word("LC_MENU_time_day"); }
std::string Hour() { return Word("LC_MENU_time_hour"); }
std::string Minute() { return Word("LC_MENU_time_minute"); }
std::string Second() { return Word("LC_MENU_time_second"); }

// The days prefix of the "without seconds/minutes" forms.
std::string DayPrefix(int64_t day, std::string_view key) {
    // Empty below one day, so callers can put it in front of their pattern without a case of their
    // own. The key is a parameter because they use different day words.
    return day >= 1 ? Format("{0}{1}", day, Word(key)) : std::string();
}

// One or two (number, unit) pieces; days print unpadded, other units with two digits.
std::string Pieces(int64_t n1, const std::string& u1, bool firstIsDays, const int64_t* n2,
                   const std::string* u2, const std::optional<FormatArg>& size) {
    // A null n2 means a single piece; when n2 is given, u2 must be given too. Without a size the
    // text has no tags: with units "d" and "h", 3 days and 4 hours give "3d04h".
    if (!size) {
        if (n2) return Format(firstIsDays ? "{0}{1}{2:D2}{3}" : "{0:D2}{1}{2:D2}{3}", n1, u1, *n2, *u2);
        return Format(firstIsDays ? "{0}{1}" : "{0:D2}{1}", n1, u1);
    }
    if (n2) {
        // Only the unit words go inside the size tags; the numbers keep the label's own size.
        const FormatArg args[] = {n1, *size, u1, *n2, *size, *u2};
        return Format(firstIsDays ? "{0}<size={1}>{2}</size>{3:D2}<size={4}>{5}</size>"
                                  : "{0:D2}<size={1}>{2}</size>{3:D2}<size={4}>{5}</size>",
                      std::span<const FormatArg>(args));
    }
    return Format(firstIsDays ? "{0}<size={1}>{2}</size>" : "{0:D2}<size={1}>{2}</size>", n1, *size, u1);
}

// Shows the largest unit that is not zero and the one below it. A zero second unit is left out (3
// h 0 min 40 s shows hours alone), except that minutes are followed by seconds even at 00. A zero
// duration gives "00" and the second word.
std::string ShortForm(int64_t ms, const std::optional<FormatArg>& size) {
    const Dhms t = ConvertTimestamp2DHMS(ms);
    if (t.day >= 1) {
        if (t.hour >= 1) {
            // Pieces takes the second word by pointer, so it needs a named string that lives
            // through the call.
            const std::string h = Hour();
            return Pieces(t.day, Day(), true, &t.hour, &h, size);
        }
        return Pieces(t.day, Day(), true, nullptr, nullptr, size);
    }
    if (t.hour >= 1) {
        if (t.min >= 1) {
            const std::string m = Minute();
            return Pieces(t.hour, Hour(), false, &t.min, &m, size);
        }
        return Pieces(t.hour, Hour(), false, nullptr, nullptr, size);
    }
    if (t.min >= 1) {
        const std::string s = Second();
        return Pieces(t.min, Minute(), false, &t.second, &s, size);
    }
    return Pieces(t.second, Second(), false, nullptr, nullptr, size);
}

// Takes milliseconds since the start of 1970. The local flag is the opposite of the isUTC flag of
// the range methods, which therefore pass !isUTC.
DateTime FromEpoch(int64_t ms, bool local) {
    const DateTime utc = UIHelper::m_UtcTimeStart().AddTicks(ms * Engine::TimeSpan::TicksPerMillisecond);
    return local ? utc.ToLocalTime() : utc;
}

// The localized pattern decides the order and the separators; it gets the year as argument 0, the
// month as 1 and the day as 2.
std::string DateText(const DateTime& t) {
    const FormatArg args[] = {t.Year(), t.Month(), t.Day()};
    return LocalizationMgr::Format("LC_MENU_time_date_format", std::span<const FormatArg>(args));
}

std::string MonthDayText(const DateTime& t) {
    return LocalizationMgr::Format("LC_MAIL_send_time_month_day", t.Month(), t.Day());
}

int64_t RoundDays(double days) { return static_cast<int64_t>(std::nearbyint(days)); }  // halves to even

}  // namespace

int64_t UIHelper::GetFormatDay(int64_t timeStamp) { return ConvertTimestamp2DHMS(timeStamp).day; }

// Milliseconds come in and whole seconds go out to the formatter, so a started second is cut off.
std::string UIHelper::GetFormatTime(int64_t timestamp) {
    return SCommon::FormatTimeString(timestamp / 1000, true, 20);
}

std::string UIHelper::GetFormatTimeWithoutUnitTxtScale(int64_t timestamp) {
    return SCommon::FormatTimeString(timestamp / 1000, false);
}

std::string UIHelper::GetFormatTimeWithoutZeroAndUnitTxtScale(int64_t timestamp) {
    // Divides as float, unlike the two methods above, so the fraction of a second reaches the
    // formatter.
    return SCommon::FormatTimeD1String(static_cast<float>(timestamp) / 1000.0f, false);
}

std::string UIHelper::GetFormatTimeWithoutSeconds(int64_t timestamp) {
    const Dhms t = ConvertTimestamp2DHMS(timestamp);
    return Format("{0}{1:D2}:{2:D2}", DayPrefix(t.day, "LC_MENU_unit_time_day"), t.hour, t.min);
}

std::string UIHelper::GetFormatTimeWithoutMin(int64_t time, bool isCeil) {
    const Dhms t = ConvertTimestamp2DHMS(time);
    return Format("{0}{1:D2}{2}", DayPrefix(t.day, "LC_MENU_unit_time_day"), isCeil ? t.hour + 1 : t.hour,
                  Hour());
}

// Days are folded into the hours: 2 days and 3 hours start with "51". D2 is a minimum width, so
// 100 hours or more print in full.
std::string UIHelper::GetFormatTimeWithoutDays(int64_t timestamp) {
    const Dhms t = ConvertTimestamp2DHMS(timestamp);
    return Format("{0:D2}:{1:D2}:{2:D2}", t.hour + 24 * t.day, t.min, t.second);
}

// Differs from GetFormatTimeWithoutSeconds in writing unit words after the hours and minutes
// instead of a colon between them, and in the key of the day word.
std::string UIHelper::GetNewFormatTimeWithoutSeconds(int64_t timestamp) {
    const Dhms t = ConvertTimestamp2DHMS(timestamp);
    const FormatArg args[] = {DayPrefix(t.day, "LC_MENU_time_day"), t.hour, Hour(), t.min, Minute()};
    return Format("{0}{1:D2}{2}{3:D2}{4}", std::span<const FormatArg>(args));
}

// With showDay false the days are left out, not added to the hours: 26 hours print as "02:00:00",
// where GetFormatTimeWithoutDays gives "26:00:00".
std::string UIHelper::GetFullFormatTime(int64_t timestamp, bool showDay) {
    const Dhms t = ConvertTimestamp2DHMS(timestamp);
    if (t.day > 0 && showDay) {
        const FormatArg args[] = {t.day, Day(), t.hour, t.min, t.second};
        return Format("{0}{1} {2:D2}:{3:D2}:{4:D2}", std::span<const FormatArg>(args));
    }
    return Format("{0:D2}:{1:D2}:{2:D2}", t.hour, t.min, t.second);
}

// Below one day this is a plain clock with seconds. From one day on the seconds go, zero hours and
// minutes stay, and the unit words get 80% of fontSize (24 for 30), so the label has to read size
// tags.
std::string UIHelper::GetFormatTimeAdaptByDay(int64_t timestamp, int fontSize) {
    const Dhms t = ConvertTimestamp2DHMS(timestamp);
    if (t.day < 1) return Format("{0:D2}:{1:D2}:{2:D2}", t.hour, t.min, t.second);
    const double z = fontSize * 0.8;
    const FormatArg args[] = {t.day, z, Day(), t.hour, z, Hour(), t.min, z, Minute()};
    return Format("{0}<size={1}>{2}</size>{3:D2}<size={4}>{5}</size>{6:D2}<size={7}>{8}</size>",
                  std::span<const FormatArg>(args));
}

std::string UIHelper::GetFormatTimeAdaptByDayShort(int64_t timestamp) {
    return ShortForm(timestamp, std::nullopt);
}

std::string UIHelper::GetFormatTimeAdaptByDayShort(int64_t timestamp, const QvnText* text) {
    // Without a label that reads rich text the plain form is used, or the size tags would show as
    // text.
    if (!text || !text->SupportRichText()) return ShortForm(timestamp, std::nullopt);
    const float scaled = static_cast<float>(text->FontSize()) * 0.8f;
    return ShortForm(timestamp, FormatArg(static_cast<double>(scaled) * 0.8));
}

// Adds size tags unconditionally, so the caller must know that the target label reads rich text.
std::string UIHelper::GetFormatTimeAdaptByDayShort(int64_t timestamp, int timeFontSize) {
    return ShortForm(timestamp, FormatArg(timeFontSize));
}

std::string UIHelper::GetFormatTimeAdaptByDayShortWithOutSeconds(int64_t timestamp, int timeFontSize) {
    const Dhms t = ConvertTimestamp2DHMS(timestamp);
    const std::optional<FormatArg> size = FormatArg(timeFontSize);
    if (t.day >= 1) {
        if (t.hour >= 1) {
            const std::string h = Hour();
            return Pieces(t.day, Day(), true, &t.hour, &h, size);
        }
        return Pieces(t.day, Day(), true, nullptr, nullptr, size);
    }
    if (t.hour >= 1) {
        if (t.min >= 1) {
            const std::string m = Minute();
            return Pieces(t.hour, Hour(), false, &t.min, &m, size);
        }
        return Pieces(t.hour, Hour(), false, nullptr, nullptr, size);
    }
    // Unlike ShortForm, less than an hour shows minutes alone, so 45 seconds give "00" and the
    // minute word.
    return Pieces(t.min, Minute(), false, nullptr, nullptr, size);
}

std::string UIHelper::FormatMiningTime(int64_t time) {
    // Also keeps the cast below in range: what passes is under 101 days, or 8726400 seconds, which
    // fits an int32.
    if (ConvertTimestamp2DHMS(time).day > 100) return GetFormatTimeAdaptByDayShort(time);
    const auto seconds = static_cast<int32_t>(time / 1000);
    const int32_t D = seconds / 86400, H = seconds / 3600 % 24, M = seconds / 60 % 60, S = seconds % 60;
    auto piece = [](int64_t n, const std::string& unit) { return Format("{0:D1}{1}", n, unit); };
    // From here on values are rounded up, and a count that would reach the next unit is shown as
    // that unit. 23 h 59 min therefore belongs to the day branch and gives 1 day.
    if (D > 0 || (H >= 23 && M >= 59)) {
        if (D == 0) return piece(1, Day());
        // 2 days 23 h becomes 3 days, which avoids "2 days 24 hours". Otherwise the hour count is
        // raised by one: 2 days 5 h 10 min gives 2 days 6 hours, and with no full hour only the
        // days are shown.
        if (H >= 23) return piece(int64_t{D} + 1, Day());
        return piece(D, Day()) + (H >= 1 ? piece(int64_t{H} + 1, Hour()) : std::string());
    }
    if (H > 0 || M >= 59) {
        // The same carry one unit lower: 3 h 59 min gives 4 hours and 59 min gives 1 hour. H is at
        // most 22 here, since 23 h 59 min was taken above. 3 h 20 min gives 3 hours 21 minutes.
        if (M >= 59) return piece(int64_t{H} + 1, Hour());
        return piece(H, Hour()) + (M >= 1 ? piece(int64_t{M} + 1, Minute()) : std::string());
    }
    // 51 to 59 seconds would round up to 60, so they are shown as 1 minute; 4 min 10 s gives 5
    // minutes.
    if (M > 0 || S >= 51) return piece(M > 0 ? int64_t{M} + 1 : 1, Minute());
    // The display never goes below 5 seconds, not even at zero. From 6 to 50 the seconds go up to
    // a multiple of ten: 6 gives 10, 41 gives 50 and 50 stays.
    if (S <= 5) return Format("{0}{1}", 5, Second());
    return piece(static_cast<int64_t>(std::ceil(static_cast<float>(S) / 10.0f)) * 10, Second());
}

// The common zero point: FromEpoch adds to it and GetDaysFromUTC subtracts it, so both have to use
// the same value.
DateTime UIHelper::m_UtcTimeStart() {
    return DateTime(1970, 1, 1, 0, 0, 0, Engine::DateTimeKind::Unspecified);
}

std::string UIHelper::GetFormatPointTimeWithoutYear(int64_t ts) {
    const DateTime t = FromEpoch(ts, false);
    return Format("{0}.{1}", t.Month(), t.Day());
}

std::string UIHelper::GetFormatPointTimeWithoutYearWithLc(int64_t ts) {
    return MonthDayText(FromEpoch(ts, false));
}

std::string UIHelper::FormatDateTime(int64_t ts) {
    const DateTime t = FromEpoch(ts, true);
    return Format("{0} {1:D2}:{2:D2}", DateText(t), t.Hour(), t.Minute());
}

std::string UIHelper::FormatLocalTime(int64_t ts) { return FormatDateTime(ts); }

std::string UIHelper::FormatUTCTime(int64_t ts) {
    const DateTime t = FromEpoch(ts, false);
    return Format("{0} {1:D2}:{2:D2}", DateText(t), t.Hour(), t.Minute());
}

std::string UIHelper::FormatUTCTimeWithSecond(int64_t ts) {
    const DateTime t = FromEpoch(ts, false);
    const FormatArg args[] = {DateText(t), t.Hour(), t.Minute(), t.Second()};
    return Format("{0} {1:D2}:{2:D2}:{3:D2}", std::span<const FormatArg>(args));
}

std::string UIHelper::FormatLocalDate(int64_t ts) { return DateText(FromEpoch(ts, true)); }

// Takes seconds, where the neighbouring methods take milliseconds, hence the factor of 1000 before
// FromEpoch.
std::string UIHelper::FormatLocalDateWithLine(int64_t seconds) {
    const DateTime t = FromEpoch(seconds * 1000, false);
    return Format("{0}/{1}/{2}", t.Year(), t.Month(), t.Day());
}

std::string UIHelper::GetDateTime(int64_t time) {
    return ApplyDatePattern(Word("LC_MENU_time_date_format"), time, false);
}

std::string UIHelper::GetLocalDateTime(int64_t time) {
    return ApplyDatePattern(Word("LC_MENU_time_date_format"), time, true);
}

// The pattern gets the same argument order as in DateText: year, month, day. The flag picks the
// zone before the date is split, so near midnight the two zones can give different days.
std::string UIHelper::ApplyDatePattern(std::string_view pattern, int64_t time, bool local) {
    const DateTime t = FromEpoch(time, local);
    const FormatArg args[] = {t.Year(), t.Month(), t.Day()};
    return Format(pattern, std::span<const FormatArg>(args));
}

int UIHelper::GetMonthDay(int64_t time) { return FromEpoch(time, false).Day(); }

int UIHelper::GetWeekDay(int64_t time) { return static_cast<int>(FromEpoch(time, false).GetDayOfWeek()); }

std::string UIHelper::FormatWeekDay(int64_t time) { return ParseWeekDayEnumToStringEvent(GetWeekDay(time)); }

std::string UIHelper::ParseWeekDayEnumToString(int weekDay) {
    static const char* const kKeys[] = {"LC_MENU_sunday",    "LC_MENU_monday",   "LC_MENU_tuesday",
                                        "LC_MENU_wednesday", "LC_MENU_thursday", "LC_MENU_friday",
                                        "LC_MENU_saturday"};
    // Index 0 is Sunday and also catches values outside 1 to 6, so both 0 and 7 give Sunday and
    // the table is not read out of bounds.
    return Word(kKeys[weekDay >= 1 && weekDay <= 6 ? weekDay : 0]);
}

std::string UIHelper::ParseWeekDayEnumToStringEvent(int weekDay) {
    // The calendar keys run from Monday to Sunday as 9 to 15: 1 gives 9, 6 gives 14, and 0 or 7
    // gives 15.
    const int n = weekDay >= 1 && weekDay <= 6 ? 8 + weekDay : 15;
    return Word("LC_EVENT_event_activity_calendar_" + std::to_string(n));
}

// The date and the weekday come from the start alone; the end adds only its clock time, even when
// it falls on a later day.
std::string UIHelper::FormatTimeRange(int64_t startTs, int64_t endTs, bool isUTC, bool showWeekDay) {
    const DateTime s = FromEpoch(startTs, !isUTC), e = FromEpoch(endTs, !isUTC);
    if (!showWeekDay) {
        const FormatArg args[] = {s.Month(), s.Day(), s.Hour(), s.Minute(), e.Hour(), e.Minute()};
        return Format("{0:D2}.{1:D2} {2:D2}:{3:D2}-{4:D2}:{5:D2}", std::span<const FormatArg>(args));
    }
    const FormatArg args[] = {s.Month(),
                              s.Day(),
                              s.Hour(),
                              s.Minute(),
                              e.Hour(),
                              e.Minute(),
                              ParseWeekDayEnumToString(static_cast<int>(s.GetDayOfWeek()))};
    return Format("{0:D2}.{1:D2} {2:D2}:{3:D2}-{4:D2}:{5:D2}    {6}", std::span<const FormatArg>(args));
}

std::string UIHelper::FormatTimeRangeWithLc(int64_t startTs, int64_t endTs, bool isUTC) {
    const DateTime s = FromEpoch(startTs, !isUTC), e = FromEpoch(endTs, !isUTC);
    // The date is written once when both ends share month and day, else in front of each time. The
    // comparison runs after the zone is applied, so isUTC can change the form: two times on one
    // UTC day may lie on two local days.
    if (s.Month() == e.Month() && s.Day() == e.Day()) {
        const FormatArg args[] = {MonthDayText(s), s.Hour(), s.Minute(), e.Hour(), e.Minute()};
        return Format("{0} {1:D2}:{2:D2} - {3:D2}:{4:D2}", std::span<const FormatArg>(args));
    }
    const FormatArg args[] = {MonthDayText(s), s.Hour(), s.Minute(), MonthDayText(e), e.Hour(), e.Minute()};
    return Format("{0} {1:D2}:{2:D2} - {3} {4:D2}:{5:D2}", std::span<const FormatArg>(args));
}

DateTime UIHelper::GetTime(int64_t ts) { return FromEpoch(ts, false); }

int64_t UIHelper::GetDeltaDays(DateTime date1, DateTime date2) {
    return RoundDays((date2 - date1).TotalDays());
}

// Rounds as well, so a date at 18:00 already counts as the following day.
int64_t UIHelper::GetDaysFromUTC(DateTime date) { return RoundDays((date - m_UtcTimeStart()).TotalDays()); }

}  // namespace Qvn::UI
