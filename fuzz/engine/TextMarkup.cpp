// Texts with markup come from tables, servers and players: any bytes must lay out, with
// bounded output, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/UI/Font.hpp"
#include "engine/UI/TextGenerator.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Engine::FixedFont font;
    if (size < 2) return 0;
    Engine::TextGenerationSettings s;
    s.font = &font;
    s.fontSize = 1 + data[0] % 64;
    s.generationExtents = {static_cast<float>(data[1]) * 4, 200};
    s.horizontalOverflow =
        (data[1] & 1) ? Engine::HorizontalWrapMode::Overflow : Engine::HorizontalWrapMode::Wrap;
    s.resizeTextForBestFit = (data[1] & 2) != 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    Engine::TextGenerator g;
    g.Populate(text, s);
    if (g.VertexCount() % 4 != 0 ||
        g.CharacterCount() > static_cast<int>(Engine::TextGenerator::kMaxUnits) + 1)
        __builtin_trap();
    (void)g.GetPreferredWidth(text, s);
    return 0;
}
