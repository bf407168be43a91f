// Sliders (whole numbers, notification, pointer drags) and scrollbar steps and handles.
#include <gtest/gtest.h>

#include <vector>

#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"
#include "engine/UI/Slider.hpp"

namespace {

using namespace Engine;

// Sets up what a pointer press needs to reach a widget: a 200 x 100 screen, a canvas with a
// raycaster, and an event system. Tests queue input on PointerDriver and then call Run, since the
// loop's frames are what deliver it. The loop is declared before the canvas, so it is built first
// and released last.
struct SliderFixture : ::testing::Test {
    Loop loop;
    std::shared_ptr<SceneObject> canvas;
    SliderFixture() {
        Screen::SetSize(200, 100);
        // Pointer and screen state are static and outlive a test, so both ends of the fixture
        // reset them.
        PointerDriver::Clear();
        canvas = SceneObject::Create("canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<GraphicRaycaster>();
        SceneObject::Create("es")->AddComponent<EventSystem>();
    }
    ~SliderFixture() override {
        PointerDriver::Clear();
        Screen::ResetForTests();
    }
    // Adds a child that fills its parent: anchors at opposite corners and no extra size. The local
    // handle is dropped on return, so the parent keeps the child alive and the raw pointer is
    // valid only as long as that child is.
    static RectTransform* Stretch(SceneObject* parent, const char* name) {
        auto o = SceneObject::Create(name, parent);
        auto* rt = o->AddComponent<RectTransform>();
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({1, 1});
        rt->SetSizeDelta({0, 0});
        rt->SetAnchoredPosition({0, 0});  // a new rect keeps its local position, which is not centred here
        return rt;
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) loop.Step(1.0 / 60);
    }
};

TEST_F(SliderFixture, WholeNumbersRoundHalfToEvenAndSetWithoutNotifyIsSilent) {
    auto o = SceneObject::Create("slider", canvas.get());
    o->AddComponent<RectTransform>();
    auto* s = o->AddComponent<Slider>();
    s->SetMaxValue(10);
    s->SetWholeNumbers(true);
    std::vector<float> heard;
    s->OnValueChanged().AddListener([&](float v) { heard.push_back(v); });
    struct Case {
        float in, out;
    };
    // Halves go to the even neighbour (2.5 to 2, 3.5 to 4), and values outside 0..10 land on the
    // nearer end.
    const Case cases[] = {{2.5f, 2}, {3.5f, 4}, {-1, 0}, {11, 10}, {7.4f, 7}, {7.6f, 8}};
    for (const auto& c : cases) {
        s->SetValue(c.in);
        EXPECT_FLOAT_EQ(s->Value(), c.out) << c.in;
    }
    // The listener hears the stored value, not the input, and all six inputs change what is
    // stored.
    EXPECT_EQ(heard, (std::vector<float>{2, 4, 0, 10, 7, 8}));
    s->SetValue(8);  // unchanged: nobody hears it
    s->SetValueWithoutNotify(3);
    EXPECT_EQ(heard.size(), 6u);
    EXPECT_FLOAT_EQ(s->Value(), 3);
    EXPECT_FLOAT_EQ(s->NormalizedValue(), 0.3f);
}

TEST_F(SliderFixture, PressAndDragSetTheValueAndMoveFillAndHandle) {
    auto o = SceneObject::Create("slider", canvas.get());
    auto* rt = o->AddComponent<RectTransform>();
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0, 0});
    rt->SetSizeDelta({200, 20});
    o->AddComponent<Image>();  // the raycast target
    // The slider writes anchors on the fill, and anchors are fractions of the parent, so fill and
    // handle each get an area of their own.
    auto* fill = Stretch(Stretch(o.get(), "fillArea")->GetSceneObject(), "fill");
    auto* handle = Stretch(Stretch(o.get(), "handleArea")->GetSceneObject(), "handle");
    auto* s = o->AddComponent<Slider>();
    s->SetFillRect(fill);
    s->SetHandleRect(handle);
    Run(1);
    // The slider covers x 0 to 200, so a press at 150 gives 150 / 200 = 0.75.
    PointerDriver::Press({150, 10});
    Run(1);
    EXPECT_NEAR(s->Value(), 0.75f, 1e-4);
    EXPECT_NEAR(fill->AnchorMax().x, 0.75f, 1e-4);
    EXPECT_NEAR(handle->AnchorMin().x, 0.75f, 1e-4);
    // Both moves are queued, but a frame takes one of them: the first Run sees 50 / 200 = 0.25,
    // the second sees -40.
    PointerDriver::MoveTo({50, 10});
    PointerDriver::MoveTo({-40, 10});  // past the end: clamped
    Run(1);
    EXPECT_NEAR(s->Value(), 0.25f, 1e-4);
    Run(1);
    EXPECT_FLOAT_EQ(s->Value(), 0);
    PointerDriver::Release();
    // From here on no frame runs, so the checks show that the setters move the anchors at once. A
    // reversed fill grows from the right, from 1 - 0.25 = 0.75 to 1.
    s->SetDirection(Slider::Direction::RightToLeft);
    s->SetValue(0.25f);
    EXPECT_NEAR(fill->AnchorMin().x, 0.75f, 1e-4);
    EXPECT_FLOAT_EQ(fill->AnchorMax().x, 1);
}

TEST_F(SliderFixture, ScrollbarStepsSizeAndHandle) {
    auto o = SceneObject::Create("bar", canvas.get());
    o->AddComponent<RectTransform>();
    auto* handle = Stretch(Stretch(o.get(), "area")->GetSceneObject(), "handle");
    auto* bar = o->AddComponent<Scrollbar>();
    bar->SetHandleRect(handle);
    bar->SetSize(0.2f);
    bar->SetValue(0.5f);
    // The handle travels over what its size leaves free: it starts at 0.5 * (1 - 0.2) = 0.4 and
    // ends 0.2 further.
    EXPECT_NEAR(handle->AnchorMin().x, 0.4f, 1e-5);
    EXPECT_NEAR(handle->AnchorMax().x, 0.6f, 1e-5);
    bar->SetNumberOfSteps(5);
    struct Case {
        float in, out;
    };
    // Five steps lie 1 / 4 apart, and halves again go to even: 0.3 * 4 = 1.2 gives step 1, 0.125 *
    // 4 = 0.5 gives step 0, 0.375 * 4 = 1.5 gives step 2.
    const Case cases[] = {{0.3f, 0.25f}, {0.4f, 0.5f}, {0.9f, 1}, {-2, 0}, {0.125f, 0}, {0.375f, 0.5f}};
    for (const auto& c : cases) {
        bar->SetValue(c.in);
        EXPECT_FLOAT_EQ(bar->Value(), c.out) << c.in;
    }
    bar->SetSize(3);
    EXPECT_FLOAT_EQ(bar->Size(), 1);
    bar->SetDirection(Scrollbar::Direction::BottomToTop);
    // At size 1 the handle has no room to move, so the size is lowered before the vertical check:
    // 1 * (1 - 0.5) = 0.5.
    bar->SetSize(0.5f);
    bar->SetValue(1);
    EXPECT_FLOAT_EQ(handle->AnchorMin().y, 0.5f);
    EXPECT_FLOAT_EQ(handle->AnchorMax().y, 1);
}

}  // namespace
