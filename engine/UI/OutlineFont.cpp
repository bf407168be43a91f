/*
 * Opens an outline font from bytes in memory and answers metric, glyph and shaping requests
 * against that one face. Load sets up FreeType, HarfBuzz and the atlas texture, and the other
 * methods rely on it having succeeded. GetGlyph rasterizes a glyph on first request, places it
 * with Pack and Grow, and afterwards answers from m_glyphs. ShapeRun takes advances from HarfBuzz
 * without touching the atlas. The face, the HarfBuzz font and the buffer are shared by all sizes,
 * so the code sets the size again before each use.
 */
#include "engine/UI/OutlineFont.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include <hb.h>

#include <fstream>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Log.hpp"

namespace Engine {

struct OutlineFont::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_blob_t* blob = nullptr;
    hb_face_t* hbFace = nullptr;
    hb_font_t* hbFont = nullptr;
    // Reused by each ShapeRun call, which clears it first.
    hb_buffer_t* buffer = nullptr;
    // The font data itself. FreeType and the HarfBuzz blob read from it in place, so it must stay
    // unchanged for as long as they live.
    std::vector<std::uint8_t> bytes;
    // Font units per em, the divisor that turns face metrics into pixels; Load replaces the
    // default with the face's own value.
    int upem = 1000;
};

// Leaves the library handles and m_atlas null; Load fills them in, and the metric and glyph
// methods dereference them without a check.
OutlineFont::OutlineFont(std::string name) : Font(std::move(name)), m_impl(std::make_unique<Impl>()) {}

// Also cleans up after a Load that failed halfway, hence the null checks. The face has to go
// before the library, because FT_Done_FreeType discards the library's remaining faces. The font
// bytes outlive all of this, as m_impl is destroyed after the body.
OutlineFont::~OutlineFont() {
    if (m_impl->buffer) hb_buffer_destroy(m_impl->buffer);
    if (m_impl->hbFont) hb_font_destroy(m_impl->hbFont);
    if (m_impl->hbFace) hb_face_destroy(m_impl->hbFace);
    if (m_impl->blob) hb_blob_destroy(m_impl->blob);
    if (m_impl->face) FT_Done_Face(m_impl->face);
    if (m_impl->library) FT_Done_FreeType(m_impl->library);
}

std::shared_ptr<OutlineFont> OutlineFont::Load(std::vector<std::uint8_t> bytes, std::string name,
                                               std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<OutlineFont> {
        if (error) *error = "font '" + name + "': " + why;
        return nullptr;
    };
    // The upper bound is 64 MiB, which also keeps the size casts below in range.
    if (bytes.size() < 12 || bytes.size() > (64u << 20)) return fail("not a font file (size)");
    auto font = std::make_shared<OutlineFont>(name);
    Impl& im = *font->m_impl;
    // Moved into place before any library sees the data, since the pointers handed out below must
    // stay valid.
    im.bytes = std::move(bytes);
    if (FT_Init_FreeType(&im.library) != 0) return fail("FreeType did not start");
    // Index 0 picks the first face when the data is a collection.
    if (FT_New_Memory_Face(im.library, im.bytes.data(), static_cast<FT_Long>(im.bytes.size()), 0, &im.face) !=
        0)
        return fail("damaged or unsupported font data");
    // Bitmap-only faces are refused, and so is a zero em, which the metrics would divide by.
    if (!FT_IS_SCALABLE(im.face) || im.face->units_per_EM == 0) return fail("not an outline font");
    im.upem = im.face->units_per_EM;
    // No copy and no destroy callback: the blob borrows im.bytes.
    im.blob =
        hb_blob_create(reinterpret_cast<const char*>(im.bytes.data()), static_cast<unsigned>(im.bytes.size()),
                       HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    im.hbFace = hb_face_create(im.blob, 0);
    im.hbFont = hb_font_create(im.hbFace);
    im.buffer = hb_buffer_create();
    font->m_atlas = std::make_shared<Texture2D>(name + " Atlas", font->m_atlasW, font->m_atlasH);
    return font;
}

// An unreadable file is reported here; an empty one opens fine and is then refused by the size
// check in Load. The font is named after the file without its extension, so "Sans.ttf" gives
// "Sans".
std::shared_ptr<OutlineFont> OutlineFont::LoadFile(const std::filesystem::path& path, std::string* error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        if (error) *error = "cannot open " + path.string();
        return nullptr;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return Load(std::move(bytes), path.stem().string(), error);
}

int OutlineFont::UnitsPerEm() const { return m_impl->upem; }

float OutlineFont::Ascent(int size) const {
    return static_cast<float>(m_impl->face->ascender) * static_cast<float>(size) /
           static_cast<float>(m_impl->upem);
}

// FreeType's descender is negative below the baseline, so the sign is flipped to give a positive
// distance: -400 units at 2000 per em and size 20 give 4 pixels.
float OutlineFont::Descent(int size) const {
    return -static_cast<float>(m_impl->face->descender) * static_cast<float>(size) /
           static_cast<float>(m_impl->upem);
}

// Fills the atlas in shelves, left to right and then upwards, with a pixel left free between
// neighbours. With a 256 wide atlas and m_shelfX at 250, a glyph 10 wide opens a new shelf above
// the tallest glyph of the current one. On false, x and y are untouched and the caller may Grow
// and try again.
bool OutlineFont::Pack(int w, int h, int& x, int& y) {
    if (w > m_atlasW) return false;
    if (m_shelfX + w > m_atlasW) {
        m_shelfY += m_shelfH + 1;
        m_shelfX = 0;
        m_shelfH = 0;
    }
    if (m_shelfY + h > m_atlasH) return false;
    x = m_shelfX;
    y = m_shelfY;
    m_shelfX += w + 1;
    m_shelfH = std::max(m_shelfH, h);
    return true;
}

// Doubles the shorter side, or the width when both are equal: 256x256, 512x256, 512x512 and so on
// to 4096x4096, after which it returns false. Placed glyphs keep their pixel positions, but their
// texture coordinates change with the new size.
bool OutlineFont::Grow() {
    if (m_atlasH >= kMaxAtlasSide && m_atlasW >= kMaxAtlasSide) return false;
    const PixelImage old = *m_atlas->Pixels();
    if (m_atlasH < m_atlasW) {
        m_atlasH *= 2;
    } else {
        m_atlasW *= 2;
        // A wider atlas starts a fresh shelf so the old rows keep their places.
        m_shelfY += m_shelfH + 1;
        m_shelfX = 0;
        m_shelfH = 0;
    }
    auto bigger = std::make_shared<Texture2D>(m_atlas->Name(), m_atlasW, m_atlasH);
    // New texels are transparent white, the same colour as glyph texels, so filtering at a glyph's
    // border blends only alpha.
    std::vector<Color32> px(static_cast<std::size_t>(m_atlasW) * m_atlasH, Color32{255, 255, 255, 0});
    for (int y = 0; y < old.height; ++y)
        for (int x = 0; x < old.width; ++x) px[static_cast<std::size_t>(y) * m_atlasW + x] = old.At(x, y);
    bigger->SetPixels32(std::move(px));
    m_atlas = std::move(bigger);
    ++m_growths;
    // Comes after the swap, so that whoever reacts finds the new texture in m_atlas.
    AtlasGrew();
    return true;
}

namespace {
bool WantsBold(FontStyle s) { return s == FontStyle::Bold || s == FontStyle::BoldAndItalic; }
bool WantsItalic(FontStyle s) { return s == FontStyle::Italic || s == FontStyle::BoldAndItalic; }
}  // namespace

bool OutlineFont::SynthesizesBold(FontStyle style) const {
    return WantsBold(style) && !(m_impl->face->style_flags & FT_STYLE_FLAG_BOLD);
}

bool OutlineFont::SynthesizesItalic(FontStyle style) const {
    return WantsItalic(style) && !(m_impl->face->style_flags & FT_STYLE_FLAG_ITALIC);
}

float OutlineFont::BoldExtra(int size, FontStyle style) const {
    if (!SynthesizesBold(style)) return 0;
    // The strength of FreeType's own emboldening: an em (in 26.6 pixels) over 24.
    return static_cast<float>((static_cast<long>(size) * 64) / 24) / 64.0f;
}

// Returns false, with out left at its defaults, only for a code point the face lacks. Code point 0
// asks for glyph 0, the missing-glyph box. A glyph without ink, such as a space, returns true with
// just an advance.
bool OutlineFont::GetGlyph(char32_t cp, int size, FontStyle style, GlyphInfo& out) {
    out = {};
    Impl& im = *m_impl;
    const FT_UInt index = cp == 0 ? 0 : FT_Get_Char_Index(im.face, cp);
    if (index == 0 && cp != 0) return false;
    // Styles the face does not have are made up: emboldened outlines with a wider advance,
    // and a slant.
    const bool bold = SynthesizesBold(style), italic = SynthesizesItalic(style);
    // Keyed by what is synthesized, not by the style asked for: a face that is already bold shares
    // one entry between Normal and Bold.
    auto& g = m_glyphs[{index, size, (bold ? 1 : 0) | (italic ? 2 : 0)}];
    if (!g.found) {
        // Set before the work, so a glyph that fails to load or to fit is not tried again.
        g.found = true;
        hb_font_set_scale(im.hbFont, size * 64, size * 64);
        g.advance = static_cast<float>(hb_font_get_glyph_h_advance(im.hbFont, index)) / 64.0f;
        // Glyphs of zero advance, such as combining marks, stay at zero; ShapeRun follows the same
        // rule.
        if (bold && g.advance != 0) g.advance += BoldExtra(size, style);
        // Synthesized styles need the outline before it is rendered, so rendering is put off until
        // it has been altered.
        const FT_Int32 flags = bold || italic ? FT_LOAD_NO_BITMAP : FT_LOAD_RENDER;
        bool loaded = FT_Set_Pixel_Sizes(im.face, 0, static_cast<FT_UInt>(size)) == 0 &&
                      FT_Load_Glyph(im.face, index, flags) == 0;
        if (loaded && (bold || italic)) {
            FT_GlyphSlot slot = im.face->glyph;
            if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
                if (bold) FT_GlyphSlot_Embolden(slot);
                if (italic) FT_GlyphSlot_Oblique(slot);
            }
            loaded = FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0;
        }
        if (loaded) {
            const FT_Bitmap& bm = im.face->glyph->bitmap;
            g.left = im.face->glyph->bitmap_left;
            g.top = im.face->glyph->bitmap_top;
            g.w = static_cast<int>(bm.width);
            g.h = static_cast<int>(bm.rows);
            // The copy reads one coverage byte per pixel, so only 8-bit gray bitmaps enter.
            if (g.w > 0 && g.h > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                int x = 0, y = 0;
                bool placed = Pack(g.w, g.h, x, y);
                while (!placed && Grow()) placed = Pack(g.w, g.h, x, y);
                if (placed) {
                    g.ax = x;
                    g.ay = y;
                    // Bitmap rows run top to bottom; atlas rows bottom to top.
                    for (int r = 0; r < g.h; ++r)
                        for (int c = 0; c < g.w; ++c) {
                            const std::uint8_t a = bm.buffer[r * bm.pitch + c];
                            m_atlas->SetPixel(x + c, y + (g.h - 1 - r), Color32{255, 255, 255, a}.ToColor());
                        }
                } else if (!m_fullReported) {
                    m_fullReported = true;
                    Log::Error("Font '" + Name() + "': the glyph atlas is full (" +
                               std::to_string(kMaxAtlasSide) +
                               " pixels a side); further glyphs draw as boxes");
                }
            }
        }
    }
    out.advance = g.advance;
    if (g.w > 0 && g.h > 0) {
        out.minX = static_cast<float>(g.left);
        out.maxX = static_cast<float>(g.left + g.w);
        out.maxY = static_cast<float>(g.top);
        out.minY = static_cast<float>(g.top - g.h);
        if (g.ax >= 0) {
            // Computed on each call from pixel positions, as the atlas may have grown since the
            // glyph was placed: ax 128 is u 0.5 at width 256 but 0.25 at 512.
            const float W = static_cast<float>(m_atlasW), H = static_cast<float>(m_atlasH);
            out.uvMin = {static_cast<float>(g.ax) / W, static_cast<float>(g.ay) / H};
            out.uvMax = {static_cast<float>(g.ax + g.w) / W, static_cast<float>(g.ay + g.h) / H};
        } else {
            out.uvMin = {0, 0};  // the atlas is full: a box (bottom-left texel region)
            out.uvMax = {0, 0};
        }
    }
    return true;
}

// The shaped advance of left before right, less its advance alone: 9.5 against 10 gives -0.5.
float OutlineFont::Kerning(char32_t left, char32_t right, int size) const {
    std::vector<float> adv;
    const char32_t pair[2] = {left, right};
    const_cast<OutlineFont*>(this)->ShapeRun(std::u32string_view(pair, 2), size, FontStyle::Normal, adv);
    const float plain = const_cast<OutlineFont*>(this)->Advance(left, size);
    return adv.empty() ? 0 : adv[0] - plain;
}

// Yields one advance in pixels per code point. HarfBuzz numbers clusters by index in the run, so
// each glyph's advance is added at its cluster; several glyphs of one code point sum up, and code
// points merged into an earlier cluster keep 0.
void OutlineFont::ShapeRun(std::u32string_view run, int size, FontStyle style, std::vector<float>& advances) {
    advances.assign(run.size(), 0);
    if (run.empty()) return;
    Impl& im = *m_impl;
    hb_buffer_clear_contents(im.buffer);
    hb_buffer_add_utf32(im.buffer, reinterpret_cast<const uint32_t*>(run.data()),
                        static_cast<int>(run.size()), 0, static_cast<int>(run.size()));
    // Fills in the script and language that shaping needs; clearing the buffer dropped those of
    // the previous run.
    hb_buffer_guess_segment_properties(im.buffer);
    hb_buffer_set_direction(im.buffer, HB_DIRECTION_LTR);  // string order, never reordered
    hb_font_set_scale(im.hbFont, size * 64, size * 64);
    hb_shape(im.hbFont, im.buffer, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(im.buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(im.buffer, &n);
    const float extra = BoldExtra(size, style);
    for (unsigned i = 0; i < n; ++i)
        if (info[i].cluster < run.size())
            advances[info[i].cluster] +=
                static_cast<float>(pos[i].x_advance) / 64.0f + (pos[i].x_advance != 0 ? extra : 0);
}

}  // namespace Engine
