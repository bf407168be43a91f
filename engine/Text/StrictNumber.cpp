/*
 * Accumulates decimal digits into a 64-bit magnitude with an overflow check before each step; the
 * signed and 32-bit parsers reuse that result and only narrow its range.
 */
#include "engine/Text/StrictNumber.hpp"

#include <limits>

namespace Engine {

std::optional<uint64_t> ParseStrictUInt64(std::string_view text) noexcept {
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests value * 10 + digit <= max without computing it. With value 1844674407370955161,
        // digit 5 gives a bound of 1844674407370955161 and passes; digit 6 lowers it to
        // 1844674407370955160 and fails.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<int64_t> ParseStrictInt64(std::string_view text) noexcept {
    bool negative = !text.empty() && text.front() == '-';
    // Only one minus is removed, so "--5" fails on the second and a lone "-" fails as empty.
    if (negative) text.remove_prefix(1);
    auto magnitude = ParseStrictUInt64(text);
    if (!magnitude) return std::nullopt;
    constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (negative) {
        if (*magnitude > kMaxPositive + 1) return std::nullopt;
        // 2^63 does not fit int64_t, so it cannot be cast and then negated like the smaller
        // magnitudes.
        if (*magnitude == kMaxPositive + 1) return std::numeric_limits<int64_t>::min();
        return -static_cast<int64_t>(*magnitude);
    }
    if (*magnitude > kMaxPositive) return std::nullopt;
    return static_cast<int64_t>(*magnitude);
}

std::optional<uint32_t> ParseStrictUInt32(std::string_view text) noexcept {
    auto value = ParseStrictUInt64(text);
    if (!value || *value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    return static_cast<uint32_t>(*value);
}

}  // namespace Engine
