// Rect-transform scalers: the match modes on a 200 x 100 element in a 100 x 100 parent, zero
// sizes, the missing parent's warning, and the notifier flag shared by a parent's scalers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Runtime/UI/Component/Scaler/RectTransformScaler.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/RectTransform.hpp"

namespace {

using Engine::SceneObject;
using Engine::Vector3;
using Qvn::UI::RectTransformScaleParent;
using Qvn::UI::RectTransformScaler;
using Mode = RectTransformScaler::MatchMode;

// Both anchors sit at the parent's centre, so the size delta is the element's size whatever the
// parent measures: {200, 100} stays 200 x 100 when the parent grows. That keeps the expected
// ratios simple.
std::shared_ptr<SceneObject> Rect(const std::string& name, Engine::Vector2 size,
                                  SceneObject* parent = nullptr) {
    auto o = parent ? SceneObject::Create(name, parent) : SceneObject::Create(name);
    auto* rt = o->AddComponent<Engine::RectTransform>();
    rt->SetAnchorMin({0.5f, 0.5f});
    rt->SetAnchorMax({0.5f, 0.5f});
    rt->SetSizeDelta(size);
    return o;
}

// The object is inactive while the scaler is added and set up, so its first enabling, at
// SetActive(true), already sees the chosen mode and match. The link to the parent is made later,
// in Start, so callers run a loop step before they check a scale.
RectTransformScaler* AddScaler(SceneObject* o, Mode mode, float match = 0) {
    o->SetActive(false);
    auto* s = o->AddComponent<RectTransformScaler>();
    s->matchMode = mode;
    s->matchWidthOrHeight = match;
    o->SetActive(true);
    return s;
}

void ExpectScale(const SceneObject* o, Vector3 want) {
    const Vector3 s = o->LocalScale();
    EXPECT_NEAR(s.x, want.x, 1e-4f);
    EXPECT_NEAR(s.y, want.y, 1e-4f);
    EXPECT_NEAR(s.z, want.z, 1e-4f);
}

TEST(RectTransformScaler, MatchModesOnAWideElement) {
    // Matching halfway mixes the ratios 0.5 and 1 as powers: 0.5^0.5 * 1^0.5 = 0.7071. A plain
    // average would give 0.75.
    const float r = 1 / std::sqrt(2.0f);
    struct Case {
        Mode mode;
        float match;
        Vector3 want;
    };
    // The parent-to-child ratios are 100 / 200 = 0.5 in width and 100 / 100 = 1 in height. Expand
    // takes the larger, Shrink the smaller, FollowWidthAndHeight one per axis, and a match of 0 or
    // 1 takes width or height alone. z follows the uniform modes but stays 1 when the axes differ.
    const Case cases[] = {
        {Mode::Expand, 0, {1, 1, 1}},
        {Mode::Shrink, 0, {0.5f, 0.5f, 0.5f}},
        {Mode::FollowWidthAndHeight, 0, {0.5f, 1, 1}},
        {Mode::MatchWidthOrHeight, 0.5f, {r, r, r}},
        {Mode::MatchWidthOrHeight, 0, {0.5f, 0.5f, 0.5f}},
        {Mode::MatchWidthOrHeight, 1, {1, 1, 1}},
        {Mode::MatchWidthOrHeight, 7, {1, 1, 1}},  // clamped to 1
    };
    for (const auto& c : cases) {
        Engine::Loop loop;
        auto parent = Rect("parent", {100, 100});
        auto child = Rect("child", {200, 100}, parent.get());
        AddScaler(child.get(), c.mode, c.match);
        loop.Step(1.0 / 60);  // Start links to the parent and scales
        ExpectScale(child.get(), c.want);
        // The test adds no notifier itself: the scaler put it on the parent while linking.
        ASSERT_NE(parent->GetComponent<RectTransformScaleParent>(), nullptr);
        EXPECT_TRUE(parent->GetComponent<RectTransformScaleParent>()->Flag());
        // A parent that grows rescales through its notifier.
        parent->GetComponent<Engine::RectTransform>()->SetSizeDelta({200, 200});
        // No loop step comes between the resize and this check, so the rescale has to happen
        // inside SetSizeDelta. The ratios are now 200 / 200 = 1 and 200 / 100 = 2, which Shrink
        // reduces to 1.
        if (c.mode == Mode::FollowWidthAndHeight) ExpectScale(child.get(), {1, 2, 1});
        if (c.mode == Mode::Shrink) ExpectScale(child.get(), {1, 1, 1});
    }
}

// One unusable axis leaves the whole scale alone: the heights would give 100 / 50 = 2, yet y is
// expected to stay 1 along with x.
TEST(RectTransformScaler, ZeroSizesAndAMissingParent) {
    Engine::Loop loop;
    auto parent = Rect("parent", {0, 100});
    auto child = Rect("child", {0, 50}, parent.get());
    AddScaler(child.get(), Mode::FollowWidthAndHeight);
    loop.Step(1.0 / 60);
    ExpectScale(child.get(), {1, 1, 1});  // 0 / 0 is no number

    std::vector<std::string> warnings;
    // The listener holds a reference to the local vector, so it has to be removed before the test
    // returns. That is done ahead of the first ASSERT below, which could leave early.
    const int h = Engine::Log::AddThreadedListener([&](const Engine::LogEntry& e) {
        if (e.type == Engine::LogType::Warning) warnings.push_back(e.message);
    });
    auto lone = Rect("lone", {10, 10});
    // Activation in AddScaler is the first enabling, SetEnabled(true) below the second.
    auto* s = AddScaler(lone.get(), Mode::Expand);
    loop.Step(1.0 / 60);
    s->SetEnabled(false);
    s->SetEnabled(true);
    Engine::Log::RemoveListener(h);
    ASSERT_EQ(warnings.size(), 2u);  // each enabling; Start finds nothing to link to
    EXPECT_NE(warnings[0].find("[RectTransformScaler] Null parent."), std::string::npos);
    EXPECT_EQ(lone->GetComponent<RectTransformScaleParent>(), nullptr);
}

TEST(RectTransformScaler, OneFlagPerParentAndDestroyedScalersLeaveTheNotifier) {
    Engine::Loop loop;
    auto parent = Rect("parent", {100, 100});
    auto other = Rect("other", {50, 50});
    auto a = Rect("a", {200, 100}, parent.get());
    auto b = Rect("b", {100, 200}, parent.get());
    AddScaler(a.get(), Mode::Shrink);
    AddScaler(b.get(), Mode::Shrink);
    loop.Step(1.0 / 60);
    auto* notifier = parent->GetComponent<RectTransformScaleParent>();
    ASSERT_NE(notifier, nullptr);
    // Two handlers on a single component: the second scaler reused the notifier it found on the
    // parent.
    EXPECT_EQ(notifier->OnSizeChange().Count(), 2u);
    ExpectScale(b.get(), {0.5f, 0.5f, 0.5f});
    // Moving one scaler away switches the parent's notifications off for the other too.
    a->SetParent(other.get(), false);
    EXPECT_FALSE(notifier->Flag());
    // Shrink against the 50 x 50 parent: the smaller of 50 / 200 = 0.25 and 50 / 100 = 0.5.
    ExpectScale(a.get(), {0.25f, 0.25f, 0.25f});  // scaled for its new parent
    // With the flag on, b would go to min(200 / 100, 200 / 200) = 1. It keeps 0.5 because the
    // notifier is silent.
    parent->GetComponent<Engine::RectTransform>()->SetSizeDelta({200, 200});
    ExpectScale(b.get(), {0.5f, 0.5f, 0.5f});
    // Init(true) switches the notifications back on with the handlers still attached. Returning to
    // 100 x 100 gives 0.5 again, so the step to 400 shows the change: min(400 / 100, 400 / 200) =
    // 2.
    notifier->Init(true);
    parent->GetComponent<Engine::RectTransform>()->SetSizeDelta({100, 100});
    ExpectScale(b.get(), {0.5f, 0.5f, 0.5f});
    parent->GetComponent<Engine::RectTransform>()->SetSizeDelta({400, 400});
    ExpectScale(b.get(), {2, 2, 2});
    Engine::DestroyImmediate(b.get());
    EXPECT_EQ(notifier->OnSizeChange().Count(), 1u);  // a's handler stays, b's is gone
    // The flag is on, so this resize still notifies with b destroyed; the test only needs it and
    // the following frame to run through.
    parent->GetComponent<Engine::RectTransform>()->SetSizeDelta({300, 300});
    loop.Step(1.0 / 60);
}

}  // namespace
