#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LoopFixture.hpp"
#include "common/Runtime/Timer/RoutineMgr.hpp"
#include "engine/Log.hpp"

namespace {

using Qvn::DelayWaitCache;
using Qvn::RoutineMgr;
using QvnFoundationTest::LoopTest;

class RoutineMgrTest : public LoopTest {
protected:
    void SetUp() override {
        LoopTest::SetUp();
        m_Driver->driveRegistry = false;
        RoutineMgr::StopAllRoutines();
        ASSERT_NE(RoutineMgr::CreateRunner(), nullptr);
    }
    void TearDown() override {
        RoutineMgr::StopAllRoutines();
        LoopTest::TearDown();
    }
};

// Counts its steps, one a frame.
Engine::Routine Counter(int* steps, int limit = 1000) {
    for (int i = 0; i < limit; ++i) {
        ++*steps;
        co_yield nullptr;
    }
}

TEST_F(RoutineMgrTest, NamesAnonymousAndReplaced) {
    int a = 0;
    int b = 0;
    RoutineMgr::StartRoutine(Counter(&a));
    RoutineMgr::StartRoutine(Counter(&b));
    EXPECT_EQ(RoutineMgr::RoutineCount(), 2u);  // two different generated names
    EXPECT_EQ(a, 1);                            // first step at once

    Engine::LogCapture capture;
    int old = 0;
    int fresh = 0;
    RoutineMgr::StartRoutine(Counter(&old), "shake");
    RoutineMgr::StartRoutine(Counter(&fresh), "shake");
    EXPECT_TRUE(capture.Contains("shake, 失败!"));
    Frames(3, 0.1);
    EXPECT_EQ(old, 1);  // stopped at its next step
    EXPECT_EQ(fresh, 4);
    EXPECT_TRUE(RoutineMgr::HasRoutine("shake"));  // the old one's end left the new entry
    RoutineMgr::StopRoutine("shake");
    EXPECT_FALSE(RoutineMgr::HasRoutine("shake"));
    Frames(1, 0.1);
    EXPECT_EQ(fresh, 4);
}

TEST_F(RoutineMgrTest, EndsWithItsOwnerOrByItself) {
    auto owner = Engine::SceneObject::Create("owner");
    int steps = 0;
    RoutineMgr::StartRoutine(Counter(&steps), "owned", owner.get());
    Frames(1, 0.1);
    Engine::DestroyImmediate(owner.get());
    Frames(1, 0.1);
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(RoutineMgr::HasRoutine("owned"));

    int shortSteps = 0;
    RoutineMgr::StartRoutine(Counter(&shortSteps, 2), "short");
    Frames(3, 0.1);
    EXPECT_EQ(shortSteps, 2);
    EXPECT_FALSE(RoutineMgr::HasRoutine("short"));
}

TEST_F(RoutineMgrTest, SuspendAndResume) {
    int steps = 0;
    RoutineMgr::StartRoutine(Counter(&steps), "pausable");
    RoutineMgr::SuspendRoutine("pausable");
    Frames(3, 0.1);
    EXPECT_EQ(steps, 1);
    RoutineMgr::ResumeRoutine("pausable");
    Frames(2, 0.1);
    EXPECT_EQ(steps, 3);
}

Engine::Routine Thrower(int* steps) {
    ++*steps;
    co_yield nullptr;
    throw std::runtime_error("routine failed");
}

TEST_F(RoutineMgrTest, AThrowingRoutineFreesItsName) {
    Engine::LogCapture capture;
    int steps = 0;
    RoutineMgr::StartRoutine(Thrower(&steps), "fragile");
    Frames(2, 0.1);
    EXPECT_TRUE(capture.Contains("routine failed"));
    EXPECT_FALSE(RoutineMgr::HasRoutine("fragile"));
}

struct Gate : Engine::IYieldObject {
    bool open = false;
    bool IsDone() override { return open; }
};

Engine::Routine WaitGate(std::shared_ptr<Gate> gate, int* passed) {
    co_yield std::shared_ptr<Engine::IYieldObject>(gate);
    ++*passed;
}

TEST_F(RoutineMgrTest, CustomYieldObjectsAreWaitedFor) {
    auto gate = std::make_shared<Gate>();
    int passed = 0;
    RoutineMgr::StartRoutine(WaitGate(gate, &passed), "gate");
    Frames(3, 0.1);
    EXPECT_EQ(passed, 0);
    gate->open = true;
    Frames(2, 0.1);
    EXPECT_EQ(passed, 1);
    EXPECT_FALSE(RoutineMgr::HasRoutine("gate"));
}

TEST_F(RoutineMgrTest, DelayCallAndEndOfFrame) {
    std::vector<double> at;
    RoutineMgr::DelayCall(0.5f, [&] { at.push_back(Engine::Time::ScaledTime()); });
    Frames(10, 0.1);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_NEAR(at[0], 0.5, 1e-6);  // the first frame 0.5 s of game time after the call

    Engine::LogCapture capture;
    RoutineMgr::DelayCall(0.1f, [] { throw std::runtime_error("late failure"); });
    Frames(3, 0.1);
    EXPECT_TRUE(capture.Contains("DelayCallImp: late failure:"));

    bool called = false;
    RoutineMgr::CallEndOfFrame([&] { called = true; });
    RoutineMgr::CallEndOfFrame(nullptr);
    EXPECT_FALSE(called);
    Frames(1, 0.1);
    EXPECT_TRUE(called);
}

TEST(RoutineMgrNoRunner, NothingStarts) {
    Engine::Loop loop;  // no runner in this world
    Engine::LogCapture capture;
    int steps = 0;
    auto handle = RoutineMgr::StartRoutine(Counter(&steps), "orphan");
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_EQ(steps, 0);
    EXPECT_FALSE(RoutineMgr::HasRoutine("orphan"));
    EXPECT_EQ(capture.Count(Engine::LogType::Error), 1u);
}

TEST(DelayWaitCache, KeysByTruncatedHundredths) {
    auto one = DelayWaitCache::Wait(1.0f);
    EXPECT_EQ(DelayWaitCache::Wait(1.0f), one);
    EXPECT_EQ(DelayWaitCache::Wait(1.004f), one);  // waits the first duration
    EXPECT_DOUBLE_EQ(DelayWaitCache::Wait(1.004f)->seconds, 1.0);
    // 0.53 keys as 52 in single precision, together with 0.529.
    EXPECT_EQ(DelayWaitCache::Wait(0.53f), DelayWaitCache::Wait(0.529f));
    EXPECT_NE(DelayWaitCache::Wait(0.5f), DelayWaitCache::Wait(0.53f));
    for (int i = 0; i < 64; ++i) DelayWaitCache::Wait(10.0f + static_cast<float>(i));
    EXPECT_LE(DelayWaitCache::Count(), 64u);
    EXPECT_NE(DelayWaitCache::Wait(1.0f), one);  // evicted, made anew
}

}  // namespace
