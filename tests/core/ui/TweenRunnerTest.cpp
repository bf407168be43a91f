// The tween runner on a driven clock, and the indexed set's swap removal and guarded walk.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/UI/Component/Tween/IndexedSet.hpp"
#include "core/Runtime/UI/Component/Tween/TweenRunner.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Time.hpp"

namespace {

using namespace Engine;
using Qvn::Utility::FloatTween;
using Qvn::Utility::IndexedSet;
using Qvn::Utility::TweenRunner;

class Owner : public Component {};

struct TweenFixture : ::testing::Test {
    Loop loop;
    std::shared_ptr<SceneObject> object = SceneObject::Create("owner");
    Owner* owner = object->AddComponent<Owner>();
    TweenRunner<FloatTween> runner;
    TweenFixture() {
        Log::SetConsole(false);
        runner.Init(owner);
        loop.Step(1.0 / 16);  // a frame behind us: the first step has a time step to add
    }
    ~TweenFixture() override {
        Time::SetTimeScale(1);
        Log::SetConsole(true);
    }
    static FloatTween Tween(float from, float to, float duration, bool unscaled, std::vector<float>* out) {
        FloatTween t;
        t.startValue(from);
        t.targetValue(to);
        t.duration(duration);
        t.ignoreTimeScale(unscaled);
        if (out) t.AddOnChangedCallback([out](float v) { out->push_back(v); });
        return t;
    }
};

TEST_F(TweenFixture, TimeBaseAndExactEnd) {
    struct Case {
        const char* name;
        bool unscaled;
        float duration;
        std::vector<float> expected;  // at time scale 0
    } cases[] = {
        // 1/16 s a frame: 5 steps reach 0.3 s (the first within StartTween), then the final 1.
        {"unscaled: moves while the game is paused",
         true,
         0.3f,
         {0.0625f / 0.3f, 0.125f / 0.3f, 0.1875f / 0.3f, 0.25f / 0.3f, 1, 1}},
        {"zero duration: only the final value", true, 0, {1}},
    };
    Time::SetTimeScale(0);
    loop.Step(1.0 / 16);
    for (const auto& k : cases) {
        std::vector<float> values;
        runner.StartTween(Tween(0, 1, k.duration, k.unscaled, &values));
        for (int i = 0; i < 10; ++i) loop.Step(1.0 / 16);
        ASSERT_EQ(values.size(), k.expected.size()) << k.name;
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], k.expected[i], 1e-6) << k.name << " #" << i;
        EXPECT_EQ(values.back(), 1.0f) << k.name;
        EXPECT_FALSE(runner.IsRunning()) << k.name;
    }
    // Scaled time under a time scale of 0 does not advance.
    std::vector<float> frozen;
    runner.StartTween(Tween(0, 1, 0.3f, false, &frozen));
    for (int i = 0; i < 10; ++i) loop.Step(1.0 / 16);
    EXPECT_EQ(frozen, std::vector<float>(11, 0.0f));
    EXPECT_TRUE(runner.IsRunning());
}

TEST_F(TweenFixture, RestartStopsTheFirst) {
    std::vector<float> first, second;
    runner.StartTween(Tween(0, 1, 0.5f, true, &first));
    loop.Step(1.0 / 16);
    const size_t before = first.size();
    runner.StartTween(Tween(10, 20, 0.25f, true, &second));
    for (int i = 0; i < 10; ++i) loop.Step(1.0 / 16);
    EXPECT_EQ(first.size(), before) << "the first tween gets no value after the restart";
    EXPECT_EQ(second.back(), 20.0f);
}

TEST_F(TweenFixture, InactiveOwnerMissingOwnerAndNoCallback) {
    std::vector<float> values;
    object->SetActive(false);
    runner.StartTween(Tween(0, 5, 1, true, &values));
    EXPECT_EQ(values, std::vector<float>{5});
    EXPECT_FALSE(runner.IsRunning());
    object->SetActive(true);

    // Without callbacks the routine ends at once.
    runner.StartTween(Tween(0, 1, 1, true, nullptr));
    EXPECT_FALSE(runner.IsRunning());

    // A runner never given an owner warns (while logging is on) and runs nothing.
    TweenRunner<FloatTween> orphan;
    Qvn::D::SetEnable(true);
    LogCapture log;
    values.clear();
    orphan.StartTween(Tween(0, 1, 1, true, &values));
    Qvn::D::SetEnable(false);
    EXPECT_TRUE(values.empty());
    EXPECT_TRUE(log.Contains("[StartTween]"));
    EXPECT_TRUE(log.Contains("Coroutine container not configured... did you forget to call Init?"));

    // An owner destroyed mid-tween ends it silently.
    values.clear();
    runner.StartTween(Tween(0, 1, 1, true, &values));
    DestroyImmediate(object.get());
    const size_t seen = values.size();
    loop.Step(1.0 / 16);
    EXPECT_EQ(values.size(), seen);
    runner.StopTween();
}

TEST(IndexedSetTest, SwapRemovalAndMembership) {
    IndexedSet<std::string> set;
    for (const char* s : {"a", "b", "c"}) EXPECT_TRUE(set.AddUnique(s));
    EXPECT_FALSE(set.AddUnique("b"));
    EXPECT_TRUE(set.Remove("a"));
    std::vector<std::string> order(set.GetEnumerator().begin(), set.GetEnumerator().end());
    EXPECT_EQ(order, (std::vector<std::string>{"c", "b"}));
    EXPECT_FALSE(set.Remove("a"));
    EXPECT_TRUE(set.Contains("c"));
    // Removing the last keeps the others in place; the moved item is found at its new slot.
    EXPECT_TRUE(set.AddUnique("d"));
    EXPECT_TRUE(set.Remove("d"));
    EXPECT_TRUE(set.Remove("c"));
    EXPECT_EQ(set.Count(), 1u);
    EXPECT_EQ(set[0], "b");
    EXPECT_TRUE(set.Remove("b"));
    EXPECT_EQ(set.Count(), 0u);

    std::array<std::string, 4> out{};
    set.AddUnique("x");
    set.AddUnique("y");
    set.CopyTo(out, 1);
    EXPECT_EQ(out, (std::array<std::string, 4>{"", "x", "y", ""}));
    EXPECT_THROW(set.CopyTo(out, 3), std::out_of_range);
    set.Clear();
    EXPECT_FALSE(set.Contains("x"));
}

TEST(IndexedSetTest, ChangeDuringEnumerationIsRefused) {
    IndexedSet<int> set;
    for (int i = 0; i < 4; ++i) set.AddUnique(i);
    int visited = 0;
    for (int v : set.GetEnumerator()) {
        ++visited;
        if (v == 1) {
            EXPECT_THROW(set.Remove(3), std::logic_error);
            EXPECT_THROW(set.AddUnique(9), std::logic_error);
            EXPECT_THROW(set.Clear(), std::logic_error);
        }
    }
    EXPECT_EQ(visited, 4);
    // Free again once the walk is over.
    EXPECT_TRUE(set.Remove(3));
}

}  // namespace
