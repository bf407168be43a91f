// Screens, cameras and canvases: placement of root canvases, scalers, groups and the
// screen-point conversions through each kind of camera.
#include <gtest/gtest.h>

#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"

namespace {

using namespace Engine;

// Screen settings are static and outlive a test, so they are reset on both sides: before, so that
// the defaults hold (a width of 1920), and after, so that no size leaks into other tests.
struct CanvasFixture : ::testing::Test {
    Loop loop;
    CanvasFixture() { Screen::ResetForTests(); }
    ~CanvasFixture() override { Screen::ResetForTests(); }

    // Adds the RectTransform before the Canvas and returns a raw pointer. The local shared_ptr
    // ends here, so the tests rely on the scene or the parent to keep the object.
    static Canvas* MakeCanvas(const char* name, SceneObject* parent = nullptr) {
        auto o = SceneObject::Create(name, parent);
        o->AddComponent<RectTransform>();
        return o->AddComponent<Canvas>();
    }
    // Anchors and pivot keep their defaults, which place the rect's centre at pos from the
    // parent's centre. In an 800 x 600 canvas, pos {200, 100} puts the centre at {600, 400}.
    static RectTransform* MakeRect(SceneObject* parent, Vector2 size, Vector2 pos = {}) {
        auto o = SceneObject::Create("rect", parent);
        auto* rt = o->AddComponent<RectTransform>();
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition(pos);
        return rt;
    }
};

TEST_F(CanvasFixture, ScreenSettingsAreCheckedWhenSet) {
    LogCapture log;
    EXPECT_EQ(Screen::Width(), 1920);
    EXPECT_FALSE(Screen::SetSize(0, 100));
    // One above the limit, and zero above, are refused with one error each, which makes the count
    // of 2.
    EXPECT_FALSE(Screen::SetSize(100, Screen::kMaxSide + 1));
    EXPECT_EQ(log.Count(LogType::Error), 2u);
    EXPECT_TRUE(Screen::SetSize(800, 600));
    EXPECT_EQ(Screen::SafeArea(), (Rect{0, 0, 800, 600}));
    // The area is cut to the screen: x runs from -10 to 890 and becomes 0 to 800, while y from 30
    // to 530 already fits and stays.
    Screen::SetSafeArea({-10, 30, 900, 500});
    EXPECT_EQ(Screen::SafeArea(), (Rect{0, 30, 800, 500}));
    EXPECT_FALSE(Screen::SetDpi(0));
    // NaN compares false with everything, so a plain "not above zero" test written as dpi <= 0
    // would let it through.
    EXPECT_FALSE(Screen::SetDpi(NAN));
    struct Case {
        const char* text;
        bool ok;
        int w, h;
    };
    // The accepted form is two positive numbers joined by a lower-case x with nothing after them.
    // A missing side, a sign, a third part and an oversized side are all refused.
    const Case cases[] = {{"1920x1080", true, 1920, 1080}, {"1x1", true, 1, 1},    {"1920X1080", false, 0, 0},
                          {"1920x", false, 0, 0},          {"-5x10", false, 0, 0}, {"99999x10", false, 0, 0},
                          {"12x34x5", false, 0, 0},        {"", false, 0, 0}};
    for (const auto& c : cases) {
        const auto got = Screen::ParseSize(c.text);
        EXPECT_EQ(got.has_value(), c.ok) << c.text;
        if (got && c.ok) {
            EXPECT_EQ(*got, std::make_pair(c.w, c.h)) << c.text;
        }
    }
}

TEST_F(CanvasFixture, OverlayCanvasCoversTheScreenAndFollowsItsScaler) {
    Screen::SetSize(1280, 720);
    Canvas* canvas = MakeCanvas("ui");
    auto* rt = canvas->GetRectTransform();
    EXPECT_EQ(rt->GetRect().Size(), (Vector2{1280, 720}));
    // The position is that of the centre, half of 1280 x 720, not of a corner.
    EXPECT_EQ(canvas->GetSceneObject()->Position(), (Vector3{640, 360, 0}));
    auto* corner = MakeRect(canvas->GetSceneObject(), {100, 100});
    // With both anchors and the pivot at {1, 1} and no offset, the rect's top-right corner sits on
    // the canvas's. Index 2 of the world corners is that corner, and it should stay on the
    // screen's corner at any scale.
    corner->SetAnchorMin({1, 1});
    corner->SetAnchorMax({1, 1});
    corner->SetPivot({1, 1});
    EXPECT_EQ(corner->GetWorldCorners()[2], (Vector3{1280, 720, 0}));

    auto* scaler = canvas->GetSceneObject()->AddComponent<CanvasScaler>();
    scaler->SetUiScaleMode(CanvasScaler::ScaleMode::ScaleWithScreenSize);
    scaler->SetReferenceResolution({1920, 1080});
    struct Case {
        CanvasScaler::ScreenMatchMode mode;
        float match;
        Vector2 screen;
        float factor;
    };
    using M = CanvasScaler::ScreenMatchMode;
    // The reference is 1920 x 1080, so a 960 x 1080 screen has ratios of 0.5 for width and 1 for
    // height. Match 0 takes the width, 1 the height, and 0.5 the geometric mean, sqrt(0.5 * 1) =
    // 0.707, not the average 0.75. Expand takes the smaller ratio and Shrink the larger. In the
    // last row the ratios are 2 and 1.5, so Expand gives 1.5.
    const Case cases[] = {
        {M::MatchWidthOrHeight, 0, {960, 1080}, 0.5f},
        {M::MatchWidthOrHeight, 1, {960, 1080}, 1.0f},
        {M::MatchWidthOrHeight, 0.5f, {960, 1080}, std::sqrt(0.5f)},
        {M::Expand, 0, {960, 1080}, 0.5f},
        {M::Shrink, 0, {960, 1080}, 1.0f},
        {M::Expand, 0, {3840, 1620}, 1.5f},
    };
    for (const auto& c : cases) {
        scaler->SetScreenMatchMode(c.mode);
        scaler->SetMatchWidthOrHeight(c.match);
        // The screen size is an argument here, so these cases leave the real screen at 1280 x 720.
        EXPECT_NEAR(scaler->ComputeScaleFactor(c.screen), c.factor, 1e-5);
    }
    scaler->SetScreenMatchMode(M::Expand);
    Screen::SetSize(960, 1080);
    // The new size and factor are checked on the canvas after a loop step has run.
    loop.Step(0.016);
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 0.5f);
    // The rect is measured in canvas units: 960 / 0.5 = 1920 and 1080 / 0.5 = 2160. The scale of
    // 0.5 brings it back to screen pixels.
    EXPECT_EQ(rt->GetRect().Size(), (Vector2{1920, 2160}));
    EXPECT_EQ(canvas->GetSceneObject()->LocalScale(), (Vector3{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(corner->GetWorldCorners()[2], (Vector3{960, 1080, 0}));
    // A nested canvas takes the root's factor; its sorting order counts only with override.
    Canvas* inner = MakeCanvas("inner", canvas->GetSceneObject());
    canvas->SetSortingOrder(3);
    inner->SetSortingOrder(7);
    EXPECT_FALSE(inner->IsRootCanvas());
    EXPECT_EQ(inner->RootCanvas(), canvas);
    EXPECT_FLOAT_EQ(inner->ScaleFactor(), 0.5f);
    EXPECT_EQ(inner->EffectiveSortingOrder(), 3);
    inner->SetOverrideSorting(true);
    EXPECT_EQ(inner->EffectiveSortingOrder(), 7);
}

TEST_F(CanvasFixture, ScreenPointsThroughOverlayOrthographicAndPerspectiveCameras) {
    Screen::SetSize(800, 600);
    auto camObj = SceneObject::Create("cam");
    // Camera::Main is expected to find the camera with this tag.
    camObj->SetTag("MainCamera");
    auto* cam = camObj->AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(), cam);
    camObj->SetPosition({0, 0, -10});

    // Both projections have to meet the same expectations, so nothing in the loop may depend on
    // how size changes with depth.
    for (bool ortho : {true, false}) {
        cam->SetOrthographic(ortho);
        cam->SetOrthographicSize(3);
        // World and screen round trips.
        const Vector3 w{1.5f, -0.5f, 4};
        const Vector3 s = cam->WorldToScreenPoint(w);
        // The z of a screen point is the distance in front of the camera, 4 - (-10) = 14.
        // ScreenToWorldPoint needs it to get back to the same world point.
        EXPECT_NEAR(s.z, 14, 1e-3);
        EXPECT_EQ(cam->ScreenToWorldPoint(s), w);
        EXPECT_EQ(cam->WorldToViewportPoint({0, 0, 0}), (Vector3{0.5f, 0.5f, 10}));
        // {400, 300} is the middle of the screen, so the ray runs straight along the view
        // direction.
        const Ray ray = cam->ScreenPointToRay({400, 300, 0});
        EXPECT_EQ(ray.direction, (Vector3{0, 0, 1}));

        // A camera canvas fills the view at its plane distance.
        Canvas* canvas = MakeCanvas(ortho ? "ortho" : "persp");
        canvas->SetRenderMode(Canvas::RenderMode::ScreenSpaceCamera);
        canvas->SetWorldCamera(cam);
        canvas->SetPlaneDistance(5);
        auto* rt = canvas->GetRectTransform();
        EXPECT_EQ(rt->GetRect().Size(), (Vector2{800, 600}));
        const auto corners = rt->GetWorldCorners();
        EXPECT_EQ(RectTransformUtility::WorldToScreenPoint(cam, corners[0]), (Vector2{0, 0}));
        EXPECT_EQ(RectTransformUtility::WorldToScreenPoint(cam, corners[2]), (Vector2{800, 600}));
        // The centre lands on screen point {600, 400} and the button spans x 550 to 650 and y 375
        // to 425. So {560, 380} is inside and {660, 380} is outside.
        auto* button = MakeRect(canvas->GetSceneObject(), {100, 50}, {200, 100});
        Vector2 local;
        ASSERT_TRUE(
            RectTransformUtility::ScreenPointToLocalPointInRectangle(*button, {600, 400}, cam, local));
        EXPECT_NEAR(local.x, 0, 1e-2);  // canvas units, through float world coordinates
        EXPECT_NEAR(local.y, 0, 1e-2);
        EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(*button, {560, 380}, cam));
        EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(*button, {660, 380}, cam));
        // Removes this pass's canvas, so the next one starts with the camera alone.
        DestroyImmediate(canvas->GetSceneObject());
    }

    // Overlay: screen pixels are world units.
    Canvas* overlay = MakeCanvas("overlay");
    // The centre is at 400 - 395 = 5 and 300 - 295 = 5, so the rect covers 0 to 10 on both axes.
    // The lower edge belongs to it and the upper edge doesn't: x = 0 hits and x = 10 misses.
    auto* r = MakeRect(overlay->GetSceneObject(), {10, 10}, {-395, -295});
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(*r, {0, 0}, nullptr));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(*r, {10, 0}, nullptr));
    EXPECT_EQ(overlay->EventCamera(), nullptr);
}

TEST_F(CanvasFixture, GroupsCombineDownToAGroupThatIgnoresItsParents) {
    Canvas* canvas = MakeCanvas("ui");
    auto* outer = canvas->GetSceneObject()->AddComponent<CanvasGroup>();
    auto* mid = MakeRect(canvas->GetSceneObject(), {10, 10})->GetSceneObject();
    auto* midGroup = mid->AddComponent<CanvasGroup>();
    auto* leaf = MakeRect(mid, {10, 10})->GetSceneObject();
    outer->SetAlpha(0.5f);
    midGroup->SetAlpha(0.5f);
    outer->SetInteractable(false);
    // Alphas multiply down the tree, 0.5 * 0.5 = 0.25, and one group that isn't interactable is
    // enough to switch off what lies below it.
    EXPECT_FLOAT_EQ(CanvasGroup::GroupAlpha(*leaf), 0.25f);
    EXPECT_FALSE(CanvasGroup::GroupInteractable(*leaf));
    // The walk up ends at this group: its own 0.5 still counts, the outer alpha and the outer
    // interactable flag don't.
    midGroup->SetIgnoreParentGroups(true);
    EXPECT_FLOAT_EQ(CanvasGroup::GroupAlpha(*leaf), 0.5f);
    EXPECT_TRUE(CanvasGroup::GroupInteractable(*leaf));
    midGroup->SetBlocksRaycasts(false);
    EXPECT_FALSE(CanvasGroup::GroupBlocksRaycasts(*leaf));
    // A disabled group counts for nothing, its ignore flag included. The alpha is 0.5 again, but
    // now it is the outer group's; the raycast check shows that the middle group's own setting has
    // dropped out.
    midGroup->SetEnabled(false);
    EXPECT_FLOAT_EQ(CanvasGroup::GroupAlpha(*leaf), 0.5f);
    EXPECT_TRUE(CanvasGroup::GroupBlocksRaycasts(*leaf));
    outer->SetAlpha(7);  // clamped
    EXPECT_FLOAT_EQ(outer->Alpha(), 1);
}

}  // namespace
