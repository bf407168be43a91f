#pragma once
// Strict parsing of numbers read from header and file fields (Content-Length, Content-Range,
// sizes and counts in stored files). Unlike the runtime-rules parsers in NumberParse.hpp, no
// white space, no "+", no group separators and no other base are accepted, and a value that
// does not fit fails instead of wrapping ("-5" is not an unsigned number).

#include <cstdint>
#include <optional>
#include <string_view>

namespace Engine {

// One or more ASCII digits and nothing else; nullopt on anything else or on overflow.
std::optional<uint64_t> ParseStrictUInt64(std::string_view text) noexcept;
// An optional leading '-' then one or more ASCII digits; nullopt otherwise or on overflow.
std::optional<int64_t> ParseStrictInt64(std::string_view text) noexcept;
// ParseStrictUInt64 limited to 32 bits.
std::optional<uint32_t> ParseStrictUInt32(std::string_view text) noexcept;

}  // namespace Engine
