#pragma once
// Escapes text for an XML or HTML attribute value or element: & < > " and ' become
// character references. XML may spell the apostrophe "&apos;"; HTML pages use "&#39;".

#include <string>
#include <string_view>

namespace Engine {

inline std::string EscapeMarkup(std::string_view text, std::string_view apostrophe = "&#39;") {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += apostrophe;
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

}  // namespace Engine
