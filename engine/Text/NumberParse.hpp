#pragma once
// Number text to number with the runtime's default rules for en-US.
//
// Integers (Int32/Int64/UInt32/UInt64) use the "Integer" style: optional leading and
// trailing white space (tab, LF, VT, FF, CR, space), an optional leading "+" or "-",
// then decimal digits. No group separators, no decimal point. "-0" is a valid unsigned.
//
// Floating-point (Double/Single) use "Float | AllowThousands": the same white space and
// sign, digits with "," group separators anywhere after the first digit and before the
// point, an optional "." fraction, an optional exponent ("e"/"E", sign, digits), or the
// words "NaN", "Infinity" or "\u221E" (any letter case, with a sign for the infinities).
// The result is the nearest representable value; a finite text whose value is beyond
// the type's range is an overflow (a failure), one too small to represent reads as 0.
//
// TryParse* return nullopt on any failure. Parse* throw FormatException for a text that
// is not a number and OverflowException for one that does not fit.

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/Text/TextException.hpp"

namespace Engine {

std::optional<int32_t> TryParseInt32(std::string_view text) noexcept;
std::optional<int64_t> TryParseInt64(std::string_view text) noexcept;
std::optional<uint32_t> TryParseUInt32(std::string_view text) noexcept;
std::optional<uint64_t> TryParseUInt64(std::string_view text) noexcept;
std::optional<double> TryParseDouble(std::string_view text) noexcept;
std::optional<float> TryParseSingle(std::string_view text) noexcept;

int32_t ParseInt32(std::string_view text);
int64_t ParseInt64(std::string_view text);
uint32_t ParseUInt32(std::string_view text);
uint64_t ParseUInt64(std::string_view text);
double ParseDouble(std::string_view text);
float ParseSingle(std::string_view text);

}  // namespace Engine
