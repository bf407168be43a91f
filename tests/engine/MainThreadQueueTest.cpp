// The one main-thread queue: lanes, order, the lock never held while actions run, closing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/MainThreadQueue.hpp"

namespace {

using Engine::MainThreadQueue;
using Lane = MainThreadQueue::Lane;
using Pass = MainThreadQueue::Pass;

// The SDK lanes and Shell open and empty; the Loop lane is left to the loops of the cases.
struct MainThreadQueueTest : testing::Test {
    // The queue is static, so whether a lane is open carries over from one test to the next. Each
    // case therefore starts by opening the lanes it may use.
    void SetUp() override {
        for (Lane lane : {Lane::Shell, Lane::SdkFrame, Lane::SdkPump}) MainThreadQueue::Open(lane);
    }
    // Closing Shell drops whatever a case left in it. The SDK lanes are left open, even after a
    // case that closed them.
    void TearDown() override {
        MainThreadQueue::Close(Lane::Shell);
        for (Lane lane : {Lane::SdkFrame, Lane::SdkPump}) MainThreadQueue::Open(lane);
    }
};

// Posts per worker and lane, and also the base of the recorded values: w * kEach + i is split
// again by / and %. For example 1037 is post 37 of worker 2.
constexpr int kEach = 500;

TEST_F(MainThreadQueueTest, WorkersFillTheLanesOfOneQueueAndEachDrainRunsItsOwnInOrder) {
    const Lane lanes[] = {Lane::Shell, Lane::SdkFrame, Lane::SdkPump};
    std::vector<std::vector<int>> seen(3);  // main thread only
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kEach; ++i) {
                // Every worker posts into every lane, interleaved.
                for (int l = 0; l < 3; ++l) {
                    // A failed ASSERT here returns from the lambda only, which ends this worker's
                    // posts. The indices are copied into the action, as it runs after the loops
                    // have moved on.
                    ASSERT_TRUE(MainThreadQueue::Post(lanes[l], [&seen, l, w, i] {
                        seen[static_cast<size_t>(l)].push_back(w * kEach + i);
                    }));
                }
            }
        });
    }
    for (auto& t : workers) t.join();
    // 3 workers x 3 lanes x 500 posts make 4500 actions. All workers are joined, so the number is
    // exact.
    EXPECT_EQ(MainThreadQueue::Pending(), 3u * 3 * kEach) << "one queue holds every lane";
    MainThreadQueue::Drain(Lane::SdkFrame, Pass::UntilEmpty);
    EXPECT_EQ(MainThreadQueue::Pending(Lane::SdkFrame), 0u);
    EXPECT_EQ(MainThreadQueue::Pending(Lane::Shell), 3u * kEach) << "a drain leaves the other lanes alone";
    MainThreadQueue::Drain(Lane::Shell, Pass::UntilEmpty);
    MainThreadQueue::Drain(Lane::SdkPump, Pass::UntilEmpty);
    EXPECT_EQ(MainThreadQueue::Pending(), 0u);
    for (int l = 0; l < 3; ++l) {
        SCOPED_TRACE(l);
        ASSERT_EQ(seen[static_cast<size_t>(l)].size(), 3u * kEach);
        // Each worker's posts keep their order within the lane.
        std::vector<int> last(3, -1);
        for (int v : seen[static_cast<size_t>(l)]) {
            // Rising order is enough together with the size check above: each worker has only 500
            // distinct indices, so 1500 rising entries mean that every post arrived exactly once.
            EXPECT_GT(v % kEach, last[static_cast<size_t>(v / kEach)]);
            last[static_cast<size_t>(v / kEach)] = v % kEach;
        }
    }
}

// Posters race drains and a lane closed and opened again: each accepted action is run or
// dropped exactly once (its captures destroyed once), a refused one never runs, and what
// runs keeps each poster's order.
TEST_F(MainThreadQueueTest, PostersRacingDrainsAndClosesLoseAndRepeatNothing) {
    constexpr int kPosters = 4;
    constexpr int kPosts = 20000;
    std::atomic<int> accepted{0}, released{0}, ran{0};
    // Adds one to the counter when the last reference to an action's captures goes, whether the
    // action was run, dropped by a close or refused. Sharing one object keeps copies of the action
    // from being counted twice.
    struct Counts {
        explicit Counts(std::atomic<int>* r) : released(r) {}
        ~Counts() { released->fetch_add(1); }
        std::atomic<int>* released;
    };
    std::vector<int> last(kPosters, -1);  // main thread only
    // Plain variables are enough for this and last: only the actions write them, and they run on
    // the thread that drains.
    bool ordered = true;
    std::atomic<int> done{0};
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&, p] {
            for (int i = 0; i < kPosts; ++i) {
                auto counts = std::make_shared<Counts>(&released);
                if (MainThreadQueue::Post(Lane::Shell, [&, counts, p, i] {
                        ran.fetch_add(1);
                        // Gaps are allowed, since posts that were refused or dropped leave holes
                        // in a poster's sequence. A repeated or overtaken action fails the
                        // comparison, and the && keeps the first failure from being overwritten.
                        ordered = ordered && i > last[static_cast<size_t>(p)];
                        last[static_cast<size_t>(p)] = i;
                    }))
                    accepted.fetch_add(1);
            }
            done.fetch_add(1);
        });
    }
    // Even rounds drain until empty and odd ones take a snapshot. Rounds 15, 31 and so on also
    // close the lane, which drops what is queued, and posts that fall between the close and the
    // open are refused.
    for (int round = 0; done.load() < kPosters; ++round) {
        MainThreadQueue::Drain(Lane::Shell, round % 2 ? Pass::Snapshot : Pass::UntilEmpty);
        if (round % 16 == 15) {
            MainThreadQueue::Close(Lane::Shell);
            MainThreadQueue::Open(Lane::Shell);
        }
    }
    for (auto& t : posters) t.join();
    // No poster is left, so this drain takes the last actions and releases their captures. Without
    // it the count of released captures could fall short.
    MainThreadQueue::Drain(Lane::Shell, Pass::UntilEmpty);
    EXPECT_EQ(MainThreadQueue::Pending(Lane::Shell), 0u);
    EXPECT_TRUE(ordered);
    EXPECT_GT(ran.load(), 0);
    // Closes may have dropped accepted actions, hence no equality. The two counters can be
    // compared only after the join, because accepted is raised after Post returns and an action
    // may have run by then.
    EXPECT_LE(ran.load(), accepted.load());
    // 4 posters x 20000 posts make 80000, counting refused ones as well.
    EXPECT_EQ(released.load(), kPosters * kPosts) << "every action's captures went, once";
}

TEST_F(MainThreadQueueTest, AnActionRunsOutsideTheLockAndMayWaitForAPostingThread) {
    std::vector<std::string> order;
    MainThreadQueue::Post(Lane::SdkFrame, [&] {
        order.push_back("first");
        std::thread worker([&] {
            MainThreadQueue::Post(Lane::SdkFrame, [&] { order.push_back("from worker"); });
            MainThreadQueue::Post(Lane::SdkPump, [&] { order.push_back("other lane"); });
        });
        // If the drain held the lock while running this action, the worker would block in Post and
        // this join would never return.
        worker.join();
        // A drain of another lane from inside an action is fine too.
        MainThreadQueue::Drain(Lane::SdkPump, Pass::UntilEmpty);
    });
    MainThreadQueue::Drain(Lane::SdkFrame, Pass::UntilEmpty);
    // The nested drain runs "other lane" before the first action returns. "from worker" waits in
    // the outer lane until then, but still belongs to the same drain.
    EXPECT_EQ(order, (std::vector<std::string>{"first", "other lane", "from worker"}));
}

TEST_F(MainThreadQueueTest, UntilEmptyRunsLatePostsNestedDrainsAndStopsAtAThrow) {
    std::vector<int> order;
    // The nested drain takes over the rest of the lane: after 1 it runs 2, skips the null action,
    // then runs 3 and the newly posted 4. Only then does this action resume and add 5, and the
    // outer drain finds nothing left.
    MainThreadQueue::Post(Lane::Shell, [&] {
        order.push_back(1);
        MainThreadQueue::Post(Lane::Shell, [&] { order.push_back(4); });  // same drain
        MainThreadQueue::Drain(Lane::Shell, Pass::UntilEmpty);            // goes on with it
        order.push_back(5);
    });
    MainThreadQueue::Post(Lane::Shell, [&] { order.push_back(2); });
    MainThreadQueue::Post(Lane::Shell, nullptr);  // skipped
    MainThreadQueue::Post(Lane::Shell, [&] { order.push_back(3); });
    MainThreadQueue::Drain(Lane::Shell, Pass::UntilEmpty);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5})) << "each action once, in posting order";

    order.clear();
    MainThreadQueue::Post(Lane::Shell, [&] { order.push_back(1); });
    MainThreadQueue::Post(Lane::Shell, [] { throw std::runtime_error("action failed"); });
    MainThreadQueue::Post(Lane::Shell, [&] { order.push_back(3); });
    // On a direct drain the exception reaches the caller. The throwing action has already been
    // taken out, so the next drain starts with the one after it.
    EXPECT_THROW(MainThreadQueue::Drain(Lane::Shell, Pass::UntilEmpty), std::runtime_error);
    EXPECT_EQ(order, (std::vector<int>{1}));
    EXPECT_EQ(MainThreadQueue::Pending(Lane::Shell), 1u) << "the failed one is gone, the rest wait";
    MainThreadQueue::Post(Lane::Shell, [&] { order.push_back(4); });
    MainThreadQueue::Drain(Lane::Shell, Pass::UntilEmpty);
    // 3 was left over from the broken drain and keeps its place ahead of 4, which was posted
    // later.
    EXPECT_EQ(order, (std::vector<int>{1, 3, 4}));

    // What a throw left behind is still the lane's: closing it from another thread drops it.
    MainThreadQueue::Post(Lane::Shell, [] { throw std::runtime_error("action failed"); });
    MainThreadQueue::Post(Lane::Shell, [&] { order.push_back(5); });
    EXPECT_THROW(MainThreadQueue::Drain(Lane::Shell, Pass::UntilEmpty), std::runtime_error);
    // Joining at once makes sure that the close is complete before the count is read.
    std::thread([] { MainThreadQueue::Close(Lane::Shell); }).join();
    EXPECT_EQ(MainThreadQueue::Pending(), 0u);
    MainThreadQueue::Open(Lane::Shell);
    MainThreadQueue::Drain(Lane::Shell, Pass::UntilEmpty);
    // Opening the lane again does not bring back the dropped action, so 5 never appears.
    EXPECT_EQ(order, (std::vector<int>{1, 3, 4}));
}

TEST_F(MainThreadQueueTest, ClosingRefusesPostsAndDropsTheRestOfADrainUnderWay) {
    std::vector<int> order;
    // A dropped action's captures are destroyed outside the lock: their destructor may post.
    struct PostsWhenDropped {
        // Posting needs the queue's lock. If captures were destroyed with that lock held, this
        // destructor would wait for its own thread.
        ~PostsWhenDropped() {
            MainThreadQueue::Post(Lane::SdkPump, [] {});
        }
    };
    auto dropped = std::make_shared<PostsWhenDropped>();
    MainThreadQueue::Post(Lane::Shell, [&] {
        order.push_back(1);
        // Closes the lane from within its own drain: the action under way finishes, and the next
        // one, already queued, is dropped.
        MainThreadQueue::Close(Lane::Shell);
    });
    MainThreadQueue::Post(Lane::Shell, [&, dropped] { order.push_back(2); });
    // Leaves the queued action with the last reference. Otherwise the destructor would run only at
    // the end of the test, and the count for SdkPump would not come from the drop.
    dropped.reset();
    MainThreadQueue::Drain(Lane::Shell, Pass::UntilEmpty);
    EXPECT_EQ(order, std::vector<int>{1});
    EXPECT_EQ(MainThreadQueue::Pending(Lane::SdkPump), 1u);
    EXPECT_FALSE(MainThreadQueue::IsOpen(Lane::Shell));
    // Post reports the refusal by returning false. After the lane is opened again, neither this
    // action nor the dropped one may run.
    EXPECT_FALSE(MainThreadQueue::Post(Lane::Shell, [&] { order.push_back(3); }));
    MainThreadQueue::Open(Lane::Shell);
    MainThreadQueue::Drain(Lane::Shell, Pass::UntilEmpty);
    EXPECT_EQ(order, std::vector<int>{1});
}

TEST_F(MainThreadQueueTest, TheLoopLaneLivesWithTheLoopAndItsDrainIsASnapshot) {
    // Holds only while no Loop exists, so every test before this one must have ended its own.
    EXPECT_FALSE(MainThreadQueue::IsOpen(Lane::Loop));
    Engine::LogCapture log;
    std::vector<std::string> order;
    {
        Engine::Loop loop;
        EXPECT_TRUE(MainThreadQueue::IsOpen(Lane::Loop));
        std::thread([&] {
            Engine::Loop::Post([&] {
                order.push_back("a");
                // Posted while the lane is being drained. A snapshot pass does not pick it up, so
                // it is still waiting when the loop ends.
                Engine::Loop::Post([&] { order.push_back("next frame"); });
                throw std::runtime_error("posted action failed");
            });
            Engine::Loop::Post([&] { order.push_back("b"); });
        }).join();
        // Unlike a direct drain of Shell, the throw does not leave Step, and "b" still runs in the
        // same frame.
        loop.Step(0.01);
        EXPECT_EQ(order, (std::vector<std::string>{"a", "b"})) << "logged, and the pass goes on";
        EXPECT_TRUE(log.Contains("posted action failed"));
        // No frame follows in this scope, so this action and "next frame" are both still queued
        // when the loop is destroyed.
        Engine::Loop::Post([&] { order.push_back("never"); });
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"})) << "what the loop left is dropped with it";
    EXPECT_EQ(MainThreadQueue::Pending(Lane::Loop), 0u);
    std::thread([&] { Engine::Loop::Post([&] { order.push_back("late"); }); }).join();
    EXPECT_EQ(MainThreadQueue::Pending(Lane::Loop), 0u) << "a late post is refused";
    // A new loop opens the lane again. Its first frame would run anything that had survived from
    // the old loop or from the late post.
    Engine::Loop loop;
    loop.Step(0.01);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
}

// An idle host sleeps its whole wait when nothing comes, and a post from another thread
// wakes it at once, long before the wait is over; queued work, or work that a closed lane
// dropped, decides what it answers.
TEST_F(MainThreadQueueTest, AnIdleWaitEndsAtTheFirstPost) {
    using Clock = std::chrono::steady_clock;
    auto t0 = Clock::now();
    // With nothing queued the answer is false, and it must not come before the full 30 ms have
    // passed.
    EXPECT_FALSE(MainThreadQueue::WaitForWork(std::chrono::milliseconds(30)));
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(30));

    std::atomic<bool> waiting{false};
    // The flag holds the post back until the start time is taken, and the short sleep gives the
    // main thread time to enter the wait. If the post still came first, WaitForWork would find it
    // queued and return true as well.
    std::thread poster([&] {
        while (!waiting) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        MainThreadQueue::Post(Lane::SdkPump, [] {});
    });
    t0 = Clock::now();
    waiting = true;
    EXPECT_TRUE(MainThreadQueue::WaitForWork(std::chrono::seconds(20)));
    // The bound lies far from both outcomes, about 20 ms when woken and 20 s when timed out, so a
    // slow machine does not blur them.
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(10)) << "woken by the post, not the time-out";
    poster.join();
    // Waiting does not take the work. The action stays queued until a drain runs it or a close
    // drops it.
    EXPECT_TRUE(MainThreadQueue::WaitForWork(std::chrono::seconds(20))) << "still queued: no wait";

    MainThreadQueue::Post(Lane::Shell, [] {});
    // One action leaves by being run and the other by the close below, so the last wait sees an
    // empty queue reached in both ways.
    MainThreadQueue::Drain(Lane::SdkPump, Pass::UntilEmpty);
    MainThreadQueue::Close(Lane::Shell);
    EXPECT_EQ(MainThreadQueue::Pending(), 0u);
    EXPECT_FALSE(MainThreadQueue::WaitForWork(std::chrono::milliseconds(1))) << "dropped work is none";
}

}  // namespace
