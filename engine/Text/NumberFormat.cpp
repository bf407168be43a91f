// Numeric formatting, en-US: the standard formats (C D E F G N P R X) and custom formats.
// A value is first turned into decimal digits with a scale (value = 0.d1d2d3... x 10^scale)
// and a sign; every format then rounds and lays out those digits.

#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/Text/FormatDetail.hpp"
#include "engine/Text/TextException.hpp"

namespace Engine::FormatDetail {

namespace {

constexpr std::string_view NegativeSign = "-";
constexpr std::string_view DecimalSeparator = ".";
constexpr std::string_view GroupSeparator = ",";
constexpr std::string_view PercentSymbol = "%";
constexpr std::string_view PerMilleSymbol = "\xE2\x80\xB0";  // U+2030
constexpr std::string_view NaNSymbol = "NaN";
constexpr std::string_view PositiveInfinity = "\xE2\x88\x9E";  // U+221E
constexpr std::string_view NegativeInfinity = "-\xE2\x88\x9E";
constexpr std::string_view CurrencySymbol = "$";
constexpr int DefaultDecimals = 2;  // NumberDecimalDigits, PercentDecimalDigits, CurrencyDecimalDigits
constexpr int DefaultExponentDecimals = 6;
// Used twice: as the lowest digit limit before G and R switch to an exponent, and as the digit
// limit for custom formats.
constexpr int DoubleGeneralDigits = 15;
constexpr int FloatGeneralDigits = 7;
// Larger precisions are refused rather than building huge texts from a stray format.
constexpr int MaxPrecision = 999;

// Separates the two sources where their rules differ: an integer loses its sign when it becomes
// zero, and R accepts floating values only.
enum class Kind { Integer, Floating };

// The value is 0.d1d2d3... x 10^scale, so scale is the number of digits left of the decimal point.
// 1234.5 is "12345" with scale 4, and 0.05 is "5" with scale -1. Zero has count 0 and scale 0. The
// digits carry no terminator; count alone bounds them.
struct Number {
    char dig[32];
    int count = 0;  // significant digits in dig, no leading zeros
    int scale = 0;
    bool negative = false;
    Kind kind = Kind::Integer;

    char At(int i) const { return (i >= 0 && i < count) ? dig[i] : '\0'; }
};

[[noreturn]] void ThrowBadSpecifier() { throw FormatException("Format specifier was invalid."); }

// Sets digits and scale but not the sign. A 64-bit magnitude has at most 20 digits, so dig has
// room. Trailing zeros stay: 1200 is "1200" with scale 4.
void FromUnsigned(Number& n, uint64_t magnitude) {
    if (magnitude == 0) {
        n.count = 0;
        n.scale = 0;
        return;
    }
    auto r = std::to_chars(n.dig, n.dig + sizeof n.dig, magnitude);
    n.count = static_cast<int>(r.ptr - n.dig);
    n.scale = n.count;
}

// The negation is done in unsigned arithmetic because -INT64_MIN does not fit in int64_t; here it
// yields 2^63.
uint64_t Magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

// Shortest round-trip digits of a finite value (float or double).
template <class T>
void FromFloating(Number& n, T value) {
    n.kind = Kind::Floating;
    n.negative = std::signbit(value);
    if (value == 0) {
        n.count = 0;
        n.scale = 0;
        return;
    }
    char buf[64];
    // Without a precision, to_chars gives the shortest digits that read back as the same T, so a
    // float 0.1 gives "1e-01" rather than its longer double expansion.
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const char* p = buf;
    const char* end = r.ptr;
    int count = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') n.dig[count++] = *p;
    int exponent = 0;
    // from_chars accepts a leading '-' but not a '+', so a plus sign is stepped over.
    if (p < end) std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    while (count > 0 && n.dig[count - 1] == '0') --count;
    n.count = count;
    // Scientific form has one digit before the point, while Number has none. 1234.5 is written
    // "1.2345e+03", so exponent 3 becomes scale 4.
    n.scale = exponent + 1;
}

// Keeps `pos` digits, rounding half away from zero; drops trailing zeros.
void RoundNumber(Number& n, int pos) {
    // pos may lie outside the digits. Beyond count nothing is rounded and only trailing zeros go;
    // below zero the value becomes zero. Rounding looks at the decimal digits, not the binary
    // value: 2.675 kept to 3 digits becomes 2.68.
    int i = 0;
    while (i < pos && i < n.count) ++i;
    if (i == pos && i < n.count && n.dig[i] >= '5') {
        while (i > 0 && n.dig[i - 1] == '9') --i;
        if (i > 0) {
            ++n.dig[i - 1];
        } else {
            // All kept digits were 9, or none were kept, so the carry makes a new leading digit.
            // 9.96 kept to 2 digits becomes "1" with scale 2, which is 10; 0.7 kept to 0 digits
            // becomes "1" with scale 1.
            ++n.scale;
            n.dig[0] = '1';
            i = 1;
        }
    } else {
        while (i > 0 && n.dig[i - 1] == '0') --i;
    }
    if (i == 0) {
        // Restores the one form of zero, so the layout code does not act on the scale of a value
        // that has vanished.
        n.scale = 0;
        // Integers have no negative zero; floating-point values keep their sign.
        if (n.kind == Kind::Integer) n.negative = false;
    }
    n.count = i;
}

// minDigits pads the number with zeros and does not count the sign: value 5 with 'E', three digits
// and a positive sign gives "E+005".
void AppendExponent(std::string& out, int value, char expChar, int minDigits, bool positiveSign) {
    out.push_back(expChar);
    if (value < 0) {
        out.append(NegativeSign);
        value = -value;
    } else if (positiveSign) {
        out.push_back('+');
    }
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    const int len = static_cast<int>(r.ptr - buf);
    for (int k = len; k < minDigits; ++k) out.push_back('0');
    out.append(buf, r.ptr);
}

void AppendGeneral(std::string& out, const Number& n, int maxDigits, char expChar) {
    int digPos = n.scale;
    bool scientific = false;
    // Plain notation covers scales from -3 up to maxDigits. 0.0001234 has scale -3 and stays
    // plain, while 0.00001234 has scale -4 and becomes 1.234E-05. With maxDigits 15, the double
    // 1e14 (scale 15) is written out and 1e15 turns into 1E+15.
    if (digPos > maxDigits || digPos < -3) {
        digPos = 1;
        scientific = true;
    }
    int d = 0;
    if (digPos > 0) {
        do {
            out.push_back(d < n.count ? n.dig[d++] : '0');
        } while (--digPos > 0);
    } else {
        out.push_back('0');
    }
    if (d < n.count || digPos < 0) {
        out.append(DecimalSeparator);
        for (; digPos < 0; ++digPos) out.push_back('0');
        while (d < n.count) out.push_back(n.dig[d++]);
    }
    if (scientific) AppendExponent(out, n.scale - 1, expChar, 2, true);
}

// Expects n to be rounded to n.scale + decimals digits already; further digits would simply be cut
// off. Places past the last stored digit are filled with zeros.
void AppendFixed(std::string& out, const Number& n, int decimals, bool grouped) {
    int digPos = n.scale;
    int d = 0;
    if (digPos > 0) {
        if (grouped) {
            // Groups of three counted from the decimal point.
            for (int k = digPos; k > 0; --k) {
                out.push_back(d < n.count ? n.dig[d++] : '0');
                // k - 1 digits are still to come before the point. For 1234567 a comma follows
                // when 6 and then 3 remain, giving 1,234,567.
                if (k > 1 && (k - 1) % 3 == 0) out.append(GroupSeparator);
            }
        } else {
            for (int k = 0; k < digPos; ++k) out.push_back(d < n.count ? n.dig[d++] : '0');
        }
    } else {
        out.push_back('0');
    }
    if (decimals > 0) {
        out.append(DecimalSeparator);
        if (digPos < 0) {
            // A negative scale stands for zeros right after the point, limited to the places
            // requested. 0.005 with three decimals has scale -2: two zeros, then the 5.
            const int zeros = std::min(-digPos, decimals);
            out.append(static_cast<size_t>(zeros), '0');
            decimals -= zeros;
        }
        for (; decimals > 0; --decimals) out.push_back(d < n.count ? n.dig[d++] : '0');
    }
}

// Expects n to be rounded to decimals + 1 digits. 1234.5 with two decimals gives 1.23E+003, the
// exponent being scale 4 less the one digit before the point. Zero has no leading digit to measure
// from, so its exponent is 0.
void AppendScientific(std::string& out, const Number& n, int decimals, char expChar) {
    int d = 0;
    out.push_back(n.count > 0 ? n.dig[d++] : '0');
    if (decimals > 0) out.append(DecimalSeparator);
    for (; decimals > 0; --decimals) out.push_back(d < n.count ? n.dig[d++] : '0');
    AppendExponent(out, n.count == 0 ? 0 : n.scale - 1, expChar, 3, true);
}

// A standard format is one ASCII letter and an optional precision; the rest is custom.
bool ParseStandard(std::string_view spec, char& letter, int& precision) {
    // Returns false for a custom format, and precision -1 means none was given. "F2" gives 'F' and
    // 2, while "0.00" and "F2x" are custom. An empty format acts as a bare G.
    if (spec.empty()) {
        letter = 'G';
        precision = -1;
        return true;
    }
    const char c = spec[0];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    for (size_t i = 1; i < spec.size(); ++i)
        if (spec[i] < '0' || spec[i] > '9') return false;
    letter = c;
    precision = -1;
    if (spec.size() > 1) {
        // Checked before the digits are summed, so p holds nine digits at most and cannot
        // overflow. Leading zeros count towards this length.
        if (spec.size() > 10) ThrowBadSpecifier();
        long long p = 0;
        for (size_t i = 1; i < spec.size(); ++i) p = p * 10 + (spec[i] - '0');
        if (p > MaxPrecision) ThrowBadSpecifier();
        precision = static_cast<int>(p);
    }
    return true;
}

// Steps over a quoted literal or an escaped character whose opening ch was just read.
bool SkipLiteral(std::string_view format, char ch, size_t& src) {
    // On true, src stands after the literal; an unclosed quote runs to the end of the format. A
    // backslash skips one byte only, which is enough when scanning: the remaining bytes of a UTF-8
    // character are 0x80 or above and match no format character.
    if (ch == '\'' || ch == '"') {
        while (src < format.size() && format[src++] != ch) {
        }
        return true;
    }
    if (ch == '\\') {
        if (src < format.size()) ++src;
        return true;
    }
    return false;
}

// Finds the start of section 1 (negative) or 2 (zero) of a custom format; 0 when absent.
size_t FindSection(std::string_view format, int section) {
    // In "0;(0);-" section 1 starts at 2 and section 2 at 6. An empty section counts as absent, so
    // 0 sends the caller to the first section. Semicolons inside quotes or after a backslash do
    // not separate sections.
    if (section == 0) return 0;
    size_t src = 0;
    while (src < format.size()) {
        const char ch = format[src++];
        if (SkipLiteral(format, ch, src)) continue;
        switch (ch) {
            case ';':
                if (--section != 0) break;
                if (src < format.size() && format[src] != ';') return src;
                return 0;
            default:
                break;
        }
    }
    return 0;
}

bool IsPerMille(std::string_view format, size_t at) {
    return format.substr(at, PerMilleSymbol.size()) == PerMilleSymbol;
}

// Length in bytes of the UTF-8 sequence that starts with this byte.
size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Works in two passes over one section. The first counts placeholders and finds scaling, grouping
// and exponent marks, after which n is scaled and rounded; the second writes the text. Both must
// treat the same characters as placeholders, or digits would land in the wrong places.
void AppendCustom(std::string& out, Number& n, std::string_view format) {
    int digitCount, decimalPos, firstDigit, lastDigit, scaleAdjust;
    bool thousandSeps, scientific;
    size_t section = FindSection(format, n.count == 0 ? 2 : (n.negative ? 1 : 0));

    while (true) {
        digitCount = 0;
        decimalPos = -1;
        // firstDigit is the number of placeholders before the first '0', and lastDigit the number
        // up to and including the last one. The large start value means no '0' was seen.
        firstDigit = 0x7FFFFFFF;
        lastDigit = 0;
        scaleAdjust = 0;
        int thousandPos = -1, thousandCount = 0;
        thousandSeps = false;
        scientific = false;
        size_t src = section;
        while (src < format.size() && format[src] != ';') {
            const char ch = format[src++];
            switch (ch) {
                case '#':
                    ++digitCount;
                    break;
                case '0':
                    if (firstDigit == 0x7FFFFFFF) firstDigit = digitCount;
                    ++digitCount;
                    lastDigit = digitCount;
                    break;
                case '.':
                    if (decimalPos < 0) decimalPos = digitCount;
                    break;
                case ',':
                    // A comma counts only after a placeholder and before the point. A second comma
                    // at the same digit position extends the run; one at a later position proves
                    // the earlier comma stood between digits, which means grouping. "#,##0,"
                    // therefore both groups and divides by 1000.
                    if (digitCount > 0 && decimalPos < 0) {
                        if (thousandPos >= 0) {
                            if (thousandPos == digitCount) {
                                ++thousandCount;
                                break;
                            }
                            thousandSeps = true;
                        }
                        thousandPos = digitCount;
                        thousandCount = 1;
                    }
                    break;
                case '%':
                    scaleAdjust += 2;
                    break;
                case '\'':
                case '"':
                case '\\':
                    SkipLiteral(format, ch, src);
                    break;
                case 'E':
                case 'e':
                    // An E marks an exponent only when a '0' follows, directly or after a sign.
                    // Those zeros set the exponent's width and are skipped here so that they don't
                    // count as digit placeholders.
                    if ((src < format.size() && format[src] == '0') ||
                        (src + 1 < format.size() && (format[src] == '+' || format[src] == '-') &&
                         format[src + 1] == '0')) {
                        while (++src < format.size() && format[src] == '0') {
                        }
                        scientific = true;
                    }
                    break;
                default:
                    if (IsPerMille(format, src - 1)) {
                        scaleAdjust += 3;
                        src += PerMilleSymbol.size() - 1;
                    }
                    break;
            }
        }
        if (decimalPos < 0) decimalPos = digitCount;
        if (thousandPos >= 0) {
            if (thousandPos == decimalPos)
                scaleAdjust -= thousandCount * 3;  // "0," scales by 1000
            else
                thousandSeps = true;
        }
        if (n.count != 0) {
            // Scaling moves the decimal point and leaves the digits alone: "0%" adds 2, and "0,,"
            // subtracts 6, so 12000000 shows as 12.
            n.scale += scaleAdjust;
            // An exponent format keeps one digit for each placeholder. Otherwise all integer
            // digits stay, plus the places after the point: 1234.567 with "0.00" keeps 4 + 3 - 1 =
            // 6 digits and becomes 1234.57.
            const int pos = scientific ? digitCount : n.scale + digitCount - decimalPos;
            RoundNumber(n, pos);
            if (n.count == 0) {
                // The section was chosen before rounding. If the value has now become zero, the
                // scan starts again with the zero section: -0.4 with "0;-0;zero" ends up in the
                // third. The second round takes the zero branch below, so this cannot loop.
                const size_t zeroSection = FindSection(format, 2);
                if (zeroSection != section) {
                    section = zeroSection;
                    continue;
                }
            }
        } else {
            if (n.kind == Kind::Integer) n.negative = false;
            n.scale = 0;
        }
        break;
    }

    // Turns both into positions relative to the point, on the same count as digPos: 1 is the units
    // digit, 0 the first decimal, -1 the second. "#,##0.00" gives firstDigit 1 and lastDigit -2.
    firstDigit = firstDigit < decimalPos ? decimalPos - firstDigit : 0;
    lastDigit = lastDigit > decimalPos ? decimalPos - lastDigit : 0;
    int digPos, adjust;
    if (scientific) {
        digPos = decimalPos;
        adjust = 0;
    } else {
        // digPos starts at the leftmost position, whether that comes from the value or the format.
        // A positive adjust is the number of integer digits without a placeholder, a negative one
        // the number of placeholders before the first digit. 1234 with "0" gives 4 and 3; 12 with
        // "0000" gives 4 and -2.
        digPos = n.scale > decimalPos ? n.scale : decimalPos;
        adjust = n.scale - decimalPos;
    }

    // Positions (digits left of the point) after which a group separator goes.
    int sepPos[128];
    int sepCtr = -1;
    if (thousandSeps) {
        // Counts the integer digits that will be written, leaving out unused '#' places, so 12
        // with "#,##0" gets no comma. 1234567 gives positions 3 and 6, which are used up from the
        // last entry backwards.
        const int totalDigits = digPos + (adjust < 0 ? adjust : 0);
        const int numDigits = firstDigit > totalDigits ? firstDigit : totalDigits;
        for (int group = 3; numDigits > group && sepCtr + 1 < static_cast<int>(std::size(sepPos)); group += 3)
            sepPos[++sepCtr] = group;
    }

    const size_t start = out.size();
    // With a separate negative section the format itself shows the sign. At scale 0 the sign waits
    // until the text exists, so that a zero that writes nothing, as with "#", doesn't leave a lone
    // minus; -0.5 has scale 0 too and takes the same path.
    if (n.negative && section == 0 && n.scale != 0) out.append(NegativeSign);
    bool decimalWritten = false;
    int d = 0;
    const auto emitDigit = [&](char c) {
        out.push_back(c);
        if (thousandSeps && digPos > 1 && sepCtr >= 0 && digPos == sepPos[sepCtr] + 1) {
            out.append(GroupSeparator);
            --sepCtr;
        }
    };
    size_t src = section;
    while (src < format.size() && format[src] != ';') {
        const char ch = format[src++];
        // 12345 with "0-0" has three surplus digits, so 123 precedes the first placeholder's 4 and
        // the result is 1234-5. The point triggers this as well, because a format like ".00" has
        // no integer placeholder: 12.5 gives 12.50.
        if (adjust > 0 && (ch == '#' || ch == '0' || ch == '.')) {
            // Integer digits beyond the format's placeholders all go before the first one.
            while (adjust > 0) {
                emitDigit(d < n.count ? n.dig[d++] : '0');
                --digPos;
                --adjust;
            }
        }
        switch (ch) {
            case '#':
            case '0': {
                char c;
                // The value has no digit for this place yet. A zero is written from the first '0'
                // placeholder on, and earlier '#' places stay empty.
                if (adjust < 0) {
                    ++adjust;
                    c = digPos <= firstDigit ? '0' : '\0';
                } else {
                    // Once the digits run out, zeros continue through the last '0' placeholder or,
                    // if later, up to the point. 1.5 with "0.0##" stops at 1.5, while 100, stored
                    // as "1" with scale 3, still fills "###".
                    c = d < n.count ? n.dig[d++] : (digPos > lastDigit ? '0' : '\0');
                }
                if (c != '\0') emitDigit(c);
                --digPos;
                break;
            }
            case '.':
                if (digPos != 0 || decimalWritten) break;
                // The point appears only when something follows it, either a required '0' or a
                // remaining digit, so 5 with "0.##" is just 5.
                if (lastDigit < 0 || (decimalPos < digitCount && d < n.count)) {
                    out.append(DecimalSeparator);
                    decimalWritten = true;
                }
                break;
            case '%':
                out.append(PercentSymbol);
                break;
            case ',':
                break;
            case '\'':
            case '"':
                while (src < format.size() && format[src] != ch) out.push_back(format[src++]);
                if (src < format.size()) ++src;
                break;
            case '\\':
                if (src < format.size()) {
                    // Copies the whole escaped character, since its later bytes must not be split
                    // from the first; the length is limited to what the format still holds.
                    const size_t len = std::min(SequenceLength(static_cast<unsigned char>(format[src])),
                                                format.size() - src);
                    out.append(format.substr(src, len));
                    src += len;
                }
                break;
            case 'E':
            case 'e': {
                bool positiveSign = false;
                int zeros = 0;
                if (scientific) {
                    if (src < format.size() && format[src] == '0') {
                        ++zeros;
                    } else if (src + 1 < format.size() && format[src] == '+' && format[src + 1] == '0') {
                        positiveSign = true;
                    } else if (src + 1 < format.size() && format[src] == '-' && format[src + 1] == '0') {
                        // "-" shows the sign of negative exponents only
                    } else {
                        out.push_back(ch);
                        break;
                    }
                    while (++src < format.size() && format[src] == '0') ++zeros;
                    if (zeros > 10) zeros = 10;
                    // The digits shown before the point reduce the exponent. 1234.5 gives 1.2E+3
                    // with "0.0E+0", where one digit precedes the point, and 12.3E+2 with
                    // "00.0E+0".
                    const int exp = n.count == 0 ? 0 : n.scale - decimalPos;
                    AppendExponent(out, exp, ch, zeros, positiveSign);
                    // A later E in the same section is plain text.
                    scientific = false;
                } else {
                    // The first pass skipped the zeros after an E without counting them, so they
                    // are copied here as text instead of being taken for placeholders.
                    out.push_back(ch);
                    if (src < format.size()) {
                        if (format[src] == '+' || format[src] == '-') out.push_back(format[src++]);
                        while (src < format.size() && format[src] == '0') out.push_back(format[src++]);
                    }
                }
                break;
            }
            default:
                out.push_back(ch);
                break;
        }
    }
    // A negative value that rounded to zero keeps its sign (floating point only).
    if (n.negative && section == 0 && n.scale == 0 && out.size() > start) out.insert(start, NegativeSign);
}

// Rounds n in place before any layout, because a carry can lengthen the number: 9.99 as F1 becomes
// "1" with scale 2 and prints 10.0. A negative floating value that rounds to zero keeps its sign,
// so -0.001 as F2 is -0.00.
void AppendStandard(std::string& out, Number& n, char letter, int precision, int generalDigits) {
    const char upper = static_cast<char>(letter & ~0x20);
    switch (upper) {
        case 'G': {
            // A missing or zero precision keeps all digits. The double 0.1 + 0.2 has 17 of them,
            // so the limit rises from 15 to 17 and nothing is rounded away.
            int maxDigits = precision;
            if (maxDigits < 1)
                maxDigits = n.kind == Kind::Floating ? std::max(n.count, generalDigits) : n.count;
            RoundNumber(n, maxDigits);
            if (n.negative) out.append(NegativeSign);
            AppendGeneral(out, n, maxDigits, letter == 'G' ? 'E' : 'e');
            return;
        }
        case 'R': {
            // R writes the shortest digits without rounding and ignores a precision.
            if (n.kind != Kind::Floating) ThrowBadSpecifier();
            const int maxDigits = std::max(n.count, generalDigits);
            if (n.negative) out.append(NegativeSign);
            AppendGeneral(out, n, maxDigits, letter == 'R' ? 'E' : 'e');
            return;
        }
        case 'F':
        case 'N': {
            if (precision < 0) precision = DefaultDecimals;
            RoundNumber(n, n.scale + precision);
            if (n.negative) out.append(NegativeSign);
            AppendFixed(out, n, precision, upper == 'N');
            return;
        }
        case 'E': {
            if (precision < 0) precision = DefaultExponentDecimals;
            RoundNumber(n, precision + 1);
            if (n.negative) out.append(NegativeSign);
            AppendScientific(out, n, precision, letter);
            return;
        }
        case 'P': {
            if (precision < 0) precision = DefaultDecimals;
            // Multiplies by 100 by moving the point: 0.1234 as P1 goes from scale 0 to 2, keeps
            // three digits and prints 12.3 %.
            if (n.count > 0) n.scale += 2;
            RoundNumber(n, n.scale + precision);
            // en-US: "n %" and "-n %".
            if (n.negative) out.append(NegativeSign);
            AppendFixed(out, n, precision, true);
            out.append(" ");
            out.append(PercentSymbol);
            return;
        }
        case 'C': {
            if (precision < 0) precision = DefaultDecimals;
            RoundNumber(n, n.scale + precision);
            // en-US: "$n" and "($n)".
            if (n.negative) out.append("(");
            out.append(CurrencySymbol);
            AppendFixed(out, n, precision, true);
            if (n.negative) out.append(")");
            return;
        }
        // Letters handled earlier for integers, such as D and X, end up here for floating values
        // and are refused.
        default:
            ThrowBadSpecifier();
    }
}

// The padding counts digits without the sign, so -5 as D3 is -005. A minDigits of 0 or -1 adds
// none.
void AppendIntegerText(std::string& out, bool negative, uint64_t magnitude, int minDigits) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, magnitude);
    if (negative) out.append(NegativeSign);
    const int len = static_cast<int>(r.ptr - buf);
    if (minDigits > len) out.append(static_cast<size_t>(minDigits - len), '0');
    out.append(buf, r.ptr);
}

void AppendHex(std::string& out, uint64_t bits, int bytes, bool upper, int minDigits) {
    // A negative value arrives sign-extended to 64 bits, so a 4-byte -1 must be cut back to
    // FFFFFFFF. Eight bytes are excluded because shifting a 64-bit value by 64 is undefined.
    if (bytes < 8) bits &= (uint64_t{1} << (bytes * 8)) - 1;
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, bits, 16);
    if (upper)
        for (char* p = buf; p < r.ptr; ++p)
            if (*p >= 'a') *p = static_cast<char>(*p - 0x20);
    const int len = static_cast<int>(r.ptr - buf);
    if (minDigits > len) out.append(static_cast<size_t>(minDigits - len), '0');
    out.append(buf, r.ptr);
}

// Takes the value in two forms: sign and magnitude for decimal output, and the raw two's
// complement bits for X, which shows no minus sign. D, X and G without a precision need no
// rounding and skip Number.
void AppendInteger(std::string& out, bool negative, uint64_t magnitude, uint64_t bits, int bytes,
                   std::string_view spec) {
    char letter;
    int precision;
    Number n;
    if (ParseStandard(spec, letter, precision)) {
        switch (letter) {
            case 'D':
            case 'd':
                AppendIntegerText(out, negative, magnitude, precision);
                return;
            case 'G':
            case 'g':
                if (precision < 1) {
                    AppendIntegerText(out, negative, magnitude, 0);
                    return;
                }
                break;
            case 'X':
            case 'x':
                AppendHex(out, bits, bytes, letter == 'X', precision);
                return;
            default:
                break;
        }
        n.negative = negative;
        FromUnsigned(n, magnitude);
        // Integers need no general digit limit: G falls back to their own digit count, and R
        // throws. 12345 as G2 comes this way and gives 1.2E+04.
        AppendStandard(out, n, letter, precision, 0);
        return;
    }
    n.negative = negative;
    FromUnsigned(n, magnitude);
    AppendCustom(out, n, spec);
}

template <class T>
void AppendFloating(std::string& out, T value, std::string_view spec, int generalDigits) {
    // NaN and the infinities have no digits to lay out, so they return before the format is looked
    // at; even an invalid one is ignored.
    if (std::isnan(value)) {
        out.append(NaNSymbol);
        return;
    }
    if (std::isinf(value)) {
        out.append(value < 0 ? NegativeInfinity : PositiveInfinity);
        return;
    }
    Number n;
    FromFloating(n, value);
    char letter;
    int precision;
    if (ParseStandard(spec, letter, precision)) {
        AppendStandard(out, n, letter, precision, generalDigits);
        return;
    }
    // Custom formats work from at most 15 (double) or 7 (float) significant digits.
    if (n.count > generalDigits) RoundNumber(n, generalDigits);
    // A custom format thus sees the double 0.1 + 0.2, cut from 17 digits to 15, as plain 0.3.
    AppendCustom(out, n, spec);
}

}  // namespace

// bytes is the width of the caller's type and matters only to X.
void AppendInt64(std::string& out, int64_t value, int bytes, std::string_view spec) {
    AppendInteger(out, value < 0, Magnitude(value), static_cast<uint64_t>(value), bytes, spec);
}

void AppendUInt64(std::string& out, uint64_t value, int bytes, std::string_view spec) {
    AppendInteger(out, false, value, value, bytes, spec);
}

void AppendDouble(std::string& out, double value, std::string_view spec) {
    AppendFloating(out, value, spec, DoubleGeneralDigits);
}

void AppendFloat(std::string& out, float value, std::string_view spec) {
    AppendFloating(out, value, spec, FloatGeneralDigits);
}

}  // namespace Engine::FormatDetail
