#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/Runtime/Timer/SafeExecutor.hpp"
#include "common/Runtime/Timer/ThreadMgr.hpp"
#include "common/Runtime/Timer/WeakRef.hpp"
#include "engine/Log.hpp"

namespace {

using Qvn::ThreadMgr;
using namespace std::chrono_literals;

class ThreadMgrTest : public ::testing::Test {
protected:
    void SetUp() override { ThreadMgr::Init(); }
    void TearDown() override { ThreadMgr::DeInit(); }

    // Ticks until pred holds; bounded.
    static bool TickUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5000ms) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            ThreadMgr::FixedUpdate();
            if (pred()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
};

TEST_F(ThreadMgrTest, WorkerActionsRunOnTheMainThreadInOrder) {
    std::vector<std::string> order;  // main thread only
    bool onMain = true;
    ThreadMgr::RunInMainThread([&] { order.push_back("first"); });
    std::atomic<bool> queued{false};
    const int id = ThreadMgr::OpenThread([&] {
        ThreadMgr::RunInMainThread([&] {
            onMain = onMain && ThreadMgr::IsMainThread();
            order.push_back("worker");
            ThreadMgr::RunInMainThread([&] { order.push_back("nested"); });  // same drain
        });
        ThreadMgr::RunInMainThread(nullptr);  // skipped
        queued = true;
    });
    EXPECT_GT(id, 0);
    while (!queued) std::this_thread::sleep_for(1ms);
    ThreadMgr::FixedUpdate();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "worker", "nested"}));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(ThreadMgr::PendingCount(), 0u);
}

TEST_F(ThreadMgrTest, ThreadsAreNamedAndFinishedOnesForgotten) {
    std::string name;
    std::atomic<bool> isMain{true};
    std::atomic<bool> done{false};
    const int id = ThreadMgr::OpenThread([&] {
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = buffer;
        isMain = ThreadMgr::IsMainThread();
        done = true;
    });
    ASSERT_GT(id, 0);
    EXPECT_TRUE(ThreadMgr::IsMainThread());
    EXPECT_TRUE(TickUntil([&] { return done && ThreadMgr::ThreadCount() == 0; }));
    EXPECT_EQ(name, "ThreadMgr_" + std::to_string(id));
    EXPECT_FALSE(isMain);

    Engine::LogCapture capture;
    EXPECT_EQ(ThreadMgr::OpenThread(std::function<void()>()), 0);
    EXPECT_TRUE(capture.Contains("[ThreadMgr] Failed to create thread: "));
}

TEST_F(ThreadMgrTest, CloseThreadAsksItToStop) {
    std::atomic<bool> stopped{false};
    const int id = ThreadMgr::OpenThread(
        [&](std::stop_token token) {
            while (!token.stop_requested()) std::this_thread::sleep_for(1ms);
            stopped = true;
        },
        false);
    EXPECT_EQ(ThreadMgr::ThreadCount(), 1);
    ThreadMgr::CloseThread(id);  // a foreground thread is joined
    EXPECT_TRUE(stopped);
    EXPECT_EQ(ThreadMgr::ThreadCount(), 0);
    ThreadMgr::CloseThread(id);  // unknown now: nothing
}

TEST_F(ThreadMgrTest, AnActionMayWaitForAQueueingWorker) {
    // The drain does not hold the queue's lock while actions run, so this cannot deadlock.
    std::vector<int> order;
    ThreadMgr::RunInMainThread([&] {
        order.push_back(1);
        std::thread worker([&] { ThreadMgr::RunInMainThread([&] { order.push_back(2); }); });
        worker.join();
    });
    ThreadMgr::FixedUpdate();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(ThreadMgrTest, AThrowingActionLeavesTheTickAndTheRestRunNext) {
    std::vector<int> order;
    ThreadMgr::RunInMainThread([&] { order.push_back(1); });
    ThreadMgr::RunInMainThread([] { throw std::runtime_error("action failed"); });
    ThreadMgr::RunInMainThread([&] { order.push_back(3); });
    EXPECT_THROW(ThreadMgr::FixedUpdate(), std::runtime_error);
    EXPECT_EQ(order, (std::vector<int>{1}));
    ThreadMgr::RunInMainThread([&] { order.push_back(4); });
    ThreadMgr::FixedUpdate();
    EXPECT_EQ(order, (std::vector<int>{1, 3, 4}));
}

TEST_F(ThreadMgrTest, QueueClosedOutsideInitAndDeInit) {
    ThreadMgr::RunInMainThread([] { FAIL() << "dropped by DeInit"; });
    ThreadMgr::DeInit();
    Engine::LogCapture capture;
    bool ran = false;
    EXPECT_FALSE(ThreadMgr::RunInMainThread([&] { ran = true; }));
    EXPECT_EQ(capture.Count(Engine::LogType::Error), 1u);
    ThreadMgr::FixedUpdate();
    EXPECT_FALSE(ran);
    ThreadMgr::Init();
    ThreadMgr::FixedUpdate();
    EXPECT_FALSE(ran);
}

TEST_F(ThreadMgrTest, ManyWorkersAgainstADrainingMainThread) {
    constexpr int kWorkers = 4;
    constexpr int kEach = 2000;
    std::vector<std::vector<int>> seen(kWorkers);  // written on the main thread only
    std::atomic<int> finished{0};
    for (int w = 0; w < kWorkers; ++w) {
        ThreadMgr::OpenThread([&, w] {
            for (int i = 0; i < kEach; ++i) ThreadMgr::RunInMainThread([&, w, i] { seen[w].push_back(i); });
            ++finished;
        });
    }
    ASSERT_TRUE(TickUntil([&] { return finished == kWorkers && ThreadMgr::PendingCount() == 0; }));
    ThreadMgr::FixedUpdate();
    for (int w = 0; w < kWorkers; ++w) {
        ASSERT_EQ(seen[w].size(), static_cast<size_t>(kEach)) << w;
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[w][i], i) << w;
    }
}

TEST(SafeExecutor, LogsInsteadOfThrowing) {
    Engine::LogCapture capture;
    int sum = 0;
    Qvn::SafeExecutor::SafeInvoke([&] { ++sum; });
    Qvn::SafeExecutor::SafeInvoke([&](int a) { sum += a; }, 10);
    Qvn::SafeExecutor::SafeInvoke([&](int a, int b) { sum += a * b; }, 3, 4);
    Qvn::SafeExecutor::SafeInvoke(std::function<void()>());
    Qvn::SafeExecutor::SafeInvoke([] { throw std::invalid_argument("bad thing"); });
    EXPECT_EQ(sum, 23);
    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, Engine::LogType::Exception);
    EXPECT_EQ(entries[0].message, "std::invalid_argument: bad thing");
    EXPECT_FALSE(entries[0].stackTrace.empty());
}

TEST(WeakRef, ReadsEmptyOnceTheObjectIsGone) {
    Qvn::WeakRef empty;
    EXPECT_FALSE(empty.IsAlive());
    auto object = std::make_shared<int>(5);
    Qvn::WeakRef ref(object);
    EXPECT_TRUE(ref.IsAlive());
    EXPECT_EQ(*ref.Target<int>(), 5);
    object.reset();
    EXPECT_FALSE(ref.IsAlive());
    EXPECT_EQ(ref.Target(), nullptr);
    auto other = std::make_shared<int>(6);
    ref.SetTarget(other);
    EXPECT_EQ(*ref.Target<int>(), 6);
}

}  // namespace

namespace {

TEST_F(ThreadMgrTest, ANestedTickGoesOnWithTheSameDrain) {
    std::vector<int> order;
    ThreadMgr::RunInMainThread([&] {
        order.push_back(1);
        ThreadMgr::RunInMainThread([&] { order.push_back(4); });
        ThreadMgr::FixedUpdate();  // runs 2, 3 and the newly queued 4
        order.push_back(10);
    });
    ThreadMgr::RunInMainThread([&] { order.push_back(2); });
    ThreadMgr::RunInMainThread([&] { order.push_back(3); });
    ThreadMgr::FixedUpdate();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 10}));

    // A failure inside the nested tick puts the rest back once.
    order.clear();
    ThreadMgr::RunInMainThread([&] { ThreadMgr::FixedUpdate(); });
    ThreadMgr::RunInMainThread([] { throw std::runtime_error("nested failure"); });
    ThreadMgr::RunInMainThread([&] { order.push_back(5); });
    EXPECT_THROW(ThreadMgr::FixedUpdate(), std::runtime_error);
    ThreadMgr::FixedUpdate();
    EXPECT_EQ(order, (std::vector<int>{5}));
}

TEST_F(ThreadMgrTest, InitAndDeInitForgetThreadsWithoutStoppingThem) {
    std::atomic<bool> release{false}, stopAsked{false}, finished{false};
    ThreadMgr::OpenThread(
        [&](std::stop_token token) {
            while (!release) {
                if (token.stop_requested()) stopAsked = true;
                std::this_thread::sleep_for(1ms);
            }
            finished = true;
        },
        true);
    ASSERT_EQ(ThreadMgr::ThreadCount(), 1);
    ThreadMgr::DeInit();
    EXPECT_EQ(ThreadMgr::ThreadCount(), 0);
    ThreadMgr::Init();
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(stopAsked);
    EXPECT_FALSE(finished);  // still running: nobody stopped or joined it
    release = true;
    for (int i = 0; i < 5000 && !finished; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(finished);
}

}  // namespace
