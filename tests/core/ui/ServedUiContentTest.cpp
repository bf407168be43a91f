// UI and scene content loaded from bundles built by the content tool and served by nginx:
// the mesh-merging setting the UI root starts with (its material and atlas reaching each
// other), the track list and its tracks, and a template put in place by a replacer.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/MergeUI/MergeUIMgr.hpp"
#include "core/Runtime/Scene/CoreComponentFields.hpp"
#include "core/Runtime/Scene/SceneComponents.hpp"
#include "core/Runtime/Scene/Track.hpp"
#include "core/Runtime/UI/Component/RichText/QvnRichText.hpp"
#include "core/Runtime/UI/Window/UIMgr.hpp"
#include "engine/Log.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "engine/UI/Material.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Screen.hpp"
#include "support/TestSupport.hpp"
#include "tests/resources/assets/AssetFixture.hpp"

using namespace Qvn;
using namespace Qvn::ResourceManagement;

#ifndef QVN_UISHOT_TOOL
// Lets the file compile in a build that does not define the tool's path; the picture test checks
// for this and skips itself.
#define QVN_UISHOT_TOOL ""
#endif

namespace {

// Describes one source with two bundles: `ui.ab` for the merge setting, sprite pack and prefab,
// `scene.ab` for the track and template. Entries refer to each other by full asset path, and the
// tests load by the same paths, so a renamed path must change everywhere at once. The values are
// also what the tests expect, such as the curve key of 3 at time 0.5.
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
      {"path": "Assets/Res/UI/Emoji/Pack.png", "type": "sprite", "width": 4, "height": 4,
       "fill": [255, 255, 255, 255], "rect": [0, 0, 4, 4]},
      {"path": "Assets/Res/UI/Emoji/Pack.asset", "type": "data", "class": "QvnSpriteAsset", "json":
       {"id": 7, "texSource": {"assetPath": "Assets/Res/UI/Emoji/Pack.png"}, "listSpriteGroup": [{"Tag": "star",
        "Size": 24, "Width": 1, "ListSpriteInfor": [{"Name": "star", "Uv": [{"x": 0, "y": 0}, {"x": 0, "y": 1},
        {"x": 1, "y": 1}, {"x": 1, "y": 0}]}]}]}},
      {"path": "Assets/Res/UI/Prefabs/Packed.prefab", "type": "prefab", "template": {"name": "Packed",
       "components": [{"type": "RectTransform"}, {"type": "Canvas"},
        {"type": "Qvn.UI.QvnTextManager", "fields": {"m_spriteGraphics": "[\"Pack:Qvn.UI.QvnSpriteGraphic\"]"}}],
       "children": [
        {"name": "Pack", "components": [
          {"type": "RectTransform", "fields": {"m_AnchorMin": "0,0", "m_AnchorMax": "1,1", "m_SizeDelta": "0,0"}},
          {"type": "Qvn.UI.QvnSpriteGraphic", "fields": {"MQvnSpriteAsset": "Assets/Res/UI/Emoji/Pack.asset"}}]},
        {"name": "Label", "components": [
          {"type": "RectTransform", "fields": {"m_AnchorMin": "0,0", "m_AnchorMax": "0,0", "m_Pivot": "0,0",
           "m_AnchoredPosition": "10,10", "m_SizeDelta": "140,60"}},
          {"type": "Qvn.UI.QvnRichText", "fields": {"m_Text": "[7#star] [7#star]", "m_FontSize": "24",
           "m_Color": "1,1,1,1"}}]}]}},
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

// One server and one set of built bundles serve the whole suite, while every test gets its own
// temporary folder, its own loop and a freshly reset world. State that outlives a test therefore
// has to be undone in `TearDown`.
class ServedUiContent : public ::testing::Test {
protected:
    using World = QvnAssetTest::AssetFixture;

    // Runs once before the first test, even when the tests will then skip, because the skip reason
    // is only asked for in `SetUp`.
    static void SetUpTestSuite() {
        s_suite = new QvnResTest::ServedSuite();
        s_suite->Start("uiserved", ContentJson());
    }
    static void TearDownTestSuite() {
        delete s_suite;
        s_suite = nullptr;
    }

    void SetUp() override {
        // A skip here ends `SetUp` and the test body does not run, but gtest still calls
        // `TearDown`, with `m_loop` null.
        if (auto skip = QvnResTest::ServedSuite::SkipReason(); !skip.empty()) GTEST_SKIP() << skip;
        ASSERT_NE(s_suite->Cdn(), nullptr);
        m_dir = std::make_unique<QvnTest::TempDir>("uicase");
        ASSERT_TRUE(QvnResTest::UseCaseFolders(m_dir->Path(), s_suite->Package()));
        // The settings factory and the case folders are in place before `ResourceMgr::Init` runs
        // further down; keep new start-up state above that call too.
        Engine::BuiltinResources::Register("ResourceSettings",
                                           [] { return std::make_shared<ResourceSettings>(); });
        Engine::Loop::Options options;
        options.targetFrameRate = 200;
        // The loop must exist before the resource manager starts, since `Await` steps it to bring
        // the init task to its end.
        m_loop = std::make_unique<Engine::Loop>(options);
        World::ResetWorld();
        AssetManager::SetAssetRootPath(s_suite->Cdn()->Nginx().BaseUrl());
        Await(ResourceMgr::Init());
        // A fatal assertion inside `Await` leaves only `Await`, not `SetUp`, so success is checked
        // again here before a test may rely on the manager.
        ASSERT_TRUE(ResourceMgr::Initialized());
    }
    void TearDown() override {
        // Without a loop, `SetUp` stopped early and none of the managers below was started.
        if (!m_loop) return;
        // Order matters: the managers let go of their assets first, then one more frame runs while
        // the loop still exists, and only after the loop is gone are the world and the folders
        // reset.
        TrackMgr::DeInit();
        MergeUI::MergeUIMgr::Init(false, nullptr, nullptr);
        m_loop->Step(0.1);
        m_loop.reset();
        World::ResetWorld();
        World::ForgetCaseFolders();
    }

    // Steps the loop until the task completes, and fails if the limit of 30 is reached first. It
    // returns void because gtest's fatal assertions can only be used in functions that do.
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
    // The atlas is looked up by its short name, though the setting stores the full path ending in
    // `Main.spriteatlas`. On success `obj` is filled with the matching entry.
    ASSERT_TRUE(MergeUI::MergeUIMgr::CheckAtlas("Main", obj));
    EXPECT_EQ(obj.materialField, "_AtlasTex");
    // The engine announces the atlas (as its loader would): the material loaded through the
    // provider gets the atlas page.
    auto atlas = ResourceMgr::Load<Engine::SpriteAtlas>(AssetOwner(UIMgr::UIRoot()),
                                                        "Assets/Res/UI/Atlas/Main.spriteatlas");
    ASSERT_TRUE(atlas);
    Engine::SpriteAtlasManager::Register(atlas);
    // The material is fetched by path after the atlas was announced. The check relies on this
    // being the same material the merging code gave the atlas to; a separate copy would have no
    // texture.
    auto material = ResourceMgr::Load<MergeUI::MergeUIMaterial>(AssetOwner(UIMgr::UIRoot()),
                                                                "Assets/Res/UI/Mat/Merge.asset");
    ASSERT_TRUE(material && material->material);
    EXPECT_EQ(material->material->Name(), "Merge");
    // Compares the texture object itself, not its pixels: sprite `ok` lies on the atlas page, so
    // its texture is that page.
    EXPECT_EQ(material->material->GetTexture("_AtlasTex"), atlas->GetSprite("ok")->Texture());
}

TEST_F(ServedUiContent, TracksAndTemplatesComeFromBundles) {
    TrackMgr::Init("Assets/Res/Track/list.asset");
    ASSERT_EQ(TrackMgr::Count(), 1u);
    // Tracks are found by file name without folder or extension: `Assets/Res/Track/Arc.asset`
    // becomes `Arc`.
    auto arc = TrackMgr::GetTrack("Arc");
    ASSERT_TRUE(arc);
    EXPECT_FLOAT_EQ(arc->TrackTime, 2);
    // The argument is a position on the curve, not seconds: 0.5 falls exactly on the middle key
    // and gives 3, although `TrackTime` is 2.
    EXPECT_NEAR(arc->Evaluate(0.5f).y, 3, 1e-4);
    // With a start and an end point the track also moves between them: halfway from x 0 to x 10 is
    // 5.
    EXPECT_NEAR(arc->Evaluate(0.5f, {0, 0, 0}, {10, 0, 0}).x, 5, 1e-4);

    auto holder = Engine::SceneObject::Create("holder");
    // The holder is inactive while the replacer is added and given its template, so the component
    // first becomes active with the reference already set.
    holder->SetActive(false);
    auto* replacer = holder->AddComponent<TemplateReplacer>();
    replacer->template_ = AssetRef("Assets/Res/Prefabs/Box.prefab");
    holder->SetActive(true);
    // No frame is stepped between activation and this check, so the template has to be loaded and
    // placed within `SetActive` itself.
    ASSERT_TRUE(replacer->IsLoaded());
    ASSERT_NE(replacer->TemplateGo(), nullptr);
    EXPECT_EQ(replacer->TemplateGo()->Parent(), holder.get());
    EXPECT_NE(replacer->TemplateGo()->FindChild("Inner"), nullptr);
    Engine::Destroy(holder.get());
}

// A sprite pack built by the content tool, its template loaded through the resource facade:
// the pack's texture comes from its reference, and its sprites are drawn in the first frame
// after the template is placed. The picture matches the one qvn-uishot renders from the same
// bundle after one frame.
TEST_F(ServedUiContent, SpritePackFromTheContentToolDrawsInTheFirstFrame) {
    if (std::string(QVN_UISHOT_TOOL).empty()) GTEST_SKIP() << "qvn-uishot not built";
    RegisterCoreComponentFields();  // as the client's start-up does
    Engine::Screen::SetSize(160, 80);
    // A frame at the new screen size, run before the template exists, so that the later step is
    // the template's first.
    m_loop->Step(1.0 / 60);
    auto placed = ResourceMgr::LoadSceneObject("Assets/Res/UI/Prefabs/Packed.prefab");
    ASSERT_TRUE(Engine::IsAlive(placed));
    auto* graphic = placed->FindChild("Pack")->GetComponent<UI::QvnSpriteGraphic>();
    ASSERT_TRUE(graphic && graphic->MQvnSpriteAsset);
    const auto& texture = graphic->MQvnSpriteAsset->TexSource();
    ASSERT_TRUE(Engine::IsAlive(texture)) << "the pack's texture through its reference";
    EXPECT_EQ(texture->Width(), 4);
    EXPECT_EQ(graphic->MainTexture(), texture);
    auto* label = placed->FindChild("Label")->GetComponent<UI::QvnRichText>();
    ASSERT_TRUE(label && label->GetFont()) << "the default font";
    // The only frame between placing the template and taking the picture. It pairs with `--frames
    // 1` in the tool call, so an extra step here would make the two pictures show different
    // moments.
    m_loop->Step(1.0 / 60);
    // The label's text is `[7#star] [7#star]`: 7 is the pack's id and `star` the tag of its sprite
    // group, written twice.
    ASSERT_EQ(label->SpriteTags().size(), 2u);
    auto* renderer = graphic->GetSceneObject()->GetComponent<Engine::CanvasRenderer>();
    ASSERT_TRUE(renderer);
    // The sprites are drawn by the pack's graphic and not by the label, so its mesh is the one
    // counted: 2 sprites with 4 corners each make 8 vertices.
    EXPECT_EQ(renderer->GetMesh().VertexCount(), 8u) << "both sprites in the first frame";
    const auto shot = m_dir->Path() / "facade.png";
    ASSERT_EQ(Engine::ImageCodec::WritePng(shot, Engine::UIRenderer::ScreenImage()), "");
    // Each pure white pixel adds 1. The pack's texture is filled with white, so its sprites show
    // up in this count.
    int white = 0;
    for (const auto& p : Engine::UIRenderer::ScreenImage().pixels)
        white += p.r == 255 && p.g == 255 && p.b == 255;
    // Two full sprites would cover 2 * 24 * 24 = 1152 pixels; the limit of 648 leaves room for
    // edges and scaling but still fails if only one sprite, at most about 576, is drawn.
    EXPECT_GE(white, 2 * 18 * 18) << "two sprites of about 24 x 24";

    const auto reference = m_dir->Path() / "reference.png";
    // Runs the tool and waits up to 60 seconds. A tool that cannot be started gives -1, which
    // differs from the expected 0. Each run writes to the same two output files, so read them
    // before the next run.
    auto run = [&](const std::vector<std::string>& argv) {
        QvnTest::ChildProcess p;
        if (!p.Start(argv, m_dir->Path() / "tool.out", m_dir->Path() / "tool.err")) return -1;
        return p.Wait(std::chrono::seconds(60));
    };
    // Fatal, because the comparison below needs this reference picture. Screen size and frame
    // count repeat the values used above and must change together with them.
    ASSERT_EQ(
        run({QVN_UISHOT_TOOL, "render", "--bundle", (s_suite->Package() / "AssetBundles/ui.ab").string(),
             "--asset=Assets/Res/UI/Prefabs/Packed.prefab", "--screen", "160x80", "--frames", "1", "--out",
             reference.string()}),
        0)
        << QvnTest::ReadFile(m_dir->Path() / "tool.err");
    EXPECT_EQ(run({QVN_UISHOT_TOOL, "compare", shot.string(), reference.string(), "--diff",
                   (m_dir->Path() / "diff.png").string()}),
              0)
        << QvnTest::ReadFile(m_dir->Path() / "tool.out");
    Engine::Destroy(placed.get());
}

}  // namespace
