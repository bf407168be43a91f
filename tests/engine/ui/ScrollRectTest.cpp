// Scroll view: drags past the ends per movement type, flings with inertia, the elastic
// return, normalized positions, scrollbars and their visibility, and a subclass's hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"
#include "engine/UI/ScrollRect.hpp"
#include "engine/UI/Slider.hpp"

namespace {

using namespace Engine;

// Run steps the loop by this much, so six frames make 0.1 seconds and Run(60) makes one second.
constexpr double kFrame = 1.0 / 60;

// A 200 x 200 view at the screen's bottom-left corner over content 200 wide and 1000 high,
// hung from the view's top edge.
struct ScrollFixture : ::testing::Test {
    // Members are destroyed in reverse order, so the loop outlives the canvas handle. The raw
    // pointers view and content refer to the scroll view made last and are stale once that view is
    // destroyed.
    Loop loop;
    std::shared_ptr<SceneObject> canvas;
    SceneObject* view = nullptr;
    RectTransform* content = nullptr;

    ScrollFixture() {
        Screen::SetSize(400, 400);
        // The simulated pointer is shared between tests. It is cleared on both ends so that a
        // press left over from one test cannot start a drag in another.
        PointerDriver::Clear();
        canvas = SceneObject::Create("canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        // Pointer input needs both parts: the raycaster finds the graphic under the pointer, and
        // the event system turns presses and moves into drag calls.
        canvas->AddComponent<GraphicRaycaster>();
        SceneObject::Create("es")->AddComponent<EventSystem>();
    }
    ~ScrollFixture() override {
        PointerDriver::Clear();
        Screen::ResetForTests();
    }

    // The type parameter lets a test put a subclass in place of the plain view. The content hangs
    // from the view's top edge, so its y tells how far it is scrolled: 0 shows the top, and 1000 -
    // 200 = 800 shows the bottom. Calling this again points view and content at the new objects.
    template <class T = ScrollRect>
    T* MakeScroll(Vector2 contentSize = {200, 1000}) {
        auto v = SceneObject::Create("scroll", canvas.get());
        auto* rt = v->AddComponent<RectTransform>();
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({0, 0});
        rt->SetPivot({0, 0});
        rt->SetSizeDelta({200, 200});
        rt->SetAnchoredPosition({0, 0});
        v->AddComponent<Image>();  // the raycast target of drags
        auto c = SceneObject::Create("content", v.get());
        content = c->AddComponent<RectTransform>();
        content->SetAnchorMin({0, 1});
        content->SetAnchorMax({0, 1});
        content->SetPivot({0, 1});
        content->SetSizeDelta(contentSize);
        content->SetAnchoredPosition({0, 0});
        view = v.get();
        auto* s = v->AddComponent<T>();
        s->SetContent(content);
        return s;
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) loop.Step(kFrame);
    }
    float Y() const { return content->AnchoredPosition().y; }
    // Presses at (100, 100), moves the pointer by dy in `steps` frames, then releases.
    void DragBy(float dy, int steps, bool release = true) {
        // The press gets a frame of its own, so that the first move is seen as movement away from
        // it.
        PointerDriver::Press({100, 100});
        Run(1);
        for (int i = 1; i <= steps; ++i) {
            // The position is worked out from the starting point each time, so rounding does not
            // add up and the last step lands exactly on 100 + dy.
            PointerDriver::MoveTo({100, 100 + dy * static_cast<float>(i) / static_cast<float>(steps)});
            Run(1);
        }
        if (release) {
            // Releasing only changes the pointer's state; the frame after it lets the view see the
            // end of the drag. Without a release the caller can inspect the view while it is still
            // held.
            PointerDriver::Release();
            Run(1);
        }
    }
};

TEST_F(ScrollFixture, DraggingPastEitherEndPerMovementType) {
    // The drag begins at the first step past the threshold, so the content follows the
    // pointer from there: 9 of 10 steps of 30.
    const float rubber = (1 - 1 / (270 * 0.55f / 200 + 1)) * 200;
    struct Case {
        ScrollRect::MovementType type;
        float dy;        // pointer movement; down (negative) pulls the content below its top
        float start;     // content position before the drag
        float dragged;   // while held
        float released;  // a second after release
    };
    // Ten steps of 30 move the pointer by 300, of which 270 count. The elastic pull is damped: 270
    // * 0.55 / 200 = 0.7425, 1 - 1 / 1.7425 = 0.426, and times the view's 200 that is about 85.2.
    // Dragging up starts at the bottom end, so the free content reaches 800 + 270 = 1070 and the
    // elastic one about 885.2.
    const Case cases[] = {
        {ScrollRect::MovementType::Unrestricted, -300, 0, -270, -270},
        {ScrollRect::MovementType::Elastic, -300, 0, -rubber, 0},
        {ScrollRect::MovementType::Clamped, -300, 0, 0, 0},
        {ScrollRect::MovementType::Unrestricted, 300, 800, 1070, 1070},
        {ScrollRect::MovementType::Elastic, 300, 800, 800 + rubber, 800},
        {ScrollRect::MovementType::Clamped, 300, 800, 800, 800},
    };
    for (const Case& c : cases) {
        auto* s = MakeScroll();
        s->SetMovementType(c.type);
        // With inertia on, the released content would glide on, and the unrestricted cases could
        // not expect it to stay at the dragged position.
        s->SetInertia(false);
        content->SetAnchoredPosition({0, c.start});
        Run(1);
        DragBy(c.dy, 10, false);
        EXPECT_NEAR(Y(), c.dragged, 0.05f) << static_cast<int>(c.type) << " " << c.dy;
        EXPECT_TRUE(s->IsDraggingNow());
        PointerDriver::Release();
        // One second is given for the elastic return, which approaches its goal gradually; hence
        // the wider tolerance of 0.5 here.
        Run(60);
        EXPECT_NEAR(Y(), c.released, 0.5f) << static_cast<int>(c.type) << " " << c.dy;
        EXPECT_FALSE(s->IsDraggingNow());
        // The next case builds its view in the same place, so the old one has to go first or both
        // would lie under the pointer.
        DestroyImmediate(view);
    }
}

TEST_F(ScrollFixture, FlingDeceleratesByTheRatePerSecondAndZeroDeltaChangesNothing) {
    auto* s = MakeScroll();
    content->SetAnchoredPosition({0, 100});
    Run(1);
    DragBy(120, 4);  // a quick upward flick
    // Read after the release frame, so this is the speed the content carries into the glide.
    const Vector2 v0 = s->Velocity();
    ASSERT_GT(v0.y, 100);  // measured from the content's own movement
    EXPECT_FLOAT_EQ(v0.x, 0);

    // Frame by frame: v' = v * 0.135^dt, y' = y + v' dt, until the speed falls below 1.
    float v = s->Velocity().y, y = Y();
    int frames = 0;
    while (v != 0 && frames < 2000) {
        Run(1);
        // One frame keeps 0.135 to the power of 1/60, about 96.7% of the speed, and a full second
        // keeps 13.5%. The speed is reduced before the content moves, so the expected position
        // uses the new speed, not the old.
        float expectV = v * std::pow(0.135f, static_cast<float>(kFrame));
        if (std::fabs(expectV) < 1) expectV = 0;
        const float expectY = y + expectV * static_cast<float>(kFrame);
        ASSERT_NEAR(s->Velocity().y, expectV, std::fabs(expectV) * 1e-4f + 1e-4f) << frames;
        ASSERT_NEAR(Y(), expectY, 0.01f) << frames;
        if (frames == 10) {
            // A paused frame keeps both.
            const Vector2 before = s->Velocity();
            const float yBefore = Y();
            // A step of zero length must not divide by the elapsed time or apply the decay, so
            // speed and position have to come out unchanged.
            loop.Step(0);
            EXPECT_TRUE(s->Velocity().ExactlyEquals(before));
            EXPECT_FLOAT_EQ(Y(), yBefore);
        }
        v = s->Velocity().y;
        y = Y();
        ++frames;
    }
    EXPECT_EQ(v, 0);
    // Falling from 100 to below 1 takes about 138 frames at this rate, so a fling that ends within
    // a second has decayed too fast. The upper bound keeps the loop finite if the speed does not
    // reach zero.
    EXPECT_GT(frames, 60);
    EXPECT_LT(frames, 2000);
}

TEST_F(ScrollFixture, ElasticReturnAndStopMovement) {
    auto* s = MakeScroll();
    // The movement type is left at its default, which has to be the elastic one for the content to
    // come back without a drag.
    content->SetAnchoredPosition({0, -100});  // pulled below its top, not dragged
    std::vector<float> ys;
    for (int i = 0; i < 60; ++i) {
        Run(1);
        ys.push_back(Y());
    }
    // The content may come to rest but must not swing back, apart from a tiny rounding allowance.
    // Entry 5 is the position after six frames, or 0.1 seconds.
    for (std::size_t i = 1; i < ys.size(); ++i) EXPECT_GE(ys[i], ys[i - 1] - 1e-4f) << i;
    // Smooth-damp over 0.1 s: well on the way after 0.1 s, home after a second.
    EXPECT_GT(ys[5], -80);
    EXPECT_LT(ys[5], -20);
    EXPECT_NEAR(ys.back(), 0, 0.5f);
    EXPECT_EQ(s->Velocity().y, 0);

    // A fling stopped by code stays where it is.
    content->SetAnchoredPosition({0, 300});
    s->SetVelocity({0, 500});
    Run(3);
    EXPECT_GT(Y(), 300);
    s->StopMovement();
    const float at = Y();
    Run(10);
    EXPECT_FLOAT_EQ(Y(), at);
}

TEST_F(ScrollFixture, NormalizedPositionsRoundTripAndASmallContentReadsZero) {
    auto* s = MakeScroll({1000, 1000});
    // Unrestricted movement lets the values 1.5 and -0.5 stand; they place the content beyond its
    // ends, where another type could pull it back.
    s->SetMovementType(ScrollRect::MovementType::Unrestricted);
    Run(1);
    EXPECT_NEAR(s->VerticalNormalizedPosition(), 1, 1e-5);  // top
    EXPECT_NEAR(s->HorizontalNormalizedPosition(), 0, 1e-5);
    const float values[] = {0, 0.25f, 0.5f, 0.75f, 1, 1.5f, -0.5f};
    for (float v : values) {
        s->SetVerticalNormalizedPosition(v);
        // The two axes get different values, so a setter that disturbed the other axis would show.
        // For v = 0.25 the content sits at y = 800 * 0.75 = 600 and x = -600.
        s->SetHorizontalNormalizedPosition(1 - v);
        EXPECT_NEAR(s->VerticalNormalizedPosition(), v, 1e-4) << v;
        EXPECT_NEAR(s->HorizontalNormalizedPosition(), 1 - v, 1e-4) << v;
        // 800 of content hidden on each axis: 0 is the bottom (y 800), 1 the top (y 0).
        EXPECT_NEAR(Y(), 800 * (1 - v), 0.02f) << v;
        EXPECT_NEAR(content->AnchoredPosition().x, -800 * (1 - v), 0.02f) << v;
    }
    s->SetNormalizedPosition({0.5f, 0.5f});
    EXPECT_NEAR(s->NormalizedPosition().x, 0.5f, 1e-4);

    DestroyImmediate(view);
    // Content smaller than the view leaves nothing hidden, so a normalized position would divide
    // by zero or a negative length. It reads 0 instead, and setting it must not move the content.
    s = MakeScroll({150, 100});
    Run(1);
    EXPECT_EQ(s->VerticalNormalizedPosition(), 0);
    EXPECT_EQ(s->HorizontalNormalizedPosition(), 0);
    s->SetVerticalNormalizedPosition(0.5f);
    s->SetHorizontalNormalizedPosition(0.5f);
    EXPECT_TRUE(content->AnchoredPosition().ExactlyEquals({0, 0}));
    EXPECT_FALSE(std::isnan(s->VerticalNormalizedPosition()));
}

TEST_F(ScrollFixture, ScrollbarsFollowTheContentAndMoveIt) {
    auto* s = MakeScroll();
    // The bar hangs under the canvas and not under the view, so it survives when the view is
    // destroyed at the end of the test.
    auto barObject = SceneObject::Create("vbar", canvas.get());
    auto* barRect = barObject->AddComponent<RectTransform>();
    barRect->SetSizeDelta({20, 200});
    auto* bar = barObject->AddComponent<Scrollbar>();
    // The bar's value must grow upwards to agree with the vertical position, where 1 is the top.
    bar->SetDirection(Scrollbar::Direction::BottomToTop);
    s->SetVerticalScrollbar(bar);
    std::vector<Vector2> heard;
    s->OnValueChanged().AddListener([&](Vector2 p) { heard.push_back(p); });
    Run(1);
    // The handle shows the visible share of the content: 200 / 1000 = 0.2.
    EXPECT_NEAR(bar->Size(), 0.2f, 1e-5);
    EXPECT_NEAR(bar->Value(), 1, 1e-5);

    content->SetAnchoredPosition({0, 400});
    Run(1);
    // Half of the hidden 800 is scrolled away, so bar and listener both get 1 - 400 / 800 = 0.5.
    EXPECT_NEAR(bar->Value(), 0.5f, 1e-4);
    ASSERT_FALSE(heard.empty());
    EXPECT_NEAR(heard.back().y, 0.5f, 1e-4);
    const std::size_t count = heard.size();
    Run(2);  // nothing moved: nothing raised
    EXPECT_EQ(heard.size(), count);

    bar->SetValue(0.25f);  // the bar drives the content
    // The content follows at once, without a frame in between: 800 * (1 - 0.25) = 600.
    EXPECT_NEAR(Y(), 600, 0.02f);
    DestroyImmediate(view);
    bar->SetValue(0.75f);  // a bar that outlives its view reaches nothing
}

TEST_F(ScrollFixture, ExpandedBarsMakeRoomForEachOther) {
    auto* s = MakeScroll({1000, 1000});
    auto vp = SceneObject::Create("viewport", view);
    // The viewport is stretched over the view with a zero size delta, so its width and height
    // start at 200 and shrink only by what the bars take.
    auto* vpRect = vp->AddComponent<RectTransform>();
    vpRect->SetAnchorMin({0, 0});
    vpRect->SetAnchorMax({1, 1});
    vpRect->SetPivot({0, 1});
    vpRect->SetSizeDelta({0, 0});
    vpRect->SetAnchoredPosition({0, 0});
    content->GetSceneObject()->SetParent(vp.get(), false);
    s->SetViewport(vpRect);
    // The vertical bar along the right edge, the horizontal one along the bottom, both stretched.
    auto makeBar = [&](const char* name, Vector2 mn, Vector2 mx, Vector2 size) {
        auto o = SceneObject::Create(name, view);
        auto* rt = o->AddComponent<RectTransform>();
        rt->SetAnchorMin(mn);
        rt->SetAnchorMax(mx);
        rt->SetSizeDelta(size);
        return o->AddComponent<Scrollbar>();
    };
    auto* vbar = makeBar("vbar", {1, 0}, {1, 1}, {20, 0});
    auto* hbar = makeBar("hbar", {0, 0}, {1, 0}, {0, 20});
    s->SetVerticalScrollbar(vbar);
    s->SetHorizontalScrollbar(hbar);
    s->SetVerticalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
    s->SetHorizontalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
    Run(2);
    // A bar 20 wide with a spacing of -3 takes 17, which leaves 200 - 17 = 183. Both bars are
    // shown, so the viewport loses 17 on each axis, and each bar is shortened by the same amount
    // to keep clear of the other.
    EXPECT_NEAR(vpRect->GetRect().width, 183, 1e-3);
    EXPECT_NEAR(vpRect->GetRect().height, 183, 1e-3);
    EXPECT_NEAR(vbar->GetRectTransform()->GetRect().height, 183, 1e-3);
    EXPECT_NEAR(hbar->GetRectTransform()->GetRect().width, 183, 1e-3);
    content->SetSizeDelta({1000, 100});  // no vertical scrolling: the vertical bar hides
    Run(2);
    // Once the vertical bar is gone, its room must be given back to the viewport and to the
    // horizontal bar, which both return to 200. The content is still 1000 wide, so the horizontal
    // bar stays.
    EXPECT_FALSE(vbar->GetSceneObject()->ActiveSelf());
    EXPECT_NEAR(hbar->GetRectTransform()->GetRect().width, 200, 1e-3);
    EXPECT_NEAR(vpRect->GetRect().width, 200, 1e-3);
}

TEST_F(ScrollFixture, ScrollbarVisibilityModes) {
    struct Case {
        // Small stands for content 100 high, which fits the view of 200, and large for content
        // 1000 high, which has to scroll.
        ScrollRect::ScrollbarVisibility mode;
        bool shownSmall, shownLarge;
        float viewportWidthSmall, viewportWidthLarge;
    };
    // Spacing -3: a shown 20-wide bar takes 17 from the viewport in the expand mode.
    const Case cases[] = {
        {ScrollRect::ScrollbarVisibility::Permanent, true, true, 200, 200},
        {ScrollRect::ScrollbarVisibility::AutoHide, false, true, 200, 200},
        {ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport, false, true, 200, 183},
    };
    for (const Case& c : cases) {
        auto* s = MakeScroll({200, 100});
        auto vp = SceneObject::Create("viewport", view);
        auto* vpRect = vp->AddComponent<RectTransform>();
        vpRect->SetAnchorMin({0, 0});
        vpRect->SetAnchorMax({1, 1});
        vpRect->SetPivot({0, 1});
        vpRect->SetSizeDelta({0, 0});
        vpRect->SetAnchoredPosition({0, 0});
        content->GetSceneObject()->SetParent(vp.get(), false);
        content->SetAnchoredPosition({0, 0});
        s->SetViewport(vpRect);
        auto barObject = SceneObject::Create("vbar", view);
        // The bar is a child of the view here, so destroying the view at the end of each case
        // removes it too.
        barObject->AddComponent<RectTransform>()->SetSizeDelta({20, 200});
        auto* bar = barObject->AddComponent<Scrollbar>();
        s->SetVerticalScrollbar(bar);
        s->SetVerticalScrollbarVisibility(c.mode);
        Run(2);
        EXPECT_EQ(barObject->ActiveSelf(), c.shownSmall) << static_cast<int>(c.mode);
        EXPECT_NEAR(vpRect->GetRect().width, c.viewportWidthSmall, 1e-3) << static_cast<int>(c.mode);
        // The content grows while the view is running, so the bar has to reappear by itself, not
        // just be set up correctly at the start.
        content->SetSizeDelta({200, 1000});
        Run(2);
        EXPECT_EQ(barObject->ActiveSelf(), c.shownLarge) << static_cast<int>(c.mode);
        EXPECT_NEAR(vpRect->GetRect().width, c.viewportWidthLarge, 1e-3) << static_cast<int>(c.mode);
        DestroyImmediate(view);
    }
}

// Records what a derived view is asked to do.
class RecordingScroll : public ScrollRect {
public:
    std::vector<std::string> calls;
    void OnBeginDrag(PointerEventData& e) override {
        // Each handler notes its name and then passes the event on. Without the call to the base
        // class the view would record the drag but not scroll.
        calls.push_back("begin");
        ScrollRect::OnBeginDrag(e);
    }
    void OnDrag(PointerEventData& e) override {
        calls.push_back("drag");
        ScrollRect::OnDrag(e);
    }
    void OnEndDrag(PointerEventData& e) override {
        calls.push_back("end");
        ScrollRect::OnEndDrag(e);
    }
    int sets = 0;
    // Holds the position the view asked for, before the snapping below, so a test can tell the
    // request from the result.
    Vector2 lastSet{};

protected:
    void SetContentAnchoredPosition(Vector2 p) override {
        // The base class receives the rounded height, so a request for 138 puts the content at
        // 140. This works only if the view moves its content through this method and not directly.
        ++sets;
        lastSet = p;
        // Snaps to whole units of 10.
        ScrollRect::SetContentAnchoredPosition({p.x, std::round(p.y / 10) * 10});
    }
};

TEST_F(ScrollFixture, SubclassSeesItsHandlersAndItsContentSetter) {
    auto* s = MakeScroll<RecordingScroll>();
    s->SetInertia(false);
    content->SetAnchoredPosition({0, 100});
    Run(1);
    // Three steps of 19. The first starts the drag, the other two ask for 119 and then 138. The
    // second request still counts from the start at 100; counted from the snapped 120 it would be
    // 139.
    DragBy(57, 3);
    ASSERT_GE(s->calls.size(), 4u);
    EXPECT_EQ(s->calls.front(), "begin");
    EXPECT_EQ(s->calls.back(), "end");
    // The step that begins the drag also raises a drag call, so there are three calls for two
    // steps of movement.
    EXPECT_EQ(std::count(s->calls.begin(), s->calls.end(), std::string("drag")), 3);
    EXPECT_GE(s->sets, 2);
    EXPECT_NEAR(s->lastSet.y, 138, 0.01f);  // two of three steps of 19 after the threshold
    EXPECT_FLOAT_EQ(Y(), 140);

    // Another button drags nothing.
    s->calls.clear();
    // The count so far is kept, because the right button's drag of 60 must not reach the content
    // setter even once. The unchanged position alone would not show a call that asked for the same
    // place.
    const int sets = s->sets;
    PointerDriver::Press({100, 100}, PointerEventData::InputButton::Right);
    Run(1);
    PointerDriver::MoveTo({100, 160});
    Run(2);
    PointerDriver::Release();
    Run(1);
    EXPECT_EQ(s->sets, sets);
    EXPECT_FLOAT_EQ(Y(), 140);
    EXPECT_FALSE(s->IsDraggingNow());
}

}  // namespace
