/*
 * Tests a dictionary and a queue shared between threads, first for their single-threaded results
 * and then under contention. Dictionary operations take a lock that callers can also hold through
 * BeginLock and EndLock, which is what makes enumeration possible while others write. The
 * contention tests rely on totals known in advance, so a lost update, or a lost or repeated item,
 * shows up as a wrong count.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/Runtime/Collection/TSDictionary.hpp"
#include "common/Runtime/Collection/TSQueue.hpp"

namespace {

using Qvn::Utils::TSDictionary;
using Qvn::Utils::TSQueue;
using namespace std::chrono_literals;

TEST(TSDictionary, SingleThreadRules) {
    TSDictionary<std::string, int> d;
    int value = -1;
    // A failed removal still writes the out parameter: -1 becomes the default 0.
    EXPECT_FALSE(d.TryRemove("absent", value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(d.Count(), 0);

    int factoryCalls = 0;
    auto increment = [&](const std::string&, int old) {
        ++factoryCalls;
        return old + 10;
    };
    // For an absent key the given value is stored as it is and the factory stays uncalled; the
    // second call finds 1 and stores 1 + 10.
    EXPECT_EQ(d.AddOrUpdate("k", 1, increment), 1);
    EXPECT_EQ(factoryCalls, 0);
    EXPECT_EQ(d.AddOrUpdate("k", 1, increment), 11);
    EXPECT_EQ(factoryCalls, 1);
    EXPECT_TRUE(d.TryGetValue("k", value));
    EXPECT_EQ(value, 11);

    EXPECT_TRUE(d.TryRemove("k", value));
    EXPECT_EQ(value, 11);
    EXPECT_FALSE(d.TryGetValue("k", value));
}

TEST(TSDictionary, UnlockedEnumerationFailsAfterAChange) {
    TSDictionary<int, int> d;
    for (int i = 0; i < 4; ++i) d.AddOrUpdate(i, i, [](int, int v) { return v; });
    // Each pass adds a new key, 100 above the one visited, so the step after the first insertion
    // meets a changed collection and throws.
    EXPECT_THROW(
        {
            for (const auto& entry : d) d.AddOrUpdate(entry.first + 100, 0, [](int, int v) { return v; });
        },
        Qvn::CollectionChangedError);
}

TEST(TSDictionary, LockIsReentrantAndExcludesOtherThreads) {
    TSDictionary<int, int> d;
    d.BeginLock();
    EXPECT_EQ(d.Count(), 0) << "the holder may call the locked operations";
    std::atomic<bool> done{false};
    std::thread other([&] {
        d.AddOrUpdate(1, 1, [](int, int v) { return v; });
        done = true;
    });
    // The wait gives the other thread time to reach the lock. A slow start cannot make the check
    // fail, since done is then still false.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(done) << "another thread waits while the lock is held";
    d.EndLock();
    other.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(d.Count(), 1);
}

TEST(TSDictionary, ConcurrentUpdatesLoseNothing) {
    TSDictionary<int, int> d;
    constexpr int kThreads = 4;
    constexpr int kRounds = 5000;
    constexpr int kKeys = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i)
                d.AddOrUpdate(i % kKeys, 1, [](int, int old) { return old + 1; });
        });
    }
    // A reader that enumerates under the lock while the writers run.
    std::thread reader([&] {
        for (int i = 0; i < 200; ++i) {
            // The lock must cover the whole loop, because a writer adding a key in the middle of
            // it would make the enumeration throw.
            d.BeginLock();
            int sum = 0;
            for (const auto& entry : d) sum += entry.second;
            d.EndLock();
            EXPECT_LE(sum, kThreads * kRounds);
        }
    });
    for (auto& t : threads) t.join();
    reader.join();
    int total = 0;
    for (int k = 0; k < kKeys; ++k) {
        int value = 0;
        ASSERT_TRUE(d.TryGetValue(k, value));
        total += value;
    }
    // The first call for a key stores 1 and later ones add 1, so a value equals the number of
    // calls for its key: 4 threads of 5000 rounds over 8 keys give 2500 per key and 20000 in
    // total.
    EXPECT_EQ(total, kThreads * kRounds);
}

TEST(TSQueue, SingleThreadRules) {
    TSQueue<std::string> q;
    std::string item = "stale";
    EXPECT_FALSE(q.TryDequeue(item));
    EXPECT_EQ(item, "");
    EXPECT_TRUE(q.IsEmpty());
    q.Enqueue("a");
    q.Enqueue("b");
    EXPECT_EQ(q.Count(), 2);
    EXPECT_EQ(q.Container().front(), "a");
    ASSERT_TRUE(q.TryDequeue(item));
    EXPECT_EQ(item, "a");
    q.Clear();
    EXPECT_TRUE(q.IsEmpty());
}

TEST(TSQueue, ProducersAndConsumersSeeEveryItemOnce) {
    TSQueue<int> q;
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 5000;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            // Producer p numbers its items from p * 5000, so the values 0 to 19999 are unique and
            // the producer can be recovered by division.
            for (int i = 0; i < kPerProducer; ++i) q.Enqueue(p * kPerProducer + i);
        });
    }
    std::atomic<int> received{0};
    // Sized before the consumers start; each appends to its own element, so the vectors need no
    // lock.
    std::vector<std::vector<int>> seen(2);
    std::vector<std::thread> consumers;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (int c = 0; c < 2; ++c) {
        consumers.emplace_back([&, c] {
            int item = 0;
            // An empty queue may just mean that the producers are behind, so the loop ends on the
            // shared count; the deadline keeps a lost item from hanging the test.
            while (received < kProducers * kPerProducer && std::chrono::steady_clock::now() < deadline) {
                if (q.TryDequeue(item)) {
                    seen[c].push_back(item);
                    ++received;
                } else {
                    std::this_thread::yield();
                }
            }
        });
    }
    for (auto& t : producers) t.join();
    for (auto& t : consumers) t.join();
    ASSERT_EQ(received, kProducers * kPerProducer);
    std::set<int> all(seen[0].begin(), seen[0].end());
    all.insert(seen[1].begin(), seen[1].end());
    // With 20000 items received, a set of the same size rules out duplicates.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kProducers * kPerProducer));
    // Each consumer takes one producer's items in the order they were enqueued.
    for (const auto& list : seen) {
        std::vector<int> last(kProducers, -1);
        for (int item : list) {
            // Item 12001 belongs to producer 2, as 12001 / 5000 is 2. Starting at -1 lets item 0
            // pass.
            EXPECT_GT(item, last[item / kPerProducer]);
            last[item / kPerProducer] = item;
        }
    }
    EXPECT_TRUE(q.IsEmpty());
}

}  // namespace
