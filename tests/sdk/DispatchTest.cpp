// Main-thread dispatch: the two queues, worker threads, named routines and the per-frame hook.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <regex>
#include <thread>

#include "SdkTestSupport.hpp"
#include "common/Runtime/Timer/ThreadMgr.hpp"
#include "engine/Input.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/MainThreadQueue.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Time.hpp"
#include "engine/Timer.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Threading/ZELCoroutineMgr.hpp"
#include "sdk/core/Threading/ZelFrameHook.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "support/PlatformScope.hpp"
#include "support/RunOrder.hpp"

namespace {

using Zel::ThreadManager;
using Zel::ZELCoroutineMgr;
using Zel::Chat::Utils::ZelThreadMgr;

struct Dispatch : testing::Test {
    ZelTest::SdkScope scope;
    Engine::Loop loop;
    void TearDown() override {
        // Leave nothing queued for the next test.
        try {
            ZelThreadMgr::FixedUpdate();
        } catch (...) {
        }
        ThreadManager::Update();
    }
};

TEST_F(Dispatch, ActionsFromAWorkerRunInOrderOnTheMainThreadAtTheNextPump) {
    std::vector<std::pair<int, std::thread::id>> ran;
    std::thread worker([&] {
        ZelThreadMgr::RunInMainThread([&] { ran.emplace_back(1, std::this_thread::get_id()); }, true);
        ZelThreadMgr::RunInMainThread([&] { ran.emplace_back(2, std::this_thread::get_id()); }, true);
        EXPECT_FALSE(ZelThreadMgr::IsMainThread());
    });
    worker.join();
    EXPECT_TRUE(ran.empty()) << "nothing before the pump";
    ZelThreadMgr::FixedUpdate();
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0].first, 1);
    EXPECT_EQ(ran[1].first, 2);
    EXPECT_EQ(ran[0].second, std::this_thread::get_id());
    EXPECT_TRUE(ZelThreadMgr::IsMainThread());
}

TEST_F(Dispatch, WithTheCheckOnTheMainThreadItRunsAtOnceAheadOfTheQueue) {
    std::vector<int> ran;
    ZelThreadMgr::RunInMainThread([&] { ran.push_back(1); });
    ZelThreadMgr::RunInMainThread([&] { ran.push_back(2); }, true);
    EXPECT_EQ(ran, (std::vector<int>{2}));
    ZelThreadMgr::RunInMainThread(nullptr);
    EXPECT_EQ(ZelThreadMgr::QueuedCount(), 1u) << "an empty action is ignored";
    ZelThreadMgr::FixedUpdate();
    EXPECT_EQ(ran, (std::vector<int>{2, 1}));
}

TEST_F(Dispatch, IsMainThreadOnlyOnTheLoopsThreadWhoeverTouchedItFirst) {
    // A fresh process would touch the class first from this worker.
    bool onWorker = true;
    std::thread([&] { onWorker = ZelThreadMgr::IsMainThread(); }).join();
    EXPECT_FALSE(onWorker);
    EXPECT_TRUE(ZelThreadMgr::IsMainThread());
}

TEST_F(Dispatch, AnActionQueuedDuringTheDrainRunsInTheSamePass) {
    std::vector<int> ran;
    ZelThreadMgr::RunInMainThread([&] {
        ran.push_back(1);
        ZelThreadMgr::RunInMainThread([&] { ran.push_back(2); });
    });
    ZelThreadMgr::FixedUpdate();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));

    ran.clear();
    ThreadManager::RunInMainThread([&] {
        ran.push_back(3);
        ThreadManager::RunInMainThread([&] { ran.push_back(4); });
    });
    ThreadManager::Update();
    EXPECT_EQ(ran, (std::vector<int>{3, 4}));
}

TEST_F(Dispatch, AWorkerQueuingDuringADrainIsNotBlocked) {
    // The action waits for a worker that queues: with a lock held across the drain this
    // would never finish.
    for (int round = 0; round < 2; ++round) {
        std::promise<void> queued;
        auto done = queued.get_future();
        bool lateRan = false;
        auto waitForWorker = [&] {
            std::thread worker([&] {
                if (round == 0) {
                    ZelThreadMgr::RunInMainThread([&] { lateRan = true; });
                } else {
                    ThreadManager::RunInMainThread([&] { lateRan = true; });
                }
                queued.set_value();
            });
            EXPECT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready)
                << "the worker was blocked";
            worker.join();
        };
        if (round == 0) {
            ZelThreadMgr::RunInMainThread(waitForWorker);
            ZelThreadMgr::FixedUpdate();
        } else {
            ThreadManager::RunInMainThread(waitForWorker);
            ThreadManager::Update();
        }
        EXPECT_TRUE(lateRan) << "round " << round;
    }
}

TEST_F(Dispatch, AThrowingActionEndsThePassAndKeepsTheRest) {
    std::vector<int> ran;
    ZelThreadMgr::RunInMainThread([&] { ran.push_back(1); });
    ZelThreadMgr::RunInMainThread([] { throw std::runtime_error("action failed"); });
    ZelThreadMgr::RunInMainThread([&] { ran.push_back(3); });
    EXPECT_THROW(ZelThreadMgr::FixedUpdate(), std::runtime_error);
    EXPECT_EQ(ran, (std::vector<int>{1}));
    ZelThreadMgr::RunInMainThread([&] { ran.push_back(4); });
    ZelThreadMgr::FixedUpdate();
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 4})) << "the unrun action keeps its place";

    // ThreadManager swallows the exception and skips empty entries.
    ran.clear();
    ThreadManager::RunInMainThread(nullptr);
    ThreadManager::RunInMainThread([&] { ran.push_back(1); });
    ThreadManager::RunInMainThread([] { throw std::runtime_error("x"); });
    ThreadManager::RunInMainThread([&] { ran.push_back(3); });
    EXPECT_NO_THROW(ThreadManager::Update());
    EXPECT_EQ(ran, (std::vector<int>{1}));
    ThreadManager::Update();
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

TEST_F(Dispatch, WorkerThreadsLeaveTheRegistryAndStopCooperatively) {
    const size_t before = ZelThreadMgr::ThreadCount();
    std::atomic<bool> finish{false};
    const int32_t quick = ZelThreadMgr::OpenThread([&](std::stop_token) {
        while (!finish) std::this_thread::yield();
    });
    ASSERT_NE(quick, 0);
    std::atomic<bool> sawStop{false};
    const int32_t loopy = ZelThreadMgr::OpenThread([&](std::stop_token token) {
        while (!token.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawStop = true;
    });
    EXPECT_EQ(ZelThreadMgr::ThreadCount(), before + 2);
    finish = true;
    for (int i = 0; i < 500 && ZelThreadMgr::ThreadCount() > before + 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ZelThreadMgr::FixedUpdate();
    }
    EXPECT_EQ(ZelThreadMgr::ThreadCount(), before + 1) << "the ended thread is gone after a pump";
    ZelThreadMgr::CloseThread(loopy);
    EXPECT_EQ(ZelThreadMgr::ThreadCount(), before);
    ZelThreadMgr::CloseThreadAll();
    EXPECT_TRUE(sawStop) << "CloseThreadAll joins what was asked to stop";
}

// ---- routines on the driven engine clock ----

struct Routines : Dispatch {
    void SetUp() override {
        Zel::Utils::LogUtil::SetInternalLogEnable(true);
        host = Engine::SceneObject::Create("ZELCoroutineMgr");
        Engine::DontDestroyOnLoad(host.get());
        host->AddComponent<ZELCoroutineMgr>();
    }
    void TearDown() override {
        ZELCoroutineMgr::StopAllCoroutines();
        Dispatch::TearDown();
    }
    void Frames(int n, double dt = 0.1) {
        for (int i = 0; i < n; ++i) loop.Step(dt);
    }
    std::shared_ptr<Engine::SceneObject> host;
};

Engine::Routine Counter(int* count) {
    for (;;) {
        ++*count;
        co_yield nullptr;
    }
}

TEST_F(Routines, NamingAndReplacement) {
    const std::regex pattern("P_(\\d+)_(\\d+)");
    std::smatch first, second;
    const std::string a = ZELCoroutineMgr::GetUniqueName("P"), b = ZELCoroutineMgr::GetUniqueName("P");
    ASSERT_TRUE(std::regex_match(a, first, pattern)) << a;
    ASSERT_TRUE(std::regex_match(b, second, pattern)) << b;
    EXPECT_EQ(std::stoll(second[1]), std::stoll(first[1]) + 1);
    EXPECT_GT(std::stoll(first[2]), 630'000'000'000'000'000LL) << "local time in ticks";

    int anonymous = 0;
    ZELCoroutineMgr::StartCoroutine(Counter(&anonymous));
    EXPECT_EQ(anonymous, 1) << "the first step runs inside the call";
    EXPECT_EQ(ZELCoroutineMgr::Count(), 1u);

    Engine::LogCapture console;
    int oldCount = 0, newCount = 0;
    ZELCoroutineMgr::StartCoroutine(Counter(&oldCount), "job");
    ZELCoroutineMgr::StartCoroutine(Counter(&newCount), "job");
    EXPECT_TRUE(console.Contains("job, 失败!"));
    Frames(3);
    EXPECT_EQ(oldCount, 1) << "the replaced routine ends at its next step";
    EXPECT_EQ(newCount, 4);
    EXPECT_TRUE(ZELCoroutineMgr::HasCoroutine("job"));
    ZELCoroutineMgr::StopCoroutine("job");
    EXPECT_FALSE(ZELCoroutineMgr::HasCoroutine("job"));
    Frames(2);
    EXPECT_EQ(newCount, 4);
}

Engine::Routine Thrower() {
    co_yield nullptr;
    throw std::runtime_error("step failed");
}

// The SDK's rule for a throwing step: the SDK logger says so, the routine ends and frees its
// name; nothing reaches the engine's routine runner.
TEST_F(Routines, AThrowingRoutineIsLoggedAndEnds) {
    Engine::LogCapture console;
    ZELCoroutineMgr::StartCoroutine(Thrower(), "fragile");
    EXPECT_TRUE(ZELCoroutineMgr::HasCoroutine("fragile"));
    Frames(2);
    EXPECT_TRUE(console.Contains("[ZELCoroutineMgr] fragile failed: "));
    EXPECT_TRUE(console.Contains("step failed"));
    EXPECT_FALSE(ZELCoroutineMgr::HasCoroutine("fragile"));
    EXPECT_EQ(ZELCoroutineMgr::Count(), 0u);
}

TEST_F(Routines, SuspendResumeAndADestroyedOwner) {
    int count = 0;
    ZELCoroutineMgr::StartCoroutine(Counter(&count), "tick");
    Frames(2);
    EXPECT_EQ(count, 3);
    ZELCoroutineMgr::SuspendCoroutine("tick");
    Frames(3);
    EXPECT_EQ(count, 3);
    ZELCoroutineMgr::ResumeCoroutine("tick");
    Frames(2);
    EXPECT_EQ(count, 5);

    auto owner = Engine::SceneObject::Create("owner");
    int owned = 0;
    ZELCoroutineMgr::StartCoroutine(Counter(&owned), "owned", owner.get());
    Frames(1);
    EXPECT_EQ(owned, 2);
    Engine::DestroyImmediate(owner.get());
    Frames(3);
    EXPECT_EQ(owned, 2) << "the routine ends with its owner";
    EXPECT_FALSE(ZELCoroutineMgr::HasCoroutine("owned")) << "and frees its name";
    EXPECT_TRUE(ZELCoroutineMgr::HasCoroutine("tick"));
}

TEST_F(Routines, DelayedAndEndOfFrameCalls) {
    std::vector<double> at;
    ZELCoroutineMgr::DelayCall(2.0, [&] { at.push_back(Engine::Time::ScaledTime()); });
    Frames(19, 0.1);
    EXPECT_TRUE(at.empty()) << "not before two seconds";
    Frames(10, 0.1);
    ASSERT_EQ(at.size(), 1u) << "once";
    EXPECT_GE(at[0], 2.0 - 1e-9);
    EXPECT_LT(at[0], 2.2);
    EXPECT_EQ(ZELCoroutineMgr::Count(), 0u);

    std::vector<std::string> order;
    struct Late : Engine::Component {
        std::vector<std::string>* order = nullptr;
        void LateUpdate() override { order->push_back("late"); }
    };
    auto lateObject = Engine::SceneObject::Create("late");
    lateObject->AddComponent<Late>()->order = &order;
    Frames(1);
    order.clear();
    ZELCoroutineMgr::CallEndOfFrame([&] { order.push_back("end"); });
    Frames(2);
    EXPECT_EQ(order, (std::vector<std::string>{"late", "end", "late"}));
}

TEST(RoutinesWithoutHost, AreRefusedWithAnErrorLine) {
    ZelTest::SdkScope scope;
    Engine::Loop loop;
    Engine::LogCapture console;
    int count = 0;
    const auto handle = ZELCoroutineMgr::StartCoroutine(Counter(&count), "early");
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(console.Contains("[ZELCoroutineMgr] 协程管理器没有初始化."));
}

// ---- the per-frame hook ----

struct FrameHook : Dispatch {
    void SetUp() override {
        Engine::Input::Reset();
        ASSERT_NE(Zel::ZelFrameHook::CheckInstance(), nullptr);
    }
    void TearDown() override {
        // Only the case's own listeners: singletons of other suites listen for the process.
        auto& bus = Zel::V3SDKManager::Instance();
        bus.UnregisterEvent(static_cast<Zel::EventListener>(&tag));
        bus.UnregisterEvent(std::string("OnApplicationPause"), &tag);
        bus.UnregisterEvent(std::string("OnApplicationQuit"), &tag);
        Zel::ZelFrameHook::SetForegroundListenerForTests({});
        Zel::ZelFrameHook::SetHttpShutdownForTests({});
        Dispatch::TearDown();
    }
    int tag = 0;
};

TEST_F(FrameHook, TheBackKeyFiresOncePerPressOnAndroidOnly) {
    int presses = 0;
    Zel::V3SDKManager::Instance().RegisterEvent(
        Zel::V3EventType::OnAndroidBackPress,
        [&](const Zel::EventArgs& args) {
            EXPECT_TRUE(args.empty());
            ++presses;
        },
        &tag);
    EXPECT_EQ(Zel::ZelFrameHook::CheckInstance(), Zel::ZelFrameHook::Instance()) << "made once";
    Engine::Input::PressKey(Engine::KeyCode::Escape);
    Engine::Input::PressKey(Engine::KeyCode::Escape);
    for (int i = 0; i < 4; ++i) loop.Step(0.016);
    EXPECT_EQ(presses, 2);
    {
        QvnTest::PlatformScope linux("linux");
        Engine::Input::PressKey(Engine::KeyCode::Escape);
        for (int i = 0; i < 2; ++i) loop.Step(0.016);
    }
    EXPECT_EQ(presses, 2) << "never on other platforms";

    int drained = 0;
    ThreadManager::RunInMainThread([&] { ++drained; });
    loop.Step(0.016);
    EXPECT_EQ(drained, 1) << "the hook drains ThreadManager every frame";
}

TEST(FrameHookLifecycle, PauseAndQuitFireTypedAndNamedEventsInOrder) {
    ZelTest::SdkScope scope;
    std::vector<std::string> order;
    int tag = 0;
    auto& bus = Zel::V3SDKManager::Instance();
    {
        Engine::Loop loop;
        ASSERT_NE(Zel::ZelFrameHook::CheckInstance(), nullptr);
        bus.RegisterEvent(
            Zel::V3EventType::OnApplicationPause,
            [&](const Zel::EventArgs& args) {
                order.push_back(std::string("typed pause ") +
                                (std::any_cast<bool>(args.at(0)) ? "true" : "false"));
            },
            &tag);
        bus.RegisterEvent(
            std::string("OnApplicationPause"),
            [&](const Zel::EventArgs& args) {
                order.push_back(std::string("named pause ") +
                                (std::any_cast<bool>(args.at(0)) ? "true" : "false"));
            },
            &tag);
        bus.RegisterEvent(
            Zel::V3EventType::OnApplicationQuit,
            [&](const Zel::EventArgs& args) {
                EXPECT_TRUE(args.empty());
                order.push_back("typed quit");
            },
            &tag);
        bus.RegisterEvent(
            std::string("OnApplicationQuit"), [&](const Zel::EventArgs&) { order.push_back("named quit"); },
            &tag);
        Zel::ZelFrameHook::SetForegroundListenerForTests([&](bool paused) {
            order.push_back(std::string("http foreground ") + (paused ? "true" : "false"));
        });
        Zel::ZelFrameHook::SetHttpShutdownForTests([&] { order.push_back("http closed"); });
        loop.Step(0.016);
        loop.SetPaused(true);
        loop.SetPaused(false);
        loop.Quit();
        loop.Run(2);
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"typed pause true", "http foreground true", "named pause true",
                                        "typed pause false", "http foreground false", "named pause false",
                                        "http closed", "named quit", "typed quit"}));
    bus.UnregisterEvent(static_cast<Zel::EventListener>(&tag));
    bus.UnregisterEvent(std::string("OnApplicationPause"), &tag);
    bus.UnregisterEvent(std::string("OnApplicationQuit"), &tag);
    Zel::ZelFrameHook::SetForegroundListenerForTests({});
    Zel::ZelFrameHook::SetHttpShutdownForTests({});
}

// ---- one queue under the four layers ----

TEST(OneQueue, TheLayersShareItAndEachRunsWhereItsPumpStandsInTheFrame) {
    ZelTest::SdkScope scope;
    Engine::Loop loop;
    Qvn::ThreadMgr::Init();
    ASSERT_NE(Zel::ZelFrameHook::CheckInstance(), nullptr);
    Zel::V3SDKManager::RegisterUpdate();  // the 0.1 s pump of ZelThreadMgr
    ASSERT_TRUE(Zel::V3SDKManager::HasRegisterUpdate());
    QvnTest::RunOrder run;
    auto record = [&](std::string name) { return run.Action(std::move(name)); };
    const std::vector<std::string>& order = run.names;
    const size_t before = Engine::MainThreadQueue::Pending();
    std::thread([&] {
        for (int i = 1; i <= 2; ++i) {
            const std::string n = std::to_string(i);
            ZelThreadMgr::RunInMainThread(record("pump" + n));
            ThreadManager::RunInMainThread(record("hook" + n));
            Qvn::ThreadMgr::RunInMainThread(record("shell" + n));
            Engine::Loop::Post(record("loop" + n));
        }
    }).join();
    EXPECT_EQ(Engine::MainThreadQueue::Pending() - before, 8u) << "one queue holds all four";
    auto timer = Engine::Timer::Create(16, record("timer"), false);
    timer->Start();

    // One frame: the loop's actions, then timers due, then the hook's Update.
    loop.Step(0.016);
    EXPECT_EQ(order, (std::vector<std::string>{"loop1", "loop2", "timer", "hook1", "hook2"}));
    // The app shell's frame work drains its own lane.
    Qvn::ThreadMgr::FixedUpdate();
    EXPECT_EQ(order.size(), 7u);
    EXPECT_EQ(order[5], "shell1");
    EXPECT_EQ(order[6], "shell2");
    // The SDK pump comes at 0.1 s.
    for (int i = 0; i < 10 && order.size() < 9; ++i) loop.Step(0.016);
    ASSERT_EQ(order.size(), 9u);
    EXPECT_EQ(order[7], "pump1");
    EXPECT_EQ(order[8], "pump2");
    EXPECT_FALSE(run.offMain);
    EXPECT_GE(Engine::Time::UnscaledTime(), 0.1 - 1e-9) << "not before the pump's interval";
    Qvn::ThreadMgr::DeInit();
}

}  // namespace
