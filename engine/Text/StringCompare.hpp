#pragma once
// Ordinal ignore-case comparison and invariant case mapping, as the runtime does them:
// each character is mapped with the invariant simple upper-case mapping (no culture, no
// expansion such as "ß" -> "SS") and the UTF-16 units are then compared by value.
// Ill-formed UTF-8 compares as U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace Engine {

// ASCII letters lower-cased, every other byte kept: the C locale's mapping, inline for
// loops over every byte of a text.
constexpr char ToLowerAscii(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Invariant simple case mapping of one code point.
char32_t ToUpperInvariant(char32_t cp) noexcept;
char32_t ToLowerInvariant(char32_t cp) noexcept;

std::string ToUpperInvariant(std::string_view text);
std::string ToLowerInvariant(std::string_view text);

// <0, 0 or >0, in UTF-16 unit order of the upper-cased texts.
int CompareOrdinalIgnoreCase(std::string_view a, std::string_view b) noexcept;
bool EqualsOrdinalIgnoreCase(std::string_view a, std::string_view b) noexcept;
size_t HashOrdinalIgnoreCase(std::string_view text) noexcept;

bool StartsWithOrdinalIgnoreCase(std::string_view text, std::string_view prefix) noexcept;
bool EndsWithOrdinalIgnoreCase(std::string_view text, std::string_view suffix) noexcept;

// Functors for containers keyed by text without regard to case; transparent, so
// lookups take any string_view without building a std::string.
struct IEquals {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        return EqualsOrdinalIgnoreCase(a, b);
    }
};

struct IHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept { return HashOrdinalIgnoreCase(text); }
};

struct ILess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        return CompareOrdinalIgnoreCase(a, b) < 0;
    }
};

}  // namespace Engine
