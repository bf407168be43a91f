#include "core/Runtime/UI/Component/Text/TextExtension.hpp"

#include <cmath>
#include <string>

#include "engine/Text/Utf16.hpp"

namespace Qvn::UI {

int TextExtension::GetTextLength(const Engine::Text* text, std::string_view str) {
    if (!text || !text->GetFont()) return 0;
    Engine::Font* font = text->GetFont();
    std::u32string chars;
    for (char32_t cp : Engine::Utf16::CodePoints(str)) chars.push_back(cp);
    font->RequestCharactersInTexture(chars, text->FontSize(), text->GetFontStyle());
    int total = 0;
    for (char16_t unit : Engine::Utf16::FromUtf8(str)) {
        if (unit >= 0xD800 && unit <= 0xDFFF) continue;
        Engine::GlyphInfo info;
        if (font->GetGlyph(unit, text->FontSize(), Engine::FontStyle::Normal, info))
            total += static_cast<int>(std::lround(info.advance));
    }
    return total;
}

}  // namespace Qvn::UI
