// Passing a pointer event to the element below, and setting a control without its listeners.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Runtime/Scene/Common.hpp"
#include "core/Runtime/Scene/UIEventSyncExtensions.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"
#include "engine/UI/Selectable.hpp"
#include "engine/UI/Slider.hpp"

namespace {

using namespace Engine;

std::vector<std::string> g_clicks;

class Clicks : public Component, public IPointerClickHandler {
public:
    // A handler that passes the event on again must not disturb the outer pass.
    bool passAgain = false;
    void OnPointerClick(PointerEventData& e) override {
        g_clicks.push_back(GetSceneObject()->Name());
        if (passAgain) {
            passAgain = false;
            Qvn::Common::PassUIEvent<IPointerClickHandler>(e, &IPointerClickHandler::OnPointerClick, "");
        }
    }
};

class FailingToggle : public Toggle {
public:
    void SetIsOn(bool) override { throw std::runtime_error("refused"); }
};

struct PassFixture : ::testing::Test {
    Loop loop;
    std::shared_ptr<SceneObject> canvas = SceneObject::Create("canvas");
    std::shared_ptr<SceneObject> system = SceneObject::Create("EventSystem");
    EventSystem* events = nullptr;
    PassFixture() {
        Screen::SetSize(200, 100);
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<GraphicRaycaster>();
        events = system->AddComponent<EventSystem>();
        g_clicks.clear();
    }
    ~PassFixture() override { Screen::ResetForTests(); }
    SceneObject* Layer(SceneObject* parent, const char* name, bool handles) {
        auto o = SceneObject::Create(name, parent);
        auto* rt = o->AddComponent<RectTransform>();
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({1, 1});
        rt->SetSizeDelta({0, 0});
        o->AddComponent<Image>();
        if (handles) o->AddComponent<Clicks>();
        return o.get();
    }
    // A click at the centre whose current raycast hit `current`.
    PointerEventData Click(SceneObject* current) {
        PointerEventData data(events);
        data.position = {100, 50};
        data.pointerCurrentRaycast.gameObject = current;
        return data;
    }
    void Pass(PointerEventData& data, const char* skipped) {
        Qvn::Common::PassUIEvent<IPointerClickHandler>(data, &IPointerClickHandler::OnPointerClick, skipped);
    }
};

TEST_F(PassFixture, ReachesTheFirstOtherHitOrItsHandlingAncestor) {
    // Drawn bottom to top: back (handles), middle (no handler, child of a handling holder), top.
    auto* back = Layer(canvas.get(), "back", true);
    auto* holder = Layer(canvas.get(), "holder", true);
    auto* middle = Layer(holder, "middle", false);
    auto* top = Layer(canvas.get(), "top", true);
    struct Case {
        const char* name;
        SceneObject* current;
        const char* skipped;
        std::vector<std::string> clicks;
    } cases[] = {
        {"below the top: the middle's handling ancestor", top, "", {"holder"}},
        {"middle skipped by name", top, "middle", {"holder"}},  // holder itself is the next hit
        {"middle and holder skipped", top, "holder", {"holder"}},
        {"no current object: the top itself", nullptr, "", {"top"}},
    };
    for (const auto& k : cases) {
        g_clicks.clear();
        auto data = Click(k.current);
        Pass(data, k.skipped);
        EXPECT_EQ(g_clicks, k.clicks) << k.name;
    }
    (void)back;
    (void)middle;

    // Only the current object under the pointer, or every other hit skipped: nothing.
    holder->SetActive(false);
    top->SetActive(false);
    g_clicks.clear();
    auto alone = Click(back);
    Pass(alone, "");
    EXPECT_TRUE(g_clicks.empty());
    top->SetActive(true);
    auto skipped = Click(top);
    Pass(skipped, "back");
    EXPECT_TRUE(g_clicks.empty());
}

TEST_F(PassFixture, ANestedPassDoesNotDisturbTheOuterOne) {
    Layer(canvas.get(), "back", true);
    auto* middle = Layer(canvas.get(), "middle", true);
    auto* top = Layer(canvas.get(), "top", true);
    middle->GetComponent<Clicks>()->passAgain = true;
    auto data = Click(top);
    Pass(data, "");
    // The middle passes again with the same current object (top): the middle receives it
    // once more, and the outer pass delivered exactly once.
    EXPECT_EQ(g_clicks, (std::vector<std::string>{"middle", "middle"}));
}

TEST_F(PassFixture, SetWithoutListenersKeepsTheOwnHolder) {
    auto* o = Layer(canvas.get(), "toggle", false);
    auto* toggle = o->AddComponent<Toggle>();
    int heard = 0;
    toggle->OnValueChanged().AddListener([&](bool) { ++heard; });
    const auto own = toggle->OnValueChangedHolder();
    Qvn::UIEventSyncExtensions::Set(*toggle, !toggle->IsOn());
    const bool now = toggle->IsOn();
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(toggle->OnValueChangedHolder(), own);
    toggle->SetIsOn(!now);
    EXPECT_EQ(heard, 1);

    // A slider value above its maximum is clamped and no listener hears it.
    auto* slider = Layer(canvas.get(), "slider", false)->AddComponent<Slider>();
    slider->SetMinValue(0);
    slider->SetMaxValue(10);
    int slid = 0;
    slider->OnValueChanged().AddListener([&](float) { ++slid; });
    const auto sliderOwn = slider->OnValueChangedHolder();
    Qvn::UIEventSyncExtensions::Set(*slider, 25);
    EXPECT_EQ(slider->Value(), 10);
    EXPECT_EQ(slid, 0);
    EXPECT_EQ(slider->OnValueChangedHolder(), sliderOwn);
    slider->SetValue(3);
    EXPECT_EQ(slid, 1);

    // A setter that fails still gets its own holder back.
    auto* failing = Layer(canvas.get(), "failing", false)->AddComponent<FailingToggle>();
    const auto failingOwn = failing->OnValueChangedHolder();
    EXPECT_THROW(Qvn::UIEventSyncExtensions::Set(*failing, true), std::runtime_error);
    EXPECT_EQ(failing->OnValueChangedHolder(), failingOwn);
}

}  // namespace
