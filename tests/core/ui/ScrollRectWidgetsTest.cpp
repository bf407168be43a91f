// The framework's scroll rects: scrolling switched off, drags handed to an outer view, the
// focus view's click and index, and the page view's positions, flicks and glide.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Runtime/UI/Component/ScrollRect/QvnScrollRect.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"

namespace {

using namespace Engine;
using namespace Qvn::UI;

struct ScrollWidgets : ::testing::Test {
    Loop loop;
    std::shared_ptr<SceneObject> canvas;
    ScrollWidgets() {
        Screen::SetSize(1000, 1000);
        PointerDriver::Clear();
        canvas = SceneObject::Create("canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<GraphicRaycaster>();
        SceneObject::Create("es")->AddComponent<EventSystem>();
    }
    ~ScrollWidgets() override {
        DestroyImmediate(canvas.get());
        PointerDriver::Clear();
        Screen::ResetForTests();
    }
    // A rect of `size` with its bottom-left at `at` in its parent's bottom-left corner.
    static RectTransform* Place(SceneObject* o, Vector2 at, Vector2 size, Vector2 pivot = {0, 0}) {
        auto* rt = o->GetRectTransform() ? o->GetRectTransform() : o->AddComponent<RectTransform>();
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({0, 0});
        rt->SetPivot(pivot);
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition({at.x + pivot.x * size.x, at.y + pivot.y * size.y});
        return rt;
    }
    // A scroll view with a content of `contentSize` hanging from its top-left corner.
    template <class T>
    T* MakeScroll(SceneObject* parent, Vector2 at, Vector2 size, Vector2 contentSize) {
        auto v = SceneObject::Create("scroll", parent);
        Place(v.get(), at, size, {0.5f, 0.5f});
        v->AddComponent<Image>();
        // A viewport filling the view, centred on it.
        auto vp = SceneObject::Create("viewport", v.get());
        auto* vpRect = vp->AddComponent<RectTransform>();
        vpRect->SetAnchorMin({0, 0});
        vpRect->SetAnchorMax({1, 1});
        vpRect->SetSizeDelta({0, 0});
        vpRect->SetAnchoredPosition({0, 0});
        auto c = SceneObject::Create("content", vp.get());
        auto* rt = c->AddComponent<RectTransform>();
        rt->SetAnchorMin({0, 1});
        rt->SetAnchorMax({0, 1});
        rt->SetPivot({0, 1});
        rt->SetSizeDelta(contentSize);
        rt->SetAnchoredPosition({0, 0});
        auto* s = v->AddComponent<T>();
        s->SetContent(rt);
        s->SetViewport(vpRect);
        return s;
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) loop.Step(1.0 / 60);
    }
};

TEST_F(ScrollWidgets, ScrollingOffAndDragsHandedToTheOuterView) {
    auto* s = MakeScroll<QvnScrollRect>(canvas.get(), {0, 0}, {400, 400}, {400, 2000});
    s->scrollable = false;
    int calls = 0;
    s->onBeginDrag = [&](PointerEventData&) { ++calls; };
    s->onDrag = [&](PointerEventData&) { ++calls; };
    s->onEndDrag = [&](PointerEventData&) { ++calls; };
    Run(1);
    PointerDriver::Press({200, 200});
    Run(1);
    PointerDriver::MoveTo({200, 300});
    Run(1);
    EXPECT_FALSE(s->IsDragging());
    PointerDriver::MoveTo({200, 350});
    Run(1);
    PointerDriver::Release();
    Run(2);
    EXPECT_EQ(calls, 0);
    EXPECT_FLOAT_EQ(s->Content()->AnchoredPosition().y, 0);
    DestroyImmediate(s->GetSceneObject());

    // An inner view that does not keep its drags: the outer one hears each of them too.
    auto* outer = MakeScroll<QvnScrollRect>(canvas.get(), {0, 0}, {600, 600}, {600, 3000});
    std::vector<std::string> heard;
    outer->onBeginDrag = [&](PointerEventData&) { heard.push_back("begin"); };
    outer->onDrag = [&](PointerEventData&) { heard.push_back("drag"); };
    outer->onEndDrag = [&](PointerEventData&) { heard.push_back("end"); };
    // The inner view spans x 0..300 and y 200..500 of the screen.
    auto* inner =
        MakeScroll<QvnScrollRect>(outer->Content()->GetSceneObject(), {0, 0}, {300, 300}, {900, 300});
    auto* innerRect = inner->GetRectTransform();
    innerRect->SetAnchorMin({0, 1});
    innerRect->SetAnchorMax({0, 1});
    innerRect->SetPivot({0, 1});
    innerRect->SetAnchoredPosition({0, -100});
    inner->handleDrag = false;
    inner->SetVertical(false);
    Run(1);
    bool innerDragging = false;
    inner->onDrag = [&](PointerEventData&) { innerDragging = inner->IsDragging(); };
    Run(1);
    PointerDriver::Drag({150, 450}, {100, 550}, 3);
    Run(6);
    EXPECT_TRUE(innerDragging);
    EXPECT_FALSE(inner->IsDragging());
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(heard.front(), "begin");
    EXPECT_EQ(heard.back(), "end");
    EXPECT_GT(outer->Content()->AnchoredPosition().y, 0);  // the outer view moved vertically
    EXPECT_LT(inner->Content()->AnchoredPosition().x, 0);  // the inner one horizontally
}

TEST_F(ScrollWidgets, FocusViewCentresTheTappedChild) {
    // A 300-high view centred in the screen; children 100 high stacked from the content's top.
    auto* f = MakeScroll<FocusScrollRect>(canvas.get(), {300, 350}, {400, 300}, {400, 1000});
    for (int i = 0; i < 10; ++i) {
        auto child = SceneObject::Create("child" + std::to_string(i), f->Content()->GetSceneObject());
        auto* rt = child->AddComponent<RectTransform>();
        rt->SetAnchorMin({0, 1});
        rt->SetAnchorMax({0, 1});
        rt->SetPivot({0, 1});
        rt->SetSizeDelta({400, 100});
        rt->SetAnchoredPosition({0, -100.0f * static_cast<float>(i)});
    }
    std::vector<int> focused;
    f->FocusItemIndexChange = [&](int i) { focused.push_back(i); };
    Run(1);
    EXPECT_FALSE(f->Horizontal());
    EXPECT_EQ(f->GetMovementType(), ScrollRect::MovementType::Clamped);
    EXPECT_FALSE(f->Inertia());
    // The content's top is the view's top (y 650 on the screen): 250 below it is child 2.
    PointerDriver::Tap({500, 400});
    Run(3);
    EXPECT_EQ(focused, (std::vector<int>{2}));
    // Child 2's middle (250 below the top) is now the view's middle.
    EXPECT_NEAR(f->Content()->AnchoredPosition().y, 100, 1e-3);
    // Children that do not exist: nothing.
    f->ScrollToIndex(10);
    f->ScrollToIndex(-1);
    EXPECT_EQ(focused.size(), 1u);
    EXPECT_NEAR(f->Content()->AnchoredPosition().y, 100, 1e-3);
    // After a drag the view rests on the child covering its middle.
    PointerDriver::Drag({500, 500}, {500, 640}, 4);
    Run(7);
    ASSERT_EQ(focused.size(), 2u);
    const float y = f->Content()->AnchoredPosition().y;
    EXPECT_NEAR(std::fmod(y - 100, 100.0f), 0, 1e-3);
    EXPECT_EQ(focused.back(), static_cast<int>((y + 150) / 100));
}

struct PageCase {
    float start, release, sensitivity;
    int page;
};

TEST_F(ScrollWidgets, PageViewPositionsFlicksAndGlide) {
    auto make = [&](int pages) {
        auto* s = MakeScroll<QvnScrollRect>(canvas.get(), {0, 0}, {500, 300}, {500, 300});
        s->SetVertical(false);
        s->SetMovementType(ScrollRect::MovementType::Unrestricted);
        for (int i = 0; i < pages; ++i) {
            auto page = SceneObject::Create("page", s->Content()->GetSceneObject());
            page->AddComponent<RectTransform>();
        }
        auto* pv = s->GetSceneObject()->AddComponent<QvnPageView>();
        pv->content = s->Content();
        auto toggles = SceneObject::Create("toggles", canvas.get());
        toggles->AddComponent<RectTransform>();
        SceneObject::Create("t0", toggles.get())->AddComponent<Toggle>();
        pv->toggleList = toggles.get();
        Run(1);
        return pv;
    };
    QvnPageView* pv = make(4);
    ASSERT_EQ(pv->PagePositions().size(), 4u);
    const float expected[] = {0, 1.0f / 3, 2.0f / 3, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(pv->PagePositions()[static_cast<std::size_t>(i)], expected[i], 1e-6);
    EXPECT_EQ(pv->toggleList->ChildCount(), 4u);  // the first toggle copied for the others
    EXPECT_EQ(pv->content->GetRect().width, 2000);

    auto* scroll = pv->GetComponent<QvnScrollRect>();
    PointerEventData e(EventSystem::Current());
    const PageCase cases[] = {{0.30f, 0.40f, 2, 2}, {0.30f, 0.40f, 0, 1}, {0.9f, 0.7f, 1, 2}};
    std::vector<int> changes;
    pv->OnPageChanged = [&](int p) { changes.push_back(p); };
    for (const PageCase& c : cases) {
        pv->sensitivity = c.sensitivity;
        scroll->SetHorizontalNormalizedPosition(c.start);
        pv->OnBeginDrag(e);
        scroll->SetHorizontalNormalizedPosition(c.release);
        pv->OnEndDrag(e);
        EXPECT_EQ(pv->CurrentPageIndex(), c.page) << c.sensitivity;
        EXPECT_TRUE(
            pv->toggleList->GetChild(static_cast<std::size_t>(c.page))->GetComponent<Toggle>()->IsOn());
        // The glide takes 1 / 4 of a second: 15 frames.
        Run(14);
        EXPECT_TRUE(pv->IsGliding()) << c.sensitivity;
        Run(1);
        EXPECT_FALSE(pv->IsGliding()) << c.sensitivity;
        EXPECT_NEAR(scroll->HorizontalNormalizedPosition(), expected[c.page], 1e-4) << c.sensitivity;
    }
    EXPECT_EQ(changes, (std::vector<int>{2, 1, 2}));
    pv->pageTo(5);  // no such page
    pv->pageTo(-1);
    EXPECT_EQ(pv->CurrentPageIndex(), 2);
    pv->pageTo(3);
    EXPECT_EQ(pv->CurrentPageIndex(), 3);
    EXPECT_NEAR(scroll->HorizontalNormalizedPosition(), 1, 1e-4);

    // One page sits at 0.
    QvnPageView* single = make(1);
    ASSERT_EQ(single->PagePositions().size(), 1u);
    EXPECT_EQ(single->PagePositions()[0], 0);
}

}  // namespace
