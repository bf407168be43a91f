// Content slider steps and ring, swipe directions and thresholds, and the select tint.
#include <gtest/gtest.h>

#include <vector>

#include "core/Runtime/UI/Component/ContentSlider/ContentSlider.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"

namespace {

using namespace Engine;
using Qvn::ContentSlider;
using Qvn::SlideDirection;

// Checks page slides, swipe recognition and the select tint against a live scene rather than
// isolated calls. The fixture builds a 1000 by 1000 screen with a raycasting canvas and an event
// system, and the tests advance it by whole frames. Slides are judged by world positions between
// frames, swipes by feeding press, move and release through the pointer driver, and the tint by
// changing the event system's selection. Screen size and pointer state are static, so they are set
// up before each test and reset after it.
struct SliderScene : ::testing::Test {
    // Declared first, so it exists before the constructor creates any object and is destroyed
    // after the other members.
    Loop loop;
    std::shared_ptr<SceneObject> canvas;
    EventSystem* es = nullptr;
    SliderScene() {
        Screen::SetSize(1000, 1000);
        PointerDriver::Clear();
        canvas = SceneObject::Create("canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<GraphicRaycaster>();
        // Only the raw component pointer is kept here; the fixture does not own the event system's
        // object.
        es = SceneObject::Create("es")->AddComponent<EventSystem>();
    }
    ~SliderScene() override {
        DestroyImmediate(canvas.get());
        PointerDriver::Clear();
        Screen::ResetForTests();
    }
    // With both anchors at zero the size delta is the page's real size, and `at` is measured from
    // the parent's lower left corner. It is not a world position, which is why the tests read
    // their starting coordinates back.
    RectTransform* Page(SceneObject* parent, Vector2 at, Vector2 size) {
        auto o = SceneObject::Create("page", parent);
        auto* rt = o->AddComponent<RectTransform>();
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({0, 0});
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition(at);
        return rt;
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) loop.Step(1.0 / 60);
    }
};

TEST_F(SliderScene, PagesMoveBySixtyUnitsAFrameAndTheRingTurns) {
    auto holder = SceneObject::Create("slider", canvas.get());
    holder->AddComponent<RectTransform>();
    auto* slider = holder->AddComponent<ContentSlider>();
    RectTransform* a = Page(holder.get(), {300, 500}, {600, 400});
    RectTransform* b = Page(holder.get(), {900, 500}, {600, 400});
    // The second page starts inactive, so the slide itself has to switch it on.
    b->GetSceneObject()->SetActive(false);
    slider->pageRects = {a, b};
    EXPECT_EQ(slider->EnabledObject(), a->GetSceneObject());
    const float ax = a->GetSceneObject()->Position().x, bx = b->GetSceneObject()->Position().x;

    EXPECT_EQ(slider->Slide(SlideDirection::RightToLeft), b->GetSceneObject());
    EXPECT_TRUE(b->GetSceneObject()->ActiveSelf());
    EXPECT_TRUE(slider->IsSliding());
    EXPECT_EQ(slider->Slide(SlideDirection::LeftToRight), b->GetSceneObject());  // busy: nothing starts
    // The position is checked before the frame runs, so f = 1 shows that Slide already made the
    // first step: 600 units over ten steps is 60. At f = 10 the full 600 has been covered and the
    // last Run only ends the slide.
    for (int f = 1; f <= 10; ++f) {
        EXPECT_NEAR(a->GetSceneObject()->Position().x, ax - 60.0f * static_cast<float>(f), 1e-3) << f;
        EXPECT_NEAR(b->GetSceneObject()->Position().x, bx - 60.0f * static_cast<float>(f), 1e-3) << f;
        Run(1);
    }
    EXPECT_FALSE(slider->IsSliding());
    EXPECT_EQ(slider->EnabledObject(), b->GetSceneObject());
    EXPECT_FALSE(a->GetSceneObject()->ActiveSelf());
    EXPECT_NEAR(b->GetSceneObject()->Position().x, ax, 1e-3);
    EXPECT_NEAR(a->GetSceneObject()->Position().x, ax + 600, 1e-3);  // beyond the incoming page

    // The other way: the queued page is mirrored to the left first.
    slider->Slide(SlideDirection::LeftToRight);
    // The page waited at ax + 600, is mirrored to ax - 600, and Slide's own first step brings it
    // to ax - 540.
    EXPECT_NEAR(a->GetSceneObject()->Position().x, ax - 600 + 60, 1e-3);
    Run(10);
    EXPECT_NEAR(a->GetSceneObject()->Position().x, ax, 1e-3);
    EXPECT_EQ(slider->EnabledObject(), a->GetSceneObject());

    // Vertical, on pages stacked one above the other: a page queued above is mirrored below
    // before a rising slide, and the leaving page is put below the incoming one.
    auto column = SceneObject::Create("column", canvas.get());
    column->AddComponent<RectTransform>();
    auto* vertical = column->AddComponent<ContentSlider>();
    RectTransform* low = Page(column.get(), {500, 300}, {600, 400});
    RectTransform* high = Page(column.get(), {500, 700}, {600, 400});
    // Both pages are active this time; the first one in the list still counts as the page being
    // left.
    vertical->pageRects = {low, high};
    const float y0 = low->GetSceneObject()->Position().y;
    vertical->Slide(SlideDirection::BottomToTop);
    EXPECT_NEAR(high->GetSceneObject()->Position().y, y0 - 400 + 40, 1e-3);  // mirrored, then a first step
    Run(10);
    EXPECT_NEAR(high->GetSceneObject()->Position().y, y0, 1e-3);
    // The leaving page rises to y0 + 400 and is then moved to y0 - 400.
    EXPECT_NEAR(low->GetSceneObject()->Position().y, y0 - 400, 1e-3);
    EXPECT_EQ(vertical->EnabledObject(), high->GetSceneObject());
    vertical->Slide(SlideDirection::TopToBottom);  // the queued page is below: mirrored above
    Run(10);
    EXPECT_NEAR(low->GetSceneObject()->Position().y, y0, 1e-3);
    EXPECT_NEAR(high->GetSceneObject()->Position().y, y0 + 400, 1e-3);

    // A frame count below 1 counts as 1; one page slides nothing.
    slider->SetSlideFrameCount(0);
    slider->Slide(SlideDirection::RightToLeft);
    // With a single step, Slide covers the whole distance at once and one frame is enough to
    // finish.
    Run(1);
    EXPECT_FALSE(slider->IsSliding());
    slider->pageRects = {a};
    EXPECT_EQ(slider->Slide(SlideDirection::RightToLeft), nullptr);
}

TEST_F(SliderScene, SwipeDirectionsAtTheirThresholds) {
    // With no drag threshold, the one pixel move below is enough to begin a drag.
    es->SetPixelDragThreshold(0);
    auto o = SceneObject::Create("swipe", canvas.get());
    auto* rt = o->AddComponent<RectTransform>();
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0, 0});
    // Pivot and anchors at zero put the area at 0 to 500 by 0 to 400, so the press and every end
    // point in the table fall inside it.
    rt->SetSizeDelta({500, 400});
    rt->SetAnchoredPosition({0, 0});
    o->AddComponent<Image>();
    auto* trigger = o->AddComponent<Qvn::SlideEventTrigger>();
    std::vector<SlideDirection> heard;
    trigger->OnSlide = [&](SlideDirection d) { heard.push_back(d); };
    Run(1);
    // The direction is ignored when count is 0.
    struct Case {
        Vector2 move;  // after the drag began at (101, 101)
        int count;
        SlideDirection direction;
    };
    // Reaching the threshold exactly is enough. In {10, 80} the horizontal part is far below 100,
    // so the vertical one decides; {50, 50} reaches neither 100 nor 80.
    const Case cases[] = {
        {{100, 0}, 1, SlideDirection::LeftToRight},  // exactly 20 % of 500
        {{-99, 0}, 0, SlideDirection::LeftToRight},  // short of it
        {{-100, 0}, 1, SlideDirection::RightToLeft},
        {{120, 120}, 1, SlideDirection::LeftToRight},  // diagonal: horizontal wins
        {{10, 80}, 1, SlideDirection::BottomToTop},    // 20 % of 400
        {{0, -80}, 1, SlideDirection::TopToBottom},
        {{50, 50}, 0, SlideDirection::LeftToRight},
    };
    for (const Case& c : cases) {
        heard.clear();
        PointerDriver::Press({100, 100});
        // Starts the drag, and the distance counts from here, not from the press. The -100 case
        // depends on that: measured from the press it would be -99 and raise nothing.
        PointerDriver::MoveTo({101, 101});
        PointerDriver::MoveTo({101 + c.move.x, 101 + c.move.y});
        PointerDriver::Release();
        Run(5);
        // Stops the test on a mismatch, so heard[0] is never read from an empty list. The exact
        // count also catches a swipe reported twice during the five frames.
        ASSERT_EQ(static_cast<int>(heard.size()), c.count) << c.move.x << "," << c.move.y;
        if (c.count) {
            EXPECT_EQ(heard[0], c.direction) << c.move.x << "," << c.move.y;
        }
    }
}

TEST_F(SliderScene, SelectTint) {
    auto o = SceneObject::Create("tinted", canvas.get());
    o->AddComponent<RectTransform>();
    auto* img = o->AddComponent<Image>();
    o->AddComponent<Qvn::EventTriggerListener>();
    auto* tint = o->AddComponent<Qvn::ColorInferer>();
    tint->target = img;
    tint->onSelectColor = {1, 0, 0, 1};
    tint->deSelectColor = {0, 0, 1, 1};
    Run(1);
    // No frame runs between a selection change and its check, so the colour must change within the
    // call itself.
    es->SetSelectedGameObject(o.get());
    EXPECT_EQ(img->GetColor(), (Color{1, 0, 0, 1}));
    es->SetSelectedGameObject(nullptr);
    EXPECT_EQ(img->GetColor(), (Color{0, 0, 1, 1}));
}

}  // namespace
