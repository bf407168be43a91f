// The FreeType and HarfBuzz font against hb-shape for the same font, size and text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Log.hpp"
#include "engine/Text/Utf16.hpp"
#include "engine/UI/OutlineFont.hpp"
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

}  // namespace
