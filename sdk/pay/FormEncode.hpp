#pragma once
// A form value as HTML forms encode it: UTF-8 bytes, space as "+", everything but letters,
// digits and "-_.!*()" as "%" and two lower-case hex digits (the store channels' signatures
// in verification payloads).

#include <string>
#include <string_view>

namespace Zel {

inline std::string FormEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::string_view("-_.!*()").find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        }
    }
    return out;
}

}  // namespace Zel
