// The roll plate: the snap after a drag (4.5 slices rounded to 4, half a slice to the even
// step), a tap on a button, hiding, and a template outside the limits.
#include <gtest/gtest.h>

#include <cmath>

#include "core/Runtime/UI/Component/RollPlate/RollPlate.hpp"
#include "engine/Log.hpp"
#include "tests/core/ui/UiTestScene.hpp"

namespace {

using namespace Engine;
using Qvn::RollPlate;

struct PlateFixture : ::testing::Test {
    QvnTest::UiTestScene scene{400, 400};
    SceneObject* holder = nullptr;
    RollPlate* plate = nullptr;
    std::vector<SceneObject*> buttons, views;

    // A plate at (200, 200) with `count` buttons and views.
    void Build(int slices, int count) {
        holder = scene.Rect(nullptr, "plate", {200, 200, 0, 0});
        holder->SetActive(false);
        plate = holder->AddComponent<RollPlate>();
        plate->slices = slices;
        plate->sizeScale = {0.5f, 0.5f};
        plate->rollPlate = SceneObject::Create("disc", holder).get();
        for (int i = 0; i < count; ++i) {
            auto* b = scene.Rect(holder, ("b" + std::to_string(i)).c_str(), {0, 0, 10, 10});
            b->AddComponent<Button>();
            SceneObject::Create("Text", b)->SetActive(false);
            SceneObject::Create("Icon", b);
            buttons.push_back(b);
            plate->Buttons.emplace_back(b);
            auto* v = scene.Rect(nullptr, ("v" + std::to_string(i)).c_str(), {0, 0, 100, 60});
            v->SetActive(false);
            views.push_back(v);
            plate->views.emplace_back(v);
        }
        holder->SetActive(true);
        scene.Frames(1);
    }
    void Drag(Vector2 from, Vector2 to) {
        PointerEventData e(EventSystem::Current());
        e.position = from;
        plate->OnBeginDrag(e);
        e.position = to;
        plate->OnDrag(e);
        plate->OnEndDrag(e);
    }
    int Shown() const {
        int shown = -1;
        for (std::size_t i = 0; i < views.size(); ++i)
            if (views[i]->ActiveSelf()) shown = static_cast<int>(i);
        return shown;
    }
};

TEST_F(PlateFixture, SnapTapAndHide) {
    Build(6, 6);
    ASSERT_TRUE(plate->Valid());
    EXPECT_EQ(Shown(), 1) << "slice 1 at start";
    EXPECT_EQ(views[0]->GetRectTransform()->SizeDelta(), (Vector2{50, 30})) << "views are small while open";

    // A quarter turn clockwise: 6 x (-0.25 + 1) = 4.5 steps, rounded to 4: slice 1 -> 5.
    Drag({200, 300}, {300, 200});
    EXPECT_EQ(plate->mCurrentRollIndex, 5);
    EXPECT_EQ(Shown(), 5);
    EXPECT_TRUE(buttons[5]->GetChild(0)->ActiveSelf()) << "the selected caption shows";
    EXPECT_FALSE(buttons[1]->GetChild(0)->ActiveSelf());
    EXPECT_NEAR(plate->rollPlate->EulerAngles().z, 240, 0.01);

    // Half a slice (30 degrees counter-clockwise from the top): 0.5 + 6 = 6.5 -> 6, to the even step.
    const float a = 30 * 3.1415927f / 180;
    Drag({200, 300}, {200 - 100 * std::sin(a), 200 + 100 * std::cos(a)});
    EXPECT_EQ(plate->mCurrentRollIndex, 5) << "6 steps of 6 slices: back where it was";

    // A tap on a button shows its slice without a drag.
    buttons[3]->GetComponent<Button>()->OnClick().Invoke();
    EXPECT_EQ(Shown(), 3);
    EXPECT_NEAR(plate->rollPlate->EulerAngles().z, 120, 0.01);

    plate->HidePlate();
    EXPECT_FALSE(holder->ActiveSelf());
    EXPECT_EQ(views[0]->GetRectTransform()->SizeDelta(), (Vector2{100, 60}));
}

TEST_F(PlateFixture, TemplateOutsideTheLimitsDoesNothing) {
    LogCapture log;
    Build(0, 3);
    EXPECT_FALSE(plate->Valid());
    EXPECT_EQ(log.Count(LogType::Error), 1u);
    Drag({200, 300}, {300, 200});
    EXPECT_EQ(Shown(), -1);
    // A slice index past the buttons shows nothing either.
    plate->ShowSlice(7);
    EXPECT_EQ(Shown(), -1);
}

}  // namespace
