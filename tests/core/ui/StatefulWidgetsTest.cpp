// Stateful widgets: a text following its button's grey look, colours set by state, the
// toggle's object lists, the nested-canvas fix, the particle time and the two-sprite image.
#include <gtest/gtest.h>

#include "core/Runtime/UI/Component/ButtonScale/ButtonScale.hpp"
#include "core/Runtime/UI/Component/Stateful/StatefulWidgets.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/UIParticles.hpp"
#include "tests/core/ui/UiTestScene.hpp"

namespace {

using namespace Engine;

TEST(StatefulWidgets, TextFollowsItsButtonAndKeepsColoursSetElsewhere) {
    QvnTest::UiTestScene scene;
    auto* buttonObject = scene.Rect(nullptr, "button", {0, 0, 100, 40});
    auto* button = buttonObject->AddComponent<Qvn::UI::ButtonScale>();
    // The button is made non-interactable before the label exists, so the text has to find the
    // grey state for itself rather than hear of a change.
    button->interactable(false);
    auto label = SceneObject::Create("label", buttonObject);
    // The label stays inactive until its components are in place, so StatefulText is first enabled
    // by the SetActive(true) below, with its parent button already set up.
    label->SetActive(false);
    label->AddComponent<RectTransform>();
    auto* text = label->AddComponent<::UI::StatefulText>();
    label->SetActive(true);
    scene.Frames(1);
    EXPECT_EQ(text->currentState(), ::UI::TextState::Disabled);
    EXPECT_EQ(text->GetColor(), (Color{0.5f, 0.5f, 0.5f, 1}));
    button->IsGrey(false);
    EXPECT_EQ(text->GetColor(), (Color{1, 1, 1, 1})) << "at once";
    // The same state again leaves a colour set by other means.
    text->SetColor({0, 1, 0, 1});
    text->currentState(::UI::TextState::Normal);
    EXPECT_EQ(text->GetColor(), (Color{0, 1, 0, 1}));
    // Changing the colour of the state in force repaints the text at once, even over the green set
    // by hand.
    text->normalColor({0, 0, 1, 1});
    EXPECT_EQ(text->GetColor(), (Color{0, 0, 1, 1}));
    // The text is in the Normal state, so the red is kept for later and the blue stays on screen.
    text->disableColor({1, 0, 0, 1});
    EXPECT_EQ(text->GetColor(), (Color{0, 0, 1, 1})) << "not the current state";
    // Disabled, it stops listening.
    label->SetActive(false);
    // A text still listening would turn to Disabled here, as it did at the start; staying Normal
    // shows that it let go of the button.
    button->IsGrey(true);
    EXPECT_EQ(text->currentState(), ::UI::TextState::Normal);
}

TEST(StatefulWidgets, ToggleListsCanvasFixParticlesAndSprites) {
    QvnTest::UiTestScene scene;
    auto* o = scene.Rect(nullptr, "expand", {0, 0, 10, 10});
    auto* expand = o->AddComponent<Qvn::UI::QvnToggleExpand>();
    expand->RefreshChildrenActiveState(true);  // empty lists: nothing
    auto* on = scene.Rect(nullptr, "on", {0, 0, 1, 1});
    auto* off = scene.Rect(nullptr, "off", {0, 0, 1, 1});
    expand->ControlChildsOn.emplace_back(on->GetRectTransform());
    expand->ControlChildsOff.emplace_back(off->GetRectTransform());
    // Each call drives both lists in opposite directions: false hides the On objects and shows the
    // Off ones, true does the reverse. Both objects start active, so the first call can only be
    // seen on the On object.
    expand->RefreshChildrenActiveState(false);
    EXPECT_FALSE(on->ActiveSelf());
    EXPECT_TRUE(off->ActiveSelf());
    expand->RefreshChildrenActiveState(true);
    EXPECT_TRUE(on->ActiveSelf());
    EXPECT_FALSE(off->ActiveSelf());

    // The nested canvas sorts itself for one frame after enabling; without a canvas, nothing.
    auto nested = SceneObject::Create("nested", scene.canvas.get());
    // Inactive while it is put together, so that the canvas and the fix are enabled by the same
    // SetActive(true), with the canvas there for the fix to find.
    nested->SetActive(false);
    nested->AddComponent<RectTransform>();
    auto* canvas = nested->AddComponent<Canvas>();
    nested->AddComponent<Qvn::UI::UIFixOldPrefabNestedCanvas>();
    nested->SetActive(true);
    EXPECT_TRUE(canvas->OverrideSorting());
    scene.Frames(2);
    EXPECT_FALSE(canvas->OverrideSorting());
    scene.Rect(nullptr, "plain", {0, 0, 1, 1})->AddComponent<Qvn::UI::UIFixOldPrefabNestedCanvas>();
    scene.Frames(1);

    // The particle effect's material gets the game time each frame.
    auto fx = SceneObject::Create("fx", scene.canvas.get());
    fx->AddComponent<RectTransform>();
    // The test keeps its own pointer to the material and reads _CurrTime through it, so the time
    // has to be written to this object and not to a copy.
    auto material = std::make_shared<Material>(Shader::Register("Tests/Particles"));
    fx->AddComponent<UIParticle>()->SetMaterial(material);
    fx->AddComponent<::UI::ParticleSystemTimePass>();
    scene.Frames(4);
    EXPECT_FLOAT_EQ(material->GetFloat("_CurrTime"), static_cast<float>(Time::ScaledTime()));
    // Guards the comparison above, which would also hold if both the clock and the property were
    // still zero.
    EXPECT_GT(material->GetFloat("_CurrTime"), 0);

    // The two-sprite image.
    auto tex = std::make_shared<Texture2D>("t", 2, 2);
    // The two sprites share a texture, and the checks below compare pointers, so they tell which
    // sprite object is in use.
    auto normal = std::make_shared<Sprite>("n", tex, Rect{0, 0, 2, 2}, Vector2{});
    auto disabled = std::make_shared<Sprite>("d", tex, Rect{0, 0, 1, 1}, Vector2{});
    auto img = SceneObject::Create("img", scene.canvas.get());
    img->AddComponent<RectTransform>();
    auto* stateful = img->AddComponent<::UI::StatefulImage>();
    stateful->normalSprite(normal);
    stateful->disableSprite(disabled);
    // The disabled sprite is asked for first, then the normal one, so each call has to make a
    // visible change.
    stateful->ChangeSprite(false);
    EXPECT_EQ(stateful->GetSprite(), disabled);
    stateful->ChangeSprite(true);
    EXPECT_EQ(stateful->GetSprite(), normal);
}

}  // namespace
