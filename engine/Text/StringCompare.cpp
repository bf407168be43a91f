#include "engine/Text/StringCompare.hpp"

#include <unicode/uchar.h>

#include "engine/Text/Utf16.hpp"

namespace Engine {

char32_t ToUpperInvariant(char32_t cp) noexcept {
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 0x20 : cp;
    // The runtime keeps dotless i and dotted capital I out of the invariant mapping, so
    // that "i"/"I" stay a round trip.
    if (cp == 0x0131) return cp;
    return static_cast<char32_t>(u_toupper(static_cast<UChar32>(cp)));
}

char32_t ToLowerInvariant(char32_t cp) noexcept {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 0x20 : cp;
    if (cp == 0x0130) return cp;
    return static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp)));
}

namespace {

template <class Map>
std::string MapText(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(map(c)));
            ++pos;
            continue;
        }
        Utf16::AppendUtf8(out, map(Utf16::DecodeNext(text, pos)));
    }
    return out;
}

// Walks a text as upper-cased UTF-16 units.
class UpperUnits {
public:
    explicit UpperUnits(std::string_view text) noexcept : m_text(text) {}
    bool Done() const noexcept { return m_pending == 0 && m_pos >= m_text.size(); }
    // Next unit; only when !Done().
    char16_t Next() noexcept {
        if (m_pending != 0) {
            const char16_t u = m_pending;
            m_pending = 0;
            return u;
        }
        const auto c = static_cast<unsigned char>(m_text[m_pos]);
        if (c < 0x80) {
            ++m_pos;
            return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
        }
        char32_t cp = ToUpperInvariant(Utf16::DecodeNext(m_text, m_pos));
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            m_pending = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            return static_cast<char16_t>(0xD800 + (cp >> 10));
        }
        return static_cast<char16_t>(cp);
    }

private:
    std::string_view m_text;
    size_t m_pos = 0;
    char16_t m_pending = 0;
};

}  // namespace

std::string ToUpperInvariant(std::string_view text) {
    return MapText(text, [](char32_t c) { return ToUpperInvariant(c); });
}

std::string ToLowerInvariant(std::string_view text) {
    return MapText(text, [](char32_t c) { return ToLowerInvariant(c); });
}

int CompareOrdinalIgnoreCase(std::string_view a, std::string_view b) noexcept {
    UpperUnits x(a), y(b);
    while (!x.Done() && !y.Done()) {
        const char16_t ux = x.Next(), uy = y.Next();
        if (ux != uy) return ux < uy ? -1 : 1;
    }
    if (x.Done() && y.Done()) return 0;
    return x.Done() ? -1 : 1;
}

bool EqualsOrdinalIgnoreCase(std::string_view a, std::string_view b) noexcept {
    // ASCII fast path: byte-wise when both are plain ASCII of equal length.
    if (a.size() == b.size()) {
        size_t i = 0;
        for (; i < a.size(); ++i) {
            const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
            if ((ca | cb) >= 0x80) break;
            if (ca == cb) continue;
            const unsigned char la = (ca >= 'A' && ca <= 'Z') ? ca + 0x20 : ca;
            const unsigned char lb = (cb >= 'A' && cb <= 'Z') ? cb + 0x20 : cb;
            if (la != lb) return false;
        }
        if (i == a.size()) return true;
    }
    return CompareOrdinalIgnoreCase(a, b) == 0;
}

size_t HashOrdinalIgnoreCase(std::string_view text) noexcept {
    // FNV-1a over the upper-cased UTF-16 units, so equal texts hash alike.
    constexpr uint64_t kPrime = 1099511628211ull;
    uint64_t h = 14695981039346656037ull;
    // ASCII first, byte by byte: a unit's high byte is 0 there, so its two steps are one
    // multiply by the prime squared (the same value as the unit walk).
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) break;
        h = (h ^ ((c >= 'a' && c <= 'z') ? c - 0x20u : c)) * (kPrime * kPrime);
    }
    UpperUnits units(text.substr(i));
    while (!units.Done()) {
        const char16_t u = units.Next();
        h = (h ^ (u & 0xFF)) * kPrime;
        h = (h ^ (u >> 8)) * kPrime;
    }
    return static_cast<size_t>(h);
}

namespace {

// Byte length of the longest prefix of text that has the same number of UTF-16 units
// as other; npos when no code point boundary matches.
size_t PrefixBytesForUnits(std::string_view text, size_t units) noexcept {
    size_t pos = 0, count = 0;
    while (count < units && pos < text.size()) count += Utf16::UnitsOf(Utf16::DecodeNext(text, pos));
    return count == units ? pos : std::string_view::npos;
}

}  // namespace

bool StartsWithOrdinalIgnoreCase(std::string_view text, std::string_view prefix) noexcept {
    const size_t bytes = PrefixBytesForUnits(text, Utf16::Length(prefix));
    return bytes != std::string_view::npos && EqualsOrdinalIgnoreCase(text.substr(0, bytes), prefix);
}

bool EndsWithOrdinalIgnoreCase(std::string_view text, std::string_view suffix) noexcept {
    const size_t total = Utf16::Length(text), want = Utf16::Length(suffix);
    if (want > total) return false;
    const size_t bytes = PrefixBytesForUnits(text, total - want);
    return bytes != std::string_view::npos && EqualsOrdinalIgnoreCase(text.substr(bytes), suffix);
}

}  // namespace Engine
