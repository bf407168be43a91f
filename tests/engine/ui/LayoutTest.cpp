// Layout groups, elements and fitters through the frame's UI stage.
#include <gtest/gtest.h>

#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/CanvasUpdateRegistry.hpp"
#include "engine/UI/Layout.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"

namespace {

using namespace Engine;

// Builds small UI trees under one canvas, runs frames of the loop and checks where layout groups,
// elements and fitters put the rectangles. Tests make a node with Rect, attach sizes with Element
// and read the outcome through Placed or GetRect. Layout is settled inside Frame, so positions are
// read after it, except where a test forces a rebuild or asks LayoutUtility directly. The rebuild
// and stage counters are static and shared between tests, so the checks compare differences, not
// totals.
struct LayoutFixture : ::testing::Test {
    // Declared before canvasObj, so it is constructed first and destroyed last: the fixture's hold
    // on the canvas is released while the loop still exists.
    Loop loop;
    std::shared_ptr<SceneObject> canvasObj;
    LayoutFixture() {
        // Screen state is static, so it is reset before the canvas is made; otherwise a size set
        // by an earlier test could carry over.
        Screen::ResetForTests();
        canvasObj = SceneObject::Create("canvas");
        canvasObj->AddComponent<RectTransform>();
        canvasObj->AddComponent<Canvas>();
    }
    // Inside the fixture this name hides the type Engine::Rect, which is why Placed has to spell
    // out its return type in full.
    static RectTransform* Rect(SceneObject* parent, const char* name, Vector2 size) {
        auto o = SceneObject::Create(name, parent);
        auto* rt = o->AddComponent<RectTransform>();
        rt->SetSizeDelta(size);
        return rt;
    }
    // A negative size means unset, so by default an element says nothing about height. Each call
    // adds another LayoutElement, even when the object already has one.
    static LayoutElement* Element(RectTransform* rt, float minW, float prefW, float minH = -1,
                                  float prefH = -1) {
        auto* e = rt->GetSceneObject()->AddComponent<LayoutElement>();
        e->SetMinWidth(minW);
        e->SetPreferredWidth(prefW);
        e->SetMinHeight(minH);
        e->SetPreferredHeight(prefH);
        return e;
    }
    // Left and top of a child, measured from the parent's top-left corner, and its size.
    static Engine::Rect Placed(const RectTransform* parent, const RectTransform* child) {
        // Corners 0, 1 and 2 are bottom left, top left and top right. World y points up, so the
        // parent's top minus the child's top gives a distance downwards.
        const auto p = parent->GetWorldCorners();
        const auto c = child->GetWorldCorners();
        return {c[1].x - p[1].x, p[1].y - c[1].y, c[2].x - c[0].x, c[1].y - c[0].y};
    }
    void Frame() { loop.Step(1.0 / 60); }
};

TEST_F(LayoutFixture, HorizontalGroupDistributesByMinPreferredAndFlexible) {
    struct Case {
        const char* name;
        float groupWidth, groupHeight;
        bool expandWidth, expandHeight;
        TextAnchor alignment;
        float xs[3], widths[3];
        float top, height;
    };
    // Padding and two gaps of 5 take 30 of the width. At 300 that leaves 270 for 180 preferred, a
    // surplus of 90: packed left it stays unused, expansion gives each child 30 more, and centring
    // starts at 10 + 45 = 55. At 150 only 120 is left, halfway between the minimum sum 60 and the
    // preferred 180, so each child gets the middle of its own range, as 20 to 50 gives 35. Right
    // alignment then has no slack to move, while the lower edge gives 100 - 5 - 30 = 65.
    const Case cases[] = {
        {"preferred, packed left",
         300,
         100,
         false,
         true,
         TextAnchor::UpperLeft,
         {10, 65, 130},
         {50, 60, 70},
         5,
         90},
        {"expanded into the surplus",
         300,
         100,
         true,
         true,
         TextAnchor::UpperLeft,
         {10, 95, 190},
         {80, 90, 100},
         5,
         90},
        {"centred, own height",
         300,
         100,
         false,
         false,
         TextAnchor::MiddleCenter,
         {55, 110, 175},
         {50, 60, 70},
         35,
         30},
        {"between min and preferred",
         150,
         100,
         false,
         false,
         TextAnchor::LowerRight,
         {10, 50, 95},
         {35, 40, 45},
         65,
         30},
    };
    for (const auto& c : cases) {
        auto* group = Rect(canvasObj.get(), "group", {c.groupWidth, c.groupHeight});
        auto* h = group->GetSceneObject()->AddComponent<HorizontalLayoutGroup>();
        // The order is left, right, top, bottom.
        h->SetPadding({10, 10, 5, 5});
        h->SetSpacing(5);
        h->SetChildForceExpandWidth(c.expandWidth);
        h->SetChildForceExpandHeight(c.expandHeight);
        h->SetChildAlignment(c.alignment);
        RectTransform* kids[3];
        const float prefs[3] = {50, 60, 70};
        for (int i = 0; i < 3; ++i) {
            kids[i] = Rect(group->GetSceneObject(), "kid", {1, 1});
            Element(kids[i], 20, prefs[i], 10, 30);
        }
        // An ignored child takes no part.
        auto* ignored = Rect(group->GetSceneObject(), "ignored", {5, 5});
        Element(ignored, 999, 999)->SetIgnoreLayout(true);
        Frame();
        for (int i = 0; i < 3; ++i) {
            const auto r = Placed(group, kids[i]);
            EXPECT_NEAR(r.x, c.xs[i], 1e-3) << c.name << " child " << i;
            EXPECT_NEAR(r.width, c.widths[i], 1e-3) << c.name << " child " << i;
            EXPECT_NEAR(r.y, c.top, 1e-3) << c.name << " child " << i;
            EXPECT_NEAR(r.height, c.height, 1e-3) << c.name << " child " << i;
        }
        // The group must neither resize the ignored child nor count its 999 in the sums below.
        EXPECT_EQ(ignored->SizeDelta(), (Vector2{5, 5}));
        // Padding 20 + spacing 10 + preferred widths 180; the minimum is 20 + 10 + 3 x 20 = 90.
        EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(group), 210);
        EXPECT_FLOAT_EQ(LayoutUtility::GetMinWidth(group), 90);
        // Removed at once, so the next case does not lay out this group again under the shared
        // canvas.
        DestroyImmediate(group->GetSceneObject());
    }
}

// Two elements on one object compete for the same property. The queries read the components
// directly, so no frame is needed between changes.
TEST_F(LayoutFixture, HighestPriorityWinsAndNegativeValuesAreUnset) {
    auto* rt = Rect(canvasObj.get(), "r", {10, 10});
    auto* low = Element(rt, -1, 50);
    auto* high = rt->GetSceneObject()->AddComponent<LayoutElement>();
    high->SetPreferredWidth(30);
    high->SetLayoutPriority(2);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(rt), 30);
    high->SetLayoutPriority(1);  // equal priority: the larger value
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(rt), 50);
    high->SetPreferredWidth(-1);  // unset
    // Even with the top priority, an unset value is skipped and the lower element's 50 is used.
    high->SetLayoutPriority(5);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(rt), 50);
    low->SetMinWidth(80);  // preferred is never below min
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(rt), 80);
    // A disabled element no longer counts, and the one left has no width set, so the result falls
    // back to 0.
    low->SetEnabled(false);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(rt), 0);
}

TEST_F(LayoutFixture, NestedGroupsWithAFitterSettleInOneRebuildPerFrame) {
    auto* outer = Rect(canvasObj.get(), "outer", {400, 10});
    auto* v = outer->GetSceneObject()->AddComponent<VerticalLayoutGroup>();
    v->SetPadding({0, 0, 4, 6});
    v->SetSpacing(2);
    // Without this, spare height would be shared among the rows and they would not keep their
    // preferred heights.
    v->SetChildForceExpandHeight(false);
    auto* fitter = outer->GetSceneObject()->AddComponent<ContentSizeFitter>();
    fitter->SetVerticalFit(ContentSizeFitter::FitMode::PreferredSize);
    RectTransform* rows[2];
    for (int r = 0; r < 2; ++r) {
        rows[r] = Rect(outer->GetSceneObject(), "row", {1, 1});
        auto* h = rows[r]->GetSceneObject()->AddComponent<HorizontalLayoutGroup>();
        h->SetSpacing(1);
        for (int k = 0; k < 3; ++k)
            Element(Rect(rows[r]->GetSceneObject(), "cell", {1, 1}), 0, 40, 0, 20.0f + r * 10);
    }
    // Read after the tree is built, so only the rebuild done by the frame is counted, however many
    // components asked for one.
    const long long before = LayoutRebuilder::RebuildCount();
    Frame();
    EXPECT_EQ(LayoutRebuilder::RebuildCount() - before, 1);
    // 4 + 20 + 2 + 30 + 6.
    EXPECT_FLOAT_EQ(outer->GetRect().height, 62);
    EXPECT_NEAR(Placed(outer, rows[1]).y, 26, 1e-3);
    EXPECT_NEAR(Placed(outer, rows[1]).height, 30, 1e-3);
    EXPECT_NEAR(Placed(outer, rows[0]).width, 400, 1e-3);

    // Many marks in a frame: one rebuild. A changed cell re-sizes the whole tree.
    auto* cell = rows[0]->GetSceneObject()->GetChild(0)->GetComponent<LayoutElement>();
    cell->SetPreferredHeight(50);
    cell->SetPreferredWidth(45);
    LayoutRebuilder::MarkLayoutForRebuild(rows[1]);
    // Taken after the marks: the two setters and the explicit mark on the other row must merge
    // into one rebuild of the outer group.
    const long long mid = LayoutRebuilder::RebuildCount();
    Frame();
    EXPECT_EQ(LayoutRebuilder::RebuildCount() - mid, 1);
    // The first row grows from 20 to 50, so the total is 4 + 50 + 2 + 30 + 6.
    EXPECT_FLOAT_EQ(outer->GetRect().height, 92);
    // Settled: nothing more to do.
    const long long settled = LayoutRebuilder::RebuildCount();
    Frame();
    Frame();
    // One follow-up rebuild is tolerated here; the frame after these two must do none.
    EXPECT_LE(LayoutRebuilder::RebuildCount() - settled, 1);
    const long long quiet = LayoutRebuilder::RebuildCount();
    Frame();
    EXPECT_EQ(LayoutRebuilder::RebuildCount(), quiet);
}

// Always wants to be one unit wider than it is, and asks again when resized: with a
// fitter this feeds back forever.
class Greedy : public Component, public ILayoutElement {
public:
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    // Negative values leave a property unset, so the preferred width is the only size this element
    // asks for.
    float MinWidth() const override { return -1; }
    // Computed from the current rect on each query, so every resize raises the answer and no fixed
    // point exists.
    float PreferredWidth() const override { return GetRectTransform()->GetRect().width + 1; }
    float FlexibleWidth() const override { return -1; }
    float MinHeight() const override { return -1; }
    float PreferredHeight() const override { return -1; }
    float FlexibleHeight() const override { return -1; }
    int LayoutPriority() const override { return 1; }

protected:
    void OnRectTransformDimensionsChange() override {
        // The fitter's resize lands here during a rebuild. The new request has to wait for the
        // next frame, or the layout stage would never end.
        LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform());
    }
};

TEST_F(LayoutFixture, AFitterFeedbackLoopRunsOnceAFrameInsteadOfHanging) {
    auto* rt = Rect(canvasObj.get(), "greedy", {10, 10});
    rt->GetSceneObject()->AddComponent<Greedy>();
    rt->GetSceneObject()->AddComponent<ContentSizeFitter>()->SetHorizontalFit(
        ContentSizeFitter::FitMode::PreferredSize);
    Frame();
    // The baseline is taken after the first frame; from there each frame must do exactly one
    // rebuild and add exactly one unit.
    const float w1 = rt->GetRect().width;
    const long long before = LayoutRebuilder::RebuildCount();
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(LayoutRebuilder::RebuildCount() - before, 5);
    EXPECT_FLOAT_EQ(rt->GetRect().width, w1 + 5);
    // The flag must be cleared once the stage is over, even though a new request was made during
    // it.
    EXPECT_FALSE(CanvasUpdateRegistry::IsRebuildingLayout());
}

TEST_F(LayoutFixture, ImmediateRebuildAndForceUpdateCanvases) {
    auto* group = Rect(canvasObj.get(), "group", {100, 100});
    auto* v = group->GetSceneObject()->AddComponent<VerticalLayoutGroup>();
    v->SetChildForceExpandHeight(false);
    auto* a = Rect(group->GetSceneObject(), "a", {1, 1});
    Element(a, -1, -1, 0, 25);
    // No frame has run yet, so the height of 25 can only come from this call.
    LayoutRebuilder::ForceRebuildLayoutImmediate(group);
    EXPECT_FLOAT_EQ(a->GetRect().height, 25);
    Element(Rect(group->GetSceneObject(), "b", {1, 1}), -1, -1, 0, 30);
    const long long stages = CanvasUpdateRegistry::StageCount();
    Canvas::ForceUpdateCanvases();
    // Forcing the canvases runs one whole stage without stepping the loop, and b lands directly
    // below a, at 25.
    EXPECT_EQ(CanvasUpdateRegistry::StageCount(), stages + 1);
    EXPECT_NEAR(Placed(group, group->GetSceneObject()->GetChild(1)->GetRectTransform()).y, 25, 1e-3);
    // A destroyed root in the queue is dropped.
    LayoutRebuilder::MarkLayoutForRebuild(group);
    DestroyImmediate(group->GetSceneObject());
    // There is nothing to assert: the test passes if the frame gets through the queue without
    // touching the destroyed group.
    Frame();
}

}  // namespace
