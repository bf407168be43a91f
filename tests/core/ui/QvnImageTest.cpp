// The framework image: shared blend and grey materials, the material provider, the mask
// values, fill clamps and the fill tween on unscaled time; the sprite raw image's texture.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/Runtime/UI/Component/Image/QvnImage.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Material.hpp"
#include "tests/core/ui/UiTestScene.hpp"

namespace {

using namespace Engine;
using Qvn::UI::QvnImage;

std::shared_ptr<Sprite> MakeSprite(const char* name) {
    auto tex = std::make_shared<Texture2D>(std::string(name) + "-tex", 4, 4);
    return std::make_shared<Sprite>(name, tex, Rect{0, 0, 4, 4}, Vector2{0.5f, 0.5f});
}

struct ImageFixture : ::testing::Test {
    QvnTest::UiTestScene scene;
    ImageFixture() {
        Shader::Register("K5/UI/Image");
        Shader::Register("Qvn/ImageGray");
    }
    ~ImageFixture() override {
        QvnImage::AssignMaterialPipeline({});
        Time::SetTimeScale(1);
    }
    QvnImage* Image(const char* name) {
        return scene.Rect(nullptr, name, {0, 0, 10, 10})->AddComponent<QvnImage>();
    }
};

TEST(QvnImageShaders, MissingShaderFallsBackWithOneErrorPerName) {
    if (Shader::Find("K5/UI/Image") || Shader::Find("Qvn/ImageGray"))
        GTEST_SKIP() << "the shaders were registered by an earlier test of this process";
    Log::SetConsole(false);
    LogCapture log;
    EXPECT_EQ(QvnImage::GetMaterial(QvnImage::MaterialType::Multiply), nullptr);
    EXPECT_EQ(QvnImage::GetMaterial(QvnImage::MaterialType::Overlay), nullptr);
    EXPECT_EQ(QvnImage::GetMaterial(QvnImage::MaterialType::Grey), nullptr);
    EXPECT_EQ(QvnImage::GetMaterial(QvnImage::MaterialType::Grey), nullptr);
    EXPECT_EQ(log.Count(LogType::Error), 2u);
    EXPECT_TRUE(log.Contains("K5/UI/Image"));
    EXPECT_TRUE(log.Contains("Qvn/ImageGray"));
    Log::SetConsole(true);
}

TEST_F(ImageFixture, SharedBlendMaterialsAndKeywords) {
    auto* a = Image("a");
    auto* b = Image("b");
    auto multiply = a->GetMaterial();
    ASSERT_TRUE(multiply);
    EXPECT_EQ(multiply, b->GetMaterial()) << "one material per blend mode";
    EXPECT_EQ(multiply->GetShader()->Name(), "K5/UI/Image");

    b->blendType(QvnImage::BlendType::Overlay);
    auto overlay = b->GetMaterial();
    ASSERT_TRUE(overlay);
    EXPECT_NE(overlay, multiply);
    EXPECT_TRUE(overlay->IsKeywordEnabled("OVERLAY"));
    EXPECT_FALSE(overlay->IsKeywordEnabled("MULTIPLY"));
    EXPECT_TRUE(multiply->IsKeywordEnabled("MULTIPLY"));
    EXPECT_FALSE(multiply->IsKeywordEnabled("OVERLAY"));
    // The renderer draws with the new mode's material after the change.
    b->ForceRebuild();
    EXPECT_EQ(b->GetCanvasRenderer()->GetMaterial(), overlay);

    // Mask values land on the shared material: a second image of the mode sees them.
    auto* c = Image("c");
    c->SetSprite(MakeSprite("own"));
    auto mask = MakeSprite("mask");
    c->MaskSprite(mask);
    c->MaskColor(Color{1, 0, 0, 1});
    EXPECT_EQ(a->GetMaterial()->GetTexture(QvnImage::MaskId()), mask->Texture());
    EXPECT_EQ(a->GetMaterial()->MainTexture(), c->GetSprite()->Texture());
    EXPECT_EQ(a->GetMaterial()->GetColor(QvnImage::MaskColorId()), (Color{1, 0, 0, 1}));
    // A missing sprite, given or own, clears that texture instead of failing.
    a->MaskSprite(nullptr);
    EXPECT_EQ(multiply->GetTexture(QvnImage::MaskId()), nullptr);
    EXPECT_EQ(multiply->MainTexture(), nullptr);

    // A material of the image's own wins over the blend type.
    auto own = std::make_shared<Material>(Shader::Find("UI/Default"), "own");
    a->SetMaterial(own);
    a->blendType(QvnImage::BlendType::Overlay);
    EXPECT_EQ(a->GetMaterial(), own);
    // The engine's default material given back counts as none of its own.
    a->SetMaterial(Material::DefaultUI());
    EXPECT_EQ(a->GetMaterial(), overlay);
}

// The mask values change the material the renderer already holds: nothing is rebuilt for
// them. The material setter is the engine image's: the same material again marks nothing.
TEST_F(ImageFixture, MaskValuesAndTheSameMaterialMarkNothing) {
    auto* img = Image("m");
    img->ForceRebuild();
    ASSERT_FALSE(img->MaterialDirty());
    img->MaskColor(Color{0, 1, 0, 1});
    img->MaskSprite(MakeSprite("mask2"));
    EXPECT_FALSE(img->MaterialDirty());
    const auto drawn = img->GetCanvasRenderer()->GetMaterial();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->GetColor(QvnImage::MaskColorId()), (Color{0, 1, 0, 1}));

    auto own = std::make_shared<Material>(Shader::Find("UI/Default"), "own2");
    img->SetMaterial(own);
    EXPECT_TRUE(img->MaterialDirty());
    img->ForceRebuild();
    img->SetMaterial(own);
    EXPECT_FALSE(img->MaterialDirty());
    EXPECT_EQ(img->GetCanvasRenderer()->GetMaterial(), own);
}

TEST_F(ImageFixture, ProviderAndGrey) {
    std::map<QvnImage::MaterialType, int> asked;
    auto grey = std::make_shared<Material>(Shader::Find("Qvn/ImageGray"), "grey");
    QvnImage::AssignMaterialPipeline([&](QvnImage::MaterialType t) -> std::shared_ptr<Material> {
        ++asked[t];
        return t == QvnImage::MaterialType::Grey ? grey : nullptr;
    });
    auto* img = Image("img");
    // Nothing for Multiply: the engine image's material.
    EXPECT_EQ(img->GetMaterial(), Material::DefaultUI());

    asked.clear();
    img->Grey(true);
    img->Grey(true);
    EXPECT_EQ(asked[QvnImage::MaterialType::Grey], 1) << "grey set twice is applied once";
    EXPECT_EQ(img->GetMaterial(), grey);
    img->Grey(false);
    EXPECT_FALSE(img->Grey());
    EXPECT_EQ(img->GetMaterial(), Material::DefaultUI());

    // The static pair works on any engine image and on the framework raw image.
    auto* plain = scene.Rect(nullptr, "plain", {0, 0, 4, 4})->GetComponent<Engine::Image>();
    QvnImage::SetSpriteGrey(plain);
    EXPECT_EQ(plain->GetMaterial(), grey);
    QvnImage::SetSpriteNormal(plain);
    EXPECT_EQ(plain->GetMaterial(), Material::DefaultUI());
    auto rawObject = SceneObject::Create("raw", scene.canvas.get());
    rawObject->AddComponent<RectTransform>();
    auto* raw = rawObject->AddComponent<Qvn::UI::QvnRawImage>();
    QvnImage::SetSpriteGrey(raw);
    EXPECT_EQ(raw->GetMaterial(), grey);

    // An empty provider restores the built-in one.
    QvnImage::AssignMaterialPipeline({});
    EXPECT_EQ(img->GetMaterial(), QvnImage::GetMaterial(QvnImage::MaterialType::Multiply));
}

TEST_F(ImageFixture, FillAmountClampsAndTweens) {
    auto* img = Image("fill");
    img->SetType(Engine::Image::Type::Filled);
    struct Case {
        float set, stored;
    } clamps[] = {{1.7f, 1}, {-0.2f, 0}, {0.4f, 0.4f}};
    for (const auto& k : clamps) {
        img->TargetFillAmount(k.set);
        EXPECT_FLOAT_EQ(img->TargetFillAmount(), k.stored);
        EXPECT_FLOAT_EQ(img->FillAmount(), k.stored);
        EXPECT_FALSE(img->InProgress());
    }

    // Tweened on unscaled time while the game is paused, one step a frame, ending on target.
    img->TargetFillAmount(0);
    img->TweenFillAmount(true);
    Time::SetTimeScale(0);
    scene.Frames(1);
    std::vector<float> steps;
    img->FillAmountTweenChanged().AddListener([&](float v) { steps.push_back(v); });
    img->TargetFillAmount(1);
    EXPECT_TRUE(img->InProgress());
    int frames = 0;
    while (img->InProgress() && frames < 20) {
        scene.Frames(1);
        ++frames;
    }
    EXPECT_EQ(frames, 4);  // 0.3 s at 1/16 s a frame: the first of 5 steps came with the call
    EXPECT_EQ(img->FillAmount(), 1.0f);
    EXPECT_EQ(steps.back(), 1.0f);
    for (size_t i = 1; i < steps.size(); ++i) EXPECT_GE(steps[i], steps[i - 1]);
    EXPECT_EQ(img->Progress(), 1.0f);

    // A new target mid-tween restarts from the current amount.
    img->TargetFillAmount(0);
    scene.Frames(2);
    const float midway = img->FillAmount();
    ASSERT_GT(midway, 0.0f);
    ASSERT_LT(midway, 1.0f);
    steps.clear();
    img->SetTargetProgress(0.5f);
    ASSERT_FALSE(steps.empty());
    EXPECT_NEAR(steps.front(), midway + (0.5f - midway) * (0.0625f / 0.3f), 1e-5);
    scene.Frames(10);
    EXPECT_EQ(img->FillAmount(), 0.5f);
    EXPECT_EQ(steps.back(), 0.5f);

    // On an inactive object the target applies at once.
    img->GetSceneObject()->SetActive(false);
    img->TargetFillAmount(0.25f);
    EXPECT_EQ(img->FillAmount(), 0.25f);
}

TEST_F(ImageFixture, SpriteRawImageKeepsItsTextureWithoutAPath) {
    auto o = SceneObject::Create("raw", scene.canvas.get());
    o->SetActive(false);
    o->AddComponent<RectTransform>();
    auto* raw = o->AddComponent<Qvn::UI::QvnSpriteRawImage>();
    auto tex = std::make_shared<Texture2D>("kept", 2, 2);
    raw->SetTexture(tex);
    raw->_texture.assetPath = "";
    o->SetActive(true);  // wakes
    EXPECT_EQ(raw->Texture(), tex);
    // A texture already set is kept whatever the path says.
    raw->_texture.assetPath = "UI/never-loaded.png";
    raw->SetTextureByPath();
    EXPECT_EQ(raw->Texture(), tex);
}

}  // namespace
