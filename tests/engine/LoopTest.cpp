// Frame phases, the main-thread action queue and the clock.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Network.hpp"
#include "engine/Routine.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Task.hpp"
#include "engine/Time.hpp"

namespace {

using Engine::Loop;

// Set by LoopFixture for the length of one test and null otherwise, so Trace drops its text when
// no fixture is alive. Neither the pointer nor the vector behind it is locked, so calls to Trace
// must not overlap between threads.
std::vector<std::string>* g_trace = nullptr;
void Trace(std::string s) {
    if (g_trace) g_trace->push_back(std::move(s));
}

class Recorder : public Engine::Component {
protected:
    void Start() override { Trace("start"); }
    void Update() override { Trace("update"); }
    void LateUpdate() override { Trace("late"); }
};

// Traces before it yields, so starting it already leaves one entry, and each later resume adds one
// more. It never ends by itself.
Engine::Routine EveryFrame() {
    for (;;) {
        Trace("routine");
        co_yield nullptr;
    }
}

// Yields before it traces, so starting it leaves no entry. The first one comes when the wait ends,
// in the last phase of a frame.
Engine::Routine AtEndOfFrame() {
    for (;;) {
        co_yield Engine::WaitForEndOfFrame{};
        Trace("end-of-frame");
    }
}

// Awaits first, like AtEndOfFrame, so calling it adds nothing to the trace until a frame has
// resumed it.
Engine::Task<void> EachFrameTask() {
    for (;;) {
        co_await Engine::NextFrame();
        Trace("task");
    }
}

class Probe : public Engine::Component {
protected:
    void OnDestroy() override { Trace("destroyed"); }
};

// The destructor body clears g_trace before the member trace is destroyed. A Loop local to a test
// body is gone earlier still, so hooks that run while it is torn down write to a live vector.
struct LoopFixture : ::testing::Test {
    std::vector<std::string> trace;
    LoopFixture() { g_trace = &trace; }
    ~LoopFixture() override { g_trace = nullptr; }
};

TEST_F(LoopFixture, PhasesRunInTheWrittenOrder) {
    Loop loop;
    auto obj = Engine::SceneObject::Create("o");
    auto* c = obj->AddComponent<Recorder>();
    c->StartRoutine(AtEndOfFrame());
    c->StartRoutine(EveryFrame());  // first step inside the call
    EachFrameTask().Forget();
    auto doomed = Engine::SceneObject::Create("d");
    doomed->AddComponent<Probe>();
    // Only EveryFrame runs up to a trace when started. The other two coroutines wait first, and
    // AddComponent has not called Start yet.
    ASSERT_EQ(trace, std::vector<std::string>{"routine"});
    trace.clear();

    Loop::Post([] { Trace("action"); });
    // The destruction is deferred: "destroyed" is expected after "late", not here, although the
    // test also gives up its own reference before the frame.
    Engine::Destroy(doomed.get());
    doomed.reset();
    loop.Step(1.0 / 60);
    EXPECT_EQ(trace, (std::vector<std::string>{"action", "start", "update", "routine", "task", "late",
                                               "destroyed", "end-of-frame"}));
    trace.clear();
    loop.Step(1.0 / 60);
    // The second frame repeats only the recurring phases. The action, Start and OnDestroy each
    // happened once and must not come back.
    EXPECT_EQ(trace, (std::vector<std::string>{"update", "routine", "task", "late", "end-of-frame"}));
}

TEST_F(LoopFixture, PostedActionsRunOnTheMainThreadInOrderAndOnlyOncePerFrame) {
    Loop loop;
    std::atomic<int> posted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                Loop::Post([t, i] {
                    EXPECT_TRUE(Loop::IsMainThread());
                    Trace(std::to_string(t) + ":" + std::to_string(i));
                });
                ++posted;
            }
        });
    // Joining before the step puts all 4 x 100 actions in the queue ahead of the drain, so the
    // count after one frame is exact.
    for (auto& t : threads) t.join();
    // An action posted during the drain runs in the next frame, not the same one.
    Loop::Post([] { Loop::Post([] { Trace("second"); }); });
    loop.Step(0.01);
    // The action that posts "second" traces nothing itself, so 400 also shows that the inner post
    // was kept out of this drain.
    ASSERT_EQ(trace.size(), 400u);
    for (int t = 0; t < 4; ++t) {
        int last = -1;
        for (const auto& s : trace) {
            // rfind with position 0 matches only at the start, so this keeps the entries of thread
            // t: "1:37" belongs to thread 1 and gives i = 37. Threads may interleave freely.
            // Within one thread, last + 1 catches a gap, a repeat or a swap.
            if (s.rfind(std::to_string(t) + ":", 0) != 0) continue;
            const int i = std::stoi(s.substr(s.find(':') + 1));
            EXPECT_EQ(i, last + 1);
            last = i;
        }
    }
    trace.clear();
    loop.Step(0.01);
    EXPECT_EQ(trace, std::vector<std::string>{"second"});
}

TEST_F(LoopFixture, ThrowingActionIsLoggedAndTheOthersStillRun) {
    Loop loop;
    Engine::LogCapture log;
    Loop::Post([] { throw std::runtime_error("boom in action"); });
    Loop::Post([] { Trace("after"); });
    // Step returns normally: the exception is caught around the single action and logged as one
    // Exception entry, and the drain goes on to the next action.
    loop.Step(0.01);
    EXPECT_EQ(trace, std::vector<std::string>{"after"});
    EXPECT_TRUE(log.Contains("boom in action"));
    EXPECT_EQ(log.Count(Engine::LogType::Exception), 1u);
}

TEST_F(LoopFixture, ActionsKeepTheirOrderAcrossFramesAndAStepFromInsideOneIsRefused) {
    Loop loop;
    Engine::LogCapture log;
    Loop::Post([&loop] {
        Trace("outer-1");
        Loop::Post([] { Trace("next-frame"); });
        // If this frame did run, it would drain the action posted just above, and "next-frame"
        // would show up between "outer-1" and "outer-2".
        loop.Step(0.01);  // refused: frames do not nest
    });
    Loop::Post([] { Trace("outer-2"); });
    loop.Step(0.01);
    EXPECT_EQ(trace, (std::vector<std::string>{"outer-1", "outer-2"}));
    EXPECT_TRUE(log.Contains("Loop::Step called from inside a frame"));
    trace.clear();
    // The buffers swapped each frame still deliver every action once, in order.
    for (int frame = 0; frame < 3; ++frame) {
        Loop::Post([frame] { Trace("steady-" + std::to_string(frame)); });
        loop.Step(0.01);
    }
    // "next-frame" was posted during the earlier frame, so it stands ahead of "steady-0" and both
    // run in the first step of the loop above.
    EXPECT_EQ(trace, (std::vector<std::string>{"next-frame", "steady-0", "steady-1", "steady-2"}));
}

// Components whose types define different per-frame hooks, some only through a base.
class UpdateOnly : public Engine::Component {
protected:
    void Update() override { Trace("u:" + GetSceneObject()->Name()); }
};
class LateOnly : public Engine::Component {
protected:
    void LateUpdate() override { Trace("l:" + GetSceneObject()->Name()); }
};
class Neither : public Engine::Component {};
// Overrides nothing itself. Its Update comes from UpdateOnly, so a choice of hooks that looked
// only at the most derived class would miss it.
class InheritsUpdate : public UpdateOnly {};
class InheritsUpdateAddsLate : public UpdateOnly {
protected:
    void LateUpdate() override { Trace("l:" + GetSceneObject()->Name()); }
};
// Calls the base no-op from its own hook.
class CallsBaseLate : public Engine::Component {
protected:
    // The explicit call reaches the empty hook of the base while the override is running. The test
    // expects "l:f" in both of its frames, so that call must not cost the component its later
    // ones.
    void LateUpdate() override {
        Component::LateUpdate();
        Trace("l:" + GetSceneObject()->Name());
    }
};

TEST_F(LoopFixture, PerFrameHooksReachEveryComponentWhoseTypeDefinesThemInEnableOrder) {
    Loop loop;
    std::vector<std::shared_ptr<Engine::SceneObject>> objects;
    // The tag passes the component type as an ordinary argument, which decltype then unpacks. The
    // vector keeps a reference to every object, so none of them goes away before the test ends.
    auto add = [&](const char* name, auto tag) {
        objects.push_back(Engine::SceneObject::Create(name));
        return objects.back()->AddComponent<typename decltype(tag)::type>();
    };
    add("a", std::type_identity<UpdateOnly>{});
    add("b", std::type_identity<LateOnly>{});
    add("c", std::type_identity<Neither>{});
    add("d", std::type_identity<InheritsUpdate>{});
    auto* e = add("e", std::type_identity<InheritsUpdateAddsLate>{});
    add("f", std::type_identity<CallsBaseLate>{});
    loop.Step(0.01);
    // All updates come before the first late update, each group in enable order. "c" defines
    // neither hook and leaves no entry.
    EXPECT_EQ(trace, (std::vector<std::string>{"u:a", "u:d", "u:e", "l:b", "l:e", "l:f"}));

    // Re-enabled, a component moves to the end of the enable order.
    e->SetEnabled(false);
    e->SetEnabled(true);
    trace.clear();
    loop.Step(0.01);
    // The move shows only in the late group, where "e" now follows "f". In the update group "e"
    // was last already, so a, d, e stays as it was.
    EXPECT_EQ(trace, (std::vector<std::string>{"u:a", "u:d", "u:e", "l:b", "l:f", "l:e"}));
}

// In the first frame's Update, disables a component later in the order and adds another.
class Switcher : public Engine::Component {
public:
    // Both pointers are plain references to things owned elsewhere. They must be set before the
    // first frame, as Update uses them there without a check.
    Engine::Component* disable = nullptr;
    Engine::SceneObject* addTo = nullptr;

protected:
    void Update() override {
        Trace("u:" + GetSceneObject()->Name());
        // The frame count is already 1 during the first Step. Without this guard every frame would
        // add one more UpdateOnly to the same object.
        if (Engine::Time::FrameCount() != 1) return;
        disable->SetEnabled(false);
        addTo->AddComponent<UpdateOnly>();
    }
};

TEST_F(LoopFixture, ComponentsDisabledOrAddedDuringAPassAreLeftOutOfIt) {
    Loop loop;
    auto a = Engine::SceneObject::Create("a");
    auto b = Engine::SceneObject::Create("b");
    auto c = Engine::SceneObject::Create("c");
    auto n = Engine::SceneObject::Create("n");
    auto* switcher = a->AddComponent<Switcher>();
    // "b" sits between "a" and "c" in the enable order, so it is switched off after the pass has
    // begun but before its turn. It has both hooks, so a missed check would show as "u:b" or
    // "l:b".
    switcher->disable = b->AddComponent<InheritsUpdateAddsLate>();
    switcher->addTo = n.get();
    c->AddComponent<UpdateOnly>();
    loop.Step(0.01);
    // The component added to "n" is enabled in the middle of the pass and first runs in frame 2,
    // behind the older ones.
    EXPECT_EQ(trace, (std::vector<std::string>{"u:a", "u:c"}));
    trace.clear();
    loop.Step(0.01);
    EXPECT_EQ(trace, (std::vector<std::string>{"u:a", "u:c", "u:n"}));
}

// Traces its name with the frame in which it resumed, such as "before-1@1". The name is taken by
// value so that the coroutine keeps its own copy while it is suspended.
Engine::Task<void> NextFrameThen(std::string name) {
    co_await Engine::NextFrame();
    Trace(name + "@" + std::to_string(Engine::Time::FrameCount()));
}

// Takes the awaited task by value, which keeps it inside this coroutine for as long as the wait
// lasts.
Engine::Task<void> AwaitThen(Engine::Task<void> other, std::string name) {
    co_await other;
    Trace(name + "@" + std::to_string(Engine::Time::FrameCount()));
}

Engine::Task<void> DelayThen(int ms, std::string name) {
    co_await Engine::Delay(ms);
    Trace(name + "@" + std::to_string(Engine::Time::FrameCount()));
}

// Makes waits from inside its hooks, as game code does.
class Waiter : public Engine::Component {
public:
    // The test awaits this before the first frame, and Update completes it in frame 1, so the
    // awaiter has been made ready by the time the task phase comes.
    Engine::TaskCompletionSource<void> gate;

protected:
    void Update() override {
        if (Engine::Time::FrameCount() != 1) return;
        gate.TrySetResult();                  // resumes its awaiter in this task phase
        NextFrameThen("in-update").Forget();  // made in frame 1: resumes in frame 2
    }
    void LateUpdate() override {
        // Late updates come after the task phase, so a wait made here cannot resume before frame
        // 2. It then follows "in-update", which was made earlier in frame 1.
        if (Engine::Time::FrameCount() == 1) NextFrameThen("in-late").Forget();
    }
};

TEST_F(LoopFixture, TaskPhaseResumesQueuedTasksThenNextFrameWaitsInOrderThenDelays) {
    Loop loop;
    auto obj = Engine::SceneObject::Create("w");
    auto* waiter = obj->AddComponent<Waiter>();
    // The delay is started first but expected last, so the result shows the order within the phase
    // and not the order of creation. The 10 ms step covers its 5 ms, which makes it due in frame
    // 1.
    DelayThen(5, "delay").Forget();
    NextFrameThen("before-1").Forget();
    AwaitThen(waiter->gate.Task(), "awaited").Forget();
    NextFrameThen("before-2").Forget();
    loop.Step(0.01);
    EXPECT_EQ(trace, (std::vector<std::string>{"awaited@1", "before-1@1", "before-2@1", "delay@1"}));
    trace.clear();
    loop.Step(0.01);
    // A third frame would expose a wait that resumed twice or a frame late. Nothing new is
    // expected from it.
    loop.Step(0.01);
    EXPECT_EQ(trace, (std::vector<std::string>{"in-update@2", "in-late@2"}));

    // A wait made on a worker is taken in by the main thread and resumes there.
    trace.clear();
    // The closure is a temporary that dies at the end of this statement while the coroutine goes
    // on. It captures nothing, so the body has nothing left to dangle.
    auto fromWorker = []() -> Engine::Task<void> {
        co_await Engine::SwitchToThreadPool();
        co_await Engine::NextFrame();
        Trace(Loop::IsMainThread() ? "worker-wait-on-main" : "worker-wait-elsewhere");
    }();
    // How many frames the hop to the pool takes is not fixed, so frames run until the task is
    // complete, with a limit that keeps a lost wait from hanging the test.
    EXPECT_TRUE(loop.RunUntil([&] { return fromWorker.IsCompleted(); }, 10.0));
    EXPECT_EQ(trace, std::vector<std::string>{"worker-wait-on-main"});
}

TEST(TimeTest, ScaledAndUnscaledClocksAdvancePerFrame) {
    double fakeNow = 100.0;
    Loop::Options options;
    // The fake clock feeds only RealtimeSinceStartup, counted from its value of 100 at
    // construction. Scaled and unscaled time advance by the argument of Step, although fakeNow
    // stands still.
    options.realClock = [&] { return fakeNow; };
    Loop loop(options);
    EXPECT_EQ(Engine::Time::FrameCount(), 0);
    EXPECT_DOUBLE_EQ(Engine::Time::RealtimeSinceStartup(), 0.0);
    for (int i = 0; i < 10; ++i) loop.Step(0.1);
    EXPECT_EQ(Engine::Time::FrameCount(), 10);
    EXPECT_DOUBLE_EQ(Engine::Time::ScaledTime(), 1.0);  // exact: no float drift over frames
    EXPECT_DOUBLE_EQ(Engine::Time::UnscaledTime(), 1.0);
    EXPECT_FLOAT_EQ(Engine::Time::DeltaTime(), 0.1f);

    Engine::Time::SetTimeScale(0.5f);
    // At half speed a step of 0.2 gives a scaled delta of 0.1. Scaled time goes from 1.0 to 1.1
    // and unscaled time from 1.0 to 1.2.
    loop.Step(0.2);
    EXPECT_FLOAT_EQ(Engine::Time::DeltaTime(), 0.1f);
    EXPECT_FLOAT_EQ(Engine::Time::UnscaledDeltaTime(), 0.2f);
    EXPECT_DOUBLE_EQ(Engine::Time::ScaledTime(), 1.1);
    EXPECT_DOUBLE_EQ(Engine::Time::UnscaledTime(), 1.2);

    Engine::LogCapture log;
    // A negative scale is refused with one Error entry, and the scale of 0.5 stays in force.
    Engine::Time::SetTimeScale(-1.0f);
    EXPECT_FLOAT_EQ(Engine::Time::TimeScale(), 0.5f);
    EXPECT_EQ(log.Count(Engine::LogType::Error), 1u);

    fakeNow = 102.5;  // real time is read at the call, not per frame
    EXPECT_DOUBLE_EQ(Engine::Time::RealtimeSinceStartup(), 2.5);
}

TEST(TimeTest, ANewLoopStartsTheClockAtZero) {
    {
        // This loop has to end before the next is made, since two cannot exist together. It leaves
        // a frame count of 1 and a scale of 2 in the static Time state, which the new loop must
        // reset.
        Loop loop;
        loop.Step(1.0);
        Engine::Time::SetTimeScale(2.0f);
    }
    Loop loop;
    EXPECT_EQ(Engine::Time::FrameCount(), 0);
    EXPECT_DOUBLE_EQ(Engine::Time::ScaledTime(), 0.0);
    EXPECT_FLOAT_EQ(Engine::Time::TimeScale(), 1.0f);
}

TEST(LoopTest, OnlyOneLoopAtATime) {
    Loop loop;
    EXPECT_THROW(Loop second, std::logic_error);
    // The failed constructor must not have replaced or cleared the current loop on its way out.
    EXPECT_EQ(Loop::Current(), &loop);
}

// Rates far outside what a frame loop can pace (1e-300 made a frame's nanoseconds overflow)
// are refused with the accepted range, in the constructor and in the setter alike.
TEST(LoopTest, FrameRatesOutsideTheRangeAreRefused) {
    // Covers both sides of the range, just outside and far outside. NaN needs care in any range
    // check: it compares false with everything, so a test for "below 1 or above 1000" alone would
    // accept it.
    const double refused[] = {1e-300,
                              0.5,
                              0,
                              -60,
                              1000.5,
                              1e300,
                              std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    for (double fps : refused) {
        Loop::Options options;
        options.targetFrameRate = fps;
        try {
            // If a rate were accepted, this loop would still end with the try block and not stand
            // in the way of the next round.
            Loop loop(options);
            ADD_FAILURE() << "accepted " << fps;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("must be 1 to 1000 frames per second"), std::string::npos)
                << e.what();
        }
    }
    // Building this loop also shows that the refused constructors left no loop registered behind
    // them.
    Loop loop;
    for (double fps : refused) EXPECT_THROW(loop.SetTargetFrameRate(fps), std::invalid_argument) << fps;
    // Both ends of the range are themselves accepted.
    for (double fps : {1.0, 1000.0}) {
        loop.SetTargetFrameRate(fps);
        EXPECT_EQ(loop.TargetFrameRate(), fps);
    }
}

TEST(LoopTest, RunPacesFramesAtTheTargetRate) {
    Loop::Options options;
    options.targetFrameRate = 100;
    Loop loop(options);
    const double start = Engine::Time::RealtimeSinceStartup();
    EXPECT_EQ(loop.Run(10), 10);
    const double elapsed = Engine::Time::RealtimeSinceStartup() - start;
    // Ten frames at 100 per second span about 0.1 s. The lower bound leaves room for a first frame
    // that does not wait, and the upper one only catches a stall on a busy machine.
    EXPECT_GE(elapsed, 0.08);
    EXPECT_LT(elapsed, 2.0);
    EXPECT_EQ(Engine::Time::FrameCount(), 10);
}

TEST(LoopTest, FastRunStepsTheTargetIntervalWithoutSleeping) {
    Loop::Options options;
    options.targetFrameRate = 50;
    options.fast = true;
    Loop loop(options);
    EXPECT_EQ(loop.Run(500), 500);
    // 500 frames of 1/50 s make 10 s of loop time, which must pass in under 5 s of real time. The
    // tolerance absorbs rounding in the sum.
    EXPECT_NEAR(Engine::Time::UnscaledTime(), 10.0, 1e-9);
    EXPECT_LT(Engine::Time::RealtimeSinceStartup(), 5.0);
}

TEST(LoopTest, RunUntilStopsWhenDoneOrTimedOut) {
    Loop::Options options;
    options.fast = true;
    Loop loop(options);
    EXPECT_TRUE(loop.RunUntil([] { return Engine::Time::FrameCount() >= 5; }));
    // The condition is looked at between frames, so the run stops at exactly 5 with no frame to
    // spare.
    EXPECT_EQ(Engine::Time::FrameCount(), 5);
    EXPECT_FALSE(loop.RunUntil([] { return false; }, 0.05));
}

class QuitProbe : public Engine::Component {
public:
    int quits = 0;
    int updates = 0;

protected:
    void Update() override {
        // Quit is asked for in the middle of the third frame. Run still returns 3, so that frame
        // is finished and counted.
        if (++updates == 3) Loop::Current()->Quit();
    }
    void OnApplicationQuit() override { ++quits; }
};

TEST(LoopTest, QuitEndsRunAfterTheFrameAndSendsQuitOnce) {
    Loop::Options options;
    options.fast = true;
    // Held by pointer so that the test can end the loop while obj is still in scope.
    auto loop = std::make_unique<Loop>(options);
    auto obj = Engine::SceneObject::Create("q");
    auto* probe = obj->AddComponent<QuitProbe>();
    EXPECT_EQ(loop->Run(100), 3);
    EXPECT_TRUE(loop->IsQuitting());
    EXPECT_EQ(probe->quits, 1);
    // Quitting is final for this loop: a later Run returns at once without a frame.
    EXPECT_EQ(loop->Run(10), 0);
    auto weak = Engine::Weak(probe);
    // The test still holds obj here, so the component dies through the loop's teardown and not
    // because the last reference went.
    loop.reset();
    EXPECT_FALSE(Engine::IsAlive(weak));  // the loop's end destroyed it, without a second quit
}

TEST(LoopTest, PostWithoutALoopIsDroppedWithAWarning) {
    Engine::LogCapture log;
    bool ran = false;
    // If the action were kept instead of dropped, the step of the loop below would run it and set
    // the flag.
    Loop::Post([&] { ran = true; });
    {
        Loop loop;
        loop.Step(0.01);
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(log.Count(Engine::LogType::Warning), 1u);
}

TEST(NetworkTest, ReachabilityIsASwitch) {
    EXPECT_TRUE(Engine::Network::IsReachable());
    Engine::Network::SetReachability(Engine::NetworkReachability::NotReachable);
    EXPECT_EQ(Engine::Network::Reachability(), Engine::NetworkReachability::NotReachable);
    EXPECT_FALSE(Engine::Network::IsReachable());
    // The setting is static and outlives the test, so it is put back for later tests that expect
    // the network to be reachable.
    Engine::Network::SetReachability(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
}

}  // namespace
