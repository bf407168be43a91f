#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "LoopFixture.hpp"
#include "common/Runtime/Timer/FrameUpdateRegistry.hpp"
#include "engine/Log.hpp"

namespace {

using Qvn::DeltaTimeAction;
using Qvn::FrameUpdateRegistry;
using Qvn::IntervalUpdateController;
using QvnFoundationTest::LoopTest;

class FrameUpdateRegistryTest : public LoopTest {
protected:
    void TearDown() override {
        FrameUpdateRegistry::UpdateController().WipeQueue();
        FrameUpdateRegistry::LateUpdateController().WipeQueue();
        FrameUpdateRegistry::PerSecondUpdateController().WipeQueue();
        FrameUpdateRegistry::LabelController().WipeQueue();
        LoopTest::TearDown();
    }
};

TEST_F(FrameUpdateRegistryTest, RegistrationRulesAndOrder) {
    std::vector<std::string> calls;
    auto record = [&](std::string tag) { return [&calls, tag](float) { calls.push_back(tag); }; };
    FrameUpdateRegistry::RegisterUpdate("a", record("a"));
    FrameUpdateRegistry::RegisterUpdate("b", record("b"));
    FrameUpdateRegistry::RegisterUpdate(std::string("a"), record("a2"));  // same listener: refused
    FrameUpdateRegistry::RegisterLateUpdate("late", record("late"));
    Frames(1, 0.02);
    // Newest first; late callbacks after.
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "a", "late"}));

    // Unregister and register again within a frame: same index, new callback.
    const int indexA = FrameUpdateRegistry::UpdateController().IndexOf("a");
    FrameUpdateRegistry::UnregisterUpdate("a");
    FrameUpdateRegistry::RegisterUpdate("a", record("a-new"));
    EXPECT_EQ(FrameUpdateRegistry::UpdateController().IndexOf("a"), indexA);
    calls.clear();
    Frames(1, 0.02);
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "a-new", "late"}));

    // Removal compacts at the next pass: the last node fills the hole.
    FrameUpdateRegistry::RegisterUpdate("c", record("c"));
    FrameUpdateRegistry::UnregisterUpdate("a");
    calls.clear();
    Frames(1, 0.02);
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "c", "late"}));
    EXPECT_EQ(FrameUpdateRegistry::UpdateController().IndexOf("c"), 0);
}

TEST_F(FrameUpdateRegistryTest, BadInputIsWarnedNotThrown) {
    Engine::LogCapture capture;
    FrameUpdateRegistry::RegisterUpdate(nullptr, [](float) {});
    FrameUpdateRegistry::RegisterUpdate("x", DeltaTimeAction());
    FrameUpdateRegistry::UnregisterUpdate(nullptr);
    FrameUpdateRegistry::UnregisterUpdate("never registered");
    EXPECT_TRUE(capture.Contains("Fail to add an action to queue. Listener is null"));
    EXPECT_TRUE(capture.Contains("Fail to add an action to queue. Action is null"));
    EXPECT_TRUE(capture.Contains("Fail to remove an action from queue. Listener is null"));
    EXPECT_EQ(capture.Count(Engine::LogType::Warning), 3u);
    EXPECT_EQ(FrameUpdateRegistry::UpdateController().UpperBound(), 0);
}

TEST_F(FrameUpdateRegistryTest, ThrowingCallbackIsLoggedAndThePassGoesOn) {
    Engine::LogCapture capture;
    int others = 0;
    FrameUpdateRegistry::RegisterUpdate("before", [&](float) { ++others; });
    FrameUpdateRegistry::RegisterUpdate("thrower", [](float) { throw std::runtime_error("boom"); });
    FrameUpdateRegistry::RegisterUpdate("after", [&](float) { ++others; });
    Frames(2, 0.02);
    EXPECT_EQ(others, 4);
    EXPECT_EQ(capture.Count(Engine::LogType::Error), 2u);
    const auto entries = capture.Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].message.rfind("boom\r\n", 0), 0u) << entries[0].message;
}

TEST_F(FrameUpdateRegistryTest, CallbacksMayChangeTheListDuringAPass) {
    // Growth past the array length, removal of a node not yet reached, and a callback that
    // replaces itself: all while the pass runs.
    int reached = 0;
    std::vector<std::string> listeners;
    for (int i = 0; i < 256; ++i) listeners.push_back("n" + std::to_string(i));
    for (int i = 0; i < 255; ++i)
        FrameUpdateRegistry::RegisterUpdate(listeners[i], [&](float) { ++reached; });
    int selfReplaced = 0;
    FrameUpdateRegistry::RegisterUpdate("self", [&](float) {
        std::string big(64, 'x');  // captured state the old callable owns
        FrameUpdateRegistry::UnregisterUpdate("self");
        FrameUpdateRegistry::RegisterUpdate(
            "self", [&, big](float) { selfReplaced += static_cast<int>(big.size()); });
        FrameUpdateRegistry::UnregisterUpdate(listeners[0]);  // not yet reached: skipped
        for (int i = 0; i < 300; ++i)
            FrameUpdateRegistry::RegisterUpdate("grow" + std::to_string(i), [&](float) { ++reached; });
    });
    Engine::LogCapture capture;
    Frames(1, 0.02);
    EXPECT_EQ(reached, 254);  // the added ones wait for the next pass
    EXPECT_TRUE(capture.Contains("LoopActionController.CheckForOverflowAndExpand: expand queue size to 512"));
    Frames(1, 0.02);
    EXPECT_EQ(selfReplaced, 64);
    EXPECT_EQ(reached, 254 + 254 + 300);
}

TEST_F(FrameUpdateRegistryTest, A257thListenerGrowsTheArrayTo512) {
    Engine::LogCapture capture;
    for (int i = 0; i < 256; ++i)
        FrameUpdateRegistry::RegisterLateUpdate("l" + std::to_string(i), [](float) {});
    EXPECT_EQ(FrameUpdateRegistry::LateUpdateController().Length(), 256);
    EXPECT_FALSE(capture.Contains("expand queue size"));
    FrameUpdateRegistry::RegisterLateUpdate("l256", [](float) {});
    EXPECT_EQ(FrameUpdateRegistry::LateUpdateController().Length(), 512);
    EXPECT_TRUE(capture.Contains("LoopActionController.CheckForOverflowAndExpand: expand queue size to 512"));
}

// The per-second spread, on its own controller driven by real frames.
TEST_F(FrameUpdateRegistryTest, PerSecondCallbacksSpreadOverFrames) {
    m_Driver->driveRegistry = false;
    struct Case {
        const char* name;
        int callbacks;
        std::vector<double> frames;
        std::vector<int> callsPerFrame;
    } cases[] = {
        {"ten at 0.1 s: one a frame", 10, std::vector<double>(20, 0.1), std::vector<int>(20, 1)},
        {"one 3 s frame runs each once", 10, {3.0}, {10}},
        {"four at 0.5 s: two a frame", 4, {0.5, 0.5, 0.5}, {2, 2, 2}},
        {"short frames accumulate", 2, {0.2, 0.2, 0.2, 0.2, 0.2}, {0, 0, 1, 0, 1}},
    };
    for (const auto& c : cases) {
        IntervalUpdateController controller(1.0f);
        std::vector<int> callCount(static_cast<size_t>(c.callbacks));
        std::vector<float> lastElapsed(static_cast<size_t>(c.callbacks));
        int frameCalls = 0;
        for (int i = 0; i < c.callbacks; ++i) {
            controller.AddAction("cb" + std::to_string(i), [&, i](float elapsed) {
                ++callCount[static_cast<size_t>(i)];
                lastElapsed[static_cast<size_t>(i)] = elapsed;
                ++frameCalls;
            });
        }
        for (size_t f = 0; f < c.frames.size(); ++f) {
            m_Loop->Step(c.frames[f]);
            frameCalls = 0;
            controller.DeltaTime = static_cast<float>(c.frames[f]);
            controller.Perform();
            EXPECT_EQ(frameCalls, c.callsPerFrame[f]) << c.name << " frame " << f;
        }
        if (std::string(c.name).rfind("ten", 0) == 0) {
            for (int i = 0; i < c.callbacks; ++i) {
                EXPECT_EQ(callCount[static_cast<size_t>(i)], 2) << c.name;
                EXPECT_NEAR(lastElapsed[static_cast<size_t>(i)], 1.0f, 1e-3) << c.name;
            }
        }
    }
}

TEST_F(FrameUpdateRegistryTest, PerSecondCompactionOnlyWhereTheCycleWraps) {
    m_Driver->driveRegistry = false;
    IntervalUpdateController controller(1.0f);
    std::vector<int> calls(4);
    for (int i = 0; i < 4; ++i)
        controller.AddAction("p" + std::to_string(i), [&, i](float) { ++calls[static_cast<size_t>(i)]; });
    auto frame = [&] {
        m_Loop->Step(0.25);
        controller.DeltaTime = 0.25f;
        controller.Perform();
    };
    frame();  // runs p0
    controller.RemoveAction("p2");
    frame();  // runs p1; indices unchanged mid-cycle
    EXPECT_EQ(controller.UpperBound(), 4);
    frame();  // p2 is skipped (not in use)
    frame();  // p3 and the wrap: compaction
    EXPECT_EQ(controller.UpperBound(), 3);
    EXPECT_EQ(calls, (std::vector<int>{1, 1, 0, 1}));
    controller.RemoveAction("p0");
    controller.RemoveAction("p1");
    controller.RemoveAction("p3");
    for (int i = 0; i < 8; ++i) frame();  // the next wrap compacts them away
    EXPECT_EQ(controller.UpperBound(), 0);
    EXPECT_EQ(calls, (std::vector<int>{1, 1, 0, 1}));
}

TEST_F(FrameUpdateRegistryTest, LabelCycle) {
    struct Sample {
        float t;
        float weight;
    } samples[] = {{0, 0}, {1, 0.5f}, {2, 1}, {3, 1}, {4, 1}, {5, 0.5f}};
    for (const auto& s : samples) EXPECT_FLOAT_EQ(FrameUpdateRegistry::LabelWeight(s.t), s.weight) << s.t;

    std::vector<float> weights;
    std::vector<int> labels;
    FrameUpdateRegistry::RegisterLabelUpdate("label", [&](float w, int label) {
        weights.push_back(w);
        labels.push_back(label);
    });
    Frames(14, 1.0);
    ASSERT_EQ(labels.size(), 14u);
    // The label flips on the frame whose timer reaches 6 s, then every 6 frames of 1 s;
    // the weight restarts from 0 there.
    size_t flip = 1;
    while (flip < 7 && labels[flip] == labels[flip - 1]) ++flip;
    ASSERT_LT(flip, 7u);
    EXPECT_NE(labels[flip + 6], labels[flip + 5]);
    for (size_t i = flip + 1; i < flip + 6; ++i) EXPECT_EQ(labels[i], labels[flip]);
    const float expected[] = {0, 0.5f, 1, 1, 1, 0.5f};
    for (size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(weights[flip + i], expected[i]) << i;
}

}  // namespace

namespace {

TEST_F(FrameUpdateRegistryTest, ANestedPassRunsTheListButLeavesCompactionToTheOuterOne) {
    m_Driver->driveRegistry = false;
    Qvn::DeltaTimeUpdateController list;
    std::string order;
    bool nested = false;
    list.AddAction("a", [&](float) { order += 'a'; });
    list.AddAction("b", [&](float) {
        order += 'b';
        if (nested) return;
        nested = true;
        list.RemoveAction("a");  // not reached yet by the outer pass
        order += '[';
        list.Perform();  // runs c and b again; a is no longer in use
        order += ']';
    });
    list.AddAction("c", [&](float) { order += 'c'; });
    list.Perform();
    // From the top down: c, b (nested: c, b), then a is skipped as removed.
    EXPECT_EQ(order, "cb[cb]");
    EXPECT_TRUE(list.NeedResync());  // the nested pass did not move nodes under the outer walk
    order.clear();
    list.Perform();
    EXPECT_EQ(order, "bc");  // compacted now: c moved into a's place at the bottom
    EXPECT_FALSE(list.NeedResync());
}

TEST_F(FrameUpdateRegistryTest, PerSecondStampIsSetAfterTheCallbackAndNestingIsRefused) {
    m_Driver->driveRegistry = false;
    IntervalUpdateController controller(1.0f);
    std::vector<float> elapsed;
    int throws = 1;
    controller.AddAction("t", [&](float e) {
        elapsed.push_back(e);
        controller.Perform();  // refused: the spread's position belongs to the outer walk
        if (throws-- > 0) throw std::runtime_error("first call fails");
    });
    Engine::LogCapture capture;
    for (int f = 0; f < 3; ++f) {
        m_Loop->Step(1.0);
        controller.DeltaTime = 1.0f;
        controller.Perform();
    }
    // The failing call left the stamp where it was, so the next call sees two seconds.
    ASSERT_EQ(elapsed.size(), 3u);
    EXPECT_NEAR(elapsed[1] - elapsed[0], 1.0f, 1e-3);
    EXPECT_NEAR(elapsed[2], 1.0f, 1e-3);
    EXPECT_TRUE(capture.Contains("LoopActionController.Perform: a pass is already running on this list"));
}

}  // namespace

namespace {

// Counts its own destruction: a callable that holds one can tell whether it was destroyed
// while it ran.
struct Sentinel {
    int* destroyed;
    explicit Sentinel(int* counter) : destroyed(counter) {}
    Sentinel(const Sentinel& other) noexcept : destroyed(other.destroyed) {}
    ~Sentinel() { ++*destroyed; }
};

TEST_F(FrameUpdateRegistryTest, ARunningCallableOutlivesWhatItDoesToItsList) {
    m_Driver->driveRegistry = false;
    struct Case {
        const char* name;
        void (*change)(Qvn::DeltaTimeUpdateController& list);
    } cases[] = {
        {"re-registered",
         [](Qvn::DeltaTimeUpdateController& list) {
             list.RemoveAction("self");
             list.AddAction("self", [](float) {});
         }},
        {"list wiped", [](Qvn::DeltaTimeUpdateController& list) { list.WipeQueue(); }},
        {"array grown",
         [](Qvn::DeltaTimeUpdateController& list) {
             for (int i = 0; i < 600; ++i) list.AddAction("g" + std::to_string(i), [](float) {});
         }},
    };
    // The same callback with a small capture (kept in place) and a large one (on the heap).
    auto check = [](const Case& c, auto extra) {
        Qvn::DeltaTimeUpdateController list;
        int destroyed = 0;
        int destroyedDuringCall = -1;
        {
            Sentinel sentinel(&destroyed);
            list.AddAction("self", [&list, &destroyedDuringCall, sentinel, extra, change = c.change](float) {
                const int before = *sentinel.destroyed;
                change(list);
                destroyedDuringCall = *sentinel.destroyed - before;
                EXPECT_EQ(extra.back(), 'x');  // the capture is still there
            });
        }
        const int copies = destroyed;  // the temporaries made on the way in
        list.Perform();
        EXPECT_EQ(destroyedDuringCall, 0) << c.name << " " << sizeof extra;
        const bool replaced = std::string(c.name) != "array grown";
        EXPECT_EQ(destroyed - copies, replaced ? 1 : 0) << c.name << " " << sizeof extra;
    };
    for (const auto& c : cases) {
        check(c, std::array<char, 1>{'x'});
        std::array<char, 64> large{};
        large.back() = 'x';
        check(c, large);
    }
}

}  // namespace
