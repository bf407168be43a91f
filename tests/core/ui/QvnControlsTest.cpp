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

struct ControlsFixture : ::testing::Test {
    QvnTest::UiTestScene scene;
    RectTransform* Child(const char* name, bool active) {
        auto* o = scene.Rect(nullptr, name, {0, 0, 1, 1});
        o->SetActive(active);
        return o->GetRectTransform();
    }
};

TEST_F(ControlsFixture, ContainerItemStartStateAndClicks) {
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
        o->SetActive(false);
        auto* item = o->AddComponent<QvnContainerItem>();
        o->AddComponent<Qvn::EventTriggerListener>();
        for (bool a : k.childs) item->ControlChilds.emplace_back(Child("c", a));
        auto* on = Child("on", !k.selected);
        auto* off = Child("off", k.selected);
        item->ControlChildsOn.emplace_back(on);
        item->ControlChildsOff.emplace_back(off);
        item->ControlChildsOff.emplace_back(nullptr);  // missing entries are skipped
        o->SetActive(true);
        EXPECT_EQ(item->Selected(), k.selected) << k.name;
        EXPECT_NE(o->GetComponent<EventTrigger>(), nullptr) << "the required event trigger is added";
        for (const auto& c : item->ControlChilds)
            EXPECT_EQ(c->GetSceneObject()->ActiveSelf(), k.selected) << k.name;
        EXPECT_EQ(on->GetSceneObject()->ActiveSelf(), k.selected) << k.name;
        EXPECT_EQ(off->GetSceneObject()->ActiveSelf(), !k.selected) << k.name;

        // A tap through the hub flips it and tells the new state.
        std::vector<bool> told;
        item->onSelectedChange = [&](bool s) { told.push_back(s); };
        PointerDriver::Tap({50, 50});
        scene.RunPointer();
        EXPECT_EQ(told, std::vector<bool>{!k.selected}) << k.name;
        EXPECT_EQ(on->GetSceneObject()->ActiveSelf(), !k.selected) << k.name;
        EXPECT_EQ(off->GetSceneObject()->ActiveSelf(), k.selected) << k.name;
        for (const auto& c : item->ControlChilds)
            EXPECT_EQ(c->GetSceneObject()->ActiveSelf(), !k.selected) << k.name;
        item->onSelectedChange = nullptr;
        o->SetActive(false);
    }

    // Without a hub only Click and Selected change it.
    auto* o = scene.Rect(nullptr, "no-hub", {0, 0, 100, 100});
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
    scene.Frames(2);
    auto* rt = child->GetRectTransform();
    const auto before = LayoutRebuilder::RebuildCount();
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
    struct Case {
        float set, read;
    } cases[] = {{2.5f, 2}, {3.5f, 4}, {4.4f, 4}, {-1, 0}};
    for (const auto& k : cases) {
        slider->SetValue(k.set);
        EXPECT_EQ(slider->value(), k.read) << k.set;
    }

    // Tweened: a second value cancels the first tween; every tween frame notifies.
    slider->SetWholeNumbers(false);
    slider->SetValue(0);
    slider->Tween = true;
    slider->TweenTime = 0.25f;
    std::vector<float> heard;
    slider->OnValueChanged().AddListener([&](float v) { heard.push_back(v); });
    slider->SetValue(10);
    const int first = slider->TweenHandler;
    scene.Frames(1);
    slider->SetValue(2);
    EXPECT_FALSE(Tween::IsTweening(first));
    EXPECT_TRUE(Tween::IsTweening(slider->TweenHandler));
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
    slider->Tween = false;
    PointerDriver::Drag({20, 10}, {150, 10}, 4);
    scene.RunPointer();
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    EXPECT_GE(drags, 3);
    EXPECT_GT(slider->value(), 6.0f);
}

}  // namespace
