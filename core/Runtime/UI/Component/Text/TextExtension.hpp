#pragma once
// The drawn width of a string in a text component's font and size.

#include <string_view>

#include "engine/UI/Text.hpp"

namespace Qvn::UI {

class TextExtension {
public:
    // The sum of the whole-pixel advances of each UTF-16 unit at the component's size (half
    // of a surrogate pair has none); 0 without a component or font.
    static int GetTextLength(const Engine::Text* text, std::string_view str);
    // The whole-pixel advance of one UTF-16 unit at a size (default style); 0 for half of a
    // surrogate pair or a unit the font lacks.
    static int UnitAdvance(Engine::Font& font, char16_t unit, int size);
};

}  // namespace Qvn::UI
