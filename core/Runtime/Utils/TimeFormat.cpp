/*
 * Turns durations into localized texts, clock strings and phrases for time spent away. In SCommon
 * a count of seconds is usually narrowed by Cut, made into a TimeSpan by FromSeconds and then
 * written out, either by Fragments with a Style or directly from the span's parts.
 * FormatTimeString instead splits the 64-bit count itself and asks TimeFormatCachePool, which
 * calls back into Fragments both for the text and for the unit flags it files that text under. The
 * two Common helpers compare the raw 64-bit seconds with fixed limits. Nothing here keeps state
 * between calls; what is remembered lives in the pool.
 */
#include "core/Runtime/Utils/TimeFormat.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "common/Runtime/Debug/StringBuilderCache.hpp"
#include "core/Runtime/Utils/LocalizationText.hpp"
#include "core/Runtime/Utils/NumberFormat.hpp"
#include "core/Runtime/Utils/TimeFormatCachePool.hpp"
#include "core/Runtime/Utils/TimeFormatParts.hpp"
#include "engine/Text/Format.hpp"

namespace Qvn {

namespace TimeFormatParts {

// Keeps the low 32 bits and reads them as signed, so large counts wrap instead of saturating:
// 4294967301 (2^32 + 5) becomes 5.
int32_t Cut(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// Saturates, unlike the integer overload, because converting an out-of-range float or NaN to int
// is undefined behaviour in C++.
int32_t Cut(float value) {
    if (std::isnan(value)) return 0;
    // 2147483647 has no exact float and rounds to 2147483648, so >= catches the first value that
    // would not fit.
    if (value >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Writes up to count units, largest first. A unit below 1 is skipped without using up the count: 1
// day, 0 hours, 5 minutes with count 2 gives days and minutes. With write false only the flags are
// worked out, with no text and no localization lookups; the pool relies on this to get exactly the
// units the text would show.
std::string Fragments(Engine::TimeSpan span, int count, const Style& style,
                      TimeFormatCachePool::TimeSpanComparer* flags, bool write) {
    using Comparer = TimeFormatCachePool::TimeSpanComparer;
    std::string out;
    int remaining = count;
    Comparer shown = Comparer::None;
    auto fragment = [&](int number, const char* key, Comparer unit) {
        --remaining;
        shown = shown | unit;
        if (!write) return;
        out += Engine::FormatValue(Engine::FormatArg(number), style.numberFormat);
        if (style.showHtml) {
            out += "<size= ";
            out += style.sizeText;
            out += '>';
            out += LocalizationText::Get(key);
            out += "</size>";
        } else {
            out += LocalizationText::Get(key);
        }
    };
    if (span.Days() >= 1 && remaining >= 1) fragment(span.Days(), "LC_MENU_time_day", Comparer::Day);
    if (span.Hours() >= 1 && remaining >= 1) fragment(span.Hours(), style.hourKey, Comparer::Hour);
    if (span.Minutes() >= 1 && remaining >= 1)
        fragment(span.Minutes(), "LC_MENU_time_minute", Comparer::Minute);
    // remaining == count means that no larger unit was shown, so with secondsWhenEmpty a zero
    // duration still yields a seconds fragment instead of an empty text.
    if ((span.Seconds() >= 1 && remaining >= 1) || (style.secondsWhenEmpty && remaining == count))
        fragment(span.Seconds(), "LC_MENU_time_second", Comparer::Second);
    if (flags) *flags = shown;
    return out;
}

}  // namespace TimeFormatParts

namespace SCommon {
namespace {

using TimeFormatParts::Cut;
using TimeFormatParts::FromSeconds;

std::string SizeText(float size) { return Engine::FormatValue(Engine::FormatArg(size)); }

struct UnitWords {
    std::string day, hour, minute, second;
};

// Looks the words up on each call and stores none, so the compact forms follow the language in use
// at that moment.
UnitWords CompactWords() {
    return {LocalizationText::Get("LC_MENU_unit_time_day"), LocalizationText::Get("LC_MENU_unit_time_hour"),
            LocalizationText::Get("LC_MENU_unit_time_minute"),
            LocalizationText::Get("LC_MENU_unit_time_second")};
}

// Every unit above zero, number then word, without separators.
std::string NonZeroUnits(Engine::TimeSpan span, bool withSeconds) {
    // Zero units vanish, so the result can be empty: 0 seconds gives no text, and neither does 59
    // seconds when withSeconds is false.
    const UnitWords w = CompactWords();
    std::string text;
    if (span.Days() > 0) text += std::to_string(span.Days()) + w.day;
    if (span.Hours() > 0) text += std::to_string(span.Hours()) + w.hour;
    if (span.Minutes() > 0) text += std::to_string(span.Minutes()) + w.minute;
    if (withSeconds && span.Seconds() > 0) text += std::to_string(span.Seconds()) + w.second;
    return text;
}

std::string D2(int v) { return Engine::FormatValue(Engine::FormatArg(v), "D2"); }

}  // namespace

std::string FormatTimeStringWithFragmentCount(float time, int showFragmentCount, bool showHtml, float size) {
    return FormatTimeStringWithFragmentCount(FromSeconds(Cut(time)), showFragmentCount, showHtml, size);
}

std::string FormatTimeStringWithFragmentCount(Engine::TimeSpan timeSpan, int showFragmentCount, bool showHtml,
                                              float size) {
    TimeFormatParts::Style style;
    style.showHtml = showHtml;
    style.sizeText = SizeText(size);
    return TimeFormatParts::Fragments(timeSpan, showFragmentCount, style, nullptr);
}

// Goes to 64 bits instead of through Cut, so that long durations survive until the hours are split
// off. The float limits are 2^63, beyond which the conversion would be undefined; NaN takes the
// minimum here, not 0.
std::string FormatTimeString(float time, bool showHtml, float size) {
    int64_t whole;
    if (std::isnan(time))
        whole = std::numeric_limits<int64_t>::min();
    else if (time >= 9.2233720368547758e18f)
        whole = std::numeric_limits<int64_t>::max();
    else if (time <= -9.2233720368547758e18f)
        whole = std::numeric_limits<int64_t>::min();
    else
        whole = static_cast<int64_t>(time);
    return FormatTimeString(whole, showHtml, size);
}

std::string FormatTimeString(int64_t time, bool showHtml, float size) {
    // Only the hours are narrowed; minutes and seconds come from the remainder, which is always
    // under an hour. For 90061 this passes 25, 1 and 1, which the span reports as 1 day, 1 hour, 1
    // minute, 1 second.
    const Engine::TimeSpan span(Cut(time / 3600), static_cast<int>(time % 3600 / 60),
                                static_cast<int>(time % 3600 % 60));
    std::string text;
    // The lookup comes first, and Add builds and stores the text only on a miss. Both calls need
    // the same fragment count, html flag and size, or the stored entry would not be found next
    // time.
    if (TimeFormatCachePool::TryGet(span, text, 2, showHtml, size)) return text;
    return TimeFormatCachePool::Add(span, 2, showHtml, size);
}

std::string FormatTimeD1String(float time, bool showHtml, float size) {
    TimeFormatParts::Style style;
    style.numberFormat = "D1";
    style.showHtml = showHtml;
    style.sizeText = SizeText(size);
    return TimeFormatParts::Fragments(FromSeconds(Cut(time)), 2, style, nullptr);
}

std::string FormatTimeStringForProgress(float time, bool showHtml) {
    TimeFormatParts::Style style;
    style.showHtml = showHtml;
    style.sizeText = "24";
    style.hourKey = "LC_MENU_time_hour_1";
    // Without this forced seconds fragment a zero duration gives an empty text.
    style.secondsWhenEmpty = false;
    return TimeFormatParts::Fragments(FromSeconds(Cut(time)), 2, style, nullptr);
}

// Cut returns a 32-bit int, which selects the int overload below instead of calling this one
// again.
std::string Seconds2HMS(int64_t seconds) { return Seconds2HMS(Cut(seconds)); }

std::string Seconds2HMS(int time) {
    // Hours() is the part left after whole days, so 90000 seconds prints as 01:00:00.
    const auto span = FromSeconds(time);
    return Engine::Format("{0:00}:{1:00}:{2:00}", span.Hours(), span.Minutes(), span.Seconds());
}

std::string Seconds2MS(int time) {
    const auto span = FromSeconds(time);
    return Engine::Format("{0:00}:{1:00}", span.Minutes(), span.Seconds());
}

std::string Seconds2DH(int64_t seconds) {
    const auto span = FromSeconds(Cut(seconds));
    const UnitWords w = CompactWords();
    // Shows two neighbouring units, zeros included: 90000 gives 1 day 1 hour, while 300 gives 0
    // hours 5 minutes.
    if (span.Days() >= 1)
        return std::to_string(span.Days()) + w.day + " " + std::to_string(span.Hours()) + w.hour;
    return std::to_string(span.Hours()) + w.hour + " " + std::to_string(span.Minutes()) + w.minute;
}

std::string SecondsToDHMS(int64_t seconds) {
    const auto span = FromSeconds(Cut(seconds));
    const UnitWords w = CompactWords();
    std::string text = span.Days() >= 1 ? std::to_string(span.Days()) + w.day + " " : std::string();
    text += std::to_string(span.Hours()) + w.hour + " " + std::to_string(span.Minutes()) + w.minute + " " +
            std::to_string(span.Seconds()) + w.second;
    return text;
}

std::string Seconds2DHMNoSpace(int64_t seconds) { return NonZeroUnits(FromSeconds(Cut(seconds)), true); }

std::string Seconds2DHM(int64_t seconds) { return NonZeroUnits(FromSeconds(Cut(seconds)), false); }

std::string SecondsToDHMSWithColon(int64_t seconds) {
    const auto span = FromSeconds(Cut(seconds));
    std::string text;
    // The day word runs straight into the clock with no space, and is left out below one day.
    if (span.Days() > 0) text += std::to_string(span.Days()) + LocalizationText::Get("LC_MENU_unit_time_day");
    text += D2(span.Hours()) + ":" + D2(span.Minutes()) + ":" + D2(span.Seconds());
    return text;
}

std::string Seconds2HForActv(int64_t seconds) {
    const auto span = FromSeconds(Cut(seconds));
    int number;
    const char* key;
    // The limit itself still counts as minutes: 6000000 seconds is exactly 100000 minutes, while
    // one second more switches to 1666 hours.
    if (span.TotalMinutes() > 100000) {
        number = Cut(std::floor(static_cast<float>(span.TotalHours())));
        key = "LC_MENU_unit_time_hour";
    } else {
        number = Cut(std::floor(static_cast<float>(span.TotalMinutes())));
        key = "LC_MENU_unit_time_minute";
    }
    // The builder is borrowed from a cache and handed back by GetContentAndRelease, so it must not
    // be used after that call.
    auto builder = StringBuilderCache::Acquire(256);
    builder->Append(Common::FormatNumberThousands(number));
    builder->Append(LocalizationText::Get(key));
    return StringBuilderCache::GetContentAndRelease(builder);
}

// Divides while still 64-bit, so the narrowing applies to seconds, not milliseconds; a part below
// one second is dropped.
std::string Milliseconds2HForActv(int64_t milliseconds) { return Seconds2HForActv(milliseconds / 1000); }

std::string FormatApproximateLastTime(int64_t time) {
    const auto span = FromSeconds(Cut(time));
    if (span.Days() > 29) return LocalizationText::Get("LC_SOCIAL_friend_outline_4");
    if (span.Days() >= 1) return LocalizationText::Format("LC_SOCIAL_friend_outline_3", span.Days());
    // Whole days have already returned above, so Hours() < 1 really means less than an hour. Zero
    // minutes is raised to 1, so 20 seconds reads as one minute.
    if (span.Hours() < 1) {
        const int minutes = span.Minutes() == 0 ? 1 : span.Minutes();
        return LocalizationText::Format("LC_SOCIAL_friend_outline_1", minutes);
    }
    return LocalizationText::Format("LC_SOCIAL_friend_outline_2", span.Hours());
}

int GetTimeSpanDays(float time) { return FromSeconds(Cut(time)).Days(); }

// True for an exact multiple of a day, zero included: 172800 passes, 86401 does not.
bool SecondsIsOverDay(int64_t seconds) {
    const auto span = FromSeconds(Cut(seconds));
    return span.Hours() == 0 && span.Minutes() == 0 && span.Seconds() == 0;
}

}  // namespace SCommon

namespace Common {

// Picks the largest unit that fits and divides down: 7300 seconds takes row 3 with count 2.
// Negative times fall into row 1 with their negative count.
std::string FormatOfflineTime(int64_t time, std::span<const std::string> localKey) {
    size_t row;
    int64_t count;
    if (time < 60) {
        row = 1, count = time;
    } else if (time < 3600) {
        row = 2, count = time / 60;
    } else if (time < 86400) {
        row = 3, count = time / 3600;
    } else if (time < 2592000) {
        row = 4, count = time / 86400;
    } else if (time < 31104000) {
        row = 5, count = time / 2592000;
    } else {
        row = 6, count = time / 31104000;
    }
    // Only the chosen row is checked, so a shorter list works as long as the durations stay small.
    if (row >= localKey.size())
        throw std::out_of_range("FormatOfflineTime: localKey has no entry " + std::to_string(row));
    return LocalizationText::Format(localKey[row], count);
}

int DisplayKeyFromOfflineTime(int64_t time) {
    if (time < 86400) return 15110353;
    if (time < 259200) return 15110354;
    // For whole seconds this equals time < 604800, so exactly seven days gets the last key.
    if (time <= 604799) return 15110355;
    return 15110356;
}

}  // namespace Common
}  // namespace Qvn
