#pragma once
// The engine's 128-bit content hash of a bundle: the download cache's version key and the
// name of the bundle's file on the content server. Its text form is 32 lower-case hex
// digits, byte 0 first.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Engine {

struct Hash128 {
    std::array<uint8_t, 16> bytes{};

    bool IsValid() const {
        for (uint8_t b : bytes)
            if (b) return true;
        return false;
    }
    bool operator==(const Hash128&) const = default;

    std::string ToString() const {
        static const char* kDigits = "0123456789abcdef";
        std::string s(32, '0');
        for (size_t i = 0; i < 16; ++i) {
            s[2 * i] = kDigits[bytes[i] >> 4];
            s[2 * i + 1] = kDigits[bytes[i] & 15];
        }
        return s;
    }

    // Exactly 32 hex digits (either case); nothing otherwise.
    static std::optional<Hash128> Parse(std::string_view text) {
        if (text.size() != 32) return std::nullopt;
        Hash128 h;
        for (size_t i = 0; i < 16; ++i) {
            int hi = Digit(text[2 * i]), lo = Digit(text[2 * i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            h.bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
        }
        return h;
    }

private:
    static int Digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
};

}  // namespace Engine
