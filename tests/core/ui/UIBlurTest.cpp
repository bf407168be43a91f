// Blurred backgrounds: the shared background's show, re-show, picture-less and hide steps,
// taps that close the top window, the per-template capture sizes, and a screen shot of a
// pop-up over a scene with a box blur standing in for the blur shader.
#include <gtest/gtest.h>

#include <any>

#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "core/Runtime/UI/Window/UIBlur.hpp"
#include "engine/TypeRegistry.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "engine/UI/Renderer.hpp"
#include "support/TestSupport.hpp"
#include "tests/core/ui/WindowTestSupport.hpp"

namespace {

using namespace Engine;
using namespace Qvn::UI;
using V = std::vector<std::string>;

// Tests two ways of putting a blurred picture behind a window: one background shared through the
// window manager, and a blur component inside a template. The fixture registers the blur shader
// and sends its blits to a filter on the CPU, which counts its calls so that a test can tell a new
// blur from a reused picture. It also registers a map type whose camera switch is logged as on or
// off. The screen size is set before a show wherever sizes are checked, because the capture
// textures are sized from it.
struct PopW : QvnTest::TestWindow {
    PopW() { PopPanelType(EPopPanelType::PopUp); }
};
// Empty, because it is reached by its registered name and its one operation is a lambda in the
// fixture.
struct MapStandIn {};

// Global because the blur rule is a plain function without access to the fixture, whose
// constructor sets it back to 0.
int g_blits = 0;

// A 3x3 box over the source, sampled at the destination's scale, in every channel.
void BoxBlur(const PixelImage& src, PixelImage& dst, const Material&) {
    ++g_blits;
    for (int y = 0; y < dst.height; ++y)
        for (int x = 0; x < dst.width; ++x) {
            // Maps a target pixel to its source pixel, multiplying first to keep precision: from
            // 2560 to 640 columns, x = 10 reads around 10 * 2560 / 640 = 40.
            const int cx = x * src.width / dst.width, cy = y * src.height / dst.height;
            int sum[4] = {0, 0, 0, 0}, n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int sx = cx + dx, sy = cy + dy;
                    // Neighbours outside the picture are left out of the count too, so a corner
                    // averages 4 samples and does not darken. The centre is inside, so n is at
                    // least 1 and the division is valid.
                    if (sx < 0 || sy < 0 || sx >= src.width || sy >= src.height) continue;
                    const Color32 c = src.At(sx, sy);
                    sum[0] += c.r, sum[1] += c.g, sum[2] += c.b, sum[3] += c.a;
                    ++n;
                }
            dst.At(x, y) = {static_cast<std::uint8_t>(sum[0] / n), static_cast<std::uint8_t>(sum[1] / n),
                            static_cast<std::uint8_t>(sum[2] / n), static_cast<std::uint8_t>(sum[3] / n)};
        }
}

struct BlurFixture : ::testing::Test {
    QvnTest::WindowScene scene;
    V mapCalls;
    BlurFixture() {
        Shader::Register("Qvn/post_process_stack/ScreenBlur", 3);
        // The rule is registered for pass -1, yet it runs for passes 0 and 1 alike, as the count
        // of four blits in the first test shows.
        UIRenderer::RegisterBlitRule("Qvn/post_process_stack/ScreenBlur", -1, BoxBlur);
        g_blits = 0;
        TypeRegistry::Register<MapStandIn>("Qvn.Map.MapMgr");
        TypeRegistry::AddAttribute("Qvn.Map.MapMgr", Qvn::AppShellSeam::ModuleAttribute("GameBasicScript"));
        // The lambda holds this fixture, so the destructor has to remove it before a later test
        // can call it. The argument must be a bool, or any_cast throws.
        TypeRegistry::AddStaticOperation("Qvn.Map.MapMgr", "SetCameraEnable",
                                         [this](const std::vector<std::any>& a) {
                                             mapCalls.push_back(std::any_cast<bool>(a.at(0)) ? "on" : "off");
                                         });
    }
    ~BlurFixture() override {
        UIRenderer::ClearRules();
        TypeRegistry::RemoveStaticOperations("Qvn.Map.MapMgr");
    }
    // The shared background as its template has it: a raw image and a mask image, a hub.
    UICommonBluredBackground* MakeBackground() {
        auto root = SceneObject::Create("Bg", Qvn::UIMgr::UIRoot());
        // Kept inactive until both image fields are assigned, so the background does not wake up
        // without them.
        root->SetActive(false);
        root->AddComponent<RectTransform>();
        root->AddComponent<Canvas>();
        root->AddComponent<Qvn::EventTriggerListener>();
        auto raw = SceneObject::Create("Raw", root.get());
        raw->AddComponent<RectTransform>();
        auto mask = SceneObject::Create("Mask", root.get());
        mask->AddComponent<RectTransform>();
        auto* bg = root->AddComponent<UICommonBluredBackground>();
        bg->m_ImageBluredBackground = raw->AddComponent<RawImage>();
        bg->m_ImageMask = mask->AddComponent<Engine::Image>();
        root->SetActive(true);
        return bg;
    }
    Camera* MainCamera() {
        auto o = SceneObject::Create("Main");
        o->SetTag("MainCamera");
        auto* cam = o->AddComponent<Camera>();
        cam->SetClearFlags(Camera::ClearFlags::SolidColor);
        // A plain green clear colour gives the capture a known content that blurring leaves
        // unchanged.
        cam->SetBackgroundColor({0, 1, 0, 1});
        return cam;
    }
};

TEST_F(BlurFixture, SharedBackgroundSteps) {
    Screen::SetSize(2560, 1440);
    MainCamera();
    auto* bg = MakeBackground();
    int shows = 0, hides = 0;
    // Both handlers write to locals of this test, so they are removed at its end; the events are
    // static and outlive it.
    auto sh = UICommonBluredBackground::OnShowUIBluredBackground().Add([&] { ++shows; });
    auto hh = UICommonBluredBackground::OnHideUIBluredBackground().Add([&] { ++hides; });
    // The pool is shared, so the check after Hide compares with this starting count and not with
    // zero.
    const int temporaries = RenderTexture::TemporaryInUse();

    int called = 0;
    bg->Show(true, [&] { ++called; });
    EXPECT_EQ(called, 1) << "the callback runs within the call";
    ASSERT_TRUE(bg->m_RenderTexture);
    // A quarter of the screen each way: 2560 / 4 = 640 and 1440 / 4 = 360.
    EXPECT_EQ(bg->m_RenderTexture->Width(), 640);
    EXPECT_EQ(bg->m_RenderTexture->Height(), 360);
    EXPECT_EQ(bg->m_ImageBluredBackground->Texture(), bg->m_RenderTexture);
    EXPECT_TRUE(bg->m_ImageBluredBackground->Enabled());
    EXPECT_TRUE(bg->m_ImageMask->Enabled());
    EXPECT_EQ(g_blits, 4) << "passes 0 and 1, twice";
    // Exact equality works despite the blur, as the average of equal pixels is that same pixel.
    EXPECT_EQ(bg->m_RenderTexture->Pixels().At(10, 10), (Color32{0, 255, 0, 255})) << "the camera's picture";
    EXPECT_EQ(shows, 1);
    // The map camera is switched off while the background is shown, and Hide switches it back on.
    EXPECT_EQ(mapCalls, V{"off"});

    // Shown again: the images on, the callback, no new blur, no event.
    const auto texture = bg->m_RenderTexture;
    bg->Show(true, [&] { ++called; });
    EXPECT_EQ(called, 2);
    EXPECT_EQ(bg->m_RenderTexture, texture);
    EXPECT_EQ(g_blits, 4);
    EXPECT_EQ(shows, 1);

    // Without its picture it stays shown.
    bg->HideBgWithoutCallBack();
    EXPECT_FALSE(bg->m_ImageBluredBackground->Enabled());
    EXPECT_FALSE(bg->m_ImageMask->Enabled());
    EXPECT_TRUE(bg->m_IsShow);
    EXPECT_EQ(hides, 0);
    bg->Hide();
    EXPECT_FALSE(bg->m_IsShow);
    EXPECT_EQ(bg->m_ImageBluredBackground->Texture(), nullptr);
    EXPECT_EQ(bg->m_RenderTexture, nullptr);
    EXPECT_EQ(RenderTexture::TemporaryInUse(), temporaries) << "the texture goes back to the pool";
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(mapCalls, (V{"off", "on"}));
    // A second Hide must do nothing: a repeated event or camera call would upset listeners that
    // pair shows with hides.
    bg->Hide();
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(mapCalls.size(), 2u);

    // A show without reblur on a hidden background: no blur, the images on.
    bg->Show(false, {});
    // Still the four blits of the first show, while the show event is raised as usual. The empty
    // callback is accepted.
    EXPECT_EQ(g_blits, 4);
    EXPECT_TRUE(bg->m_ImageMask->Enabled());
    EXPECT_EQ(shows, 2);
    bg->Hide();
    UICommonBluredBackground::OnShowUIBluredBackground().Remove(sh);
    UICommonBluredBackground::OnHideUIBluredBackground().Remove(hh);
}

TEST_F(BlurFixture, ManagerShowsTheBackgroundAndTapsCloseTheTop) {
    auto* bg = MakeBackground();
    WndMgr::SetCommonBlurredBackground(bg);
    auto data = [](const std::string& name) {
        auto o = SceneObject::Create(name, Qvn::UIMgr::UIRoot());
        o->AddComponent<RectTransform>();
        auto d = std::make_shared<UIData>();
        d->gameObject(o.get());
        return d;
    };
    // A pop-up needs no blur; a mask window does, and is shown once the picture is ready.
    auto pop = WndMgr::Show<PopW>("pop", data("pop"));
    EXPECT_FALSE(WndMgr::IsCommonBlurredBackgroundShown());
    struct MaskW : QvnTest::TestWindow {
        MaskW() { PopPanelType(EPopPanelType::Mask); }
    };
    auto masked = WndMgr::Show<MaskW>("masked", data("masked"));
    EXPECT_TRUE(WndMgr::IsCommonBlurredBackgroundShown());
    EXPECT_TRUE(masked->IsActive());

    // The background's tap handling is attached to this hub, so invoking its click stands for a
    // tap beside the window.
    auto* hub = bg->m_Listener.Get();
    ASSERT_NE(hub, nullptr);
    PointerEventData e(EventSystem::Current());
    masked->closeByBlur = false;
    hub->onClick().Invoke(bg->GetSceneObject(), e);
    EXPECT_EQ(WndMgr::GetTop(), masked) << "a window that does not allow it stays";
    Qvn::AppShellSeam::IsInNewbieFTE = true;
    masked->closeByBlur = true;
    // The window now allows closing, so the first-time flag alone keeps it open.
    hub->onClick().Invoke(bg->GetSceneObject(), e);
    EXPECT_EQ(WndMgr::GetTop(), masked) << "no taps during the first-time experience";
    Qvn::AppShellSeam::IsInNewbieFTE = false;
    // With both conditions met the tap closes the top window, and the pop-up below becomes the
    // top.
    hub->onClick().Invoke(bg->GetSceneObject(), e);
    EXPECT_EQ(WndMgr::GetTop(), pop);
    EXPECT_FALSE(WndMgr::IsCommonBlurredBackgroundShown()) << "no window left that needs it";
}

TEST_F(BlurFixture, TemplateBlurCaptureSizeAndMaterial) {
    Screen::SetSize(2560, 1440);
    auto o = SceneObject::Create("blur", scene.canvas.get());
    o->SetActive(false);
    o->AddComponent<RectTransform>();
    auto* image = o->AddComponent<Engine::Image>();
    auto* blur = o->AddComponent<UIBlur>();
    auto top = SceneObject::Create("top", scene.canvas.get());
    blur->m_TopShowObjs.emplace_back(top.get());
    o->SetActive(true);
    // The capture happens during activation, before any frame is stepped.
    ASSERT_TRUE(blur->m_RenderTexture);
    // An eighth of the screen each way, 2560 / 8 = 320 and 1440 / 8 = 180, so half the shared
    // background's width and height.
    EXPECT_EQ(blur->m_RenderTexture->Width(), 320);
    EXPECT_EQ(blur->m_RenderTexture->Height(), 180);
    // The listed objects and the blur's own image are off while the screen is captured, or they
    // would be part of the picture behind them. Both come back one frame later.
    EXPECT_FALSE(top->ActiveSelf());
    EXPECT_FALSE(image->Enabled());
    scene.Frames(1);
    EXPECT_TRUE(top->ActiveSelf());
    EXPECT_TRUE(image->Enabled());
    // Putting the texture on the shared default material would show it on other images too, so the
    // default must stay without one.
    EXPECT_NE(image->GetMaterial(), Material::DefaultUI()) << "the image's own material";
    EXPECT_EQ(image->GetMaterial()->MainTexture(), blur->m_RenderTexture);
    EXPECT_EQ(Material::DefaultUI()->MainTexture(), nullptr);
    EXPECT_NE(blur->m_Listener.Get(), nullptr);
    o->SetActive(false);
    // Disabling releases the texture, and the next activation has to capture again.
    EXPECT_EQ(blur->m_RenderTexture, nullptr);
}

TEST_F(BlurFixture, ScreenShotOfAPopUpOverABlurredScene) {
    Screen::SetSize(400, 300);
    scene.Rect(nullptr, "left", {0, 0, 200, 300})->GetComponent<Engine::Image>()->SetColor({1, 0, 0, 1});
    scene.Rect(nullptr, "right", {200, 0, 200, 300})->GetComponent<Engine::Image>()->SetColor({0, 0, 1, 1});
    // Draws the two halves once before the pop-up opens over them.
    scene.Frames(1);
    auto popup = SceneObject::Create("popup");
    popup->SetActive(false);
    popup->AddComponent<RectTransform>();
    // Above the scene's canvas, so the blurred picture covers the sharp one in the shot.
    popup->AddComponent<Canvas>()->SetSortingOrder(10);
    auto back = SceneObject::Create("back", popup.get());
    auto* rt = back->AddComponent<RectTransform>();
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({1, 1});
    rt->SetSizeDelta({0, 0});
    back->AddComponent<Engine::Image>();
    back->AddComponent<UIBlur>();
    popup->SetActive(true);
    // The blur's image stays off until a frame after its capture, so a shot taken right away would
    // show the sharp scene.
    scene.Frames(2);
    QvnTest::TempDir dir("blurshot");
    const auto path = dir / "popup.png";
    ASSERT_EQ(ImageCodec::WritePng(path, UIRenderer::RenderScreenNow()), "");
    auto shot = ImageCodec::DecodeFile(path);
    ASSERT_TRUE(shot);
    // Column 200 is the first blue one, so red there can come only from the blur. Columns 20 and
    // 380 are 180 pixels from the edge, too far for the colours to mix.
    const Color32 edge = shot->At(200, 150), left = shot->At(20, 150), right = shot->At(380, 150);
    EXPECT_GT(edge.r, 0);
    EXPECT_GT(edge.b, 0) << "red and blue mixed across the edge";
    EXPECT_GT(left.r, 200);
    EXPECT_LT(left.b, 50);
    EXPECT_GT(right.b, 200);
}

}  // namespace
