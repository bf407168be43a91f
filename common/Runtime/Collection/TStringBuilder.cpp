/*
 * Builds UTF-16 text in a growable buffer and hands it out through views that detect change. The
 * appenders turn characters, UTF-8, integers and floating-point values into units, reserve room
 * through Grow and write straight into m_Buffer. Steps that change the text or the storage bump
 * m_Generation, and a view compares that number with the one it was given before it reads.
 * m_Buffer is kept as long as m_Capacity, while m_Size marks where the text ends.
 */
#include "common/Runtime/Collection/TStringBuilder.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "common/Runtime/Collection/TStringBuilderCache.hpp"
#include "engine/Log.hpp"

namespace Qvn {

namespace {

// Zero counts as one digit, so a caller reserves room for the "0" it writes.
int DigitCount(uint64_t value) {
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// 10^num for 0 <= num <= 19, 0 for a negative num.
uint64_t PowerOfTen(int64_t num) {
    // Subtracting from unsigned zero gives the magnitude even of the lowest int64_t, which has no
    // positive counterpart.
    const uint64_t k = num < 0 ? 0 - static_cast<uint64_t>(num) : static_cast<uint64_t>(num);
    // 10^19 is the largest power of ten that fits in 64 unsigned bits. The check comes before the
    // sign test, so -20 throws as well, while -19 gives 0.
    if (k > 19) throw ArgumentOutOfRangeException("num", "ArgumentOutOfRange");
    if (num < 0) return 0;
    uint64_t result = 1;
    for (uint64_t i = 0; i < k; ++i) result *= 10;
    return result;
}

void CheckRange(std::u16string_view value, int startIndex, int length) {
    if (length < 0) throw ArgumentOutOfRangeException("length", "ArgumentOutOfRange_MustBeNonNegNum");
    if (startIndex < 0) throw ArgumentOutOfRangeException("startIndex", "ArgumentOutOfRange_StartIndex");
    // The subtraction is done in 64 bits and may go negative, which rejects a length beyond the
    // text. With 5 units, start 3 and length 3 fail because 3 > 2; start 5 with length 0 passes.
    if (static_cast<int64_t>(startIndex) > static_cast<int64_t>(value.size()) - length)
        throw ArgumentOutOfRangeException("length", "ArgumentOutOfRange_IndexLength");
}

void CheckCapacity(int capacity) {
    if (capacity < 0) throw ArgumentOutOfRangeException("capacity", "ArgumentOutOfRange_MustBePositive");
}

// Decodes one code point of UTF-8; malformed bytes become U+FFFD.
char32_t NextCodePoint(std::string_view text, size_t& i) {
    // The caller guarantees i < text.size(). The lead byte is always consumed, so a decoding loop
    // advances even on malformed input.
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0 || lead > 0xF4) return 0xFFFD;
    // The shift leaves the payload bits of the lead byte: mask 0x1F, 0x0F or 0x07 for 1, 2 or 3
    // continuation bytes. E2 82 AC starts with 2 and ends as 0x20AC.
    char32_t cp = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so the next call reads it as a lead byte of its own.
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    return cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? 0xFFFD : cp;
}

}  // namespace

// A default-made view has no owner and is not valid, yet View() reads it as empty text instead of
// throwing.
bool TStringView::IsValid() const { return m_Owner && m_Owner->m_Generation == m_Generation; }

std::u16string_view TStringView::View() const {
    if (!m_Owner) return {};
    if (m_Owner->m_Generation != m_Generation)
        throw std::logic_error("TStringView used after its builder changed");
    return std::u16string_view(m_Owner->m_Buffer.data(), static_cast<size_t>(m_Owner->m_Size));
}

std::string TStringView::Utf8() const {
    const std::u16string_view units = View();
    // Each unit yields at least one byte, so the reservation is a lower bound; text beyond ASCII
    // may still grow the string.
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair and skips its second unit: D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600. A surrogate without its partner becomes U+FFFD below.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

TStringBuilder::TStringBuilder(int capacity) {
    CheckCapacity(capacity);
    Init({}, capacity);
}

TStringBuilder::TStringBuilder(std::u16string_view value, int capacity) {
    CheckCapacity(capacity);
    Init(value, capacity);
}

TStringBuilder::TStringBuilder(std::u16string_view value) : TStringBuilder(value, DefaultCapacity) {}

TStringBuilder::TStringBuilder(std::u16string_view value, int startIndex, int length, int capacity) {
    CheckCapacity(capacity);
    // Must run before the casts: a negative start or length would turn into a huge size_t.
    CheckRange(value, startIndex, length);
    Init(value.substr(static_cast<size_t>(startIndex), static_cast<size_t>(length)), capacity);
}

// Shared by the constructors, so no view exists yet and the generation need not move. The capacity
// is the largest of the request, the default and the text length: a request of 4 with 20 units of
// text gives 20.
void TStringBuilder::Init(std::u16string_view value, int capacity) {
    if (value.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        throw ArgumentOutOfRangeException("value", "ArgumentOutOfRange_MustBeNonNegNum");
    const int length = static_cast<int>(value.size());
    m_Capacity = std::max({capacity, DefaultCapacity, length});
    m_Buffer.assign(static_cast<size_t>(m_Capacity), FillChar);
    value.copy(m_Buffer.data(), value.size());
    m_Size = length;
}

// Storage and capacity stay for reuse; only the size drops, and earlier views become stale.
void TStringBuilder::Clear() {
    m_Size = 0;
    Changed();
}

TStringView TStringBuilder::ToString() const {
    // For a builder that no shared_ptr owns, lock() gives null: the view then keeps nothing alive
    // and must not outlive the builder.
    return TStringView(this, weak_from_this().lock(), m_Generation);
}

void TStringBuilder::Dispose() { TStringBuilderCache::Release(this); }

void TStringBuilder::EnsureCapacity(int capacity) {
    // Returning here leaves the generation alone, so views survive a request that is already met.
    if (m_Capacity >= capacity) return;
    // Doubling in 64 bits cannot overflow. From 16, a need of 20 gives 32 and a need of 100 gives
    // 100; the result is capped at the int maximum.
    const int64_t doubled = int64_t{m_Capacity} * 2;
    const int64_t grown = std::max<int64_t>(doubled, capacity);
    const int newCapacity = static_cast<int>(std::min<int64_t>(grown, std::numeric_limits<int>::max()));
    if (newCapacity >= WarningCapacity)
        Engine::Log::Error("TStringBuilder ensureCapacity value = " + std::to_string(newCapacity));
    // Units beyond the size stay FillChar, as in fresh storage.
    m_Buffer.resize(static_cast<size_t>(newCapacity), FillChar);
    // Set after the resize, so if that throws, the capacity still matches the buffer.
    m_Capacity = newCapacity;
    Changed();
}

void TStringBuilder::Grow(int needed) {
    if (needed < 0) throw std::length_error("TStringBuilder: text too long");
    EnsureCapacity(needed);
}

TStringBuilder& TStringBuilder::Append(char16_t value) {
    Grow(m_Size + 1);
    m_Buffer[static_cast<size_t>(m_Size++)] = value;
    Changed();
    return *this;
}

TStringBuilder& TStringBuilder::Append(std::u16string_view value) {
    // Nothing changes for empty text, so existing views stay valid.
    if (value.empty()) return *this;
    return Append(value, 0,
                  static_cast<int>(std::min<size_t>(value.size(), std::numeric_limits<int>::max())));
}

TStringBuilder& TStringBuilder::Append(std::u16string_view value, int startIndex, int length) {
    CheckRange(value, startIndex, length);
    if (length == 0) return *this;
    // Compared by subtraction, since m_Size + length could itself overflow.
    if (length > std::numeric_limits<int>::max() - m_Size)
        throw std::length_error("TStringBuilder: text too long");
    Grow(m_Size + length);
    value.copy(m_Buffer.data() + m_Size, static_cast<size_t>(length), static_cast<size_t>(startIndex));
    m_Size += length;
    Changed();
    return *this;
}

TStringBuilder& TStringBuilder::Append(std::string_view utf8) {
    size_t i = 0;
    while (i < utf8.size()) {
        const char32_t cp = NextCodePoint(utf8, i);
        if (cp < 0x10000) {
            Append(static_cast<char16_t>(cp));
        } else {
            // Splits a code point above 0xFFFF into two units: U+10437 leaves 0x437, giving D801
            // and DC37.
            Append(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            Append(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    return *this;
}

// The literals decay to const char16_t* and need that overload. Without it, the pointer would
// convert to bool in preference to a string view, and this method would call itself endlessly.
TStringBuilder& TStringBuilder::Append(bool value) { return Append(value ? u"true" : u"false"); }

// The digit count must match the magnitude, as a smaller one would drop the leading digits. The
// caller also calls Changed().
void TStringBuilder::AppendDigits(uint64_t magnitude, int digits) {
    // Written right to left into storage already grown by the caller.
    for (int i = digits - 1; i >= 0; --i) {
        m_Buffer[static_cast<size_t>(m_Size + i)] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    }
    m_Size += digits;
}

TStringBuilder& TStringBuilder::Append(int64_t value) {
    // Unsigned negation also covers the lowest int64_t, whose magnitude is 2^63.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const int digits = DigitCount(magnitude);
    Grow(m_Size + digits + 1);
    if (value < 0) m_Buffer[static_cast<size_t>(m_Size++)] = u'-';
    AppendDigits(magnitude, digits);
    Changed();
    return *this;
}

// Writes the number, not a character: 65 becomes "65".
TStringBuilder& TStringBuilder::Append(uint8_t value) {
    const int digits = DigitCount(value);
    Grow(m_Size + digits);
    AppendDigits(value, digits);
    Changed();
    return *this;
}

template <class F>
TStringBuilder& TStringBuilder::AppendFloating(F value, unsigned precision, bool trimZero, int maxAccuracy) {
    const bool negative = value < 0;
    // NaN and the infinities must leave before the conversion to uint64_t, which is undefined for
    // them.
    if (std::isnan(value)) return Append(u"NaN");
    if (std::isinf(value)) return Append(negative ? u"-Infinity" : u"Infinity");
    const F magnitude = std::fabs(value);
    // Beyond 18 integer digits the truncation to 64 bits cannot hold the integer part:
    // write the integer digits and the point, as for a value without fraction digits.
    if (magnitude >= static_cast<F>(1e18)) {
        // The largest double has 309 integer digits, so the array holds any finite value. The 2
        // added to the growth covers the sign and the point.
        char text[400];
        auto result = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::fixed, 0);
        Grow(m_Size + static_cast<int>(result.ptr - text) + 2);
        if (negative) m_Buffer[static_cast<size_t>(m_Size++)] = u'-';
        for (const char* p = text; p != result.ptr; ++p)
            m_Buffer[static_cast<size_t>(m_Size++)] = static_cast<char16_t>(*p);
        m_Buffer[static_cast<size_t>(m_Size++)] = u'.';
        Changed();
        return *this;
    }
    const auto integerPart = static_cast<uint64_t>(magnitude);
    const int integerDigits = DigitCount(integerPart);
    // The accuracy limit covers integer and fraction digits together. With a limit of 7 and
    // precision 3, 12345.678 keeps 2 fraction digits; an 8-digit integer part gives -1, so the
    // text ends with the point.
    const int64_t digits = std::min<int64_t>(precision, int64_t{maxAccuracy} - integerDigits);
    const uint64_t scale = PowerOfTen(digits);
    uint64_t fraction = 0;
    int leadingZeros = 0;
    int keptDigits = 0;
    if (digits > 0) {
        // The cast below cuts, it does not round: 2.0625 at precision 3 gives 2062, fraction 62
        // and one leading zero, hence "2.062".
        const F product = magnitude * static_cast<F>(scale);
        const auto scaled = static_cast<uint64_t>(product);
        // A product rounded below the integer part would wrap around in unsigned subtraction, so
        // it counts as no fraction.
        fraction = scaled >= integerPart * scale ? scaled - integerPart * scale : 0;
        // Counted before trimming: 1.5 gives fraction 500 and no leading zeros. Counted after the
        // cut to 5, it would give two and print "1.005".
        leadingZeros = static_cast<int>(digits) - DigitCount(fraction);
        // Zero must be excluded, since dividing it by 10 would loop forever.
        if (trimZero && fraction != 0) {
            while (fraction % 10 == 0) fraction /= 10;
        }
        keptDigits = DigitCount(fraction);
        if (leadingZeros < 0) leadingZeros = 0;
    }
    const int length = integerDigits + 1 + leadingZeros + keptDigits;
    // The extra unit is for the minus sign; the writes below do not grow the buffer themselves.
    Grow(m_Size + length + 1);
    if (negative) m_Buffer[static_cast<size_t>(m_Size++)] = u'-';
    AppendDigits(integerPart, integerDigits);
    m_Buffer[static_cast<size_t>(m_Size++)] = u'.';
    for (int i = 0; i < leadingZeros; ++i) m_Buffer[static_cast<size_t>(m_Size++)] = u'0';
    if (keptDigits > 0) AppendDigits(fraction, keptDigits);
    Changed();
    return *this;
}

TStringBuilder& TStringBuilder::Append(float value, unsigned precision, bool trimZero) {
    return AppendFloating<float>(value, precision, trimZero, FloatMaxAccuracy);
}

TStringBuilder& TStringBuilder::Append(double value, unsigned precision, bool trimZero) {
    return AppendFloating<double>(value, precision, trimZero, DoubleMaxAccuracy);
}

}  // namespace Qvn
