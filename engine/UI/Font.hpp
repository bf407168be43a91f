#pragma once
// Fonts: metrics and glyphs at a size and style, from a glyph atlas texture that grows.
//
// Two providers stand behind one interface: FixedFont, deterministic for tests (below), and
// OutlineFont (FreeType and HarfBuzz, OutlineFont.hpp) for real metrics. Every growth of a
// font's atlas raises Font::TextureRebuilt() once; RelayoutTexts() asks the texts that use
// the font to lay themselves out again.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Event.hpp"
#include "engine/Math.hpp"
#include "engine/Object.hpp"

namespace Engine {

class Material;
class Texture2D;

enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

// One glyph at a size: its advance, its ink box relative to the pen on the baseline (y up),
// and where its pixels are in the atlas. A glyph without ink (a space) has an empty box.
struct GlyphInfo {
    float advance = 0;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    Vector2 uvMin{}, uvMax{};
    bool HasInk() const { return maxX > minX && maxY > minY; }
};

class Font : public Object {
public:
    explicit Font(std::string name) : m_name(std::move(name)) {}
    const std::string& Name() const override { return m_name; }

    // Above the baseline and below it (positive), at a size.
    virtual float Ascent(int size) const = 0;
    virtual float Descent(int size) const = 0;
    float LineHeight(int size) const { return Ascent(size) + Descent(size); }
    // The glyph of a code point; false when the font has none (the caller draws the
    // missing-glyph box, code point 0).
    virtual bool GetGlyph(char32_t cp, int size, FontStyle style, GlyphInfo& out) = 0;
    float Advance(char32_t cp, int size, FontStyle style = FontStyle::Normal);
    // Adjustment between two neighbours (0 when the font has no kerning).
    virtual float Kerning(char32_t left, char32_t right, int size) const { return 0; }
    // Advances of a run shaped left to right in string order (kerning and ligatures within
    // it), one per code point; by default the plain advances plus kerning.
    virtual void ShapeRun(std::u32string_view run, int size, FontStyle style, std::vector<float>& advances);
    // Makes sure the glyphs are in the atlas.
    void RequestCharactersInTexture(std::u32string_view chars, int size, FontStyle style = FontStyle::Normal);

    virtual const std::shared_ptr<Texture2D>& Atlas() const = 0;
    // Counts the atlas's growths: a glyph's place changes when it does.
    unsigned AtlasGeneration() const { return m_atlasGeneration; }
    // A material whose main texture is the atlas.
    const std::shared_ptr<Material>& GetMaterial();

    // Raised once for each growth of any font's atlas, with the font.
    static Event<Font*>& TextureRebuilt();

    // The font of texts that name none: DejaVu Sans from the system's fonts (the Debian
    // package fonts-dejavu-core), loaded once. nullptr when it cannot be had; *why says why.
    static constexpr const char* kDefaultFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static std::shared_ptr<Font> Default(std::string* why = nullptr);
    // An outline font file by path, loaded once per path; nullptr and *why on failure.
    static std::shared_ptr<Font> FromFile(const std::string& path, std::string* why = nullptr);
    // Asks every text of this font to lay itself out again.
    void RelayoutTexts() { m_relayout.RaiseGuarded(); }
    EventHandle OnRelayout(std::function<void()> fn) { return m_relayout.Add(std::move(fn)); }
    void RemoveRelayout(EventHandle h) { m_relayout.Remove(h); }

protected:
    // Call after the atlas was replaced by a larger one.
    void AtlasGrew();

private:
    std::string m_name;
    std::shared_ptr<Material> m_material;
    unsigned m_atlasGeneration = 0;
    Event<> m_relayout;
};

// The deterministic font of tests. Each code point advances font size x its width from
// this table: space, "i", "l", "I", "j", ".", ",", ":", ";", "'", "!", "|" 0.25; "m", "w",
// "M", "W" 0.75; U+1100..U+11FF, U+2E80..U+9FFF, U+AC00..U+D7AF, U+F900..U+FAFF,
// U+FF00..U+FF60 and U+20000 and above 1.0; everything else 0.5. Ascent 0.8 x size,
// descent 0.2 x size, no kerning; a glyph's ink is the box from 0 to its advance and from
// -descent to ascent, drawn solid from a white atlas. Bold adds 0.05 x size to the advance.
class FixedFont : public Font {
public:
    explicit FixedFont(std::string name = "Fixed");
    static float WidthOf(char32_t cp);
    float Ascent(int size) const override { return 0.8f * static_cast<float>(size); }
    float Descent(int size) const override { return 0.2f * static_cast<float>(size); }
    bool GetGlyph(char32_t cp, int size, FontStyle style, GlyphInfo& out) override;
    const std::shared_ptr<Texture2D>& Atlas() const override { return m_atlas; }

private:
    std::shared_ptr<Texture2D> m_atlas;
};

}  // namespace Engine
