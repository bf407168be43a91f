#pragma once
// Recently made two-unit duration texts, so that a countdown redrawn every frame reuses
// its text while the units it shows stay the same. An entry lives while it is used at
// least every LiveTime seconds of game clock; each frame's first lookup drops the expired
// entries of the one list it searches. The localization service calls Clear() when the
// language changes. Main thread only (no lock).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/Text/DateTime.hpp"

namespace Qvn {

class TimeFormatCachePool {
public:
    // The units that a fragment text shows.
    enum class TimeSpanComparer : int { None = 0, Day = 4, Hour = 8, Minute = 16, Second = 32, All = 60 };

    struct TimeFormat {
        static constexpr float LiveTime = 3.0f;

        TimeFormat(Engine::TimeSpan timeSpan, int segmentCount, bool showHtml, float size);

        Engine::TimeSpan timeSpan;
        std::string format;
        TimeSpanComparer comparer = TimeSpanComparer::None;
        bool showHtml = false;
        float size = 0;
        float accessTime = 0;

        const std::string& Access();
        bool Expired() const;
        bool IsMatch(Engine::TimeSpan other, TimeSpanComparer otherComparer, bool otherShowHtml,
                     float otherSize) const;
        // The units that FormatTimeStringWithFragmentCount would write.
        static TimeSpanComparer GetTimeSpanComparer(Engine::TimeSpan timeSpan, int segmentCount);
    };

    static bool TryGet(Engine::TimeSpan timeSpan, std::string& timeFormat, int segmentCount, bool showHtml,
                       float size);
    static std::string Add(Engine::TimeSpan timeSpan, int segmentCount, bool showHtml, float size);
    static void Clear();

    // Inspection for tests: entries held for the flags.
    static size_t CountOf(TimeSpanComparer comparer);
};

constexpr TimeFormatCachePool::TimeSpanComparer operator|(TimeFormatCachePool::TimeSpanComparer a,
                                                          TimeFormatCachePool::TimeSpanComparer b) {
    return static_cast<TimeFormatCachePool::TimeSpanComparer>(static_cast<int>(a) | static_cast<int>(b));
}

}  // namespace Qvn
