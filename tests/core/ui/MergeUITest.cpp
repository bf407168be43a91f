// UI mesh merging on a driven loop: the atlas registry and loader, merge order by hierarchy
// key (checked against python's sorted), holes, movement, the flag vectors, and a merged
// branch drawn like the same branch unmerged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/Runtime/MergeUI/MergeUIMgr.hpp"
#include "core/Runtime/MergeUI/MergeUIRender.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/Font.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Screen.hpp"
#include "support/TestSupport.hpp"

namespace {

using namespace Engine;
using Qvn::MergeUI::MergeImage;
using Qvn::MergeUI::MergeText;
using Qvn::MergeUI::MergeUIAtlasLoader;
using Qvn::MergeUI::MergeUIMgr;
using Qvn::MergeUI::MergeUIRender;
using Qvn::MergeUI::MergeUISetting;
using Qvn::MergeUI::MergeUISettingObj;
using QvnTest::PythonPath;
using QvnTest::TempDir;
using QvnTest::WriteFile;

// Makes one entry per atlas path, filled by position: the atlas path, the material path "Mat/"
// plus that path, the texture property to set, and the sprite that must be found in the atlas. The
// loader test below relies on all four.
std::shared_ptr<MergeUISetting> Setting(std::vector<std::string> atlasPaths) {
    auto s = std::make_shared<MergeUISetting>();
    for (auto& p : atlasPaths) s->_objList.push_back({p, "Mat/" + p, "_AtlasTex", "dot"});
    return s;
}

// Pixel i lies in column i % 8 and row i / 8, and an odd sum gives red: pixel 1 is red, pixel 9 (1
// + 1) is blue. Neither colour is black, so a drawn pixel can be told from the background.
std::shared_ptr<Texture2D> Checker(const char* name) {
    auto t = std::make_shared<Texture2D>(name, 8, 8);
    std::vector<Color32> px(64);
    for (int i = 0; i < 64; ++i)
        px[static_cast<std::size_t>(i)] =
            ((i / 8 + i % 8) % 2) ? Color32{250, 40, 40, 255} : Color32{30, 30, 220, 255};
    t->SetPixels32(px);
    return t;
}

TEST(MergeUIMgrTest, InitIndexesAtlasKeysAndStopsAtADuplicate) {
    LogCapture log;
    auto provider = [](const std::string&) { return std::make_shared<Material>(Shader::Find("UI/Default")); };
    EXPECT_TRUE(MergeUIMgr::Init(true, Setting({"UI/Atlas/Common.spriteatlas", "UI/Atlas/Bag.spriteatlas"}),
                                 provider));
    MergeUISettingObj obj;
    // The key is the file name without folder or extension, so "Bag" is found and
    // "Bag.spriteatlas" is not.
    EXPECT_TRUE(MergeUIMgr::CheckAtlas("Bag", obj));
    EXPECT_EQ(obj.atlasPath, "UI/Atlas/Bag.spriteatlas");
    EXPECT_FALSE(MergeUIMgr::CheckAtlas("Bag.spriteatlas", obj));

    // Same file name in another folder: Init fails there; what came before stays.
    EXPECT_FALSE(MergeUIMgr::Init(
        true, Setting({"UI/A/Common.spriteatlas", "UI/B/Common.spriteatlas", "UI/C/Hero.spriteatlas"}),
        provider));
    // The list already holds the second "Common" when Init gives up, while the lookup still
    // answers with the entry from UI/A. "Hero" comes after the duplicate and is not reached.
    EXPECT_EQ(MergeUIMgr::AtlasList(), (std::vector<std::string>{"Common", "Common"}));
    EXPECT_TRUE(MergeUIMgr::CheckAtlas("Common", obj));
    EXPECT_EQ(obj.atlasPath, "UI/A/Common.spriteatlas");
    EXPECT_FALSE(MergeUIMgr::CheckAtlas("Hero", obj));

    // Missing pieces are logged in debug mode only.
    struct Case {
        // A null line means that the case must log nothing at all.
        bool debug;
        bool withSetting, withProvider;
        const char* line;
    } cases[] = {
        {true, false, true, "[MergeUIMgr] MergeUISetting is null, pls check"},
        {true, true, false, "[MergeUIMgr] func is null, pls check"},
        {false, false, true, nullptr},
        {false, true, false, nullptr},
    };
    // The Init above left two keys behind. Each case must empty the list and still return true,
    // because a missing piece counts as nothing to merge and not as a failure.
    for (const auto& c : cases) {
        LogCapture capture;
        // The cast gives both arms of the conditional a common type, as a lambda and nullptr have
        // none.
        EXPECT_TRUE(MergeUIMgr::Init(c.debug, c.withSetting ? Setting({"a/X.spriteatlas"}) : nullptr,
                                     c.withProvider ? Qvn::MergeUI::MaterialProvider(provider) : nullptr));
        EXPECT_TRUE(MergeUIMgr::AtlasList().empty());
        if (c.line) {
            EXPECT_TRUE(capture.Contains(c.line)) << c.line;
        } else {
            EXPECT_TRUE(capture.Entries().empty());
        }
        // A capture of its own keeps the lines logged by Init apart from the one the lookup logs.
        // Whether the lookup logs depends on the debug flag given to the last Init.
        LogCapture check;
        EXPECT_FALSE(MergeUIMgr::CheckAtlas("X", obj));
        EXPECT_EQ(check.Contains("[MergeUIMgr] atlasList is null or empty pls check"), c.debug);
    }
}

// Registering an atlas is what drives the loader: it looks the atlas name up among the configured
// keys, asks the provider for the material at the configured path, then puts the texture of the
// configured sprite on the material's property.
TEST(MergeUIMgrTest, ARegisteredAtlasFeedsItsMaterial) {
    auto material = std::make_shared<Material>(Shader::Find("UI/Default"), "merge");
    std::vector<std::string> asked;
    bool give = true;
    // Holds references to this test's locals and is called on later registrations, so it must not
    // be reached once the test has ended; the last Init sees to that.
    auto provider = [&](const std::string& path) {
        asked.push_back(path);
        return give ? material : nullptr;
    };
    ASSERT_TRUE(MergeUIMgr::Init(true, Setting({"UI/Atlas/Common.spriteatlas"}), provider));
    auto tex = Checker("CommonTex");
    auto dot = std::make_shared<Sprite>("dot", tex, Rect{0, 0, 2, 2}, Vector2{});
    // Not configured: nothing asked, nothing set.
    SpriteAtlasManager::Register(std::make_shared<SpriteAtlas>("Other", std::vector{dot}));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(material->GetTexture("_AtlasTex"), nullptr);

    SpriteAtlasManager::Register(std::make_shared<SpriteAtlas>("Common", std::vector{dot}));
    EXPECT_EQ(asked, (std::vector<std::string>{"Mat/UI/Atlas/Common.spriteatlas"}));
    EXPECT_EQ(material->GetTexture("_AtlasTex"), tex);

    LogCapture log;
    // The texture is found through the sprite "dot", so an atlas without that sprite has none to
    // give and the loader logs it.
    SpriteAtlasManager::Register(
        std::make_shared<SpriteAtlas>("Common", std::vector<std::shared_ptr<Sprite>>{}));
    EXPECT_TRUE(log.Contains("[MergeUIAtlasLoader] atlas : Common not contains sprite dot, pls check"));
    // From here on the provider answers null, as it would for a material that cannot be loaded.
    give = false;
    SpriteAtlasManager::Register(std::make_shared<SpriteAtlas>("Common", std::vector{dot}));
    EXPECT_TRUE(
        log.Contains("[MergeUIAtlasLoader] material : Mat/UI/Atlas/Common.spriteatlas is null, pls check"));
    // The listener is there once, however often it is installed.
    MergeUIAtlasLoader::BasicInit();
    // A listener added once per call would ask the provider several times for the single
    // registration that follows.
    MergeUIAtlasLoader::BasicInit();
    asked.clear();
    SpriteAtlasManager::Register(std::make_shared<SpriteAtlas>("Common", std::vector{dot}));
    EXPECT_EQ(asked.size(), 1u);
    // Empties the static registry, so an atlas registered by a later test matches no key and does
    // not lead to the provider above.
    MergeUIMgr::Init(false, nullptr, nullptr);
}

// Adds a given number of vertices to the mesh of its graphic.
class Inflate : public Component, public IMeshModifier {
public:
    // Read when the graphic builds its mesh, so a change made after that needs SetVerticesDirty on
    // the graphic to take effect.
    int extra = 0;
    void ModifyMesh(VertexHelper& vh) override {
        // Adds vertices without triangles: the vertex count grows while nothing more is drawn.
        for (int i = 0; i < extra; ++i) vh.AddVert({0, 0, 0}, Color32{255, 255, 255, 255}, {});
    }
};

// One camera and one canvas on a 200 x 100 screen. Tests build a branch below the canvas, fill it
// with graphics and step the loop; a change may be marked in one frame and combined in the next,
// so most checks wait at least two frames.
struct MergeFixture : ::testing::Test {
    Loop loop;
    std::shared_ptr<SceneObject> camObj, canvasObj;
    Camera* cam = nullptr;
    std::shared_ptr<Texture2D> atlas = Checker("atlas");
    std::shared_ptr<Sprite> sprite = std::make_shared<Sprite>("dot", atlas, Rect{0, 0, 8, 8}, Vector2{});
    std::shared_ptr<Material> material = std::make_shared<Material>(Shader::Find("UI/Default"), "merge");

    MergeFixture() {
        Log::SetConsole(false);
        Screen::SetSize(200, 100);
        material->SetMainTexture(atlas);
        camObj = SceneObject::Create("cam");
        cam = camObj->AddComponent<Camera>();
        cam->SetOrthographic(true);
        // Half the visible height: 2 * 50 units fall on 100 pixels, so one UI unit is one pixel
        // and the rects in the tests can be read as pixels.
        cam->SetOrthographicSize(50);
        cam->SetClearFlags(Camera::ClearFlags::SolidColor);
        cam->SetBackgroundColor({0, 0, 0, 1});
        camObj->SetPosition({0, 0, -10});
        canvasObj = SceneObject::Create("canvas");
        canvasObj->AddComponent<RectTransform>();
        auto* canvas = canvasObj->AddComponent<Canvas>();
        canvas->SetRenderMode(Canvas::RenderMode::ScreenSpaceCamera);
        canvas->SetWorldCamera(cam);
        canvas->SetPlaneDistance(5);
    }
    ~MergeFixture() override {
        // Screen size and console output are global, so both are put back for the tests that
        // follow.
        Screen::ResetForTests();
        Log::SetConsole(true);
    }
    // Anchors and pivot sit at the bottom-left corner, so r is read as an offset from the parent's
    // lower left corner and a size. The returned pointer does not own the node and goes stale once
    // the node or a parent is destroyed.
    SceneObject* Node(SceneObject* parent, const std::string& name, Rect r = {0, 0, 10, 10}) {
        auto o = SceneObject::Create(name, parent);
        auto* rt = o->AddComponent<RectTransform>();
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({0, 0});
        rt->SetPivot({0, 0});
        rt->SetAnchoredPosition(r.Position());
        rt->SetSizeDelta(r.Size());
        return o.get();
    }
    // Images use the same material that Branch gives the render, so a merged and an unmerged
    // branch sample the same texture.
    MergeImage* ImageAt(SceneObject* parent, const std::string& name, Rect r, Color c = Color::White()) {
        auto* img = Node(parent, name, r)->AddComponent<MergeImage>();
        img->SetSprite(sprite);
        img->SetMaterial(material);
        img->SetColor(c);
        return img;
    }
    // A full-size branch below the canvas, with or without a render.
    SceneObject* Branch(bool merged) {
        // Same size as the screen and placed at its corner, so children's rects are also screen
        // positions. Without a render, GetComponent<MergeUIRender> on the result gives null.
        SceneObject* b = Node(canvasObj.get(), "branch", {0, 0, 200, 100});
        if (merged) b->AddComponent<MergeUIRender>()->m_material = material;
        return b;
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) loop.Step(1.0 / 60);
    }
    PixelImage Shot() {
        // Matches the screen size, and starts in the same opaque black the camera clears to, which
        // the pixel count in the drawing test takes as unlit.
        PixelImage img(200, 100, Color32{0, 0, 0, 255});
        UIRenderer::RenderCamera(*cam, img);
        return img;
    }
    static std::vector<std::string> Keys(const MergeUIRender& r) {
        // Listed in merge order, which is also the order in which the graphics are drawn.
        std::vector<std::string> out;
        for (auto* m : r.MergeMeshes()) out.push_back(m->Path());
        return out;
    }
};

TEST_F(MergeFixture, GraphicsMergeInTheOrderOfTheirHierarchyKeys) {
    SceneObject* branch = Branch(true);
    auto* render = branch->GetComponent<MergeUIRender>();
    // A tree with more than ten siblings on a level; half the graphics exist from the start.
    std::mt19937 rng(7);
    std::vector<SceneObject*> groups;
    for (int g = 0; g < 4; ++g) groups.push_back(Node(branch, "g" + std::to_string(g)));
    std::vector<std::pair<SceneObject*, int>> later;
    for (int g = 0; g < 4; ++g)
        for (int i = 0; i < 13; ++i) {
            // Groups 0 and 2 start with the 7 even places and groups 1 and 3 with the 6 odd ones,
            // which makes 26 graphics now and 26 later.
            if ((i + g) % 2 == 0)
                ImageAt(groups[static_cast<std::size_t>(g)], "i", {static_cast<float>(i), 0, 4, 4});
            else
                later.push_back({groups[static_cast<std::size_t>(g)], i});
        }
    Run(3);
    EXPECT_EQ(render->PendingCount(), 0u);
    ASSERT_EQ(render->MergeMeshes().size(), 26u);
    // The rest made at run time, in a shuffled order, each at its place among its siblings.
    std::shuffle(later.begin(), later.end(), rng);
    // A new node is added as the last sibling, so it has to be moved before the next Run: the key
    // is taken when the graphic starts, and a later move would not change it.
    for (auto [parent, index] : later) {
        auto* img = ImageAt(parent, "late", {static_cast<float>(index), 0, 4, 4});
        img->GetSceneObject()->SetSiblingIndex(index);
    }
    Run(1);
    EXPECT_EQ(render->PendingCount(), 0u);
    const auto keys = Keys(*render);
    ASSERT_EQ(keys.size(), 52u);
    // Keys are fixed when a graphic starts, so compare against python's ordinal sort of them.
    TempDir dir("mergeui");
    std::string joined;
    // One key per line. The script splits at white space, so the comparison holds as long as no
    // key contains any.
    for (const auto& k : keys) joined += k + "\n";
    WriteFile(dir / "keys.txt", joined);
    const std::string cmd = PythonPath() +
                            " -c \"import sys; print(' '.join(sorted(open(sys.argv[1]).read().split())))\" " +
                            (dir / "keys.txt").string();
    std::string sorted;
    // If the pipe cannot be opened, the text stays empty and the comparison below fails instead of
    // passing unnoticed.
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        while (std::size_t n = fread(buf, 1, sizeof buf, p)) sorted.append(buf, n);
        ASSERT_EQ(pclose(p), 0);
    }
    std::string ours;
    for (const auto& k : keys) ours += (ours.empty() ? "" : " ") + k;
    // Python's print ends its output with a newline, hence the one added here.
    EXPECT_EQ(ours + "\n", sorted);

    // A key equal to a listed one goes after it: the first graphic moved away keeps its key,
    // a new one takes its old place.
    auto* first = render->MergeMeshes().front();
    const std::string firstKey = first->Path();
    // In group 0 the late images took odd places, so child 0 is still the image made at the start
    // and owns the first key.
    SceneObject* firstObj = groups[0]->GetChild(0);
    firstObj->SetParent(groups[3], false);
    auto* again = ImageAt(groups[0], "again", {0, 0, 4, 4});
    // Done before the new image starts, so that it works out the same key as the image that has
    // left.
    again->GetSceneObject()->SetAsFirstSibling();
    Run(2);
    EXPECT_EQ(again->Path(), firstKey);
    ASSERT_GE(render->MergeMeshes().size(), 2u);
    EXPECT_EQ(render->MergeMeshes()[0], first);
    EXPECT_EQ(render->MergeMeshes()[1], static_cast<Qvn::MergeUI::IMergeMesh*>(again));
}

TEST_F(MergeFixture, DisabledGraphicsLeaveHolesAndAllDisabledSwitchTheRendererOff) {
    SceneObject* branch = Branch(true);
    auto* render = branch->GetComponent<MergeUIRender>();
    MergeImage* imgs[3] = {ImageAt(branch, "a", {0, 0, 10, 10}), ImageAt(branch, "b", {20, 0, 10, 10}),
                           ImageAt(branch, "c", {40, 0, 10, 10})};
    Run(3);
    ASSERT_NE(render->CombinedMesh(), nullptr);
    // Each image is one quad of 4 vertices.
    EXPECT_EQ(render->CombinedMesh()->VertexCount(), 12u);
    EXPECT_TRUE(render->MeshRender()->Enabled());
    EXPECT_FALSE(render->IsMarkDirty());
    // Whatever a graphic is, its vertices carry the image flag in uv1.
    for (const auto& uv : render->CombinedMesh()->UVs(1)) EXPECT_TRUE((uv == Vector4{0, 1, 0, 0}));

    imgs[1]->SetEnabled(false);
    Run(2);
    EXPECT_EQ(render->CombinedMesh()->VertexCount(), 8u);
    const auto& v = render->CombinedMesh()->Vertices();
    // Vertices 0 and 4 are the same corner of the first and second quad: 0 - 40 = -40. With b
    // still in the mesh the difference would be -20.
    EXPECT_NEAR(v[0].x - v[4].x, -40, 1e-3);  // a and c remain, in order
    // One is switched off through its object and the other through its component; both ways must
    // take a graphic out of the mesh.
    imgs[0]->GetSceneObject()->SetActive(false);
    imgs[2]->SetEnabled(false);
    Run(2);
    EXPECT_FALSE(render->MeshRender()->Enabled());
    // The old vertices remain, so it is the disabled renderer that keeps them off the screen.
    EXPECT_EQ(render->CombinedMesh()->VertexCount(), 8u);  // the previous content stays
    imgs[1]->SetEnabled(true);
    Run(2);
    EXPECT_TRUE(render->MeshRender()->Enabled());
    EXPECT_EQ(render->CombinedMesh()->VertexCount(), 4u);

    // Destroyed while listed: dropped at the next combine.
    Destroy(imgs[1]->GetSceneObject());
    Run(2);
    // These are a and c: disabled graphics stay listed, so the list can be longer than what is
    // drawn, and here nothing is.
    EXPECT_EQ(render->MergeMeshes().size(), 2u);
    EXPECT_FALSE(render->MeshRender()->Enabled());
}

TEST_F(MergeFixture, MovementRebuildsOnceAndTinyChangesNotAtAll) {
    SceneObject* branch = Branch(true);
    auto* render = branch->GetComponent<MergeUIRender>();
    // The steps below move this parent and not the label, so the label has to notice movement that
    // leaves its own local position unchanged.
    SceneObject* holder = Node(branch, "holder", {0, 0, 50, 50});
    auto* text = Node(holder, "label", {0, 0, 80, 20})->AddComponent<MergeText>();
    text->SetFont(std::make_shared<FixedFont>("fixed"));
    text->SetText("ab");
    text->SetMaterial(material);
    Run(3);
    // Held by reference through all the steps, so the render has to refill the same mesh object
    // and not replace it.
    const auto& mesh = *render->CombinedMesh();
    ASSERT_EQ(mesh.VertexCount(), 8u);
    for (const auto& uv : mesh.UVs(1)) EXPECT_TRUE((uv == Vector4{1, 0, 0, 0}));
    // Copied as numbers, because the mesh behind the reference changes with every rebuild.
    const float x0 = mesh.Vertices()[0].x, y0 = mesh.Vertices()[0].y;

    struct Step {
        Vector3 move;
        bool rebuilds;
    } steps[] = {{{15, 0, 0}, true}, {{1e-7f, 0, 0}, false}, {{0, -4, 0}, true}, {{0, 0, 0}, false}};
    for (const auto& s : steps) {
        holder->SetLocalPosition(holder->LocalPosition() + s.move);
        // The render's late update runs before the text's here: the text's watch marks it in
        // this frame, the render combines in the next, and nothing more follows.
        Run(1);
        // Marked after the first frame for a real move only. The next two frames must both end
        // unmarked, which shows that one move causes one rebuild and does not mark the text again.
        EXPECT_EQ(render->IsMarkDirty(), s.rebuilds) << s.move.x << "," << s.move.y;
        Run(1);
        EXPECT_FALSE(render->IsMarkDirty());
        Run(1);
        EXPECT_FALSE(render->IsMarkDirty());
    }
    // The moves add up to 15 in x and -4 in y. They show in the vertices themselves, so the
    // label's place below the render is written into the mesh.
    EXPECT_NEAR(mesh.Vertices()[0].x - x0, 15, 1e-3);
    EXPECT_NEAR(mesh.Vertices()[0].y - y0, -4, 1e-3);
}

TEST_F(MergeFixture, WithoutARenderGraphicsDrawThroughTheirCanvasRendererWithTheFlag) {
    SceneObject* branch = Branch(false);
    auto* img = ImageAt(branch, "img", {0, 0, 10, 10});
    auto* text = Node(branch, "txt", {0, 20, 80, 20})->AddComponent<MergeText>();
    text->SetFont(std::make_shared<FixedFont>("fixed"));
    text->SetText("x");
    Run(2);
    struct Case {
        Graphic* g;
        Vector4 flag;
    } cases[] = {{img, {0, 1, 0, 0}}, {text, {1, 0, 0, 0}}};
    for (const auto& c : cases) {
        // No render is above these graphics, so each fills its own canvas renderer with one quad,
        // carrying the flag it would also have in a merged mesh.
        const Mesh& m = c.g->GetSceneObject()->GetComponent<CanvasRenderer>()->GetMesh();
        ASSERT_EQ(m.VertexCount(), 4u);
        for (const auto& uv : m.UVs(1)) EXPECT_TRUE(uv == c.flag);
    }
    // The texture is the material's, not the sprite's or the font's.
    EXPECT_EQ(img->MainTexture(), atlas);
    EXPECT_EQ(text->MainTexture(), Graphic::WhiteTexture());
}

TEST_F(MergeFixture, AMergedBranchDrawsLikeTheSameBranchUnmerged) {
    TempDir dir("mergeui-png");
    // Indexed by the loop's bool: 0 is the plain branch, 1 the merged one.
    PixelImage shots[2];
    for (bool merged : {false, true}) {
        SceneObject* branch = Branch(merged);
        ImageAt(branch, "back", {10, 10, 120, 70}, {0.9f, 0.9f, 0.9f, 1});
        SceneObject* group = Node(branch, "group", {30, 20, 100, 60});
        // Translucent over "back" and partly covered by "b", so a wrong merge order would change
        // the blended colours.
        ImageAt(group, "a", {0, 0, 40, 40}, {1, 1, 1, 0.6f});
        ImageAt(group, "b", {25, 15, 40, 30}, {0.2f, 1, 0.4f, 1});
        // The turn makes a plain offset insufficient: the merged vertices need the group's
        // rotation as well.
        group->SetLocalEulerAngles({0, 0, 10});
        Run(4);
        auto* render = branch->GetComponent<MergeUIRender>();
        if (merged) {
            // Back, a and b at 4 vertices each. This proves that the merge took place before its
            // picture is compared.
            ASSERT_EQ(render->CombinedMesh()->VertexCount(), 12u);
        }
        shots[merged] = Shot();
        ASSERT_EQ(ImageCodec::WritePng(dir / (merged ? "merged.png" : "plain.png"), shots[merged]), "");
        // Removed, with a frame to take effect, so that the plain branch does not appear in the
        // merged shot.
        Destroy(branch);
        Run(1);
    }
    std::string error;
    const auto plainPng = ImageCodec::DecodeFile(dir / "plain.png", &error);
    const auto mergedPng = ImageCodec::DecodeFile(dir / "merged.png", &error);
    ASSERT_TRUE(plainPng && mergedPng) << error;
    const PixelImage& plain = *plainPng;
    const PixelImage& merged = *mergedPng;
    long differing = 0, lit = 0;
    for (std::size_t i = 0; i < plain.pixels.size(); ++i) {
        differing += plain.pixels[i] == merged.pixels[i] ? 0 : 1;
        lit += plain.pixels[i] == Color32{0, 0, 0, 255} ? 0 : 1;
    }
    // "back" alone covers 120 * 70 = 8400 pixels, so two empty pictures cannot pass as equal.
    EXPECT_GT(lit, 5000);
    EXPECT_EQ(differing, 0);
}

TEST_F(MergeFixture, RefusedCombinesKeepThePreviousMeshAndMovedGraphicsLeaveTheirRender) {
    SceneObject* branch = Branch(true);
    auto* render = branch->GetComponent<MergeUIRender>();
    auto* img = ImageAt(branch, "big", {0, 0, 10, 10});
    auto* inflate = img->GetSceneObject()->AddComponent<Inflate>();
    // 60000 extra, 4 of the image's own and 4 of "small" make 60008, still within the 65536
    // vertices that 16-bit indices can address.
    inflate->extra = 60000;
    ImageAt(branch, "small", {20, 0, 10, 10});
    Run(3);
    ASSERT_EQ(render->CombinedMesh()->VertexCount(), 60008u);
    {
        LogCapture log;
        // Now 65600 + 4 + 4 = 65608, above 65536. The combine is refused as a whole and the mesh
        // keeps its 60008 vertices.
        inflate->extra = 65600;
        img->SetVerticesDirty();
        Run(2);
        EXPECT_TRUE(log.Contains("do not fit 16-bit indices"));
        EXPECT_EQ(render->CombinedMesh()->VertexCount(), 60008u);
    }
    inflate->extra = 0;
    img->SetVerticesDirty();
    Run(2);
    // Two plain quads: a refusal does not block later combines once the content fits again.
    EXPECT_EQ(render->CombinedMesh()->VertexCount(), 8u);

    // Handed to another render: drawn there only.
    SceneObject* other = Node(canvasObj.get(), "other", {0, 0, 200, 100});
    auto* second = other->AddComponent<MergeUIRender>();
    Run(1);
    // The image stays a child of the first branch, so which render draws it is decided by this
    // call and not by its parent alone. "small" is left behind with 4 vertices.
    img->SetMergeUIRender(second);
    Run(2);
    EXPECT_EQ(render->CombinedMesh()->VertexCount(), 4u);
    EXPECT_EQ(second->CombinedMesh()->VertexCount(), 4u);
    EXPECT_EQ(img->GetMergeUIRender(), second);
}

}  // namespace
