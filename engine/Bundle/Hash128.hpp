#pragma once
// The engine's 128-bit content hash of a bundle: the download cache's version key and the
// name of the bundle's file on the content server. Its text form is 32 lower-case hex
// digits, byte 0 first.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Text/Hex.hpp"

namespace Engine {

struct Hash128 {
    std::array<uint8_t, 16> bytes{};

    bool IsValid() const {
        for (uint8_t b : bytes)
            if (b) return true;
        return false;
    }
    bool operator==(const Hash128&) const = default;

    std::string ToString() const { return Hex::Encode(bytes.data(), bytes.size()); }

    // Exactly 32 hex digits (either case); nothing otherwise.
    static std::optional<Hash128> Parse(std::string_view text) {
        if (text.size() != 32) return std::nullopt;
        Hash128 h;
        for (size_t i = 0; i < 16; ++i) {
            int hi = Hex::Value(text[2 * i]), lo = Hex::Value(text[2 * i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            h.bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
        }
        return h;
    }
};

}  // namespace Engine
