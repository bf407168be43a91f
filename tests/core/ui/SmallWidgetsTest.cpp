// Small widgets: the accordion, the list button, the arrow button, touches passing through,
// the skewed image's corners (vertices and pixels), and the renderer into a texture.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Runtime/UI/Component/Widgets/SmallWidgets.hpp"
#include "core/Runtime/UI/Component/Widgets/UiParticlePost.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "engine/UI/Material.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Screen.hpp"
#include "support/TestSupport.hpp"

namespace {

using namespace Engine;
using namespace Qvn::UI;

// Gives each test a 200 x 200 screen with a canvas, a raycaster and an event system, so widgets
// can be driven by taps as well as by direct calls.
struct Widgets : ::testing::Test {
    // Declared first and so destroyed last: the canvas and the log capture are gone before the
    // loop.
    Loop loop;
    std::shared_ptr<SceneObject> canvas;
    LogCapture log;
    Widgets() {
        Screen::SetSize(200, 200);
        // The pointer driver and the screen size are shared by all tests in the process, hence the
        // clearing here and again in the destructor.
        PointerDriver::Clear();
        canvas = SceneObject::Create("canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<GraphicRaycaster>();
        SceneObject::Create("es")->AddComponent<EventSystem>();
    }
    ~Widgets() override {
        DestroyImmediate(canvas.get());
        PointerDriver::Clear();
        Screen::ResetForTests();
    }
    // Returns a plain pointer while the local owner goes out of scope; the object lives on through
    // its parent, the canvas by default, and the pointer is good only as long as that is.
    SceneObject* Obj(const char* name, SceneObject* parent = nullptr) {
        auto o = SceneObject::Create(name, parent ? parent : canvas.get());
        o->AddComponent<RectTransform>();
        return o.get();
    }
    // Anchors and pivot are all at the bottom-left, so `x`, `y` is the lower left corner in the
    // parent and `w`, `h` the plain size: 50, 50, 100, 100 covers 50 to 150 both ways.
    template <class G = Image>
    G* Place(SceneObject* parent, const char* name, float x, float y, float w, float h,
             Color c = Color::White()) {
        SceneObject* o = Obj(name, parent);
        auto* rt = o->GetRectTransform();
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({0, 0});
        rt->SetPivot({0, 0});
        rt->SetSizeDelta({w, h});
        rt->SetAnchoredPosition({x, y});
        auto* g = o->AddComponent<G>();
        g->SetColor(c);
        return g;
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) loop.Step(1.0 / 60);
    }
};

TEST_F(Widgets, AccordionKeepsOneListOpen) {
    SceneObject* holder = Obj("accordion");
    auto* list = holder->AddComponent<DropDownList>();
    std::vector<SceneObject*> open, views, close;
    for (int i = 0; i < 3; ++i) {
        open.push_back(Obj("open"));
        views.push_back(Obj("view"));
        close.push_back(Obj("close"));
        // The three lists run in parallel: the same index in each gives one entry's open button,
        // list and close button.
        list->btnDropDowns.emplace_back(open.back());
        list->listViews.emplace_back(views.back());
        list->btnHideUps.emplace_back(close.back());
    }
    // Set before the first frame, in which the accordion reads its arrays and opens the default
    // entry.
    list->defaultListViewIndex = 1;
    Run(1);
    // Packs each entry into one number: 1 for the open button, 2 for the list, 4 for the close
    // button. An entry wrongly showing all three would read 7.
    auto state = [&] {
        std::vector<int> s;
        for (int i = 0; i < 3; ++i)
            s.push_back((open[static_cast<std::size_t>(i)]->ActiveSelf() ? 1 : 0) +
                        (views[static_cast<std::size_t>(i)]->ActiveSelf() ? 2 : 0) +
                        (close[static_cast<std::size_t>(i)]->ActiveSelf() ? 4 : 0));
        return s;
    };
    // 1: only the open button; 6: the list and its close button.
    EXPECT_EQ(state(), (std::vector<int>{1, 6, 1}));
    EXPECT_EQ(list->currentActiveIndex, 1);
    open[2]->GetComponent<Button>()->OnClick().Invoke();  // buttons were added where missing
    EXPECT_EQ(state(), (std::vector<int>{1, 1, 6}));
    EXPECT_EQ(list->currentActiveIndex, 2);
    // Closing the open entry opens no other one, and the index goes to -1 for "none".
    close[2]->GetComponent<Button>()->OnClick().Invoke();
    EXPECT_EQ(state(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(list->currentActiveIndex, -1);

    // Arrays of different lengths use the shortest; a default outside them opens nothing.
    SceneObject* other = Obj("uneven");
    auto* uneven = other->AddComponent<DropDownList>();
    // Lengths 2, 1 and 2 leave one usable entry, so the default index 1 is outside it although two
    // buttons exist.
    uneven->btnDropDowns = {Obj("a"), Obj("b")};
    uneven->listViews = {Obj("la")};
    uneven->btnHideUps = {Obj("ca"), Obj("cb")};
    uneven->defaultListViewIndex = 1;
    Run(1);
    EXPECT_EQ(uneven->EntryCount(), 1);
    EXPECT_EQ(uneven->currentActiveIndex, -1);
    EXPECT_FALSE(uneven->listViews[0]->ActiveSelf());
    // The capture has run since the fixture was built, so this total also covers the first
    // accordion; an error logged there would break it.
    EXPECT_EQ(log.Count(LogType::Error), 2u);
    uneven->ShowListView(1);  // past the entries: nothing
    EXPECT_EQ(uneven->currentActiveIndex, -1);
}

TEST_F(Widgets, ListButtonAndArrowButton) {
    SceneObject* b = Obj("btn");
    auto* button = b->AddComponent<Button>();
    auto* dd = b->AddComponent<BtnDropDown>();
    SceneObject* view = Obj("list");
    // Hidden at the start, so the first click has to show the list and the second to hide it
    // again.
    view->SetActive(false);
    dd->ListView = view;
    Run(1);
    button->OnClick().Invoke();
    EXPECT_TRUE(view->ActiveSelf());
    button->OnClick().Invoke();
    EXPECT_FALSE(view->ActiveSelf());

    // Without an arrow in the scene the gift button has no handler; with one, each click
    // turns it half a turn.
    SceneObject* lone = Obj("gift0");
    // This half must come before `IconArrow` is created, as the controller would otherwise find
    // the arrow.
    auto* loneButton = lone->AddComponent<Button>();
    auto* loneGift = lone->AddComponent<BtnGiftController>();
    Run(1);
    EXPECT_EQ(loneGift->Arrow(), nullptr);
    loneButton->OnClick().Invoke();
    // The arrow lies under an unrelated object, not under the gift button, so it has to be found
    // by searching the scene.
    SceneObject* arrow = Obj("IconArrow", Obj("deep"));
    SceneObject* g = Obj("gift");
    auto* giftButton = g->AddComponent<Button>();
    g->AddComponent<BtnGiftController>();
    Run(1);
    giftButton->OnClick().Invoke();
    EXPECT_NEAR(arrow->LocalEulerAngles().z, 180, 1e-3);
    giftButton->OnClick().Invoke();
    // After two half turns the angle may read 0 or 360; adding 360 and taking the remainder turns
    // both into 0.
    EXPECT_NEAR(std::fmod(arrow->LocalEulerAngles().z + 360, 360.0f), 0, 1e-3);
}

TEST_F(Widgets, TouchIgnoreLetsThePointerThrough) {
    auto* back = Place<Image>(canvas.get(), "back", 0, 0, 200, 200);
    // Placed after `back` and so on top of it; the tap at 100, 100 lies inside both images.
    auto* front = Place<Image>(canvas.get(), "front", 50, 50, 100, 100);
    int backClicks = 0, frontClicks = 0;
    back->GetSceneObject()->AddComponent<Button>()->OnClick().AddListener([&] { ++backClicks; });
    front->GetSceneObject()->AddComponent<Button>()->OnClick().AddListener([&] { ++frontClicks; });
    auto* ignore = front->GetSceneObject()->AddComponent<TouchIgnore>();
    Run(1);
    PointerDriver::Tap({100, 100});
    // The tap is played out over several frames, so its result is checked only after three.
    Run(3);
    EXPECT_EQ(backClicks, 1);
    EXPECT_EQ(frontClicks, 0);
    // The switch is flipped on the live component, with nothing added or rebuilt, and the next tap
    // already follows it: the front button takes the click and the back one stays at 1.
    ignore->isEnable = false;
    PointerDriver::Tap({100, 100});
    Run(3);
    EXPECT_EQ(frontClicks, 1);
    EXPECT_EQ(backClicks, 1);
}

TEST_F(Widgets, SkewedCornerInVerticesAndPixels) {
    auto* skew = Place<UISkewImage>(canvas.get(), "skew", 50, 50, 100, 100, {1, 0, 0, 1});
    Run(1);
    // Held by value, because the next frame rebuilds the mesh and the old corners are needed for
    // the comparison.
    const auto before = skew->GetCanvasRenderer()->GetMesh().Vertices();
    ASSERT_EQ(before.size(), 4u);
    // Moves the top-right corner from 150, 150 to 160, 155. The mesh follows only in the next
    // frame, hence the `Run` before reading it again.
    skew->SetOffsetRightTop({10, 5, 0});
    Run(1);
    const auto after = skew->GetCanvasRenderer()->GetMesh().Vertices();
    ASSERT_EQ(after.size(), 4u);
    // Bottom-left, top-left, top-right, bottom-right: only the third moves.
    for (std::size_t i = 0; i < 4; ++i) {
        const Vector3 d = after[i] - before[i];
        EXPECT_TRUE(d.ExactlyEquals(i == 2 ? Vector3{10, 5, 0} : Vector3{})) << i;
    }
    EXPECT_TRUE(skew->OffsetLeftButtom().ExactlyEquals({}));

    QvnTest::TempDir dir("skew");
    const auto path = (dir / "skew.png").string();
    ASSERT_EQ(ScreenCapture::CaptureScreenshot(path), "");
    auto img = ImageCodec::DecodeFile(path);
    ASSERT_TRUE(img);
    // Rows count up from the screen's bottom. The top edge now climbs to the right: at x 145,
    // y 153 lies inside the quad (the edge is at 150 + 5 * 95 / 100); the untouched corners stay.
    const Color32 red{255, 0, 0, 255};
    EXPECT_EQ(img->At(145, 153), red);
    EXPECT_NE(img->At(55, 153), red);   // near the unmoved top-left corner the edge is at 150
    // The right edge now runs from 150, 50 to 160, 155. At y 100 it is at about 154.8, so x 153 is
    // inside; at y 55 it is at about 150.5, so x 153 is outside.
    EXPECT_EQ(img->At(153, 100), red);  // the right edge leans out toward the top
    EXPECT_NE(img->At(153, 55), red);   // but not at the bottom
    EXPECT_EQ(img->At(52, 52), red);
}

TEST_F(Widgets, RendererIntoATextureBuildsDrawsAndTearsDown) {
    Run(1);
    auto* target = Place<Image>(canvas.get(), "target", 20, 20, 60, 60, {0, 1, 0, 1});
    SceneObject* showObject = Obj("shown");
    auto* shown = showObject->AddComponent<RawImage>();
    auto material = std::make_shared<Material>(std::make_shared<Shader>("UI/ParticlePost"), "effect");
    shown->SetMaterial(material);
    // Starts hidden, so that finding it active later proves the component switched it on.
    showObject->SetActive(false);
    SceneObject* host = Obj("post");
    host->AddComponent<Canvas>()->SetSortingOrder(7);
    // Kept inactive until the fields are filled in, because the component builds its camera,
    // canvas and texture as soon as it is activated; the checks after activation run without a
    // frame between.
    host->SetActive(false);
    auto* post = host->AddComponent<UiParticlePost>();
    post->DrawTargets = {target->GetRectTransform()};
    post->Img = shown;
    post->StrengthX = 0;
    post->StrengthY = 0;
    post->Alpha = 0;
    host->SetActive(true);
    ASSERT_NE(post->CacheCamera(), nullptr);
    ASSERT_NE(post->CacheCanvas(), nullptr);
    // The inner canvas takes over the host canvas's sorting order, for which 7 is an easily
    // recognised value.
    EXPECT_EQ(post->CacheCanvas()->SortingOrder(), 7);
    EXPECT_EQ(post->CacheCanvas()->GetSceneObject()->ChildCount(), 1u);  // the clone
    ASSERT_TRUE(post->Texture());
    // The texture has its own fixed width and does not follow the 200-pixel screen.
    EXPECT_EQ(post->Texture()->Width(), 1920);
    EXPECT_TRUE(showObject->ActiveSelf());
    EXPECT_EQ(shown->Texture(), post->Texture());
    Run(2);
    // The clone was drawn into the texture: some pixel is the target's green.
    const auto& px = post->Texture()->Pixels();
    // Loose limits instead of an exact colour, so small differences in drawing or blending do not
    // matter; one matching pixel is enough.
    bool green = false;
    for (const auto& p : px.pixels)
        if (p.g > 200 && p.r < 50 && p.a > 200) green = true;
    EXPECT_TRUE(green);
    // All strengths 0: the material is left alone; one above 0: all three are set.
    const int ix = Shader::PropertyToID("_IndensityX");
    EXPECT_FALSE(material->Properties().HasFloat(ix));
    // Only the alpha is raised. The X strength stays 0, so it is the property's presence on the
    // material, not its value, that shows it was written.
    post->Alpha = 0.5f;
    Run(1);
    EXPECT_TRUE(material->Properties().HasFloat(ix));
    EXPECT_FLOAT_EQ(material->GetFloat(ix), 0);
    EXPECT_FLOAT_EQ(material->GetFloat("_Alpha"), 0.5f);

    // A weak handle, taken while the camera can still be reached through the component: it can
    // tell that the object is gone without keeping it alive.
    std::weak_ptr<Object> cam = Weak(static_cast<Object*>(post->CacheCamera()->GetSceneObject()));
    // Deactivation alone must undo everything at once, as no frame is stepped before the checks.
    host->SetActive(false);
    EXPECT_FALSE(IsAlive(cam));
    EXPECT_EQ(post->CacheCanvas(), nullptr);
    EXPECT_FALSE(showObject->ActiveSelf());
    EXPECT_EQ(shown->Texture(), nullptr);
    // The render texture has to be handed back as well; a count above 0 would mean a temporary
    // texture is still held.
    EXPECT_EQ(RenderTexture::TemporaryInUse(), 0);
}

}  // namespace
