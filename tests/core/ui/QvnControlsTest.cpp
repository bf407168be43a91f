// Small controls: the container item's start state and clicks, the size fitter's one parent
// rebuild per frame, and the slider's rounding, events and tweened values.
#include <gtest/gtest.h>

#include <vector>

#include "core/Runtime/UI/Component/Controls/QvnButton.hpp"
#include "core/Runtime/UI/Component/Controls/QvnContainerItem.hpp"
#include "core/Runtime/UI/Component/Controls/QvnContentSizeFitter.hpp"
#include "core/Runtime/UI/Component/Controls/QvnSlider.hpp"
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "engine/UI/EventTrigger.hpp"
#include "engine/UI/Layout.hpp"
#include "engine/UI/Tween.hpp"
#include "tests/core/ui/UiTestScene.hpp"

namespace {

using namespace Engine;
using Qvn::UI::QvnContainerItem;

// GoogleTest builds a new fixture for each test, so the scene, its frames and its pointer queue
// are not shared between the tests below.
struct ControlsFixture : ::testing::Test {
    QvnTest::UiTestScene scene;
    RectTransform* Child(const char* name, bool active) {
        auto* o = scene.Rect(nullptr, name, {0, 0, 1, 1});
        o->SetActive(active);
        return o->GetRectTransform();
    }
};

TEST_F(ControlsFixture, ContainerItemStartStateAndClicks) {
    // selected is the expected start state. In the first case the active entry is the second one,
    // so one active entry anywhere in the list is enough.
    struct Case {
        const char* name;
        std::vector<bool> childs;  // active flags of ControlChilds at wake
        bool selected;
    } cases[] = {
        {"one active entry selects", {false, true}, true},
        {"none active: not selected", {false, false}, false},
        {"no entries: not selected", {}, false},
    };
    for (const auto& k : cases) {
        auto* o = scene.Rect(nullptr, k.name, {0, 0, 100, 100});
        // Inactive while it is put together: the item takes its start state when it wakes, so the
        // lists must be filled before SetActive(true) below.
        o->SetActive(false);
        auto* item = o->AddComponent<QvnContainerItem>();
        o->AddComponent<Qvn::EventTriggerListener>();
        for (bool a : k.childs) item->ControlChilds.emplace_back(Child("c", a));
        // Both start opposite to the expected state, so the checks pass only if waking sets them.
        // With selected true, "on" begins inactive and "off" active, and both must flip.
        auto* on = Child("on", !k.selected);
        auto* off = Child("off", k.selected);
        item->ControlChildsOn.emplace_back(on);
        item->ControlChildsOff.emplace_back(off);
        item->ControlChildsOff.emplace_back(nullptr);  // missing entries are skipped
        o->SetActive(true);
        EXPECT_EQ(item->Selected(), k.selected) << k.name;
        EXPECT_NE(o->GetComponent<EventTrigger>(), nullptr) << "the required event trigger is added";
        // Waking also evens out the entries: {false, true} gives a selected item, so the first
        // entry is switched on as well.
        for (const auto& c : item->ControlChilds)
            EXPECT_EQ(c->GetSceneObject()->ActiveSelf(), k.selected) << k.name;
        EXPECT_EQ(on->GetSceneObject()->ActiveSelf(), k.selected) << k.name;
        EXPECT_EQ(off->GetSceneObject()->ActiveSelf(), !k.selected) << k.name;

        // A tap through the hub flips it and tells the new state.
        std::vector<bool> told;
        // The callback holds a reference to told, which ends with this pass of the loop, so it is
        // cleared below before that. Comparing with a one-element vector also proves that a tap
        // notifies once.
        item->onSelectedChange = [&](bool s) { told.push_back(s); };
        PointerDriver::Tap({50, 50});
        scene.RunPointer();
        EXPECT_EQ(told, std::vector<bool>{!k.selected}) << k.name;
        EXPECT_EQ(on->GetSceneObject()->ActiveSelf(), !k.selected) << k.name;
        EXPECT_EQ(off->GetSceneObject()->ActiveSelf(), k.selected) << k.name;
        for (const auto& c : item->ControlChilds)
            EXPECT_EQ(c->GetSceneObject()->ActiveSelf(), !k.selected) << k.name;
        item->onSelectedChange = nullptr;
        // Every case uses the same 100x100 place, so this item has to be gone before the next one
        // is tapped at (50, 50).
        o->SetActive(false);
    }

    // Without a hub only Click and Selected change it.
    auto* o = scene.Rect(nullptr, "no-hub", {0, 0, 100, 100});
    // Added to an active object with empty lists, so it starts unselected, and the tap has to
    // leave it that way.
    auto* item = o->AddComponent<QvnContainerItem>();
    PointerDriver::Tap({50, 50});
    scene.RunPointer();
    EXPECT_FALSE(item->Selected());
    item->Click();
    EXPECT_TRUE(item->Selected());
    item->Selected(false);
    EXPECT_FALSE(item->Selected());
}

TEST_F(ControlsFixture, SizeFitterRebuildsItsParentOncePerFrame) {
    auto* parent = scene.Rect(nullptr, "parent", {0, 0, 200, 200});
    auto* child = scene.Rect(parent, "child", {0, 0, 10, 10});
    child->AddComponent<Qvn::UI::QvnContentSizeFitter>();
    // Lets rebuilds caused by the setup finish. The counter is a running total, so the checks
    // compare differences.
    scene.Frames(2);
    auto* rt = child->GetRectTransform();
    const auto before = LayoutRebuilder::RebuildCount();
    // Three size changes within one frame, each with the flag raised first, because the fitter
    // ignores a size change without it. No frame runs before the count is read, so the one rebuild
    // happens during these calls.
    for (float w : {20.0f, 30.0f, 40.0f}) {
        child->SetHasChanged(true);
        rt->SetSizeDelta({w, 10});
    }
    EXPECT_EQ(LayoutRebuilder::RebuildCount() - before, 1);
    scene.Frames(1);
    const auto next = LayoutRebuilder::RebuildCount();
    child->SetHasChanged(true);
    rt->SetSizeDelta({50, 10});
    EXPECT_EQ(LayoutRebuilder::RebuildCount() - next, 1) << "a new frame rebuilds again";
    // Without the change flag, or disabled, nothing.
    scene.Frames(1);
    // A frame has passed since the last rebuild, so the once-per-frame limit can't be what stops
    // this one; the lowered flag is.
    const auto last = LayoutRebuilder::RebuildCount();
    child->SetHasChanged(false);
    rt->SetSizeDelta({60, 10});
    EXPECT_EQ(LayoutRebuilder::RebuildCount(), last);
}

TEST_F(ControlsFixture, SliderRoundingEventsAndTween) {
    auto* o = scene.Rect(nullptr, "slider", {0, 0, 200, 20});
    auto* slider = o->AddComponent<Qvn::UI::QvnSlider>();
    slider->SetMaxValue(10);
    slider->SetWholeNumbers(true);
    // Halves go to the even neighbour: 2.5 reads 2 while 3.5 reads 4. -1 is held at the lower
    // limit, 0.
    struct Case {
        float set, read;
    } cases[] = {{2.5f, 2}, {3.5f, 4}, {4.4f, 4}, {-1, 0}};
    for (const auto& k : cases) {
        slider->SetValue(k.set);
        EXPECT_EQ(slider->value(), k.read) << k.set;
    }

    // Tweened: a second value cancels the first tween; every tween frame notifies.
    slider->SetWholeNumbers(false);
    // Set while Tween is still off and before the listener is added, so the tween starts from 0
    // and this change is not heard.
    slider->SetValue(0);
    slider->Tween = true;
    slider->TweenTime = 0.25f;
    std::vector<float> heard;
    slider->OnValueChanged().AddListener([&](float v) { heard.push_back(v); });
    slider->SetValue(10);
    // Kept in a local because the next SetValue puts the new tween's id into TweenHandler.
    const int first = slider->TweenHandler;
    scene.Frames(1);
    slider->SetValue(2);
    EXPECT_FALSE(Tween::IsTweening(first));
    EXPECT_TRUE(Tween::IsTweening(slider->TweenHandler));
    // Drops what the first tween sent. At 1/16 s a frame the 0.25 s tween spans four frames, so
    // eight run past its end, and the last value must be exactly 2.
    heard.clear();
    scene.Frames(8);
    EXPECT_GE(heard.size(), 4u);
    EXPECT_EQ(slider->value(), 2.0f);
    EXPECT_EQ(heard.back(), 2.0f);

    // The plain events follow the engine's own handling.
    int downs = 0, ups = 0, drags = 0;
    slider->onPointerDown.AddListener([&] { ++downs; });
    slider->onPointerUp.AddListener([&] { ++ups; });
    slider->onDrag.AddListener([&] { ++drags; });
    // With tweening off the dragged value applies directly. The slider stands at 2 and the drag
    // ends at 150 of its 200 width, so a value above 6 shows that the drag moved it.
    slider->Tween = false;
    PointerDriver::Drag({20, 10}, {150, 10}, 4);
    scene.RunPointer();
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    EXPECT_GE(drags, 3);
    EXPECT_GT(slider->value(), 6.0f);
}

}  // namespace

#include "core/Runtime/UI/Component/Controls/QvnDropdown.hpp"
#include "engine/UI/Font.hpp"
#include "engine/UI/Text.hpp"

namespace {

using namespace Engine;

// Both anchors sit on one point, so size is the full size of the rect and pos is the offset of its
// pivot from that point.
RectTransform* Place(SceneObject* o, Vector2 anchor, Vector2 pivot, Vector2 pos, Vector2 size) {
    auto* rt = o->AddComponent<RectTransform>();
    rt->SetAnchorMin(anchor);
    rt->SetAnchorMax(anchor);
    rt->SetPivot(pivot);
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(pos);
    return rt;
}

TEST(QvnDropdownTest, ShowAndHideNotificationsFollowTheEventOrder) {
    QvnTest::UiTestScene scene(400, 400);
    auto font = std::make_shared<FixedFont>();
    auto d = SceneObject::Create("dropdown", scene.canvas.get());
    // Hangs from the top left corner of the 400x400 canvas and covers y 360 to 400, so a tap at
    // (100, 380) hits its middle.
    Place(d.get(), {0, 1}, {0, 1}, {0, 0}, {200, 40});
    d->AddComponent<Engine::Image>();
    auto arrowDown = SceneObject::Create("ArrowDown", d.get());
    auto arrowUp = SceneObject::Create("ArrowUp", d.get());
    auto t = SceneObject::Create("Template", d.get());
    // Its top edge meets the dropdown's bottom edge, so the list area reaches from y 360 down to
    // 200. The item tap at y 300 lands inside it, and (350, 50) is clear of both.
    Place(t.get(), {0, 0}, {0, 1}, {0, 0}, {200, 160});
    t->AddComponent<Engine::Image>();
    auto* temple = t->AddComponent<Qvn::UI::QvnDropdownTemple>();
    // OnShowButton is the object visible while the list is open, OnHideButton the one visible
    // while it is closed.
    temple->OnShowButton = arrowUp.get();
    temple->OnHideButton = arrowDown.get();
    auto content = SceneObject::Create("Content", t.get());
    Place(content.get(), {0, 1}, {0, 1}, {0, 0}, {200, 40});
    auto item = SceneObject::Create("Item", content.get());
    Place(item.get(), {0, 1}, {0, 1}, {0, 0}, {200, 40});
    item->AddComponent<Engine::Image>();
    item->AddComponent<Toggle>();
    auto label = SceneObject::Create("Label", item.get());
    Place(label.get(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 40});
    auto* itemText = label->AddComponent<Text>();
    itemText->SetFont(font);
    // The label covers the whole row; without this it would be the tap's target instead of the
    // item's image.
    itemText->SetRaycastTarget(false);
    t->SetActive(false);
    auto* dropdown = d->AddComponent<Qvn::UI::QvnDropdown>();
    dropdown->SetTemplate(t->GetRectTransform());
    dropdown->SetItemText(itemText);
    dropdown->AddOptions({"red", "green", "blue"});
    std::vector<std::string> seen;
    dropdown->OnShowEvent.AddListener([&] { seen.push_back("show"); });
    dropdown->OnHideEvent.AddListener([&] { seen.push_back("hide"); });
    scene.Frames(1);
    // Writes its own name before the tap runs, so seen shows between which taps a notification
    // came.
    auto tap = [&](const char* what, Vector2 at) {
        seen.push_back(what);
        PointerDriver::Tap(at);
        scene.RunPointer();
    };
    tap("open", {100, 380});
    EXPECT_TRUE(dropdown->IsExpanded());
    EXPECT_TRUE(arrowUp->ActiveSelf());
    EXPECT_FALSE(arrowDown->ActiveSelf());
    tap("item", {100, 300});
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_FALSE(arrowUp->ActiveSelf()) << "the indicators follow the list's life";
    EXPECT_TRUE(arrowDown->ActiveSelf());
    tap("open", {100, 380});
    tap("outside", {350, 50});
    tap("open", {100, 380});
    // This event system selects at the press, before the click: a click never follows a
    // deselect directly and a select never follows a click, so neither notification fires.
    EXPECT_EQ(seen, (std::vector<std::string>{"open", "item", "open", "outside", "open"}));
    EXPECT_EQ(dropdown->LastEvent, Qvn::UI::QvnDropdown::EventType::Point);
    // Delivered in the other order (click, then deselect, then click), show fires.
    PointerEventData e(EventSystem::Current());
    // Closes the list so that the click below opens it. This call adds no "hide" to seen; the one
    // expected at the end comes after "show".
    dropdown->Hide();
    // The last event was a click (Point). The deselect replaces it, so the next click directly
    // follows a deselect and sends "show"; the select then directly follows that click and sends
    // "hide".
    dropdown->OnDeselect(e);
    dropdown->OnPointerClick(e);
    dropdown->OnSelect(e);
    EXPECT_EQ(seen, (std::vector<std::string>{"open", "item", "open", "outside", "open", "show", "hide"}));
}

}  // namespace
