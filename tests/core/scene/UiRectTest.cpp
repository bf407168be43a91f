// Anchor and pivot presets, size changes around the pivot, corner placement, world corners.
#include <gtest/gtest.h>

#include <memory>

#include "core/Runtime/Scene/ScrollViewExtensions.hpp"
#include "core/Runtime/Scene/UiRectExtensions.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/Layout.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/ScrollRect.hpp"
#include "engine/UI/Slider.hpp"

namespace {

using Engine::RectTransform;
using Engine::SceneObject;
using Engine::Vector2;
using Engine::Vector3;
using Qvn::AnchorPresets;
using Qvn::PivotPresets;
using Qvn::UiRectExtensions;
using Qvn::UiRectHelper;

struct UiRectFixture : ::testing::Test {
    Engine::Loop loop;
    std::shared_ptr<SceneObject> parentObj = SceneObject::Create("parent");
    RectTransform* parent = parentObj->AddComponent<RectTransform>();
    RectTransform* rect = nullptr;
    UiRectFixture() {
        parent->SetSizeDelta({400, 200});
        rect = SceneObject::Create("child", parentObj.get())->AddComponent<RectTransform>();
        rect->SetSizeDelta({100, 50});
    }
    // Left, bottom, right and top edges in the parent's space.
    struct Edges {
        float left, bottom, right, top;
    };
    Edges EdgesOf(const RectTransform& rt) const {
        const Vector3 p = rt.GetSceneObject()->LocalPosition();
        const auto& r = rt.GetRect();
        return {p.x + r.x, p.y + r.y, p.x + r.x + r.width, p.y + r.y + r.height};
    }
};

TEST_F(UiRectFixture, AnchorPresetsSetPositionThenAnchors) {
    struct Case {
        AnchorPresets preset;
        Vector2 min, max;
    } cases[] = {
        {AnchorPresets::TopLeft, {0, 1}, {0, 1}},
        {AnchorPresets::TopCenter, {0.5f, 1}, {0.5f, 1}},
        {AnchorPresets::TopRight, {1, 1}, {1, 1}},
        {AnchorPresets::MiddleLeft, {0, 0.5f}, {0, 0.5f}},
        {AnchorPresets::MiddleCenter, {0.5f, 0.5f}, {0.5f, 0.5f}},
        {AnchorPresets::MiddleRight, {1, 0.5f}, {1, 0.5f}},
        {AnchorPresets::BottomLeft, {0, 0}, {0, 0}},
        {AnchorPresets::BottonCenter, {0.5f, 0}, {0.5f, 0}},
        {AnchorPresets::BottomRight, {1, 0}, {1, 0}},
        {AnchorPresets::BottomStretch, {0, 0}, {1, 0}},
        {AnchorPresets::VertStretchLeft, {0, 0}, {0, 1}},
        {AnchorPresets::VertStretchRight, {1, 0}, {1, 1}},
        {AnchorPresets::VertStretchCenter, {0.5f, 0}, {0.5f, 1}},
        {AnchorPresets::HorStretchTop, {0, 1}, {1, 1}},
        {AnchorPresets::HorStretchMiddle, {0, 0.5f}, {1, 0.5f}},
        {AnchorPresets::HorStretchBottom, {0, 0}, {1, 0}},
        {AnchorPresets::StretchAll, {0, 0}, {1, 1}},
    };
    for (const auto& k : cases) {
        UiRectExtensions::SetAnchor(*rect, k.preset, 7, -3);
        EXPECT_EQ(rect->AnchorMin(), k.min) << static_cast<int>(k.preset);
        EXPECT_EQ(rect->AnchorMax(), k.max) << static_cast<int>(k.preset);
        EXPECT_EQ(rect->AnchoredPosition(), (Vector2{7, -3}));
    }
}

TEST_F(UiRectFixture, PivotPresetsAndOutOfRange) {
    const Vector2 expected[] = {{0, 1},    {0.5f, 1}, {1, 1},    {0, 0.5f}, {0.5f, 0.5f},
                                {1, 0.5f}, {0, 0},    {0.5f, 0}, {1, 0}};
    for (int i = 0; i < 9; ++i) {
        UiRectExtensions::SetPivot(*rect, static_cast<PivotPresets>(i));
        EXPECT_EQ(rect->Pivot(), expected[i]) << i;
    }
    for (int bad : {-1, 9}) {
        UiRectExtensions::SetPivot(*rect, static_cast<PivotPresets>(bad));
        EXPECT_EQ(rect->Pivot(), (Vector2{1, 0}));
    }
    UiRectExtensions::SetPivotAndAnchors(*rect, {0.25f, 0.75f});
    EXPECT_EQ(rect->Pivot(), (Vector2{0.25f, 0.75f}));
    EXPECT_EQ(rect->AnchorMin(), (Vector2{0.25f, 0.75f}));
    EXPECT_EQ(rect->AnchorMax(), (Vector2{0.25f, 0.75f}));
}

TEST_F(UiRectFixture, SetSizeGrowsAroundThePivot) {
    struct Case {
        const char* name;
        Vector2 pivot, anchorMin, anchorMax;
        Vector2 newSize;
    } cases[] = {
        {"left pivot keeps the left edge", {0, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 50}},
        {"centre pivot grows both ways", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {140, 90}},
        {"top-right pivot keeps top and right", {1, 1}, {0.5f, 0.5f}, {0.5f, 0.5f}, {60, 20}},
        {"stretched anchors", {0.25f, 0}, {0, 0}, {1, 1}, {300, 100}},
        {"same size", {0.3f, 0.7f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}},
    };
    for (const auto& k : cases) {
        rect->SetAnchorMin(k.anchorMin);
        rect->SetAnchorMax(k.anchorMax);
        rect->SetPivot(k.pivot);
        rect->SetAnchoredPosition({10, 20});
        const Vector2 size = UiRectExtensions::GetSize(*rect);
        const Edges before = EdgesOf(*rect);
        const float pivotX = before.left + k.pivot.x * size.x;
        const float pivotY = before.bottom + k.pivot.y * size.y;
        UiRectExtensions::SetSize(*rect, k.newSize);
        const Edges after = EdgesOf(*rect);
        EXPECT_NEAR(UiRectExtensions::GetWidth(*rect), k.newSize.x, 1e-3) << k.name;
        EXPECT_NEAR(UiRectExtensions::GetHeight(*rect), k.newSize.y, 1e-3) << k.name;
        // The pivot stays where it was.
        EXPECT_NEAR(after.left + k.pivot.x * k.newSize.x, pivotX, 1e-3) << k.name;
        EXPECT_NEAR(after.bottom + k.pivot.y * k.newSize.y, pivotY, 1e-3) << k.name;
        // Restore for the next case.
        rect->SetAnchorMin({0.5f, 0.5f});
        rect->SetAnchorMax({0.5f, 0.5f});
        rect->SetSizeDelta({100, 50});
    }
    UiRectExtensions::SetWidth(*rect, 80);
    EXPECT_EQ(UiRectExtensions::GetSize(*rect), (Vector2{80, 50}));
    UiRectExtensions::SetHeight(*rect, 30);
    EXPECT_EQ(UiRectExtensions::GetSize(*rect), (Vector2{80, 30}));
}

TEST_F(UiRectFixture, CornerPlacementsPutThatCornerOnThePoint) {
    rect->SetPivot({0.2f, 0.6f});
    const Vector2 point{-30, 40};
    struct Case {
        const char* name;
        void (*place)(RectTransform&, Vector2);
        bool right, top;
    } cases[] = {
        {"left bottom", &UiRectExtensions::SetLeftBottomPosition, false, false},
        {"left top", &UiRectExtensions::SetLeftTopPosition, false, true},
        {"right bottom", &UiRectExtensions::SetRightBottomPosition, true, false},
        {"right top", &UiRectExtensions::SetRightTopPosition, true, true},
    };
    rect->GetSceneObject()->SetLocalPosition({0, 0, 9});
    for (const auto& k : cases) {
        k.place(*rect, point);
        const Edges e = EdgesOf(*rect);
        EXPECT_NEAR(k.right ? e.right : e.left, point.x, 1e-3) << k.name;
        EXPECT_NEAR(k.top ? e.top : e.bottom, point.y, 1e-3) << k.name;
        EXPECT_EQ(rect->GetSceneObject()->LocalPosition().z, 9) << k.name;
    }
    UiRectExtensions::SetPositionOfPivot(*rect, {5, 6});
    EXPECT_EQ(rect->GetSceneObject()->LocalPosition(), (Vector3{5, 6, 9}));
}

TEST_F(UiRectFixture, WorldCornersBoundsAndForceTransform) {
    parentObj->SetLocalPosition({1000, 500, 0});
    parentObj->SetLocalScale({2, 2, 1});
    rect->SetPivot({0, 0});
    rect->SetAnchoredPosition({10, 20});
    // Child rect in parent space: (10, 20) to (110, 70); in the world, scaled by 2 from (1000, 500).
    const Engine::Rect world = UiRectHelper::GetWorldRect(*rect);
    EXPECT_NEAR(world.x, 1020, 1e-3);
    EXPECT_NEAR(world.y, 540, 1e-3);
    EXPECT_NEAR(world.width, 200, 1e-3);
    EXPECT_NEAR(world.height, 100, 1e-3);
    EXPECT_NEAR(UiRectHelper::GetWidthInWorldSpace(*rect), 200, 1e-3);
    EXPECT_NEAR(UiRectHelper::GetHeightInWorldSpace(*rect), 100, 1e-3);
    EXPECT_NEAR(UiRectHelper::GetRightTopCorner(*rect).x, 1220, 1e-3);
    EXPECT_NEAR(UiRectHelper::GetLeftBottomCorner(*rect).y, 540, 1e-3);
    Vector3 a, b;
    UiRectHelper::GetLeftCorners(*rect, a, b);
    EXPECT_NEAR(a.y, 640, 1e-3);
    EXPECT_NEAR(b.y, 540, 1e-3);
    UiRectHelper::GetRightCorners(*rect, a, b);
    EXPECT_NEAR(a.x, 1220, 1e-3);
    EXPECT_NEAR(b.y, 540, 1e-3);
    EXPECT_NEAR(UiRectHelper::GetLeftCenter(*rect).y, 590, 1e-3);
    EXPECT_NEAR(UiRectHelper::GetRightCenter(*rect).x, 1220, 1e-3);
    float lo = 0, hi = 0;
    UiRectHelper::GetXBounds(*rect, lo, hi);
    EXPECT_NEAR(lo, 1020, 1e-3);
    EXPECT_NEAR(hi, 1220, 1e-3);
    UiRectHelper::GetYBounds(*rect, lo, hi);
    EXPECT_NEAR(lo, 540, 1e-3);
    EXPECT_NEAR(hi, 640, 1e-3);
    EXPECT_NEAR(UiRectHelper::GetBoundsXMin(*rect), 1020, 1e-3);
    EXPECT_NEAR(UiRectHelper::GetBoundsXMax(*rect), 1220, 1e-3);
    EXPECT_NEAR(UiRectHelper::GetBoundsYMin(*rect), 540, 1e-3);
    EXPECT_NEAR(UiRectHelper::GetBoundsYMax(*rect), 640, 1e-3);

    auto other = SceneObject::Create("other", parentObj.get())->AddComponent<RectTransform>();
    other->SetSizeDelta({10, 10});
    other->GetSceneObject()->SetLocalScale({1.5f, 1.5f, 1});
    UiRectExtensions::ForceTransform(*other, *rect);
    EXPECT_NEAR(other->GetSceneObject()->Position().x, rect->GetSceneObject()->Position().x, 1e-3);
    EXPECT_EQ(other->GetSceneObject()->LocalScale(), Vector3::One());
    EXPECT_EQ(UiRectExtensions::GetSize(*other), (Vector2{100, 50}));
    UiRectExtensions::SetDefaultScale(*rect);
    EXPECT_EQ(rect->GetSceneObject()->LocalScale(), Vector3::One());
}

// The position that brings a child into view is read after pending layout is done: items
// placed by a layout group in this frame already count at their laid-out places.
TEST(ScrollViewExtensionsTest, SnapPositionFollowsPendingLayout) {
    Engine::Loop loop;
    auto canvas = SceneObject::Create("canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Engine::Canvas>();
    auto view = SceneObject::Create("view", canvas.get());
    view->AddComponent<RectTransform>()->SetSizeDelta({200, 100});
    auto* scroll = view->AddComponent<Engine::ScrollRect>();
    auto viewportObj = SceneObject::Create("viewport", view.get());
    auto* viewport = viewportObj->AddComponent<RectTransform>();
    viewport->SetSizeDelta({200, 100});
    viewportObj->SetLocalPosition({10, -20, 0});
    auto contentObj = SceneObject::Create("content", viewportObj.get());
    auto* content = contentObj->AddComponent<RectTransform>();
    content->SetSizeDelta({200, 400});
    content->SetPivot({0.5f, 1});
    contentObj->AddComponent<Engine::VerticalLayoutGroup>();
    scroll->SetViewport(viewport);
    scroll->SetContent(content);
    loop.Step(1.0 / 60);
    std::vector<RectTransform*> items;
    for (int i = 0; i < 5; ++i) {
        auto item = SceneObject::Create("item", contentObj.get());
        items.push_back(item->AddComponent<RectTransform>());
        item->AddComponent<Engine::LayoutElement>()->SetPreferredHeight(40);
    }
    const Vector2 snap = Qvn::ScrollViewExtensions::GetSnapToPositionToBringChildIntoView(*scroll, *items[3]);
    loop.Step(1.0 / 60);
    const Vector3 at = items[3]->GetSceneObject()->LocalPosition();
    EXPECT_NE(at.y, items[0]->GetSceneObject()->LocalPosition().y);  // the group placed them
    EXPECT_FLOAT_EQ(snap.x, -(10 + at.x));
    EXPECT_FLOAT_EQ(snap.y, -(-20 + at.y));
}

}  // namespace
