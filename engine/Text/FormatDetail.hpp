#pragma once
// Inside the formatter: the per-type writers behind FormatValue.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Text/DateTime.hpp"

namespace Engine::FormatDetail {

// `bytes` is the size of the integer type, for two's complement hexadecimal.
void AppendInt64(std::string& out, int64_t value, int bytes, std::string_view spec);
void AppendUInt64(std::string& out, uint64_t value, int bytes, std::string_view spec);
void AppendDouble(std::string& out, double value, std::string_view spec);
void AppendFloat(std::string& out, float value, std::string_view spec);
void AppendDateTime(std::string& out, DateTime value, std::string_view spec);
void AppendTimeSpan(std::string& out, TimeSpan value, std::string_view spec);

[[noreturn]] void ThrowBadFormat();

}  // namespace Engine::FormatDetail
