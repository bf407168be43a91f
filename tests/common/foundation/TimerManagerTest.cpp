#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "LoopFixture.hpp"
#include "common/Runtime/Timer/TimerManager.hpp"
#include "engine/Log.hpp"

namespace {

using Qvn::TimerManager;
using QvnFoundationTest::LoopTest;

class TimerManagerTest : public LoopTest {
protected:
    void SetUp() override {
        LoopTest::SetUp();
        TimerManager::Init();
    }
    void TearDown() override {
        TimerManager::DeInit();
        LoopTest::TearDown();
    }
    // Frame numbers (1-based, counted from now) in which `fired` grew.
    template <class Counter>
    std::vector<int> FiringFrames(int frames, double dt, const Counter& fired) {
        std::vector<int> at;
        int seen = fired();
        for (int f = 1; f <= frames; ++f) {
            m_Loop->Step(dt);
            for (int now = fired(); seen < now; ++seen) at.push_back(f);
        }
        return at;
    }
};

TEST_F(TimerManagerTest, CountDownTable) {
    struct Case {
        double seconds;
        double dt;
        std::vector<int> frames;
    } cases[] = {
        // Created between frames: merged in frame 1's late update, counted from frame 2.
        {0, 0.1, {2}},
        {1.0, 0.25, {6}},
        {0.3, 0.25, {4}},
        {1e300, 1.0, {}},
        // Its time is a float, the end a double: compared exactly, an end just above a
        // float's value is not reached by that value.
        {static_cast<double>(0.1f), 0.1, {3}},
        {static_cast<double>(0.1f) + 1e-12, 0.1, {4}},
        {static_cast<double>(0.1f) - 1e-12, 0.1, {3}},
    };
    for (const auto& c : cases) {
        int fired = 0;
        TimerManager::CountDown(c.seconds, [&] { ++fired; });
        EXPECT_EQ(FiringFrames(8, c.dt, [&] { return fired; }), c.frames) << c.seconds;
        if (!c.frames.empty()) {
            EXPECT_EQ(TimerManager::TimerCount(), 0u) << c.seconds;
        }
        TimerManager::Clear();
    }
}

TEST_F(TimerManagerTest, TickFiresPerIntervalAndEnds) {
    int fired = 0;
    std::vector<double> times;
    TimerManager::Tick(3, 1, [&] {
        ++fired;
        times.push_back(Engine::Time::ScaledTime());
    });
    Frames(12, 0.5);
    EXPECT_EQ(fired, 3);
    // Its own time reaches 1, 2 and 3 s in frames 4, 6 and 8 (counting starts in frame 2).
    EXPECT_EQ(times, (std::vector<double>{2.0, 3.0, 4.0}));
    EXPECT_EQ(TimerManager::TimerCount(), 0u);
}

TEST_F(TimerManagerTest, HandlesStopRestartDestroy) {
    int fired = 0;
    auto made = TimerManager::CountDown(0, [&] { ++fired; });
    made->Destroy();  // same frame as made: never fires
    Frames(3, 0.1);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(TimerManager::TimerCount(), 0u);

    auto stopped = TimerManager::CountDown(0.5, [&] { ++fired; });
    Frames(2, 0.2);
    stopped->Stop();
    Frames(5, 0.2);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(TimerManager::TimerCount(), 1u);  // kept while stopped
    stopped->Restart();
    // From zero again: 0, 0.2, 0.4, then 0.6 >= 0.5 fires.
    EXPECT_EQ(FiringFrames(6, 0.2, [&] { return fired; }), (std::vector<int>{4}));
}

TEST_F(TimerManagerTest, IdsGrowAndAreNeverReused) {
    auto a = TimerManager::CountDown(1, nullptr);
    auto b = TimerManager::CountDown(1, nullptr);
    TimerManager::DeInit();
    TimerManager::Init();
    auto c = TimerManager::Tick(1, 1, nullptr);
    EXPECT_EQ(std::stoll(b->ToString()), std::stoll(a->ToString()) + 1);
    EXPECT_EQ(std::stoll(c->ToString()), std::stoll(b->ToString()) + 1);
    EXPECT_GE(std::stoll(a->ToString()), 0);
}

void StaticCallback() { throw std::runtime_error("static boom"); }

TEST_F(TimerManagerTest, ThrowingCallbacksAreLoggedAndEndTheTimer) {
    Engine::LogCapture capture;
    int repeats = 0;
    TimerManager::Tick(100, 0, [&] {
        ++repeats;
        throw std::logic_error("tick boom");
    });
    TimerManager::CountDown(0, &StaticCallback);
    int others = 0;
    TimerManager::Tick(100, 0, [&] { ++others; });
    Frames(5, 0.1);
    EXPECT_EQ(repeats, 1);
    EXPECT_EQ(others, 4);
    const auto entries = capture.Entries();
    std::vector<std::string> errors;
    for (const auto& e : entries)
        if (e.type == Engine::LogType::Error) errors.push_back(e.message);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("Exception in timer callback: \nowner: ", 0), 0u);
    EXPECT_NE(errors[0].find(".operator()\nexception: std::logic_error: tick boom"), std::string::npos)
        << errors[0];
    EXPECT_EQ(errors[1].rfind("Exception in timer callback: \nowner: null.", 0), 0u) << errors[1];
    EXPECT_NE(errors[1].find("\nexception: std::runtime_error: static boom"), std::string::npos) << errors[1];
}

TEST_F(TimerManagerTest, ClearFromInsideACallback) {
    int later = 0;
    int survivor = 0;
    TimerManager::CountDown(0, [&] {
        TimerManager::Clear();
        TimerManager::CountDown(0, [&] { ++survivor; });
    });
    for (int i = 0; i < 5; ++i) TimerManager::CountDown(0, [&] { ++later; });
    Frames(4, 0.1);
    EXPECT_EQ(later, 0);  // the rest of the walk is skipped and dropped
    EXPECT_EQ(survivor, 1);
    EXPECT_EQ(TimerManager::TimerCount(), 0u);

    // DeInit from inside a callback: the walk ends, nothing is left.
    TimerManager::CountDown(0, [] { TimerManager::DeInit(); });
    TimerManager::CountDown(0, [&] { ++later; });
    Frames(3, 0.1);
    EXPECT_EQ(later, 0);
    EXPECT_FALSE(TimerManager::IsInitialized());
    TimerManager::Init();
}

}  // namespace

namespace {

TEST_F(TimerManagerTest, ANullCallbackFailsLikeTheCallItIs) {
    Engine::LogCapture capture;
    auto timer = TimerManager::Tick(100, 0, nullptr);
    Frames(4, 0.1);
    EXPECT_EQ(TimerManager::TimerCount(), 0u);  // destroyed after its first failure
    std::vector<std::string> errors;
    for (const auto& e : capture.Entries())
        if (e.type == Engine::LogType::Error) errors.push_back(e.message);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Exception in timer callback: \nowner: null.null\nexception: ", 0), 0u)
        << errors[0];
}

TEST_F(TimerManagerTest, FiringOrderFollowsTheMapsSlots) {
    std::string order;
    auto every = [&](char name) { return TimerManager::Tick(100, 0, [&order, name] { order += name; }); };
    auto a = every('a');
    auto b = every('b');
    auto c = every('c');
    auto d = every('d');
    Frames(1, 0.1);
    b->Destroy();
    d->Destroy();
    Frames(1, 0.1);
    // New timers take the freed slots, the most recently freed (d's) first, not id order.
    every('x');
    every('y');
    every('z');
    Frames(1, 0.1);  // merged in this frame's late update
    order.clear();
    Frames(1, 0.1);
    EXPECT_EQ(order, "aycxz");
}

TEST_F(TimerManagerTest, ANestedUpdateWalksTheSameTimers) {
    int outer = 0, inner = 0;
    bool nested = false;
    TimerManager::Tick(100, 0, [&] {
        ++outer;
        if (!nested) {
            nested = true;
            TimerManager::Update(0.1f);      // runs every live timer once more, this one included
            TimerManager::LateUpdate(0.1f);  // refused inside the pass
        }
    });
    TimerManager::Tick(100, 0, [&] { ++inner; });
    Frames(2, 0.1);
    EXPECT_EQ(outer, 2);  // frame 2 (its first): once, plus once nested
    EXPECT_EQ(inner, 2);
    EXPECT_EQ(TimerManager::TimerCount(), 2u);
}

}  // namespace
