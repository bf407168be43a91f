#include "sdk/core/Http/QueryBuilder.hpp"

namespace Zel {

std::string QueryBuilder::Escape(std::string_view text) { return EscapeWith(text, ":@/"); }

std::string QueryBuilder::EscapeData(std::string_view text) { return EscapeWith(text, ""); }

std::string QueryBuilder::EscapeWith(std::string_view text, std::string_view alsoKept) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~' ||
                          (c != 0 && alsoKept.find(static_cast<char>(c)) != std::string_view::npos);
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xf]);
        }
    }
    return out;
}

std::string QueryBuilder::Append(const std::string& base,
                                 const std::vector<std::pair<std::string, std::string>>& params) {
    std::string out = base;
    bool first = base.find('?') == std::string::npos;
    for (const auto& [name, value] : params) {
        out.push_back(first ? '?' : '&');
        first = false;
        out += Escape(name);
        out.push_back('=');
        out += Escape(value);
    }
    return out;
}

}  // namespace Zel
