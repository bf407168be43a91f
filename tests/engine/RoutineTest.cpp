// Routines: waits, nesting, stopping and faults.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Routine.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Task.hpp"
#include "engine/Time.hpp"

namespace {

using Engine::Loop;
using Engine::Routine;

// Adds nothing to the base; it gives the tests a concrete component to start routines on.
class Host : public Engine::Component {};

struct Marks {
    std::vector<std::string> list;
    void Add(std::string s) { list.push_back(std::move(s)); }
};

// Counts destructions of the frames that hold it.
struct Guard {
    // Points into the fixture, so the counter has to outlive the coroutine frame that holds the
    // guard.
    int* count;
    ~Guard() { ++*count; }
};

// Members are destroyed in reverse order: the object's owner first, then the loop, then the marks
// and counters. The object comes after the loop because SceneObject::Create needs a living one.
struct RoutineFixture : ::testing::Test {
    // Before the loop: frames still suspended when the loop goes may touch these.
    Marks marks;
    int destroyed = 0, steps = 0;
    // Moves just when a test assigns it, so real time and the game time passed to Step can be
    // advanced apart.
    double realNow = 0;
    // The options are built by a lambda called on the spot, because the clock has to capture this.
    // It reads realNow at each call, so a later assignment is seen without touching the loop.
    Loop loop{[this] {
        Loop::Options o;
        o.realClock = [this] { return realNow; };
        return o;
    }()};
    std::shared_ptr<Engine::SceneObject> obj = Engine::SceneObject::Create("host");
    Host* host = obj->AddComponent<Host>();
};

// Each mark carries the frame count at which the routine resumed, so the test can check the exact
// frame as well as the order.
Routine Waits(Marks& m) {
    m.Add("begin");
    co_yield Engine::WaitForSeconds{0.5};
    m.Add("scaled@" + std::to_string(Engine::Time::FrameCount()));
    co_yield Engine::WaitForSecondsRealtime{1.0};
    m.Add("real@" + std::to_string(Engine::Time::FrameCount()));
    co_yield Engine::WaitForEndOfFrame{};
    m.Add("eof@" + std::to_string(Engine::Time::FrameCount()));
    co_yield nullptr;
    m.Add("next@" + std::to_string(Engine::Time::FrameCount()));
}

TEST_F(RoutineFixture, WaitsResumeWhenTheirClockHasAdvanced) {
    auto handle = host->StartRoutine(Waits(marks));
    EXPECT_EQ(marks.list, std::vector<std::string>{"begin"});  // first step inside the start
    EXPECT_TRUE(handle.IsRunning());
    // At half speed a Step(0.1) adds 0.05 of game time. Nine steps give 0.45 and the tenth reaches
    // 0.5, which is why the first mark is "scaled@10".
    Engine::Time::SetTimeScale(0.5f);
    for (int i = 0; i < 9; ++i) loop.Step(0.1);  // game time 0.45: not yet
    EXPECT_EQ(marks.list.size(), 1u);
    loop.Step(0.1);  // 0.5
    EXPECT_EQ(marks.list.back(), "scaled@10");
    // Frames 11 to 13 advance game time alone, so the one-second real wait begun in frame 10 stays
    // pending.
    for (int i = 0; i < 3; ++i) loop.Step(0.1);
    EXPECT_EQ(marks.list.size(), 2u);  // real time has not moved
    realNow = 1.0;
    loop.Step(0.1);  // real wait over: resumes, then waits for this frame's end
    // Frame 14 records two marks: the real wait ends, and the end-of-frame wait begun in that same
    // step is met before Step returns.
    EXPECT_EQ(marks.list.back(), "eof@14");
    EXPECT_EQ(marks.list[2], "real@14");
    loop.Step(0.1);
    // A null yield resumes one frame later, in frame 15. The body then runs off its end, which is
    // what makes the handle stop running.
    EXPECT_EQ(marks.list.back(), "next@15");
    EXPECT_FALSE(handle.IsRunning());
}

TEST_F(RoutineFixture, ZeroSecondWaitStillWaitsAFrame) {
    // The lambda captures nothing on purpose of lifetime: a coroutine frame keeps copies of its
    // parameters but merely refers to the closure, so whatever the body needs after a suspension
    // comes in as an argument.
    auto r = [](Marks& m) -> Routine {
        co_yield Engine::WaitForSeconds{0};
        m.Add("after");
    };
    host->StartRoutine(r(marks));
    // The first step has already run inside StartRoutine; the list is empty because a wait of zero
    // still suspends.
    EXPECT_TRUE(marks.list.empty());
    loop.Step(0.01);
    EXPECT_EQ(marks.list, std::vector<std::string>{"after"});
}

Routine Inner(Marks& m) {
    m.Add("inner-1");
    co_yield nullptr;
    m.Add("inner-2");
}

// Yielding a routine runs its first step at once, inside the outer's step. When the inner one
// ends, the outer continues without losing a frame, so one step can finish one Inner and begin the
// next.
Routine Outer(Marks& m) {
    m.Add("outer-1");
    co_yield Inner(m);
    m.Add("outer-2");  // same step as inner's end
    co_yield Inner(m);
    m.Add("outer-3");
}

TEST_F(RoutineFixture, NestedRoutineRunsInPlaceAndTheOuterGoesOnWhenItEnds) {
    host->StartRoutine(Outer(marks));
    EXPECT_EQ(marks.list, (std::vector<std::string>{"outer-1", "inner-1"}));
    loop.Step(0.01);
    // The single frame adds three marks: the first Inner ends, Outer goes on, and the second Inner
    // runs to its yield.
    EXPECT_EQ(marks.list, (std::vector<std::string>{"outer-1", "inner-1", "inner-2", "outer-2", "inner-1"}));
    loop.Step(0.01);
    EXPECT_EQ(marks.list.back(), "outer-3");
}

// A wait that ends when the test says so: the routine stays suspended for as long as IsDone
// returns false.
struct Flag : Engine::IYieldObject {
    bool done = false;
    bool IsDone() override { return done; }
};

TEST_F(RoutineFixture, CustomWaitsPollIsDoneEachFrame) {
    auto flag = std::make_shared<Flag>();
    Engine::TaskCompletionSource<int> tcs;
    auto r = [](Marks& m, std::shared_ptr<Flag> f, Engine::Task<int> t) -> Routine {
        // The routine shares ownership of the flag with the test, so the test can still set it
        // while the routine waits.
        co_yield f;
        m.Add("flag");
        co_yield t;  // a task is waited for until it completes
        m.Add("task=" + std::to_string(t.Result()));
    };
    host->StartRoutine(r(marks, flag, tcs.Task()));
    loop.Step(0.01);
    loop.Step(0.01);
    EXPECT_TRUE(marks.list.empty());
    flag->done = true;
    loop.Step(0.01);
    // The routine has gone past the flag in this frame and is now held by the task, which has no
    // result yet.
    EXPECT_EQ(marks.list, std::vector<std::string>{"flag"});
    tcs.TrySetResult(7);
    loop.Step(0.01);
    EXPECT_EQ(marks.list.back(), "task=7");
}

TEST_F(RoutineFixture, YieldingAHandleWaitsForThatRoutine) {
    // The returned owner is dropped at once. The scene goes on holding the object, so the
    // component pointer stays usable.
    auto other = Engine::SceneObject::Create("other")->AddComponent<Host>();
    auto slow = [](Marks& m) -> Routine {
        co_yield nullptr;
        co_yield nullptr;
        m.Add("slow-done");
    };
    // Started on a different component from the waiter, so the wait is shown to work across
    // components.
    auto handle = other->StartRoutine(slow(marks));
    auto waiter = [](Marks& m, Engine::RoutineHandle h) -> Routine {
        co_yield h;
        m.Add("waiter-done");
    };
    host->StartRoutine(waiter(marks, handle));
    for (int i = 0; i < 4; ++i) loop.Step(0.01);
    // Four frames are more than the two yields need; the order of the marks is what counts, since
    // the waiter must not finish before the routine it waits for.
    EXPECT_EQ(marks.list, (std::vector<std::string>{"slow-done", "waiter-done"}));
}

// Never ends by itself, so the guard can fire just when someone destroys the suspended frame. The
// first step runs inside StartRoutine: steps is 1 after the start and grows by one with each
// frame.
Routine Forever(int* destroyed, int* steps) {
    Guard g{destroyed};
    for (;;) {
        ++*steps;
        co_yield nullptr;
    }
}

// With frames = 2 the mark is added in the second frame after the start; with 0 it would be added
// inside the start itself. The name is taken by value so that it lives in the coroutine frame
// across the yields.
Routine Steps(Marks& m, std::string name, int frames) {
    for (int i = 0; i < frames; ++i) co_yield nullptr;
    m.Add(name);
}

// A task waiting for routines the way a boot flow writes it: each handle captured by copy in
// a predicate written inside the co_await (g++ 12 destroys such captures twice).
Engine::Task<void> AwaitRoutines(Host* h, Marks& m) {
    // Puts the first start inside a running frame instead of in the caller, so the task and its
    // routines advance together under Step.
    co_await Engine::NextFrame();
    auto first = h->StartRoutine(Steps(m, "first", 2));
    co_await Engine::WaitUntil([first] { return first.IsDone(); });  // NOLINT(await-capture)
    m.Add("waited-first");
    auto second = h->StartRoutine(Steps(m, "second", 1));
    co_await Engine::WaitUntil([second] { return second.IsDone(); });  // NOLINT(await-capture)
    m.Add("waited-second");
}

TEST_F(RoutineFixture, ATaskWaitsForRoutinesThroughPredicatesHoldingTheirHandles) {
    auto task = AwaitRoutines(host, marks);
    // The limit of 12 frames turns a predicate that never comes true into a failed assertion
    // instead of an endless loop.
    for (int i = 0; i < 12 && !task.IsCompleted(); ++i) loop.Step(0.01);
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_EQ(marks.list, (std::vector<std::string>{"first", "waited-first", "second", "waited-second"}));
    // The component still knows the routines it ran: a new start and its destruction walk them.
    auto handle = host->StartRoutine(Forever(&destroyed, &steps));
    EXPECT_TRUE(handle.IsRunning());
    Engine::DestroyImmediate(obj.get());
    EXPECT_FALSE(handle.IsRunning());
    // The handle reports the stop at once; the frame's destruction is checked after one more step.
    loop.Step(0.01);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(RoutineFixture, RoutinesStopWithTheirComponentAndTheirFramesAreDestroyed) {
    // The lambdas in the table capture nothing, so they convert to plain function pointers. A row
    // that does not need the handle still has to accept it.
    struct Case {
        const char* name;
        void (*stop)(Host*, Engine::RoutineHandle);
        int stepsAfter;  // a deferred destroy lets the routine run through this frame
    };
    const Case cases[] = {
        {"StopRoutine", [](Host* h, Engine::RoutineHandle r) { h->StopRoutine(r); }, 2},
        {"StopAllRoutines", [](Host* h, Engine::RoutineHandle) { h->StopAllRoutines(); }, 2},
        {"disable", [](Host* h, Engine::RoutineHandle) { h->SetEnabled(false); }, 2},
        {"deactivate", [](Host* h, Engine::RoutineHandle) { h->GetSceneObject()->SetActive(false); }, 2},
        {"DestroyImmediate", [](Host* h, Engine::RoutineHandle) { Engine::DestroyImmediate(h); }, 2},
        {"Destroy", [](Host* h, Engine::RoutineHandle) { Engine::Destroy(h); }, 3},
        {"Destroy object", [](Host* h, Engine::RoutineHandle) { Engine::Destroy(h->GetSceneObject()); }, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = Engine::SceneObject::Create("o");
        auto* h = o->AddComponent<Host>();
        // The counters belong to the fixture and are shared by the rows, so each row starts them
        // again from zero.
        destroyed = steps = 0;
        auto handle = h->StartRoutine(Forever(&destroyed, &steps));
        loop.Step(0.01);
        // One step from the start and one from the frame. A way of stopping that works at once
        // leaves it at 2; a deferred destroy lets the next frame raise it to 3 before the routine
        // ends.
        EXPECT_EQ(steps, 2);
        c.stop(h, handle);
        loop.Step(0.01);
        EXPECT_FALSE(handle.IsRunning());
        EXPECT_EQ(steps, c.stepsAfter);
        EXPECT_EQ(destroyed, 1);
        // A further frame shows that the routine stays stopped, also for the rows that ended it
        // late.
        loop.Step(0.01);
        EXPECT_EQ(steps, c.stepsAfter);
        // The disable and deactivate rows leave a living object behind, which would otherwise stay
        // in the scene for the next row. For "Destroy object" this is a second destroy of the same
        // object.
        Engine::DestroyImmediate(o.get());
    }
}

// Both components sit on the same object, so the test shows that a routine belongs to the
// component that started it, not to the object.
TEST_F(RoutineFixture, StopRoutineOfAnotherComponentDoesNothing) {
    auto* other = obj->AddComponent<Host>();
    auto handle = host->StartRoutine(Forever(&destroyed, &steps));
    other->StopRoutine(handle);
    loop.Step(0.01);
    EXPECT_TRUE(handle.IsRunning());
    EXPECT_EQ(steps, 2);
}

TEST_F(RoutineFixture, RoutineThatStopsItselfEndsAfterItsStep) {
    // Takes the handle by pointer because it does not exist yet when the routine is created. The
    // first yield matters: the first step runs inside StartRoutine, before the result is assigned,
    // so *self may be used from the second step on.
    auto r = [](Host* h, Engine::RoutineHandle* self, Marks& m) -> Routine {
        co_yield nullptr;
        h->StopRoutine(*self);
        m.Add("after-stop");
        co_yield nullptr;
        m.Add("never");
    };
    Engine::RoutineHandle handle;
    handle = host->StartRoutine(r(host, &handle, marks));
    loop.Step(0.01);
    loop.Step(0.01);
    // The stop does not cut the running step short. The body goes on to its next yield and is not
    // resumed after it.
    EXPECT_EQ(marks.list, std::vector<std::string>{"after-stop"});
}

TEST_F(RoutineFixture, ExceptionEndsThatRoutineOnlyAndIsLogged) {
    Engine::LogCapture log;
    auto bad = [](Marks& m) -> Routine {
        co_yield nullptr;
        throw std::runtime_error("routine broke");
        m.Add("unreached");
    };
    auto badHandle = host->StartRoutine(bad(marks));
    auto goodHandle = host->StartRoutine(Forever(&destroyed, &steps));
    loop.Step(0.01);
    loop.Step(0.01);
    EXPECT_FALSE(badHandle.IsRunning());
    EXPECT_TRUE(goodHandle.IsRunning());
    // One step from the start and two from the frames: the exception in the first frame cost the
    // other routine nothing, although it was started later on the same component.
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(log.Count(Engine::LogType::Exception), 1u);
    EXPECT_TRUE(log.Contains("routine broke"));
    const auto entries = log.Entries();
    EXPECT_FALSE(entries.at(0).stackTrace.empty());
}

TEST_F(RoutineFixture, StartOnAnInactiveComponentIsRefused) {
    Engine::LogCapture log;
    host->SetEnabled(false);
    auto handle = host->StartRoutine(Forever(&destroyed, &steps));
    EXPECT_FALSE(handle.IsRunning());
    // The refusal comes before the first step, so none of the body has run.
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(log.Count(Engine::LogType::Error), 1u);
}

// Steps a routine by hand, with neither a loop nor a component, so no wait is honoured: MoveNext
// goes straight to the next yield.
TEST(RoutineManualTest, MoveNextStepsAndCurrentShowsTheYield) {
    auto r = []() -> Routine {
        co_yield Engine::WaitForSeconds{1.5};
        co_yield Engine::WaitForEndOfFrame{};
        throw std::runtime_error("third");
    }();
    // The body has not begun here, since creating a routine leaves it suspended. NextFrame is what
    // Current reports before the first yield; had the body run, it would be Seconds.
    EXPECT_EQ(r.Current().GetKind(), Engine::Yield::Kind::NextFrame);
    ASSERT_TRUE(r.MoveNext());
    EXPECT_EQ(r.Current().GetKind(), Engine::Yield::Kind::Seconds);
    EXPECT_DOUBLE_EQ(r.Current().Seconds(), 1.5);
    ASSERT_TRUE(r.MoveNext());
    EXPECT_EQ(r.Current().GetKind(), Engine::Yield::Kind::EndOfFrame);
    // Stepped by hand, the exception reaches the caller. In a routine started on a component it is
    // logged instead.
    EXPECT_THROW(r.MoveNext(), std::runtime_error);
    EXPECT_TRUE(r.Done());
    // A finished routine may be stepped again: it answers false and does not throw the exception a
    // second time.
    EXPECT_FALSE(r.MoveNext());
    // A default-made routine has no body behind it and behaves like a finished one.
    Routine empty;
    EXPECT_FALSE(empty.MoveNext());
}

}  // namespace
