/*
 * Turns numbers into display text by choosing a unit from a constant table, scaling the number and
 * appending the unit's name. Integers enter through FormatNumber, which compares the length of the
 * decimal text with the first unit and either groups the digits or passes the number on to
 * ParseIntUnit. Both ask LocalizationText for the language on each call, so a language switch
 * takes effect at once. Doubles take the separate ladder of NumSpecification, and byte sizes go
 * through SizeText and ScaleExact, which work in integers so that rounding is exact. The tables
 * are built on first use and never change afterwards, so pointers into them stay valid.
 */
#include "core/Runtime/Utils/NumberFormat.hpp"

#include <unicode/uchar.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Utils/LocalizationText.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/Utf16.hpp"

namespace Qvn::Common {
namespace {

using Units = std::vector<IntUnitMapingInfo>;

// Null when the language has no entry; callers then fall back to "en", which the table always
// holds.
const Units* UnitsOf(std::string_view lang) {
    const auto& table = IntUnitMaping();
    auto it = table.find(lang);
    return it == table.end() ? nullptr : &it->second;
}

std::string PlainText(int64_t num) { return std::to_string(num); }

// "N0" writes no decimals, so every ',' in the text is a group separator and can be swapped
// blindly: 1234567 gives "1,234,567", or "1.234.567" in "sp".
std::string Grouped(int64_t num) {
    std::string text = Engine::FormatValue(Engine::FormatArg(num), "N0");
    if (LocalizationText::CurrentLanguage() == "sp") {
        for (char& c : text)
            if (c == ',') c = '.';
    }
    return text;
}

// The engine's saturating float -> int conversion (the managed cast of an out-of-range
// value is undefined in C++).
int32_t TruncateToInt32(double v) {
    // NaN would fail both range tests below and reach the cast, so it is caught first.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Puts a comma wherever the number of digits still to come is a multiple of three: for "1234" that
// is before index 1, giving "1,234". Expects digits only, since a sign would be counted as a
// digit.
std::string GroupDigits(std::string_view digits) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// m / 2^shift rounded to `places` decimals, exactly (the managed code does this in
// decimal arithmetic, which is exact for these quotients). Returns the integer part and
// the fraction digits.
struct Scaled {
    uint64_t whole = 0;
    std::string fraction;
    bool carryOut = false;  // rounding overflowed `whole` (cannot happen below 2^64 - 1)
};

// Long division in binary: the low `shift` bits are the remainder, and each multiplication by 10
// pushes the next decimal digit above them. For m = 1536, shift = 10, places = 1 the remainder is
// 512, 512 * 10 = 5120, and 5120 >> 10 = 5, so the result is 1.5.
Scaled ScaleExact(uint64_t m, int shift, int places, bool halfEven) {
    Scaled r;
    // shift is at most 60 (2^63 bytes are 8 EB), so frac * 10 stays below 2^64.
    r.whole = m >> shift;
    const uint64_t mask = (uint64_t{1} << shift) - 1;
    uint64_t frac = m & mask;
    r.fraction.reserve(static_cast<size_t>(places));
    for (int i = 0; i < places; ++i) {
        frac *= 10;
        r.fraction += static_cast<char>('0' + static_cast<int>(frac >> shift));
        frac &= mask;
    }
    // One digit beyond the last place decides the rounding, and whatever remains after it tells an
    // exact half from a little more than a half.
    frac *= 10;
    const int next = static_cast<int>(frac >> shift);
    const bool restNonZero = (frac & mask) != 0;
    bool up;
    if (next != 5) {
        up = next > 5;
    } else if (!halfEven || restNonZero) {
        up = true;
    } else {
        // On an exact half the last kept digit decides, which is the units digit when there are no
        // decimals: 2.5 to 0 places stays 2 with halfEven and becomes 3 without it.
        const int last = places > 0 ? r.fraction.back() - '0' : static_cast<int>(r.whole % 10);
        up = (last % 2) != 0;
    }
    if (up) {
        // Carries leftwards through the nines. If every fraction digit was 9, or there are none, i
        // ends at -1 and the carry goes into the whole part, as when 1.96 becomes 2.0.
        int i = places - 1;
        for (; i >= 0; --i) {
            if (r.fraction[static_cast<size_t>(i)] == '9') {
                r.fraction[static_cast<size_t>(i)] = '0';
            } else {
                ++r.fraction[static_cast<size_t>(i)];
                break;
            }
        }
        if (i < 0) {
            if (r.whole == std::numeric_limits<uint64_t>::max()) r.carryOut = true;
            ++r.whole;
        }
    }
    return r;
}

std::string SizeText(uint64_t magnitude, int decimalPlaces) {
    const auto& suffixes = SizeSuffixes();
    int i = 0;
    // While the value rounded (half to even, as the managed Math.Round) is 1000 or more.
    while (i + 1 < static_cast<int>(suffixes.size()) &&
           ScaleExact(magnitude, 10 * i, decimalPlaces, true).whole >= 1000)
        ++i;
    Scaled shown = ScaleExact(magnitude, 10 * i, decimalPlaces, false);
    std::string text = GroupDigits(std::to_string(shown.whole));
    if (decimalPlaces > 0) text += '.' + shown.fraction;
    return text + " " + suffixes[static_cast<size_t>(i)];
}

}  // namespace

// ParseIntUnit takes the last unit that fits, so each list must stay ascending by digit. `digit`
// is one more than the power of ten: {4, "K"} starts at 1000 and divides by 10^3, {5, ...} starts
// at 10000 and divides by 10^4. The transparent std::less<> lets UnitsOf search with a
// string_view.
const std::map<std::string, std::vector<IntUnitMapingInfo>, std::less<>>& IntUnitMaping() {
    static const auto table = [] {
        std::map<std::string, Units, std::less<>> t;
        const Units western = {{4, "K"}, {7, "M"}, {10, "B"}, {13, "T"}};
        const Units romance = {{4, "K"}, {7, "M"}, {10, "Md"}, {13, "B"}};
        for (const char* lang : {"en", "de", "ru"}) t[lang] = western;
        for (const char* lang : {"fr", "sp", "po", "vi", "tr"}) t[lang] = romance;
        t["cn"] = {{5, "万"}, {9, "亿"}, {12, "兆"}};
        t["zh"] = {{5, "萬"}, {9, "億"}, {12, "兆"}};
        t["jp"] = {{5, "万"}, {9, "億"}, {12, "兆"}};
        t["kr"] = {{5, "만"}, {9, "억"}, {12, "조"}};
        return t;
    }();
    return table;
}

const std::array<std::string, 135>& NumSpecification() {
    static const auto table = [] {
        std::array<std::string, 135> t;
        t[1] = "K";
        t[2] = "M";
        t[3] = "B";
        t[4] = "T";
        // Five entries come before the letter pairs, and 5 * 26 pairs fill the other 130, so the
        // array size must change together with these loops.
        size_t i = 5;
        for (char first = 'A'; first <= 'E'; ++first)
            for (char second = 'A'; second <= 'Z'; ++second) t[i++] = std::string{first, second};
        return t;
    }();
    return table;
}

const std::array<std::string, 9>& SizeSuffixes() {
    static const std::array<std::string, 9> table = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    return table;
}

std::string FormatNumberThousands(int num) { return Grouped(num); }
std::string FormatNumberThousands(int64_t num) { return Grouped(num); }

// Copies everything but digit runs unchanged, including a sign before a run: "-12345 gold" becomes
// "-12,345 gold". A run is rewritten from its value, so leading zeros disappear.
std::string FormatNumberThousandsWithTxt(std::string_view txt) {
    std::string out;
    out.reserve(txt.size() + txt.size() / 3);
    size_t pos = 0;
    while (pos < txt.size()) {
        size_t next = pos;
        char32_t cp = Engine::Utf16::DecodeNext(txt, next);
        if (u_charType(static_cast<UChar32>(cp)) != U_DECIMAL_DIGIT_NUMBER) {
            out.append(txt.substr(pos, next - pos));
            pos = next;
            continue;
        }
        // A maximal run of decimal digits (any script, as the pattern "\d+" matches).
        size_t end = next;
        // Digits of other scripts belong to the run but clear this flag, because the byte
        // arithmetic below holds only for '0' to '9'.
        bool ascii = cp < 0x80;
        while (end < txt.size()) {
            size_t after = end;
            char32_t c = Engine::Utf16::DecodeNext(txt, after);
            if (u_charType(static_cast<UChar32>(c)) != U_DECIMAL_DIGIT_NUMBER) break;
            ascii = ascii && c < 0x80;
            end = after;
        }
        std::string_view run = txt.substr(pos, end - pos);
        int64_t value = 0;
        bool fits = ascii;
        for (size_t i = 0; fits && i < run.size(); ++i) {
            const int d = run[i] - '0';
            // Tested before multiplying, since signed overflow is undefined: value * 10 + d fits
            // exactly when value <= (max - d) / 10.
            if (value > (std::numeric_limits<int64_t>::max() - d) / 10)
                fits = false;
            else
                value = value * 10 + d;
        }
        if (fits)
            out += Grouped(value);
        else
            out.append(run);
        pos = end;
    }
    return out;
}

std::string FormatNumber(int num, int precision) {
    return FormatNumber(static_cast<int64_t>(num), precision, false);
}

std::string FormatNumber(int64_t num, int precision, bool roundUp) {
    const std::string lang = LocalizationText::CurrentLanguage();
    const Units* units = UnitsOf(lang);
    if (!units) {
        QVN_D_WARNING("本地化中没有设置对应语言，将默认映射到en");
        units = UnitsOf("en");
    }
    const int len = static_cast<int>(PlainText(num).size());
    if (units->empty() || units->front().digit <= 0) return PlainText(num);
    // With "en" the first unit starts at four characters, so 999 is only grouped; with "cn" it
    // starts at five, so 9999 still reads "9,999".
    if (len < units->front().digit) return Grouped(num);
    return ParseIntUnit(num, precision, roundUp);
}

// With "en" and precision 1, 1234567 has seven characters, which selects "M"; 1234567 / 10^6 =
// 1.234567 is cut to 1.2, giving "1.2M".
std::string ParseIntUnit(int64_t val, int precision, bool roundUp) {
    const Units* units = UnitsOf(LocalizationText::CurrentLanguage());
    if (!units) units = UnitsOf("en");
    const int len = static_cast<int>(PlainText(val).size());
    const IntUnitMapingInfo* chosen = nullptr;
    for (const auto& unit : *units) {
        if (unit.digit <= len) chosen = &unit;
    }
    if (!chosen) return PlainText(val);
    const double value = static_cast<double>(val) / std::pow(10.0, chosen->digit - 1);
    std::string number;
    if (value >= 1000) {
        // Past the largest unit the decimals are dropped and the digits are not grouped: 1234 *
        // 10^12 in "en" is "1234T".
        number = std::to_string(TruncateToInt32(value));
    } else if (roundUp) {
        // Here the number format does the rounding, while the other branch cuts the surplus
        // decimals off first so that 1.29 shows as 1.2.
        number = Engine::FormatValue(Engine::FormatArg(value), "N" + std::to_string(precision));
    } else {
        const double scale = std::pow(10.0, precision);
        const double cut = TruncateToInt32(value * scale) / scale;
        number = Engine::Format("{0:N" + std::to_string(precision) + "}", cut);
    }
    return number + chosen->desc;
}

std::string FormatNumber(double num, double threshold) {
    if (num <= threshold) {
        int64_t whole;
        // Casting NaN or a value below the int64 range would be undefined, so both are mapped to
        // the smallest int64 first.
        if (std::isnan(num) || num <= -9223372036854775808.0)
            whole = std::numeric_limits<int64_t>::min();
        else
            whole = static_cast<int64_t>(num);
        return Grouped(whole);
    }
    // Three decimal digits make one step of the ladder: 1234567 has log10 of about 6.09, so index
    // 2, "M".
    const double index = std::floor(std::log10(num) / 3);
    // The negated comparison also rejects a NaN index, which a plain index < 0 would let through.
    // Finite doubles end near 1.8 * 10^308, index 102, so the upper bound only stops infinity.
    if (!(index >= 0) || index >= static_cast<double>(NumSpecification().size()))
        throw std::out_of_range("FormatNumber: no ladder entry for the number");
    const int i = static_cast<int>(index);
    // Cuts to two decimals without rounding: 1234567 * 100 / 1000^2 = 123.4567, truncated to 123,
    // shown as 1.23.
    const double value = std::trunc(num * 100 / std::pow(1000.0, i)) / 100;
    return Engine::Format("{0} {1}", value, NumSpecification()[static_cast<size_t>(i)]);
}

std::string FormatNumberWithSep(int64_t num, int64_t sepNum) {
    return num > sepNum ? FormatNumber(num, 1, false) : FormatNumberThousands(num);
}

std::string GetPositionSuffix(int rank) {
    if (rank < 1) return "";
    const int hundred = rank % 100;
    // The teens are tested before the last digit, or 11, 112 and 213 would get "st", "nd" and
    // "rd".
    if (hundred == 11 || hundred == 12 || hundred == 13) return "th";
    switch (rank % 10) {
        case 1:
            return "st";
        case 2:
            return "nd";
        case 3:
            return "rd";
        default:
            return "th";
    }
}

std::string ToSizeSuffix(int64_t v, int decimalPlaces) {
    // A negative value always takes one decimal, so decimalPlaces is checked only after it.
    if (v < 0) {
        // The magnitude of the most negative value is 2^63, which uint64 holds.
        const uint64_t magnitude = ~static_cast<uint64_t>(v) + 1;
        return "-" + SizeText(magnitude, 1);
    }
    if (decimalPlaces < 0 || decimalPlaces > 28)
        throw std::out_of_range("ToSizeSuffix: decimalPlaces must be between 0 and 28");
    return SizeText(static_cast<uint64_t>(v), decimalPlaces);
}

}  // namespace Qvn::Common
