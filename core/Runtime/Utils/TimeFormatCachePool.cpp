/*
 * Keeps finished duration texts and hands them out again for durations that would read the same.
 * Entries are grouped by the set of units they show, as reported by Fragments, and matched within
 * a group on those units' values, the html flag and the size. Callers try TryGet first and call
 * Add on a miss. Expired entries are removed only during TryGet, and only from the group being
 * looked up. All calls share one static State without locking.
 */
#include "core/Runtime/Utils/TimeFormatCachePool.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Runtime/Utils/TimeFormatParts.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Time.hpp"

namespace Qvn {
namespace {

using Comparer = TimeFormatCachePool::TimeSpanComparer;

struct State {
    std::map<Comparer, std::vector<TimeFormatCachePool::TimeFormat>> timeFormats;
    int32_t lastCleanFrameIndex = 0;
};

State& Pool() {
    static State state;
    return state;
}

float GameClock() { return static_cast<float>(Engine::Time::ScaledTime()); }

bool Has(Comparer flags, Comparer bit) { return (static_cast<int>(flags) & static_cast<int>(bit)) != 0; }

// The engine's tolerant float comparison.
bool Approximately(float a, float b) {
    // The second term keeps the limit above zero, so two sizes of 0 still compare equal under the
    // strict <. For sizes near 20 the tolerance is about 0.00002.
    return std::fabs(b - a) < std::max(0.000001f * std::max(std::fabs(a), std::fabs(b)),
                                       std::numeric_limits<float>::denorm_min() * 8);
}

std::string FragmentText(Engine::TimeSpan span, int segmentCount, bool showHtml, float size) {
    TimeFormatParts::Style style;
    style.showHtml = showHtml;
    style.sizeText = Engine::FormatValue(Engine::FormatArg(size));
    return TimeFormatParts::Fragments(span, segmentCount, style, nullptr);
}

}  // namespace

TimeFormatCachePool::TimeFormat::TimeFormat(Engine::TimeSpan span, int segmentCount, bool html,
                                            float textSize)
    : timeSpan(span),
      format(FragmentText(span, segmentCount, html, textSize)),
      comparer(GetTimeSpanComparer(span, segmentCount)),
      showHtml(html),
      size(textSize),
      accessTime(GameClock()) {}

// Each use restarts the idle time that Expired measures.
const std::string& TimeFormatCachePool::TimeFormat::Access() {
    accessTime = GameClock();
    return format;
}

bool TimeFormatCachePool::TimeFormat::Expired() const { return GameClock() - accessTime > LiveTime; }

// Units that are not shown are ignored, so with two segments 1 day 2 hours 5 minutes and 1 day 2
// hours 40 minutes share one entry.
bool TimeFormatCachePool::TimeFormat::IsMatch(Engine::TimeSpan other, TimeSpanComparer otherComparer,
                                              bool otherShowHtml, float otherSize) const {
    if (comparer != otherComparer || showHtml != otherShowHtml || !Approximately(size, otherSize))
        return false;
    if (Has(otherComparer, Comparer::Day) && timeSpan.Days() != other.Days()) return false;
    if (Has(otherComparer, Comparer::Hour) && timeSpan.Hours() != other.Hours()) return false;
    if (Has(otherComparer, Comparer::Minute) && timeSpan.Minutes() != other.Minutes()) return false;
    if (Has(otherComparer, Comparer::Second) && timeSpan.Seconds() != other.Seconds()) return false;
    return true;
}

TimeFormatCachePool::TimeSpanComparer TimeFormatCachePool::TimeFormat::GetTimeSpanComparer(
    Engine::TimeSpan span, int segmentCount) {
    Comparer flags = Comparer::None;
    // FragmentText also leaves the style's seconds rule at its default, so these flags agree with
    // the text; changing it in only one place would file texts under the wrong group.
    TimeFormatParts::Fragments(span, segmentCount, TimeFormatParts::Style{}, &flags, false);
    return flags;
}

bool TimeFormatCachePool::TryGet(Engine::TimeSpan timeSpan, std::string& timeFormat, int segmentCount,
                                 bool showHtml, float size) {
    timeFormat.clear();
    State& pool = Pool();
    const auto frame = static_cast<int32_t>(Engine::Time::FrameCount());
    // Only the first lookup in a frame sweeps, and it uses up that turn even when its group does
    // not exist.
    const bool clean = frame != pool.lastCleanFrameIndex;
    pool.lastCleanFrameIndex = frame;

    const Comparer flags = TimeFormat::GetTimeSpanComparer(timeSpan, segmentCount);
    auto it = pool.timeFormats.find(flags);
    if (it == pool.timeFormats.end()) return false;
    auto& list = it->second;
    bool taken = false;
    for (size_t i = 0; i < list.size();) {
        if (list[i].IsMatch(timeSpan, flags, showHtml, size)) {
            // The text is copied out before the loop goes on, since a later erase could move the
            // entry it refers to. The match is tested before expiry, so a matching old entry is
            // renewed, not removed.
            const std::string& text = list[i].Access();
            if (!taken) timeFormat = text;
            taken = true;
            if (!clean) return true;
            ++i;
        } else if (clean && list[i].Expired()) {
            // i stays put, because the next entry moves into this slot.
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    return taken && !timeFormat.empty();
}

std::string TimeFormatCachePool::Add(Engine::TimeSpan timeSpan, int segmentCount, bool showHtml, float size) {
    const Comparer flags = TimeFormat::GetTimeSpanComparer(timeSpan, segmentCount);
    auto& list = Pool().timeFormats[flags];
    // Searches again so that a call without TryGet, or after TryGet refused an empty text, adds no
    // duplicate.
    for (auto& entry : list) {
        if (entry.IsMatch(timeSpan, flags, showHtml, size)) return entry.Access();
    }
    list.emplace_back(timeSpan, segmentCount, showHtml, size);
    return list.back().format;
}

void TimeFormatCachePool::Clear() { Pool().timeFormats.clear(); }

// Uses find so that asking creates no group; expired entries not yet swept are counted.
size_t TimeFormatCachePool::CountOf(TimeSpanComparer comparer) {
    auto it = Pool().timeFormats.find(comparer);
    return it == Pool().timeFormats.end() ? 0 : it->second.size();
}

}  // namespace Qvn
