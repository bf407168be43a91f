#pragma once
// UTF-8 <-> UTF-16 conversion and counting in UTF-16 units.
//
// Strings are UTF-8 everywhere; lengths, capacities and indices that the game counts in
// characters are UTF-16 units (the managed runtime's char), so count and cut here.
//
// Invalid UTF-8 decodes to U+FFFD, one per maximal subpart of an ill-formed sequence
// (the Unicode recommendation, which the runtime's decoder follows). Each U+FFFD counts
// as one UTF-16 unit. A lone surrogate in UTF-16 input becomes U+FFFD in UTF-8 output.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Engine::Utf16 {

inline constexpr char32_t ReplacementChar = 0xFFFD;

// Decodes the code point at byte offset pos and advances pos past it (by at least one
// byte). pos must be < utf8.size().
char32_t DecodeNext(std::string_view utf8, size_t& pos) noexcept;

// Appends the UTF-8 form of cp (surrogates and values above U+10FFFF become U+FFFD).
void AppendUtf8(std::string& out, char32_t cp);

// UTF-16 units needed for cp: 2 above U+FFFF, else 1.
constexpr size_t UnitsOf(char32_t cp) noexcept { return cp > 0xFFFF ? 2 : 1; }

std::u16string FromUtf8(std::string_view utf8);
std::string ToUtf8(std::u16string_view utf16);

// Number of UTF-16 units of the text.
size_t Length(std::string_view utf8) noexcept;

bool IsValidUtf8(std::string_view utf8) noexcept;

// Well-formed UTF-8 copy (each ill-formed part replaced by U+FFFD).
std::string Sanitize(std::string_view utf8);

// The part of the text from UTF-16 unit `start`, `length` units long (to the end for
// npos), as the runtime's Substring. Throws std::out_of_range when start or
// start + length lies beyond Length(utf8).
// When a boundary falls between the two halves of a surrogate pair, the half that is
// inside the range becomes U+FFFD (which is what the runtime's half pair turns into as
// UTF-8), so Length(result) always equals the requested length.
std::string Substring(std::string_view utf8, size_t start, size_t length = std::string_view::npos);

// At most maxUnits UTF-16 units from the start (the whole text when shorter); the same
// rule as Substring at a split pair.
std::string Truncate(std::string_view utf8, size_t maxUnits);

// Iterates the code points of a UTF-8 text: for (char32_t cp : CodePoints(text)).
// A view: the text must outlive it.
class CodePoints {
public:
    explicit CodePoints(std::string_view utf8) noexcept : m_text(utf8) {}

    class Iterator {
    public:
        using value_type = char32_t;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        Iterator(std::string_view text, size_t pos) noexcept : m_text(text), m_pos(pos) { Load(); }
        char32_t operator*() const noexcept { return m_cp; }
        Iterator& operator++() noexcept {
            m_pos = m_next;
            Load();
            return *this;
        }
        Iterator operator++(int) noexcept {
            Iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iterator& other) const noexcept { return m_pos == other.m_pos; }
        // Byte offset of the current code point.
        size_t Offset() const noexcept { return m_pos; }

    private:
        void Load() noexcept {
            m_next = m_pos;
            if (m_pos < m_text.size()) m_cp = DecodeNext(m_text, m_next);
        }
        std::string_view m_text;
        size_t m_pos = 0;
        size_t m_next = 0;
        char32_t m_cp = 0;
    };

    Iterator begin() const noexcept { return Iterator(m_text, 0); }
    Iterator end() const noexcept { return Iterator(m_text, m_text.size()); }

private:
    std::string_view m_text;
};

}  // namespace Engine::Utf16
