// The renderer's pixels to the last bit on a busy scene: tinted quads of every alpha,
// turned quads, small and large textures, no texture, a rect mask and a stencil mask.
// The pinned digest is what the per-channel float code gives; a faster path has to match.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/Graphic.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Screen.hpp"

namespace {

using namespace Engine;

std::shared_ptr<Texture2D> Texture(int w, int h, std::mt19937& rng) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<Color32> px(static_cast<std::size_t>(w) * h);
    for (auto& p : px)
        p = {static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng)),
             static_cast<std::uint8_t>(byte(rng)),
             static_cast<std::uint8_t>(byte(rng) < 64 ? 255 : byte(rng))};
    auto t = std::make_shared<Texture2D>("t", w, h);
    t->SetPixels32(px);
    return t;
}

// A rect at (x, y) of size (w, h), placed from its bottom-left corner.
void Place(SceneObject& o, float x, float y, float w, float h) {
    auto* rt = o.AddComponent<RectTransform>();
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0, 0});
    rt->SetAnchoredPosition({x, y});
    rt->SetSizeDelta({w, h});
}

std::shared_ptr<SceneObject> MakeCanvas() {
    auto o = SceneObject::Create("canvas");
    o->AddComponent<RectTransform>();
    o->AddComponent<Canvas>();
    return o;
}

std::uint64_t Digest(const PixelImage& image) {
    std::uint64_t digest = 1469598103934665603ull;
    for (const auto& p : image.pixels)
        for (std::uint8_t ch : {p.r, p.g, p.b, p.a}) digest = (digest ^ ch) * 1099511628211ull;
    return digest;
}

struct RenderExact : ::testing::Test {
    Loop loop;
    RenderExact() {
        Log::SetConsole(false);
        Screen::ResetForTests();
    }
    ~RenderExact() override {
        UIRenderer::ClearRules();
        Screen::ResetForTests();
    }
};

TEST_F(RenderExact, ABusySceneKeepsEveryBit) {
    Screen::SetSize(480, 270);
    std::mt19937 rng(11);
    const auto small = Texture(16, 16, rng), large = Texture(256, 128, rng);
    auto canvasObj = MakeCanvas();

    std::uniform_real_distribution<float> px(-20, 470), py(-20, 260), sz(3, 90), unit(0, 1), turn(0, 360);
    auto quads = [&](SceneObject* parent, int n) {
        for (int i = 0; i < n; ++i) {
            auto o = SceneObject::Create("q", parent);
            Place(*o, px(rng), py(rng), sz(rng), sz(rng));
            if (i % 5 == 0) o->SetLocalEulerAngles({0, 0, turn(rng)});
            auto* raw = o->AddComponent<RawImage>();
            if (i % 7 != 0) raw->SetTexture(i % 3 == 0 ? large : small);
            // Alpha at both ends now and then: fully transparent and fully opaque fragments.
            const float a = i % 11 == 0 ? 0.0f : (i % 13 == 0 ? 1.0f : unit(rng));
            raw->SetColor({unit(rng), unit(rng), unit(rng), a});
        }
    };
    quads(canvasObj.get(), 250);
    auto clipped = SceneObject::Create("clipped", canvasObj.get());
    Place(*clipped, 100.3f, 60.7f, 150.5f, 90.2f);
    clipped->AddComponent<RectMask2D>();
    quads(clipped.get(), 40);
    auto stencil = SceneObject::Create("stencil", canvasObj.get());
    Place(*stencil, 250, 120, 160, 120);
    stencil->SetLocalEulerAngles({0, 0, 30});
    stencil->AddComponent<RawImage>()->SetTexture(small);
    stencil->AddComponent<Mask>()->SetShowMaskGraphic(false);
    quads(stencil.get(), 40);
    loop.Step(1.0 / 60);

    EXPECT_EQ(Digest(UIRenderer::RenderScreenNow()), 7433862888428309728ull);
}

// Tinted draws to the last bit: material colours (a channel above 1) and a canvas group's alpha,
// over textured and plain quads. The pinned digest is the per-channel float code's.
TEST_F(RenderExact, TintedDrawsKeepEveryBit) {
    Screen::SetSize(230, 140);
    std::mt19937 rng(23);
    const auto small = Texture(16, 16, rng), wide = Texture(40, 9, rng);
    auto canvasObj = MakeCanvas();
    auto faded = SceneObject::Create("faded", canvasObj.get());
    faded->AddComponent<RectTransform>();
    faded->AddComponent<CanvasGroup>()->SetAlpha(0.6f);
    std::vector<std::shared_ptr<Material>> materials;
    for (Color c : {Color{0.9f, 0.5f, 1.2f, 0.8f}, Color{0.3f, 1, 0.7f, 1}, Color{1, 1, 1, 0.45f}}) {
        materials.push_back(std::make_shared<Material>(*Material::DefaultUI()));
        materials.back()->SetMainColor(c);
    }
    std::uniform_real_distribution<float> px(-10, 220), py(-10, 130), sz(2, 80), unit(0, 1), turn(0, 360);
    for (int i = 0; i < 120; ++i) {
        auto o = SceneObject::Create("q", i % 2 ? faded.get() : canvasObj.get());
        const float x = px(rng), y = py(rng), w = sz(rng), h = sz(rng);
        Place(*o, x, y, w, h);
        if (i % 6 == 0) o->SetLocalEulerAngles({0, 0, turn(rng)});
        auto* raw = o->AddComponent<RawImage>();
        if (i % 5 != 0) raw->SetTexture(i % 3 ? small : wide);
        raw->SetMaterial(materials[static_cast<std::size_t>(i) % materials.size()]);
        raw->SetColor({unit(rng), unit(rng), unit(rng), unit(rng)});
    }
    loop.Step(1.0 / 60);
    EXPECT_EQ(Digest(UIRenderer::RenderScreenNow()), 1680696568188326030ull);
}

// Every fragment of a plain draw against the same scene drawn through a draw rule that
// returns texel times vertex colour (the same product while the tint is white), which
// takes the renderer's one-pixel-at-a-time loop: textures one to 300 texels wide, a flat
// alpha, quads hanging over the image's edges and its last pixel, turned and tiny quads,
// a rect mask and a stencil mask.
TEST_F(RenderExact, PlainDrawsEqualTheOnePixelLoop) {
    Screen::SetSize(203, 117);
    std::mt19937 rng(5);
    std::vector<std::shared_ptr<Texture2D>> textures;
    for (auto [w, h] : {std::pair{1, 1}, {1, 7}, {3, 2}, {7, 5}, {8, 8}, {9, 1}, {16, 16}, {300, 40}})
        textures.push_back(Texture(w, h, rng));
    {
        std::vector<Color32> flat(12 * 6, Color32{200, 40, 90, 128});
        for (std::size_t i = 0; i < flat.size(); ++i) flat[i].r = static_cast<std::uint8_t>(i * 3);
        auto t = std::make_shared<Texture2D>("flat", 12, 6);
        t->SetPixels32(flat);
        textures.push_back(t);
    }
    UIRenderer::RegisterDrawRule("Test/Product",
                                 [](Color texel, Color vertex, const Material&) { return texel * vertex; });
    const auto product = std::make_shared<Material>(Shader::Register("Test/Product"), "product");

    std::vector<Graphic*> graphics;
    auto canvasObj = MakeCanvas();
    std::uniform_real_distribution<float> px(-30, 200), py(-30, 110), sz(0.5f, 70), unit(0, 1), turn(0, 360);
    auto quads = [&](SceneObject* parent, int n) {
        for (int i = 0; i < n; ++i) {
            auto o = SceneObject::Create("q", parent);
            if (i % 17 == 0)
                Place(*o, 203 - sz(rng) / 3, 117 - sz(rng) / 3, 40, 40);  // over the last pixel
            else
                Place(*o, px(rng), py(rng), sz(rng), sz(rng));
            if (i % 4 == 0) o->SetLocalEulerAngles({0, 0, turn(rng)});
            auto* raw = o->AddComponent<RawImage>();
            if (i % 10 != 0) raw->SetTexture(textures[static_cast<std::size_t>(i) % textures.size()]);
            raw->SetColor({unit(rng), unit(rng), unit(rng), i % 9 == 0 ? 1.0f : unit(rng)});
            graphics.push_back(raw);
        }
    };
    quads(canvasObj.get(), 160);
    auto clipped = SceneObject::Create("clipped", canvasObj.get());
    Place(*clipped, 30.4f, 20.6f, 80.5f, 50.2f);
    clipped->AddComponent<RectMask2D>();
    quads(clipped.get(), 30);
    auto stencil = SceneObject::Create("stencil", canvasObj.get());
    Place(*stencil, 110, 40, 80, 60);
    stencil->SetLocalEulerAngles({0, 0, 20});
    auto* stencilImage = stencil->AddComponent<RawImage>();
    stencilImage->SetTexture(textures[6]);
    graphics.push_back(stencilImage);
    stencil->AddComponent<Mask>()->SetShowMaskGraphic(true);
    quads(stencil.get(), 30);
    loop.Step(1.0 / 60);
    const PixelImage plain = UIRenderer::RenderScreenNow();

    for (Graphic* g : graphics) g->SetMaterial(product);
    loop.Step(1.0 / 60);
    const PixelImage& perPixel = UIRenderer::RenderScreenNow();
    ASSERT_EQ(plain.pixels.size(), perPixel.pixels.size());
    const Color32 black{0, 0, 0, 255};
    int differing = 0, drawn = 0;
    for (std::size_t i = 0; i < plain.pixels.size(); ++i) {
        differing += !(plain.pixels[i] == perPixel.pixels[i]);
        drawn += !(plain.pixels[i] == black);
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(drawn, 203 * 117 / 2);  // the scene covers most of the image
    EXPECT_FALSE(plain.pixels.back() == black);
}

}  // namespace
