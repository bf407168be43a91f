/*
 * Appends a quoted JSON string to the caller's buffer by copying stretches of plain bytes in one
 * go and breaking them only where an escape is due. The first non-ASCII byte triggers one UTF-8
 * check of the whole text, and a text that fails is handed to nlohmann's dump.
 */
#include "engine/Text/JsonText.hpp"

#include <nlohmann/json.hpp>

#include "engine/Text/Hex.hpp"
#include "engine/Text/Utf16.hpp"

namespace Engine::JsonText {

void AppendString(std::string& out, std::string_view text) {
    const size_t start = out.size();
    out += '"';
    // Runs that need no escape go in whole.
    bool checked = false;
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            if (c < 0x80 || checked) continue;
            // One pass: text beyond ASCII is checked once, and an invalid one is written
            // whole with replacement characters instead.
            if (!Utf16::IsValidUtf8(text)) {
                // The opening quote and perhaps some runs are already written, and dump writes the
                // complete string with its own quotes, so the output goes back to its original
                // length first.
                out.resize(start);
                out += nlohmann::json(std::string(text))
                           .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                return;
            }
            checked = true;
            continue;
        }
        // Flushes the plain bytes before this one; the next run starts after it.
        out.append(text.data() + run, i - run);
        run = i + 1;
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
                out += "\\u00";
                Hex::AppendByte(out, c);
        }
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

}  // namespace Engine::JsonText
