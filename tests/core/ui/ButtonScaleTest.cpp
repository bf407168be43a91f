// The pressable button on a driven clock: its events and grey look, the press and bounce
// timeline, a cancelled press, the click sound through the audio manager, and UIAudio
// handing a press to its parent.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/Runtime/UI/Component/ButtonScale/ButtonScale.hpp"
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "core/Runtime/UI/Component/Image/QvnImage.hpp"
#include "engine/Time.hpp"
#include "tests/core/device/WwiseFixture.hpp"
#include "tests/core/ui/UiTestScene.hpp"

namespace {

using namespace Engine;
using Qvn::UI::ButtonScale;
using Qvn::UI::QvnImage;

// Stands on a parent object to show whether a press on its child was passed up as a click.
class Clicks : public Component, public IPointerClickHandler {
public:
    int clicks = 0;
    void OnPointerClick(PointerEventData&) override { ++clicks; }
};

// Puts one button on a canvas with a working click sound. The banks and tables are written before
// the audio manager starts, and the journal is cleared after it, so the sound count covers only
// what the test itself triggers.
struct ButtonFixture : QvnTest::WwiseFixture {
    std::unique_ptr<QvnTest::UiTestScene> scene;
    void SetUp() override {
        WwiseFixture::SetUp();
        scene = std::make_unique<QvnTest::UiTestScene>();
        // At 200 frames a second, 40 frames make 0.2 s, and timeline positions convert to seconds
        // by dividing by 200.
        scene->step = 1.0 / 200;
        WriteBank("Init", {});
        WriteBank("UI", {"Play_ui_general_click"});
        WriteTables({{"Play_ui_general_click", {"UI", -1.0f}}}, {}, {{"UI", {}}});
        Qvn::SDKWwiseMgr::Init(false);
        Engine::Audio::SoundEngine::ClearJournal();
    }
    void TearDown() override {
        // The pipeline is static and may hold a lambda that refers to a local of the finished
        // test, so it is replaced before the scene goes.
        QvnImage::AssignMaterialPipeline({});
        scene.reset();
        WwiseFixture::TearDown();
    }
    // Anchors and pivot sit at the lower left corner, so the button covers 100 to 200 across and
    // 100 to 150 up. Presses at (150, 125) hit its middle and stay inside when it shrinks toward
    // that corner: at 0.85 it still reaches 185 by 142.5.
    ButtonScale* MakeButton(SceneObject* parent = nullptr, const char* name = "button") {
        auto o = SceneObject::Create(name, parent ? parent : scene->canvas.get());
        auto* rt = o->AddComponent<RectTransform>();
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({0, 0});
        rt->SetPivot({0, 0});
        rt->SetAnchoredPosition({100, 100});
        rt->SetSizeDelta({100, 50});
        o->AddComponent<QvnImage>();
        return o->AddComponent<ButtonScale>();
    }
    // Each frame runs before its scale is read, so the first sample is the state after one frame,
    // not the starting state.
    std::vector<float> Sample(SceneObject* o, int frames) {
        std::vector<float> xs;
        for (int i = 0; i < frames; ++i) {
            scene->Frames(1);
            xs.push_back(o->LocalScale().x);
        }
        return xs;
    }
    int Sounds() { return static_cast<int>(Journal("PostEvent Play_ui_general_click").size()); }
};

TEST_F(ButtonFixture, InteractableAndGreyEvents) {
    auto grey = std::make_shared<Material>(Shader::Register("Qvn/ImageGray"), "grey");
    QvnImage::AssignMaterialPipeline(
        [&](QvnImage::MaterialType t) { return t == QvnImage::MaterialType::Grey ? grey : nullptr; });
    auto* button = MakeButton();
    EXPECT_NE(button->GetComponent<Qvn::EventTriggerListener>(), nullptr) << "a hub is added when missing";
    std::vector<std::string> events;
    button->buttonInteractiveChanged.Add(
        [&](bool v) { events.push_back(std::string("interactive:") + (v ? "1" : "0")); });
    button->buttonFacadedChanged.Add(
        [&](bool v) { events.push_back(std::string("grey:") + (v ? "1" : "0")); });
    button->interactable(false);
    EXPECT_EQ(events, (std::vector<std::string>{"interactive:0", "grey:1"}));
    EXPECT_EQ(button->GetComponent<QvnImage>()->GetMaterial(), grey);
    events.clear();
    button->interactable(false);
    EXPECT_TRUE(events.empty()) << "the same value raises nothing";
    // Clears only the look while the button stays non-interactable. The next call therefore raises
    // no interactive event but does turn the button grey again.
    button->IsGrey(false);
    button->interactable(false);
    EXPECT_EQ(events, (std::vector<std::string>{"grey:0", "grey:1"})) << "the look is applied again";
    events.clear();
    // Raises both events with the current values although nothing changed.
    button->ForceUpdateEvent();
    EXPECT_EQ(events, (std::vector<std::string>{"interactive:0", "grey:1"}));

    // A press on a non-interactable button neither shrinks it nor sounds.
    PointerDriver::Press({150, 125});
    auto xs = Sample(button->GetSceneObject(), 10);
    EXPECT_EQ(*std::min_element(xs.begin(), xs.end()), 1.0f);
    PointerDriver::Release();
    scene->Frames(2);
    EXPECT_EQ(Sounds(), 0);
}

TEST_F(ButtonFixture, PressAndBounceTimeline) {
    auto* button = MakeButton();
    SceneObject* o = button->GetSceneObject();
    PointerDriver::Press({150, 125});
    auto pressed = Sample(o, 40);  // 0.2 s
    EXPECT_FLOAT_EQ(pressed.back(), 0.85f);
    EXPECT_EQ(Sounds(), 1) << "the click sound plays on press";
    PointerDriver::Release();
    scene->Frames(1);  // the release is delivered
    // The frame that delivers the release is kept as sample 0, so a sample's position is its
    // distance in frames from the release.
    std::vector<float> xs{o->LocalScale().x};
    auto rest = Sample(o, 40);
    xs.insert(xs.end(), rest.begin(), rest.end());
    const auto peak = std::max_element(xs.begin(), xs.end());
    // The tolerance allows for the top of the bounce falling between two frames.
    EXPECT_NEAR(*peak, 1.15f, 0.01f);
    // 0.075 s up at 200 frames a second, then 0.075 s down to exactly the resting scale.
    EXPECT_NEAR(static_cast<double>(peak - xs.begin()) / 200.0, 0.075, 0.011);
    EXPECT_FLOAT_EQ(xs.back(), 1.0f);
    // The scale also crosses 1 on its way up from 0.85. Only an exact match counts, so the search
    // passes over the rise unless a sample lands exactly on 1; the expected place is about frame
    // 30.
    const auto settled = std::find(xs.begin(), xs.end(), 1.0f);
    EXPECT_NEAR(static_cast<double>(settled - xs.begin()) / 200.0, 0.15, 0.011);
    EXPECT_EQ(button->mCurState, Qvn::UI::ButtonState::NORMAL);
}

TEST_F(ButtonFixture, CancelledPressReturnsWithoutBounce) {
    auto* button = MakeButton();
    SceneObject* o = button->GetSceneObject();
    PointerDriver::Press({150, 125});
    Sample(o, 40);
    PointerDriver::MoveTo({390, 290});  // out of the button
    // The move has to be processed by frames before the state can change, and the button is still
    // held at this point.
    scene->Frames(2);
    EXPECT_EQ(button->mCurState, Qvn::UI::ButtonState::CANCEL);
    PointerDriver::Release();
    auto xs = Sample(o, 40);
    EXPECT_LE(*std::max_element(xs.begin(), xs.end()), 1.0f) << "no bounce";
    EXPECT_FLOAT_EQ(xs.back(), 1.0f);
    // A release without a press leaves the scale alone.
    o->SetLocalScale({2, 2, 2});
    PointerEventData e(EventSystem::Current());
    button->OnPointerUp(e);
    scene->Frames(5);
    EXPECT_EQ(o->LocalScale().x, 2.0f);
}

// The handler is called directly, without the pointer driver, so the parent's click can only come
// from the component passing the event on.
TEST_F(ButtonFixture, UIAudioHandsThePressToItsParent) {
    auto* parent = scene->Rect(nullptr, "parent", {0, 0, 400, 300});
    auto* clicks = parent->AddComponent<Clicks>();
    auto* child = scene->Rect(parent, "child", {100, 100, 50, 50});
    auto* audio = child->AddComponent<Qvn::UI::UIAudio>();
    audio->clickAudioEvent = "Play_ui_general_click";
    PointerEventData e(EventSystem::Current());
    audio->OnPointerDown(e);
    EXPECT_EQ(clicks->clicks, 0) << "DisHandler keeps the press";
    EXPECT_EQ(Sounds(), 1);
    // The parent listens for clicks only, so the passed-on press reaches it as a click. The sound
    // plays in both modes.
    audio->DisHandler = false;
    audio->OnPointerDown(e);
    EXPECT_EQ(clicks->clicks, 1);
    audio->clickAudioEvent.clear();
    audio->OnPointerDown(e);
    // The two sounds belong to the first two presses; the third adds none.
    EXPECT_EQ(Sounds(), 2) << "an empty event plays nothing";
}

}  // namespace
