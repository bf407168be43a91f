// UI and scene content loaded from bundles built by the content tool and served by nginx:
// the mesh-merging setting the UI root starts with (its material and atlas reaching each
// other), the track list and its tracks, and a template put in place by a replacer.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/MergeUI/MergeUIMgr.hpp"
#include "core/Runtime/Scene/SceneComponents.hpp"
#include "core/Runtime/Scene/Track.hpp"
#include "core/Runtime/UI/Window/UIMgr.hpp"
#include "engine/Log.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/Material.hpp"
#include "tests/resources/assets/AssetFixture.hpp"

using namespace Qvn;
using namespace Qvn::ResourceManagement;

namespace {

const char* ContentJson() {
    return R"({"platform": "android", "sources": [
  {"name": "Main", "version": "1", "updateType": 2, "autoLoad": true, "inPackage": true,
   "bundles": [
    {"name": "ui.ab", "inPack": true, "assets": [
      {"path": "Assets/K5/Res/UI/MergeUI/MergeUI.asset", "type": "data", "class": "MergeUISetting",
       "json": {"_objList": [{"atlasPath": "Assets/Res/UI/Atlas/Main.spriteatlas",
                "materialPath": "Assets/Res/UI/Mat/Merge.asset", "materialField": "_AtlasTex", "defaultSpriteName": "ok"}]}},
      {"path": "Assets/Res/UI/Mat/Merge.asset", "type": "data", "class": "MergeUIMaterial",
       "json": {"shader": "UI/Default", "name": "Merge"}},
      {"path": "Assets/Res/UI/Atlas/Main.spriteatlas", "type": "atlas",
       "textures": [{"name": "p0", "width": 4, "height": 4, "fill": [10, 20, 30, 255]}],
       "sprites": [{"name": "ok", "texture": "p0", "rect": [0, 0, 2, 2], "path": "Assets/Res/UI/Atlas/Main/ok.png"}]}]},
    {"name": "scene.ab", "inPack": true, "assets": [
      {"path": "Assets/Res/Track/list.asset", "type": "data", "class": "TrackAssetList",
       "json": {"directory": "Assets/Res/Track", "assets": ["Assets/Res/Track/Arc.asset"]}},
      {"path": "Assets/Res/Track/Arc.asset", "type": "data", "class": "TrackInfo",
       "json": {"TrackTime": 2, "YMoveCurve": {"m_Curve": [{"time": 0, "value": 0}, {"time": 0.5, "value": 3},
                {"time": 1, "value": 0}]}}},
      {"path": "Assets/Res/Prefabs/Box.prefab", "type": "prefab",
       "template": {"name": "Box", "components": [{"type": "Engine.RectTransform"}], "children": [{"name": "Inner"}]}}]}]}
]})";
}

class ServedUiContent : public ::testing::Test {
protected:
    using World = QvnAssetTest::AssetFixture;

    static void SetUpTestSuite() {
        s_suite = new QvnResTest::ServedSuite();
        s_suite->Start("uiserved", ContentJson());
    }
    static void TearDownTestSuite() {
        delete s_suite;
        s_suite = nullptr;
    }

    void SetUp() override {
        if (auto skip = QvnResTest::ServedSuite::SkipReason(); !skip.empty()) GTEST_SKIP() << skip;
        ASSERT_NE(s_suite->Cdn(), nullptr);
        m_dir = std::make_unique<QvnTest::TempDir>("uicase");
        ASSERT_TRUE(QvnResTest::UseCaseFolders(m_dir->Path(), s_suite->Package()));
        Engine::BuiltinResources::Register("ResourceSettings",
                                           [] { return std::make_shared<ResourceSettings>(); });
        Engine::Loop::Options options;
        options.targetFrameRate = 200;
        m_loop = std::make_unique<Engine::Loop>(options);
        World::ResetWorld();
        AssetManager::SetAssetRootPath(s_suite->Cdn()->Nginx().BaseUrl());
        Await(ResourceMgr::Init());
        ASSERT_TRUE(ResourceMgr::Initialized());
    }
    void TearDown() override {
        if (!m_loop) return;
        TrackMgr::DeInit();
        MergeUI::MergeUIMgr::Init(false, nullptr, nullptr);
        m_loop->Step(0.1);
        m_loop.reset();
        World::ResetWorld();
        World::ForgetCaseFolders();
    }

    void Await(Engine::Task<void> task) {
        ASSERT_TRUE(m_loop->RunUntil([&] { return task.IsCompleted(); }, 30)) << "task did not end in time";
        task.Result();
    }

    static inline QvnResTest::ServedSuite* s_suite = nullptr;
    std::unique_ptr<QvnTest::TempDir> m_dir;
    std::unique_ptr<Engine::Loop> m_loop;
};

TEST_F(ServedUiContent, MergeStartUpReadsItsSettingAndFeedsTheAtlasToTheMaterial) {
    UIMgr::Initialize();
    ASSERT_TRUE(UIMgr::InitMergeUI());
    MergeUI::MergeUISettingObj obj;
    ASSERT_TRUE(MergeUI::MergeUIMgr::CheckAtlas("Main", obj));
    EXPECT_EQ(obj.materialField, "_AtlasTex");
    // The engine announces the atlas (as its loader would): the material loaded through the
    // provider gets the atlas page.
    auto atlas = ResourceMgr::Load<Engine::SpriteAtlas>(AssetOwner(UIMgr::UIRoot()),
                                                        "Assets/Res/UI/Atlas/Main.spriteatlas");
    ASSERT_TRUE(atlas);
    Engine::SpriteAtlasManager::Register(atlas);
    auto material = ResourceMgr::Load<MergeUI::MergeUIMaterial>(AssetOwner(UIMgr::UIRoot()),
                                                                "Assets/Res/UI/Mat/Merge.asset");
    ASSERT_TRUE(material && material->material);
    EXPECT_EQ(material->material->Name(), "Merge");
    EXPECT_EQ(material->material->GetTexture("_AtlasTex"), atlas->GetSprite("ok")->Texture());
}

TEST_F(ServedUiContent, TracksAndTemplatesComeFromBundles) {
    TrackMgr::Init("Assets/Res/Track/list.asset");
    ASSERT_EQ(TrackMgr::Count(), 1u);
    auto arc = TrackMgr::GetTrack("Arc");
    ASSERT_TRUE(arc);
    EXPECT_FLOAT_EQ(arc->TrackTime, 2);
    EXPECT_NEAR(arc->Evaluate(0.5f).y, 3, 1e-4);
    EXPECT_NEAR(arc->Evaluate(0.5f, {0, 0, 0}, {10, 0, 0}).x, 5, 1e-4);

    auto holder = Engine::SceneObject::Create("holder");
    holder->SetActive(false);
    auto* replacer = holder->AddComponent<TemplateReplacer>();
    replacer->template_ = AssetRef("Assets/Res/Prefabs/Box.prefab");
    holder->SetActive(true);
    ASSERT_TRUE(replacer->IsLoaded());
    ASSERT_NE(replacer->TemplateGo(), nullptr);
    EXPECT_EQ(replacer->TemplateGo()->Parent(), holder.get());
    EXPECT_NE(replacer->TemplateGo()->FindChild("Inner"), nullptr);
    Engine::Destroy(holder.get());
}

}  // namespace
