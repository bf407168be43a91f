/*
 * Holds the font code shared by the providers, a cache of outline fonts by path, and a test font
 * with computed metrics. Measuring goes through the virtual GetGlyph, which ShapeRun reaches by
 * way of Advance. When an atlas is replaced, AtlasGrew brings the material up to date and then
 * tells the listeners.
 */
#include "engine/UI/Font.hpp"

#include <map>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/UI/Material.hpp"
#include "engine/UI/OutlineFont.hpp"

namespace Engine {

// The cache shares ownership, so a loaded font lives on after its last text. The key is the path
// as written: two spellings of one file load two fonts. On success *why is left untouched.
std::shared_ptr<Font> Font::FromFile(const std::string& path, std::string* why) {
    // Failures are remembered too: a missing file is not read again for every text.
    static std::map<std::string, std::pair<std::shared_ptr<Font>, std::string>> loaded;
    auto it = loaded.find(path);
    if (it == loaded.end()) {
        std::string error;
        std::shared_ptr<Font> font = OutlineFont::LoadFile(path, &error);
        if (!font && error.empty()) error = "not a usable font";
        it = loaded.emplace(path, std::make_pair(std::move(font), std::move(error))).first;
    }
    if (!it->second.first && why) *why = path + ": " + it->second.second;
    return it->second.first;
}

std::shared_ptr<Font> Font::Default(std::string* why) { return FromFile(kDefaultFontFile, why); }

Event<Font*>& Font::TextureRebuilt() {
    static Event<Font*> e;
    return e;
}

// The generation and the material change before the event, so listeners already see the new atlas.
// Without a material nothing is lost, as GetMaterial reads Atlas() when it creates one.
void Font::AtlasGrew() {
    ++m_atlasGeneration;
    if (m_material) m_material->SetMainTexture(Atlas());
    TextureRebuilt().RaiseGuarded(this);
}

float Font::Advance(char32_t cp, int size, FontStyle style) {
    GlyphInfo g;
    // A missing glyph is measured as the box drawn in its place, code point 0; the width is 0 when
    // that is missing too.
    if (!GetGlyph(cp, size, style, g) && !GetGlyph(0, size, style, g)) return 0;
    return g.advance;
}

void Font::ShapeRun(std::u32string_view run, int size, FontStyle style, std::vector<float>& advances) {
    advances.clear();
    for (std::size_t i = 0; i < run.size(); ++i) {
        float a = Advance(run[i], size, style);
        // Kerning goes on the left glyph of a pair, so the last advance has none.
        if (i + 1 < run.size()) a += Kerning(run[i], run[i + 1], size);
        advances.push_back(a);
    }
}

void Font::RequestCharactersInTexture(std::u32string_view chars, int size, FontStyle style) {
    GlyphInfo g;
    // Called for its effect on the atlas; the metrics and any missing glyph are ignored.
    for (char32_t c : chars) (void)GetGlyph(c, size, style, g);
}

const std::shared_ptr<Material>& Font::GetMaterial() {
    if (!m_material) {
        m_material = std::make_shared<Material>(Shader::Find("UI/Default"), Name() + " Material");
        m_material->SetMainTexture(Atlas());
    }
    return m_material;
}

FixedFont::FixedFont(std::string name) : Font(std::move(name)) {
    m_atlas = std::make_shared<Texture2D>("Font Texture", 4, 4);
    m_atlas->SetPixels32(std::vector<Color32>(16, Color32{255, 255, 255, 255}));
}

float FixedFont::WidthOf(char32_t cp) {
    switch (cp) {
        case U' ':
        case U'i':
        case U'l':
        case U'I':
        case U'j':
        case U'.':
        case U',':
        case U':':
        case U';':
        case U'\'':
        case U'!':
        case U'|':
            return 0.25f;
        case U'm':
        case U'w':
        case U'M':
        case U'W':
            return 0.75f;
        default:
            break;
    }
    if ((cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) ||
        (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFF60) || cp >= 0x20000)
        return 1.0f;
    return 0.5f;
}

bool FixedFont::GetGlyph(char32_t cp, int size, FontStyle style, GlyphInfo& out) {
    const float s = static_cast<float>(size);
    // Callers reuse one GlyphInfo, so a space must not inherit the previous glyph's box.
    out = {};
    out.advance = WidthOf(cp) * s;
    // Bold "m" at size 20 advances 0.75 x 20 + 0.05 x 20 = 16, and its ink box widens with it.
    // Italic alone changes nothing.
    if (style == FontStyle::Bold || style == FontStyle::BoldAndItalic) out.advance += 0.05f * s;
    if (cp != U' ' && cp != 0x3000 && cp != U'\t') {
        out.minX = 0;
        out.maxX = out.advance;
        out.minY = -Descent(size);
        out.maxY = Ascent(size);
        out.uvMin = {0.25f, 0.25f};
        out.uvMax = {0.75f, 0.75f};
    }
    return true;
}

}  // namespace Engine
