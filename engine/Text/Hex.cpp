#include "engine/Text/Hex.hpp"

namespace Engine::Hex {

void AppendByte(std::string& out, unsigned char byte, Case letters) {
    out.push_back(Digit(byte >> 4, letters));
    out.push_back(Digit(byte, letters));
}

std::string Encode(const unsigned char* data, size_t size, Case letters) {
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) AppendByte(out, data[i], letters);
    return out;
}

std::string Encode(std::span<const uint8_t> bytes, Case letters) {
    return Encode(bytes.data(), bytes.size(), letters);
}

std::string Encode(std::string_view bytes, Case letters) {
    return Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), letters);
}

std::optional<std::string> Decode(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = Value(text[i]), lo = Value(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

std::string Number(uint64_t value, Case letters, size_t width) {
    char digits[16];
    size_t n = 0;
    do {
        digits[n++] = Digit(static_cast<unsigned>(value), letters);
        value >>= 4;
    } while (value != 0);
    std::string out(width > n ? width - n : 0, '0');
    while (n > 0) out.push_back(digits[--n]);
    return out;
}

void AppendPercentEncoded(std::string& out, std::string_view text, const PercentStyle& style) {
    for (const unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           (c != 0 && style.kept.find(static_cast<char>(c)) != std::string_view::npos);
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ' && style.spaceAsPlus) {
            out.push_back('+');
        } else {
            out.push_back('%');
            AppendByte(out, c, style.letters);
        }
    }
}

std::string PercentEncode(std::string_view text, const PercentStyle& style) {
    std::string out;
    out.reserve(text.size());
    AppendPercentEncoded(out, text, style);
    return out;
}

std::optional<std::string> PercentDecode(std::string_view text, bool plusAsSpace, BadEscape bad) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            const int hi = i + 2 < text.size() ? Value(text[i + 1]) : -1;
            const int lo = hi >= 0 ? Value(text[i + 2]) : -1;
            if (lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
            if (bad == BadEscape::Strict) return std::nullopt;
            out.push_back(c);
        } else if (c == '+' && plusAsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace Engine::Hex
