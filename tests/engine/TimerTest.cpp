// Timers on the engine clock, driven by stepping the loop by hand.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Timer.hpp"

namespace {

using Engine::Loop;
using Engine::Timer;

TEST(TimerTest, TicksComeOnTheMainThreadAtTheirTimesOnTheSteppedClock) {
    Loop loop;
    std::vector<std::string> trace;  // main thread only
    bool offMain = false;
    auto every = Timer::Create(100, [&] {
        offMain = offMain || !Loop::IsMainThread();
        trace.push_back("every@" + std::to_string(Timer::NowMs()));
    });
    auto once = Timer::Create(
        250, [&] { trace.push_back("once@" + std::to_string(Timer::NowMs())); }, false);
    // Made and started on another thread: the clock is the loop's, the ticks still come here.
    std::thread([&] {
        every->Start();
        once->Start();
    }).join();
    loop.Step(0.099);
    EXPECT_TRUE(trace.empty()) << "not before its interval";
    loop.Step(0.001);
    EXPECT_EQ(trace, std::vector<std::string>{"every@100"});
    // One long frame runs every due tick, oldest first.
    loop.Step(0.3);
    // The clock goes from 100 to 400 ms in one step. The repeating timer is due at 200, 300 and
    // 400 and the one-shot at 250, which gives this order. Each entry reads 400 because the clock
    // has already moved when the ticks run.
    EXPECT_EQ(trace,
              (std::vector<std::string>{"every@100", "every@400", "once@400", "every@400", "every@400"}));
    EXPECT_FALSE(once->Enabled()) << "a one-shot disarms itself";
    EXPECT_EQ(once->TickCount(), 1);
    EXPECT_EQ(every->TickCount(), 4);
    EXPECT_FALSE(offMain);

    trace.clear();
    every->Stop();
    loop.Step(1.0);
    EXPECT_TRUE(trace.empty());
    every->SetInterval(50);
    every->Start();
    loop.Step(0.05);
    // The clock stood at 1400 when the timer was started again, so the new 50 ms interval ends at
    // 1450; nothing is caught up from the stopped second.
    EXPECT_EQ(trace, std::vector<std::string>{"every@1450"});
    every->Stop();
}

TEST(TimerTest, AnArmedTimerLivesWithoutAHandleAndATickMayStopItOrFail) {
    Loop loop;
    Engine::LogCapture log;
    int ticks = 0;
    {
        auto orphan = Timer::Create(
            10, [&] { ++ticks; }, false);
        orphan->Start();
    }
    loop.Step(0.01);
    EXPECT_EQ(ticks, 1) << "the clock kept it";

    std::shared_ptr<Timer> self;
    int selfTicks = 0;
    // The callback captures self by reference, and this assignment fills it before Start lets any
    // tick run.
    self = Timer::Create(10, [&] {
        if (++selfTicks == 2) self->Stop();
        if (selfTicks == 1) throw std::runtime_error("tick failed");
    });
    self->Start();
    // Five ticks fit into this step. The first throws, the second stops the timer, and the three
    // still due are dropped.
    loop.Step(0.05);
    EXPECT_EQ(selfTicks, 2) << "a failing tick is logged and the timer goes on; its own Stop ends it";
    EXPECT_TRUE(log.Contains("tick failed"));
    self.reset();
}

TEST(TimerTest, WithoutALoopNothingTicksAndTheTimeLeftCarriesToTheNextLoop) {
    int ticks = 0;
    auto timer = Timer::Create(1000, [&] { ++ticks; });
    {
        Loop loop;
        timer->Start();
        loop.Step(0.4);
    }
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(timer->Enabled());
    Loop loop;
    // The first loop used up 400 of the 1000 ms. This step leaves 100, which the last one
    // completes.
    loop.Step(0.5);
    EXPECT_EQ(ticks, 0) << "600 ms were left";
    loop.Step(0.1);
    EXPECT_EQ(ticks, 1);
    timer->Stop();
}

}  // namespace
