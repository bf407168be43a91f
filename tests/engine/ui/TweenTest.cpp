// Tweens on a driven clock.
#include <gtest/gtest.h>

#include <vector>

#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Tween.hpp"

namespace {

using namespace Engine;

// Drives tweens by stepping the loop with a chosen frame time. The time scale is static, so the
// destructor puts it back for tests that follow.
struct TweenFixture : ::testing::Test {
    Loop loop;
    std::shared_ptr<SceneObject> owner = SceneObject::Create("owner");
    ~TweenFixture() override { Time::SetTimeScale(1); }
    void Frames(int n, double dt = 0.1) {
        for (int i = 0; i < n; ++i) loop.Step(dt);
    }
};

TEST_F(TweenFixture, ValuesDurationsAndCompletion) {
    struct Case {
        float duration;
        std::vector<float> values;
    };
    // At 0.1 per frame a duration of 0.25 gives 0.4, 0.8 and then a last step held at 1. A
    // duration of zero still reports the end value once, on the next frame.
    const Case cases[] = {{0.5f, {0.2f, 0.4f, 0.6f, 0.8f, 1}}, {0, {1}}, {0.25f, {0.4f, 0.8f, 1}}};
    for (const auto& c : cases) {
        std::vector<float> seen;
        int done = 0;
        const int id = Tween::Value(
            owner.get(), 0, 1, c.duration, [&](float v) { seen.push_back(v); }, [&] { ++done; });
        EXPECT_NE(id, 0);
        EXPECT_TRUE(Tween::IsTweening(id));
        // Eight frames outlast the longest case, so a call after completion would show up.
        Frames(8);
        ASSERT_EQ(seen.size(), c.values.size()) << c.duration;
        for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], c.values[i], 1e-5) << c.duration;
        EXPECT_EQ(done, 1);
        EXPECT_FALSE(Tween::IsTweening(id));
    }
}

TEST_F(TweenFixture, UnscaledTimeRunsWhileGameTimeIsPaused) {
    Time::SetTimeScale(0);
    Frames(1);  // the scale applies from the next frame
    float scaled = -1, unscaled = -1;
    Tween::Value(owner.get(), 0, 10, 1, [&](float v) { scaled = v; });
    Tween::Value(
        owner.get(), 0, 10, 1, [&](float v) { unscaled = v; }, {}, true);
    Frames(5);
    // Starting from -1 shows that the paused tween was called and held at its start value.
    EXPECT_FLOAT_EQ(scaled, 0);
    // Five frames make 0.5 of the 1 second, halfway from 0 to 10.
    EXPECT_NEAR(unscaled, 5, 1e-4);
}

TEST_F(TweenFixture, SequencesScalesCancelAndDestroyedOwners) {
    std::vector<float> seen;
    int done = 0;
    Tween::Sequence(owner.get(), {0, 1, 0.2f, [&](float v) { seen.push_back(v); }},
                    {10, 20, 0.2f, [&](float v) { seen.push_back(v); }}, [&] { ++done; });
    Frames(6);
    // Each part takes two frames, and the second begins on the frame after the first ends.
    // Completion fires once, for the whole sequence.
    EXPECT_EQ(seen, (std::vector<float>{0.5f, 1, 15, 20}));
    EXPECT_EQ(done, 1);

    const int scale = Tween::ScaleLocal(owner.get(), {3, 3, 3}, 1);
    Frames(5);
    // Halfway from scale 1 to 3. Cancelling leaves it there, without a jump to the end.
    EXPECT_NEAR(owner->LocalScale().x, 2, 1e-4);
    EXPECT_TRUE(Tween::Cancel(scale));
    EXPECT_FALSE(Tween::Cancel(scale));
    Frames(5);
    EXPECT_NEAR(owner->LocalScale().x, 2, 1e-4);

    int calls = 0, completions = 0;
    Tween::Value(
        owner.get(), 0, 1, 1, [&](float) { ++calls; }, [&] { ++completions; });
    Tween::Value(owner.get(), 0, 1, 1, [&](float) { ++calls; });
    EXPECT_TRUE(Tween::IsTweening(owner.get()));
    Frames(1);
    EXPECT_EQ(Tween::CancelAll(owner.get()), 2);
    EXPECT_FALSE(Tween::IsTweening(owner.get()));
    auto other = SceneObject::Create("other");
    Tween::Value(
        other.get(), 0, 1, 1, [&](float) { ++calls; }, [&] { ++completions; });
    Frames(1);
    DestroyImmediate(other.get());
    Frames(20);
    // Two calls before CancelAll and one before the other owner was destroyed. The 20 frames would
    // have finished that tween, so neither way of stopping runs the completion.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(Tween::Count(), 0);
}

}  // namespace
