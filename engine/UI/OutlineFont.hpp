#pragma once
// A font from an outline font file (TrueType or OpenType) through FreeType and HarfBuzz.
//
// Runs are shaped left to right in string order (kerning and ligatures within the run, the
// direction forced to left-to-right): reordering right-to-left text for display is the
// caller's job. A ligature's advance goes to its first code point. Glyphs are rendered into
// an atlas that starts at 256 x 256 and doubles (raising Font::TextureRebuilt() once per
// growth) up to kMaxAtlasSide; a glyph that no longer fits draws as the missing-glyph box,
// with one error line. Bold and italic that the face does not have are synthesized as the
// platform does: outlines emboldened by an em over 24 (each advancing glyph wider by as much, as FreeType
// does) and slanted by about 12 degrees (advances unchanged).

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/UI/Font.hpp"

namespace Engine {

class OutlineFont : public Font {
public:
    static constexpr int kMaxAtlasSide = 4096;

    // nullptr and *error set for bytes that are not a usable font.
    static std::shared_ptr<OutlineFont> Load(std::vector<std::uint8_t> bytes, std::string name,
                                             std::string* error);
    static std::shared_ptr<OutlineFont> LoadFile(const std::filesystem::path& path, std::string* error);
    ~OutlineFont() override;

    float Ascent(int size) const override;
    float Descent(int size) const override;
    bool GetGlyph(char32_t cp, int size, FontStyle style, GlyphInfo& out) override;
    float Kerning(char32_t left, char32_t right, int size) const override;
    void ShapeRun(std::u32string_view run, int size, FontStyle style, std::vector<float>& advances) override;
    const std::shared_ptr<Texture2D>& Atlas() const override { return m_atlas; }
    int AtlasGrowths() const { return m_growths; }
    int UnitsPerEm() const;
    bool SynthesizesBold(FontStyle style) const;
    bool SynthesizesItalic(FontStyle style) const;
    // What synthetic bold adds to each inked glyph's advance at a size (0 without it).
    float BoldExtra(int size, FontStyle style) const;

    struct Impl;
    explicit OutlineFont(std::string name);

private:
    bool Pack(int w, int h, int& x, int& y);
    bool Grow();

    std::unique_ptr<Impl> m_impl;
    std::shared_ptr<Texture2D> m_atlas;
    int m_atlasW = 256, m_atlasH = 256;
    int m_shelfX = 0, m_shelfY = 0, m_shelfH = 0;
    int m_growths = 0;
    bool m_fullReported = false;
    struct Cached {
        bool found = false;
        float advance = 0;
        int left = 0, top = 0, w = 0, h = 0;  // ink box in pixels
        int ax = -1, ay = -1;                 // place in the atlas; -1 when not placed
    };
    std::map<std::tuple<unsigned, int, int>, Cached> m_glyphs;  // glyph, size, synthesized style bits
};

}  // namespace Engine
