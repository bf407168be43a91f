/*
 * Turns text into integers and floating-point values in two layers. The inner parsers return a
 * Status and write their result only on Ok: integers go through ParseMagnitude and then a range
 * check for the target type, while floating-point text is normalised by CleanFloat and then
 * converted by the standard library. The public functions wrap one such parser either in TryWith,
 * which folds both kinds of failure into nullopt, or in ParseWith, which throws a different
 * exception for each.
 */
#include "engine/Text/NumberParse.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "engine/Text/StringCompare.hpp"

namespace Engine {

namespace {

// Bad is a malformed text, Overflow a well-formed number outside the target type; ParseWith needs
// them apart to choose its exception.
enum class Status { Ok, Bad, Overflow };

// Tab to CR is the contiguous range 9 to 13. Bytes of multi-byte UTF-8 characters never match, so
// Trim cannot cut into one.
bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsWhite(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsWhite(s.back())) s.remove_suffix(1);
    return s;
}

// Sign and magnitude of an integer text; Overflow when beyond 2^64 - 1.
Status ParseMagnitude(std::string_view text, bool& negative, uint64_t& magnitude) {
    // White space is removed only here, before the sign, so "- 5" is Bad: the space after the
    // minus meets the digit check.
    std::string_view s = Trim(text);
    negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return Status::Bad;
    uint64_t value = 0;
    bool overflow = false;
    for (char c : s) {
        if (c < '0' || c > '9') return Status::Bad;
        // 18446744073709551616 fails on its last digit: 1844674407370955161 * 10 still fits,
        // adding 6 does not. From then on value holds a wrapped number, so the flag stops the
        // arithmetic and magnitude stays unwritten.
        if (!overflow && (__builtin_mul_overflow(value, uint64_t{10}, &value) ||
                          __builtin_add_overflow(value, static_cast<uint64_t>(c - '0'), &value)))
            overflow = true;  // keep scanning: a bad character still makes it a format error
    }
    if (overflow) return Status::Overflow;
    magnitude = value;
    return Status::Ok;
}

template <class T>
Status ParseSigned(std::string_view text, T& out) {
    bool negative;
    uint64_t magnitude;
    const Status st = ParseMagnitude(text, negative, magnitude);
    if (st != Status::Ok) return st;
    using U = std::make_unsigned_t<T>;
    // The negative side reaches one further: for int32_t the limit is 2147483647, or 2147483648
    // after a minus.
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<T>::max()) + (negative ? 1 : 0);
    if (magnitude > limit) return Status::Overflow;
    // Negating in the unsigned type avoids signed overflow at the minimum: for "-2147483648", 0 -
    // 2147483648 wraps to 2148483648 - 1000000, that is 2147483648, which converts to the int32_t
    // minimum.
    out =
        negative ? static_cast<T>(static_cast<U>(0) - static_cast<U>(magnitude)) : static_cast<T>(magnitude);
    return Status::Ok;
}

template <class T>
Status ParseUnsigned(std::string_view text, T& out) {
    bool negative;
    uint64_t magnitude;
    const Status st = ParseMagnitude(text, negative, magnitude);
    if (st != Status::Ok) return st;
    // "-0" passes as 0, but "-5" is a well-formed number below the range, hence Overflow and not
    // Bad.
    if (negative && magnitude != 0) return Status::Overflow;
    // Can only hold for types narrower than 64 bits; for uint64_t ParseMagnitude has already
    // reported the overflow.
    if (magnitude > std::numeric_limits<T>::max()) return Status::Overflow;
    out = static_cast<T>(magnitude);
    return Status::Ok;
}

constexpr std::string_view InfinitySymbol = "\xE2\x88\x9E";

// Builds the plain form ("-123.45e6") that the C library reads; false when the text is
// not a number of the style.
bool CleanFloat(std::string_view s, std::string& clean, bool& special, double& specialValue) {
    special = false;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (EqualsOrdinalIgnoreCase(s, "NaN")) {
        // The runtime reads "-NaN" too; the sign of a NaN means nothing.
        special = true;
        specialValue = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (EqualsOrdinalIgnoreCase(s, "Infinity") || s == InfinitySymbol) {
        special = true;
        specialValue =
            negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    clean.clear();
    // Only a minus is carried over, because std::from_chars rejects a leading plus.
    if (negative) clean.push_back('-');
    size_t i = 0;
    bool digits = false;
    // Group sizes are not checked: "1,234.5e+3" becomes "1234.5e+3", and "1,,2" becomes "12". A
    // comma before the first digit ends the loop and so fails the text.
    while (i < s.size()) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            clean.push_back(c);
            digits = true;
        } else if (c == ',' && digits) {
            // a group separator, dropped
        } else {
            break;
        }
        ++i;
    }
    if (i < s.size() && s[i] == '.') {
        clean.push_back('.');
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            clean.push_back(s[i++]);
            digits = true;
        }
    }
    // Digits on either side of the point are enough, so "5." and ".5" pass while "", "-" and "."
    // do not.
    if (!digits) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent.push_back(s[j++]);
        const size_t firstDigit = j;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') exponent.push_back(s[j++]);
        // Without an exponent digit i stays on the "e", so "1e+" fails the final test that the
        // whole text was used.
        if (j > firstDigit) {
            clean += exponent;
            i = j;
        }
    }
    return i == s.size();
}

template <class T>
Status ParseFloating(std::string_view text, T& out) {
    std::string clean;
    bool special;
    double specialValue = 0;
    if (!CleanFloat(Trim(text), clean, special, specialValue)) return Status::Bad;
    if (special) {
        out = static_cast<T>(specialValue);
        return Status::Ok;
    }
    T value{};
    const char* first = clean.data();
    const char* last = clean.data() + clean.size();
    const auto r = std::from_chars(first, last, value);
    if (r.ec == std::errc::result_out_of_range) {
        // Either too large (overflow) or too small (reads as zero): strtod tells which.
        errno = 0;
        const double probe = std::strtod(clean.c_str(), nullptr);
        // The probe is a double even when T is float: "1e39" is finite here but above the float
        // maximum, so it overflows, while "1e-50" falls through and narrows to 0.
        if (std::isinf(probe) || std::fabs(probe) > static_cast<double>(std::numeric_limits<T>::max()))
            return Status::Overflow;
        // Keeps the sign of a value that vanished: "-1e-400" gives -0.0. clean[0] exists because
        // CleanFloat succeeds only with at least one digit.
        out = static_cast<T>(clean[0] == '-' ? -0.0 : 0.0);
        if (probe != 0) out = static_cast<T>(probe);
        return Status::Ok;
    }
    if (r.ec != std::errc() || r.ptr != last) return Status::Bad;
    out = value;
    return Status::Ok;
}

template <class T, class F>
std::optional<T> TryWith(std::string_view text, F parse) noexcept {
    // The strings built by ParseFloating may fail to allocate, and an exception leaving a noexcept
    // function would end the process.
    try {
        T value{};
        if (parse(text, value) == Status::Ok) return value;
    } catch (...) {
        // only allocation can throw here
    }
    return std::nullopt;
}

template <class T, class F>
T ParseWith(std::string_view text, F parse, const char* typeName) {
    T value{};
    switch (parse(text, value)) {
        case Status::Ok:
            return value;
        case Status::Overflow:
            throw OverflowException(std::string("Value was either too large or too small for ") + typeName +
                                    ".");
        case Status::Bad:
            break;
    }
    throw FormatException("Input string was not in a correct format.");
}

}  // namespace

std::optional<int32_t> TryParseInt32(std::string_view t) noexcept {
    return TryWith<int32_t>(t, ParseSigned<int32_t>);
}
std::optional<int64_t> TryParseInt64(std::string_view t) noexcept {
    return TryWith<int64_t>(t, ParseSigned<int64_t>);
}
std::optional<uint32_t> TryParseUInt32(std::string_view t) noexcept {
    return TryWith<uint32_t>(t, ParseUnsigned<uint32_t>);
}
std::optional<uint64_t> TryParseUInt64(std::string_view t) noexcept {
    return TryWith<uint64_t>(t, ParseUnsigned<uint64_t>);
}
std::optional<double> TryParseDouble(std::string_view t) noexcept {
    return TryWith<double>(t, ParseFloating<double>);
}
std::optional<float> TryParseSingle(std::string_view t) noexcept {
    return TryWith<float>(t, ParseFloating<float>);
}

int32_t ParseInt32(std::string_view t) { return ParseWith<int32_t>(t, ParseSigned<int32_t>, "an Int32"); }
int64_t ParseInt64(std::string_view t) { return ParseWith<int64_t>(t, ParseSigned<int64_t>, "an Int64"); }
uint32_t ParseUInt32(std::string_view t) {
    return ParseWith<uint32_t>(t, ParseUnsigned<uint32_t>, "a UInt32");
}
uint64_t ParseUInt64(std::string_view t) {
    return ParseWith<uint64_t>(t, ParseUnsigned<uint64_t>, "a UInt64");
}
double ParseDouble(std::string_view t) { return ParseWith<double>(t, ParseFloating<double>, "a Double"); }
float ParseSingle(std::string_view t) { return ParseWith<float>(t, ParseFloating<float>, "a Single"); }

}  // namespace Engine
