#pragma once
// The transport's name for the engine's one Base64 codec.

#include "engine/Text/Base64.hpp"

namespace Helper::Base64 {
using Engine::Base64::Decode;
using Engine::Base64::Encode;
}  // namespace Helper::Base64
