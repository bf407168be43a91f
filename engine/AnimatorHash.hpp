#pragma once
// The engine's animator name hash: the CRC-32 (IEEE) of the name's UTF-8 bytes, read as a
// signed 32-bit integer. State and parameter ids of animators, and every caller that
// addresses them by id, use this one function.

#include <cstdint>
#include <string_view>

namespace Engine {

int32_t AnimatorNameHash(std::string_view name);

}  // namespace Engine
