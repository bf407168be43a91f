#pragma once
// Shared by the duration texts and their cache: the fragment rules in one place.

#include <cstdint>
#include <string>

#include "core/Runtime/Utils/TimeFormatCachePool.hpp"
#include "engine/Text/DateTime.hpp"

namespace Qvn::TimeFormatParts {

struct Style {
    const char* numberFormat = "D2";  // "D2" padded, "D1" unpadded
    bool showHtml = true;
    std::string sizeText;  // written into the size tag
    const char* hourKey = "LC_MENU_time_hour";
    // The seconds fragment also stands alone when nothing else was written.
    bool secondsWhenEmpty = true;
};

// The fragment text of algorithm "days, hours, minutes, then seconds, at most `count`";
// `flags`, when given, receives the units written. With `write` false only the flags
// are computed.
std::string Fragments(Engine::TimeSpan span, int count, const Style& style,
                      TimeFormatCachePool::TimeSpanComparer* flags, bool write = true);

// A whole count of seconds as a span.
inline Engine::TimeSpan FromSeconds(int64_t seconds) {
    return Engine::TimeSpan(seconds * Engine::TimeSpan::TicksPerSecond);
}
// The managed (int) cut of a 64-bit count (wraps) and of a float (toward zero; saturated
// where the managed cast is undefined).
int32_t Cut(int64_t value);
int32_t Cut(float value);

}  // namespace Qvn::TimeFormatParts
