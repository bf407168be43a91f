#include "engine/Text/JsonText.hpp"

#include <nlohmann/json.hpp>

#include "engine/Text/Hex.hpp"
#include "engine/Text/Utf16.hpp"

namespace Engine::JsonText {

void AppendString(std::string& out, std::string_view text) {
    bool plain = true;
    for (const unsigned char c : text)
        if (c >= 0x80) {
            plain = false;
            break;
        }
    if (!plain && !Utf16::IsValidUtf8(text)) {
        out +=
            nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
    }
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    Hex::AppendByte(out, c);
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

}  // namespace Engine::JsonText
