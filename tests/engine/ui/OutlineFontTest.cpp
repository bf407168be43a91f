// The FreeType and HarfBuzz font against hb-shape for the same font, size and text.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Text/Utf16.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "engine/UI/OutlineFont.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Screen.hpp"
#include "engine/UI/Text.hpp"
#include "engine/UI/TextGenerator.hpp"
#include "support/TestSupport.hpp"

namespace {

using namespace Engine;

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kNaskh = "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf";

std::string Capture(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// hb-shape's advances (font units) per cluster: {first code point index, advance}, in
// string order (the direction is forced left to right, as ours is).
std::vector<std::pair<std::size_t, double>> HbClusters(const std::string& hbShape, const char* font,
                                                       const std::string& text) {
    const auto j = nlohmann::json::parse(Capture(
        hbShape + " --output-format=json --direction=ltr --no-glyph-names " + font + " '" + text + "'"));
    // hb-shape numbers clusters by code point (not by byte) for UTF-8 input.
    std::vector<std::pair<std::size_t, double>> out;
    for (const auto& g : j) {
        const std::size_t cp = g["cl"].get<std::size_t>();
        if (!out.empty() && out.back().first == cp) {
            out.back().second += g["ax"].get<double>();
        } else {
            out.emplace_back(cp, g["ax"].get<double>());
        }
    }
    return out;
}

std::u32string Cps(const std::string& text) {
    std::u32string out;
    for (std::size_t pos = 0; pos < text.size();) out.push_back(Utf16::DecodeNext(text, pos));
    return out;
}

TEST(OutlineFont, AdvancesEqualHbShapeForKernedLatinAndArabicForms) {
    const std::string hbShape = QvnTest::FindProgram("hb-shape");
    if (hbShape.empty() || !std::filesystem::exists(kDejaVu) || !std::filesystem::exists(kNaskh))
        GTEST_SKIP() << "hb-shape or the test fonts are missing";
    struct Case {
        const char* font;
        std::string text;
    };
    const Case cases[] = {
        {kDejaVu, "AVAWa Tokyo"},
        {kDejaVu, "To, Ty. LT"},
        {kNaskh, "\u0633\u0644\u0627\u0645"},                     // salam, with a lam-alef
        {kNaskh, "\u0645\u0627\u0644\u0633"},                     // the same letters given in display order
        {kNaskh, "\u0645\u0631\u062d\u0628\u0627 \u0628\u0643"},  // marhaban bik
    };
    for (const auto& c : cases) {
        std::string error;
        auto font = OutlineFont::LoadFile(c.font, &error);
        ASSERT_TRUE(font) << error;
        const double em = font->UnitsPerEm();
        const auto clusters = HbClusters(hbShape, c.font, c.text);
        ASSERT_FALSE(clusters.empty()) << c.text;
        const std::u32string cps = Cps(c.text);
        for (int size : {font->UnitsPerEm(), 32}) {
            std::vector<float> ours;
            font->ShapeRun(cps, size, FontStyle::Normal, ours);
            ASSERT_EQ(ours.size(), cps.size()) << c.text;
            // Our advances summed over each of hb-shape's clusters; font units scale by size / em.
            for (std::size_t k = 0; k < clusters.size(); ++k) {
                const std::size_t from = clusters[k].first;
                const std::size_t to = k + 1 < clusters.size() ? clusters[k + 1].first : cps.size();
                double sum = 0;
                for (std::size_t i = std::min(from, to); i < std::max(from, to); ++i) sum += ours[i];
                EXPECT_NEAR(sum, clusters[k].second * size / em, 1.0 / 32) << c.text << " cluster " << k;
            }
        }
    }
    // Kerning shows: "AV" is narrower than "A" plus "V".
    auto dejavu = OutlineFont::LoadFile(kDejaVu, nullptr);
    EXPECT_LT(dejavu->Kerning(U'A', U'V', 32), 0);
}

// The font fuzz target's seed is a whole font of our own: it loads, each letter the target
// asks for has an inked glyph with the advance it was drawn with, and its script
// (fuzz/make-seed-font.py) still writes exactly the file that is checked in.
TEST(OutlineFont, TheFontFuzzSeedIsAWholeFontItsScriptWrites) {
    const auto seed = QvnTest::SourceDir() / "fuzz/corpus/engine_FontFile/qvn-seed.ttf";
    std::string error;
    auto font = OutlineFont::LoadFile(seed, &error);
    ASSERT_TRUE(font) << error;
    EXPECT_EQ(font->UnitsPerEm(), 1000);
    const std::vector<std::pair<char32_t, float>> letters = {
        {U'A', 62}, {U'H', 66}, {U'g', 56}, {U'i', 26}, {0x627, 24}, {0x633, 90}, {0x644, 52}, {0x645, 48}};
    for (const auto& [cp, advance] : letters) {
        GlyphInfo g;
        ASSERT_TRUE(font->GetGlyph(cp, 100, FontStyle::Normal, g)) << std::hex << unsigned(cp);
        EXPECT_TRUE(g.HasInk()) << std::hex << unsigned(cp);
        EXPECT_FLOAT_EQ(g.advance, advance) << std::hex << unsigned(cp);
    }
    GlyphInfo below;
    ASSERT_TRUE(font->GetGlyph(U'g', 100, FontStyle::Normal, below));
    EXPECT_LT(below.minY, 0) << "g reaches below the baseline";
    std::vector<float> advances;
    font->ShapeRun(U"Hi \u0633\u0644\u0627\u0645", 100, FontStyle::Normal, advances);
    EXPECT_EQ(advances, (std::vector<float>{66, 26, 25, 90, 52, 24, 48}));

    QvnTest::TempDir dir("font-seed");
    QvnTest::ChildProcess script;
    ASSERT_TRUE(
        script.Start({QvnTest::PythonPath(), (QvnTest::SourceDir() / "fuzz/make-seed-font.py").string(),
                      (dir.Path() / "again.ttf").string()},
                     dir.Path() / "out", dir.Path() / "err"));
    ASSERT_EQ(script.Wait(std::chrono::seconds(60)), 0) << QvnTest::ReadFile(dir.Path() / "err");
    EXPECT_TRUE(QvnTest::ReadFile(dir.Path() / "again.ttf") == QvnTest::ReadFile(seed))
        << "the checked-in seed is not what fuzz/make-seed-font.py writes";
}

TEST(OutlineFont, DamagedFontsFailAndTheAtlasGrowsWithOneEventPerGrowth) {
    std::string error;
    EXPECT_EQ(OutlineFont::Load({1, 2, 3}, "tiny", &error), nullptr);
    EXPECT_NE(error.find("tiny"), std::string::npos);
    std::vector<std::uint8_t> junk(4096, 0x55);
    EXPECT_EQ(OutlineFont::Load(junk, "junk", &error), nullptr);
    EXPECT_NE(error.find("damaged"), std::string::npos);
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "DejaVu Sans is missing";
    auto font = OutlineFont::LoadFile(kDejaVu, &error);
    ASSERT_TRUE(font);
    int events = 0;
    auto h = Font::TextureRebuilt().Add([&](Font* f) {
        if (f == font.get()) ++events;
    });
    std::u32string many;
    for (char32_t c = 0x21; c < 0x24F; ++c) many.push_back(c);
    font->RequestCharactersInTexture(many, 48);
    EXPECT_GE(font->AtlasGrowths(), 1);
    EXPECT_EQ(events, font->AtlasGrowths());
    GlyphInfo g;
    ASSERT_TRUE(font->GetGlyph(U'A', 48, FontStyle::Normal, g));
    EXPECT_TRUE(g.HasInk());
    EXPECT_GT(g.uvMax.x, g.uvMin.x);
    EXPECT_FALSE(font->GetGlyph(0x10FFFD, 48, FontStyle::Normal, g));  // not in the font
    Font::TextureRebuilt().Remove(h);
    // The generator lays out with it: "AV" kerned closer than the sum.
    TextGenerator gen;
    TextGenerationSettings s;
    s.font = font.get();
    s.fontSize = 32;
    s.generationExtents = {500, 100};
    gen.Populate("AV", s);
    EXPECT_LT(gen.Characters()[2].cursorPos.x - gen.Characters()[0].cursorPos.x,
              font->Advance(U'A', 32) + font->Advance(U'V', 32));
}

// A text whose own glyphs overflow the atlas: the growth moves the glyphs placed before it, so
// every quad must carry its glyph's place in the final atlas, not the one it had when placed.
TEST(OutlineFont, AGrowthWhileOneTextIsLaidOutLeavesEveryQuadOnItsGlyph) {
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "DejaVu Sans is missing";
    auto font = OutlineFont::LoadFile(kDejaVu, nullptr);
    ASSERT_TRUE(font);
    std::string text;
    for (char c = 'A'; c <= 'Z'; ++c) text += c;
    for (char c = 'a'; c <= 'z'; ++c) text += c;
    TextGenerator gen;
    TextGenerationSettings s;
    s.font = font.get();
    s.fontSize = 76;
    s.fontStyle = FontStyle::Bold;
    s.generationExtents = {8000, 200};
    s.horizontalOverflow = HorizontalWrapMode::Overflow;
    ASSERT_TRUE(gen.Populate(text, s));
    ASSERT_GE(font->AtlasGrowths(), 1) << "the text must not fit the first atlas";
    const auto& verts = gen.Verts();
    ASSERT_EQ(verts.size(), text.size() * 4);
    for (std::size_t i = 0; i < text.size(); ++i) {
        GlyphInfo g;
        ASSERT_TRUE(font->GetGlyph(static_cast<char32_t>(text[i]), 76, FontStyle::Bold, g));
        EXPECT_FLOAT_EQ(verts[i * 4].uv0.x, g.uvMin.x) << text[i];
        EXPECT_FLOAT_EQ(verts[i * 4 + 1].uv0.x, g.uvMax.x) << text[i];
        EXPECT_FLOAT_EQ(verts[i * 4 + 2].uv0.y, g.uvMin.y) << text[i];
    }
}

// The box of the pixels at least half covered on a black picture: x0, y0, x1, y1 (exclusive).
// Half coverage is where the outline's edge runs; fainter fringe rows differ between our
// hinted glyph bitmaps and hb-view's unhinted drawing.
struct Ink {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    int Width() const { return x1 - x0; }
    int Height() const { return y1 - y0; }
};
Ink InkOf(const PixelImage& img) {
    Ink b;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.At(x, y).g > 127) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x + 1);
                b.y1 = std::max(b.y1, y + 1);
            }
    return b;
}

// A label drawn by the renderer: white text of that style on black, written as a PNG.
PixelImage RenderLabel(const std::shared_ptr<OutlineFont>& font, const std::string& text, int size,
                       FontStyle style, const std::filesystem::path& png) {
    Loop loop;
    Screen::SetSize(640, 160);
    auto canvas = SceneObject::Create("canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    auto o = SceneObject::Create("label", canvas.get());
    auto* rt = o->AddComponent<RectTransform>();
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0, 0});
    rt->SetAnchoredPosition({20, 20});
    rt->SetSizeDelta({600, 120});
    auto* label = o->AddComponent<Text>();
    label->SetFont(font);
    label->SetFontSize(size);
    label->SetFontStyle(style);
    label->SetHorizontalOverflow(HorizontalWrapMode::Overflow);
    label->SetText(text);
    loop.Step(1.0 / 60);
    PixelImage shot = UIRenderer::ScreenImage();
    EXPECT_EQ(ImageCodec::WritePng(png, shot), "");
    Destroy(canvas.get());
    loop.Step(1.0 / 60);
    Screen::ResetForTests();
    return shot;
}

// Our picture of a label against hb-view's picture of the same string (same font, size and,
// for italic, FreeType's slant): the ink boxes agree within a pixel a side.
TEST(OutlineFont, RenderedInkBoundsMatchHbView) {
    const std::string hbView = QvnTest::FindProgram("hb-view");
    if (hbView.empty() || !std::filesystem::exists(kDejaVu))
        GTEST_SKIP() << "hb-view or DejaVu Sans is missing";
    auto font = OutlineFont::LoadFile(kDejaVu, nullptr);
    ASSERT_TRUE(font);
    QvnTest::TempDir dir("ink");
    struct Case {
        const char* text;
        int size;
        FontStyle style;
        const char* slant;
    } cases[] = {
        {"Hamburgefonts", 32, FontStyle::Normal, "0"},
        {"AVAWa Tokyo, Ty.", 24, FontStyle::Normal, "0"},
        {"Qg|jy", 40, FontStyle::Normal, "0"},
        {"Slanted lift", 32, FontStyle::Normal, "0"},
        {"Slanted lift", 32, FontStyle::Italic, "0.2126"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto ours = dir / ("ours" + std::to_string(n) + ".png");
        const auto theirs = dir / ("hb" + std::to_string(n++) + ".png");
        const PixelImage mine = RenderLabel(font, c.text, c.size, c.style, ours);
        const std::string cmd = hbView + " --font-size=" + std::to_string(c.size) +
                                " --font-slant=" + c.slant +
                                " --margin=8 --background=000000 --foreground=FFFFFF -O png -o " +
                                theirs.string() + " " + kDejaVu + " '" + c.text + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::string error;
        const auto reference = ImageCodec::DecodeFile(theirs, &error);
        ASSERT_TRUE(reference) << error;
        const Ink a = InkOf(mine), b = InkOf(*reference);
        ASSERT_GT(a.Width(), 0) << c.text;
        EXPECT_NEAR(a.Width(), b.Width(), 1) << c.text;
        EXPECT_NEAR(a.Height(), b.Height(), 1) << c.text;
        // And the glyphs are the same shapes: with the boxes laid on each other (give or take
        // a pixel), the half-covered pixels of the two pictures mostly coincide.
        double best = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                int both = 0, either = 0;
                for (int y = -1; y <= std::max(a.Height(), b.Height()); ++y)
                    for (int x = -1; x <= std::max(a.Width(), b.Width()); ++x) {
                        auto on = [](const PixelImage& img, int ix, int iy) {
                            return ix >= 0 && iy >= 0 && ix < img.width && iy < img.height &&
                                   img.At(ix, iy).g > 127;
                        };
                        const bool p = on(mine, a.x0 + x, a.y0 + y),
                                   q = on(*reference, b.x0 + x + dx, b.y0 + y + dy);
                        both += p && q ? 1 : 0;
                        either += p || q ? 1 : 0;
                    }
                best = std::max(best, static_cast<double>(both) / either);
            }
        std::printf("%s at %d px: ink %d x %d, hb-view %d x %d, overlap %.3f\n", c.text, c.size, a.Width(),
                    a.Height(), b.Width(), b.Height(), best);
        EXPECT_GT(best, 0.75) << c.text;
    }
}

// Faces without bold or italic get them made up: bold widens every advancing glyph by
// an em over 24 and thickens the ink; italic keeps the advances and leans the ink to the
// right. A face that is bold already is used as it is.
TEST(OutlineFont, SyntheticBoldAndItalic) {
    const char* boldFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    if (!std::filesystem::exists(kDejaVu) || !std::filesystem::exists(boldFile))
        GTEST_SKIP() << "DejaVu Sans is missing";
    auto font = OutlineFont::LoadFile(kDejaVu, nullptr);
    auto boldFace = OutlineFont::LoadFile(boldFile, nullptr);
    ASSERT_TRUE(font && boldFace);
    const int size = 48;
    const std::u32string run = U"Hi l.";
    std::vector<float> normal, bold, italic, both;
    font->ShapeRun(run, size, FontStyle::Normal, normal);
    font->ShapeRun(run, size, FontStyle::Bold, bold);
    font->ShapeRun(run, size, FontStyle::Italic, italic);
    font->ShapeRun(run, size, FontStyle::BoldAndItalic, both);
    const float extra = font->BoldExtra(size, FontStyle::Bold);
    EXPECT_FLOAT_EQ(extra, 2.0f);  // 48 x 64 / 24 in 26.6 units
    for (std::size_t i = 0; i < run.size(); ++i) {
        EXPECT_FLOAT_EQ(bold[i], normal[i] + extra) << i;
        EXPECT_FLOAT_EQ(both[i], bold[i]) << i;
        EXPECT_FLOAT_EQ(italic[i], normal[i]) << i;
        EXPECT_FLOAT_EQ(font->Advance(run[i], size, FontStyle::Bold), bold[i]) << i;
    }
    GlyphInfo n, b, it;
    ASSERT_TRUE(font->GetGlyph(U'l', size, FontStyle::Normal, n));
    ASSERT_TRUE(font->GetGlyph(U'l', size, FontStyle::Bold, b));
    ASSERT_TRUE(font->GetGlyph(U'l', size, FontStyle::Italic, it));
    EXPECT_GE((b.maxX - b.minX) - (n.maxX - n.minX), 2);  // thicker stem
    EXPECT_GT(it.maxX, n.maxX + 0.15f * n.maxY);          // the top leans right by the slant
    EXPECT_NE(it.uvMin, n.uvMin);                         // its own pixels in the atlas
    // Already bold: nothing is made up, the advances are the face's own.
    EXPECT_FALSE(boldFace->SynthesizesBold(FontStyle::Bold));
    EXPECT_TRUE(boldFace->SynthesizesItalic(FontStyle::BoldAndItalic));
    std::vector<float> own, asked;
    boldFace->ShapeRun(run, size, FontStyle::Normal, own);
    boldFace->ShapeRun(run, size, FontStyle::Bold, asked);
    EXPECT_EQ(own, asked);
    // The generator's preferred width follows the bolder advances.
    TextGenerator gen;
    TextGenerationSettings s;
    s.font = font.get();
    s.fontSize = size;
    s.generationExtents = {1000, 100};
    s.horizontalOverflow = HorizontalWrapMode::Overflow;
    const float plainWidth = gen.GetPreferredWidth("Hi l.", s);
    s.fontStyle = FontStyle::Bold;
    EXPECT_NEAR(gen.GetPreferredWidth("Hi l.", s), plainWidth + 5 * extra, 0.01);
}

}  // namespace
