/*
 * Splits the value at the slash and reads the range and the complete length separately, then
 * checks them against each other; the first part that does not fit ends the parse with no result.
 */
#include "engine/Http/ContentRange.hpp"

#include "engine/Text/StrictNumber.hpp"

namespace Engine::Http {

std::optional<ContentRange> ParseContentRange(std::string_view value) {
    constexpr std::string_view kUnit = "bytes ";
    // substr shortens to what is there, so a value shorter than the unit simply compares unequal.
    if (value.substr(0, kUnit.size()) != kUnit) return std::nullopt;
    value.remove_prefix(kUnit.size());
    const size_t slash = value.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view range = value.substr(0, slash), complete = value.substr(slash + 1);
    ContentRange out;
    if (complete != "*") {
        out.completeLength = ParseStrictUInt64(complete);
        if (!out.completeLength) return std::nullopt;
    }
    if (range == "*") {
        if (!out.completeLength) return std::nullopt;  // "bytes */*" says nothing
        return out;
    }
    const size_t dash = range.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    out.first = ParseStrictUInt64(range.substr(0, dash));
    out.last = ParseStrictUInt64(range.substr(dash + 1));
    if (!out.first || !out.last || *out.first > *out.last) return std::nullopt;
    // Positions count from zero and last is inclusive: "bytes 0-99/100" passes, "bytes 0-100/100"
    // does not.
    if (out.completeLength && *out.last >= *out.completeLength) return std::nullopt;
    return out;
}

}  // namespace Engine::Http
