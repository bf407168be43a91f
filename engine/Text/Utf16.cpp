/*
 * Converts between UTF-8 and UTF-16 and measures or cuts UTF-8 text in UTF-16 units. DecodeNext is
 * the base for reading UTF-8: conversion, counting, validation and cutting step through the text
 * with it, so they agree on where an ill-formed part ends. AppendUtf8 is its counterpart for
 * writing. Substring checks its range against Length and then shares CutUnits with Truncate.
 */
#include "engine/Text/Utf16.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace Engine::Utf16 {

char32_t DecodeNext(std::string_view s, size_t& pos) noexcept {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int need = 0;
    char32_t cp = 0;
    // Range allowed for the first continuation byte (excludes overlongs, surrogates,
    // values above U+10FFFF).
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 could only start overlong forms, and F5 and up would exceed U+10FFFF, so they fall
    // to the last branch as single bad bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
        // E0 A0 80 is U+0800, the first code point that needs three bytes; ED 9F BF is U+D7FF, the
        // last before the surrogates.
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
        // F0 90 80 80 is U+10000 and F4 8F BF BF is U+10FFFF, the two ends of the four-byte range.
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        ++pos;
        return ReplacementChar;
    }
    size_t i = pos + 1;
    // Each continuation byte adds six bits: E2 88 9E starts with 2, then becomes 0x88, then
    // 0x221E.
    for (int k = 0; k < need; ++k, ++i) {
        if (i >= s.size()) {
            pos = i;
            return ReplacementChar;
        }
        const unsigned char c = byte(i);
        if (c < lo || c > hi) {
            // The maximal subpart ends before the offending byte, which starts anew.
            pos = i;
            return ReplacementChar;
        }
        // The narrowed range applies to the first continuation byte only; later ones may be
        // anything from 80 to BF.
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (c & 0x3F);
    }
    pos = i;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    // Replacing bad values first means the branches below can only write well-formed UTF-8.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = ReplacementChar;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {

void AppendUnits(std::u16string& out, char32_t cp) {
    if (cp > 0xFFFF) {
        // U+1F600 leaves 0xF600, whose upper ten bits 0x3D give D83D and whose lower ten bits
        // 0x200 give DE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

}  // namespace

std::u16string FromUtf8(std::string_view utf8) {
    std::u16string out;
    // Enough for any input: a code point never has more UTF-16 units than UTF-8 bytes, and each
    // replacement uses up at least one byte.
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[pos]);
        if (c < 0x80) {
            out.push_back(c);
            ++pos;
            continue;
        }
        AppendUnits(out, DecodeNext(utf8, pos));
    }
    return out;
}

std::string ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            // Reverses AppendUnits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra
            // ++i skips the low half just used.
            u = 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, u);  // a lone surrogate becomes U+FFFD here
    }
    return out;
}

size_t Length(std::string_view utf8) noexcept {
    size_t units = 0;
    size_t pos = 0;
    while (pos < utf8.size()) {
        if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
            ++pos;
            ++units;
            continue;
        }
        units += UnitsOf(DecodeNext(utf8, pos));
    }
    return units;
}

namespace {
// Needs at + 8 <= s.size(). ASCII bytes have a clear top bit, so one mask tests all eight in any
// byte order; memcpy allows an unaligned start.
bool EightAscii(std::string_view s, size_t at) noexcept {
    uint64_t word;
    std::memcpy(&word, s.data() + at, 8);
    return (word & 0x8080808080808080ull) == 0;
}
}  // namespace

bool IsValidUtf8(std::string_view utf8) noexcept {
    size_t pos = 0;
    while (pos < utf8.size()) {
        // ASCII, most text there is, eight bytes at a time.
        if (pos + 8 <= utf8.size() && EightAscii(utf8, pos)) {
            pos += 8;
            continue;
        }
        // Kept to look at the bytes behind a U+FFFD. A four-byte sequence missing its last byte
        // also spans three bytes, so the length alone does not settle it.
        const size_t start = pos;
        if (DecodeNext(utf8, pos) == ReplacementChar) {
            // A real U+FFFD is three bytes EF BF BD; an error replacement is shorter.
            if (pos - start != 3 || utf8.substr(start, 3) != "\xEF\xBF\xBD") return false;
        }
    }
    return true;
}

std::string Sanitize(std::string_view utf8) {
    std::string out;
    // Only a first guess: one bad byte grows to the three bytes of U+FFFD.
    out.reserve(utf8.size());
    for (char32_t cp : CodePoints(utf8)) AppendUtf8(out, cp);
    return out;
}

namespace {

// Copies UTF-16 units [start, end) of the text; a pair cut by either end yields U+FFFD
// for its half inside the range.
std::string CutUnits(std::string_view utf8, size_t start, size_t end) {
    std::string out;
    size_t unit = 0;
    size_t pos = 0;
    while (pos < utf8.size() && unit < end) {
        const size_t at = pos;
        const char32_t cp = DecodeNext(utf8, pos);
        const size_t n = UnitsOf(cp);
        // For "a", U+1F600, "b" cut to [0, 2), "a" is [0, 1) and is copied; the pair is [1, 3),
        // only half inside, and becomes one U+FFFD, so two units come out.
        const size_t first = unit, last = unit + n;  // units [first, last)
        unit = last;
        if (std::max(first, start) >= std::min(last, end)) continue;  // no unit of it in range
        if (first >= start && last <= end) {
            // The source bytes may be ill-formed here, so U+FFFD is written afresh instead of
            // copying them.
            if (cp == ReplacementChar)
                AppendUtf8(out, cp);
            else
                out.append(utf8.substr(at, pos - at));
        } else {
            AppendUtf8(out, ReplacementChar);  // one half of a pair is in range
        }
    }
    return out;
}

}  // namespace

std::string Substring(std::string_view utf8, size_t start, size_t length) {
    const size_t total = Length(utf8);
    // Must come first: the subtractions below would wrap if start were beyond total. Comparing
    // length with total - start also avoids an overflowing start + length.
    if (start > total) throw std::out_of_range("Substring: start index beyond the text");
    if (length == std::string_view::npos) length = total - start;
    if (length > total - start) throw std::out_of_range("Substring: length beyond the text");
    return CutUnits(utf8, start, start + length);
}

// Needs no Length pass and never throws for a large maxUnits, as CutUnits stops at the end of the
// text.
std::string Truncate(std::string_view utf8, size_t maxUnits) { return CutUnits(utf8, 0, maxUnits); }

}  // namespace Engine::Utf16
