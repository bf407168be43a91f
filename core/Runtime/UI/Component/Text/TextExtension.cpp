/*
 * Measures a string in two passes: the font is first asked to prepare the code points in the
 * component's size and style, then the advances are added one UTF-16 unit at a time.
 */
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
    for (char16_t unit : Engine::Utf16::FromUtf8(str)) total += UnitAdvance(*font, unit, text->FontSize());
    return total;
}

int TextExtension::UnitAdvance(Engine::Font& font, char16_t unit, int size) {
    if (unit >= 0xD800 && unit <= 0xDFFF) return 0;
    Engine::GlyphInfo info;
    // Rounding happens per unit, not on the sum: two advances of 7.5 count as 8 + 8 = 16, not 15.
    return font.GetGlyph(unit, size, Engine::FontStyle::Normal, info)
               ? static_cast<int>(std::lround(info.advance))
               : 0;
}

}  // namespace Qvn::UI
