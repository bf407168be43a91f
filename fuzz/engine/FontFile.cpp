// Font files come from bundles: any bytes must load as a font or be refused with an error,
// and a font that loads must shape and render glyphs without crashing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Log.hpp"
#include "engine/UI/OutlineFont.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (Engine::Log::SetConsole(false), true);
    (void)quiet;
    std::string error;
    auto font = Engine::OutlineFont::Load(std::vector<uint8_t>(data, data + size), "fuzz", &error);
    if (!font) return 0;
    std::vector<float> adv;
    Engine::GlyphInfo g;
    // Plain, and with the styles made up for faces that lack them.
    for (auto style : {Engine::FontStyle::Normal, Engine::FontStyle::BoldAndItalic}) {
        font->ShapeRun(U"Hi \u0633\u0644\u0627\u0645", 24, style, adv);
        for (char32_t c : {U'A', U'g', U'\u0633'}) (void)font->GetGlyph(c, 24, style, g);
    }
    return 0;
}
