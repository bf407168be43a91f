#pragma once
// Standard Base64 (RFC 4648 alphabet, '=' padding). Decoding skips white space and
// fails on anything else outside the alphabet.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Base64 {

std::string Encode(std::span<const uint8_t> data);
std::optional<std::vector<uint8_t>> Decode(std::string_view text);

}  // namespace Engine::Base64
