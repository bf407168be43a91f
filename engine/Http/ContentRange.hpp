#pragma once
// The value of a Content-Range header, read strictly (numbers through StrictNumber):
//   "bytes <first>-<last>/<complete length>"   "bytes <first>-<last>/*"   "bytes */<complete length>"
// Anything else, a number that does not fit, or first > last is no range at all.

#include <cstdint>
#include <optional>
#include <string_view>

namespace Engine::Http {

struct ContentRange {
    // Both present, or both absent for the unsatisfied form "bytes */N".
    std::optional<uint64_t> first, last;
    // Absent for "/*".
    std::optional<uint64_t> completeLength;
};

std::optional<ContentRange> ParseContentRange(std::string_view value);

}  // namespace Engine::Http
