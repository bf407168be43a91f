#pragma once
// Hexadecimal digits: bytes to text and back, numbers in base 16, and the percent escapes
// of URLs and forms. The one place that spells the digit table. Stateless; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Engine::Hex {

enum class Case { Lower, Upper };

// The digit of the low four bits of `value`.
constexpr char Digit(unsigned value, Case letters = Case::Lower) {
    return (letters == Case::Upper ? "0123456789ABCDEF" : "0123456789abcdef")[value & 0xF];
}
// The value of one hex digit (either case); -1 for anything else.
constexpr int Value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two digits per byte, high digit first.
void AppendByte(std::string& out, unsigned char byte, Case letters = Case::Lower);
std::string Encode(std::span<const uint8_t> bytes, Case letters = Case::Lower);
std::string Encode(std::string_view bytes, Case letters = Case::Lower);
std::string Encode(const unsigned char* data, size_t size, Case letters = Case::Lower);
// The bytes of an even number of hex digits (either case); nothing on anything else.
std::optional<std::string> Decode(std::string_view text);

// `value` in base 16 without leading zeros, padded with zeros to `width` digits.
std::string Number(uint64_t value, Case letters = Case::Lower, size_t width = 1);

// Percent escaping: ASCII letters and digits and the bytes in `kept` stay, a space becomes
// "+" when `spaceAsPlus`, every other byte "%" and two digits.
struct PercentStyle {
    std::string_view kept;
    bool spaceAsPlus = false;
    Case letters = Case::Upper;
};
void AppendPercentEncoded(std::string& out, std::string_view text, const PercentStyle& style);
std::string PercentEncode(std::string_view text, const PercentStyle& style);

// Percent decoding, the inverse: "%" and two digits (either case) give that byte, "+" a
// space when `plusAsSpace`. A "%" not followed by two digits stays as it is (`Lenient`) or
// refuses the whole text (`Strict`, nothing answered).
enum class BadEscape { Lenient, Strict };
std::optional<std::string> PercentDecode(std::string_view text, bool plusAsSpace,
                                         BadEscape bad = BadEscape::Lenient);

// The unreserved characters of a URI (RFC 3986): "-._~" kept, upper-case digits.
inline constexpr PercentStyle kUriUnreserved{"-._~", false, Case::Upper};
// application/x-www-form-urlencoded as browsers write it.
inline constexpr PercentStyle kBrowserForm{"*-._", true, Case::Upper};
// The SDK's form encoding of store signatures: "-_.!*()" kept, lower-case digits.
inline constexpr PercentStyle kSdkForm{"-_.!*()", true, Case::Lower};
// The SDK's query-value escape: reserved and control bytes escaped, lower-case digits.
inline constexpr PercentStyle kSdkQueryValue{"()*-._~", true, Case::Lower};

}  // namespace Engine::Hex
