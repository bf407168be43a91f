#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/Runtime/Collection/LRUCache.hpp"

namespace {

using Cache = Qvn::LRUCache<std::string, int>;

std::map<std::string, int> Entries(Cache& cache) {
    std::map<std::string, int> out;
    cache.ForEach([&](const std::string& k, int v) { out[k] = v; });
    return out;
}

// One script per row: "k=v" sets, "?k" reads; then the entries that must remain.
struct EvictionCase {
    const char* name;
    int capacity;
    std::vector<std::string> script;
    std::map<std::string, int> expected;
    friend void PrintTo(const EvictionCase& c, std::ostream* os) { *os << c.name; }
};

class LRUCacheEviction : public ::testing::TestWithParam<EvictionCase> {};

TEST_P(LRUCacheEviction, DropsTheLeastRecentlyUsed) {
    const EvictionCase& c = GetParam();
    Cache cache(c.capacity);
    for (const std::string& step : c.script) {
        if (step[0] == '?') {
            int value = -1;
            cache.TryGet(step.substr(1), value);
        } else {
            const auto eq = step.find('=');
            cache.Set(step.substr(0, eq), std::stoi(step.substr(eq + 1)));
        }
    }
    EXPECT_EQ(Entries(cache), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LRUCacheEviction,
    ::testing::Values(
        EvictionCase{"CapacityOne", 1, {"a=1", "b=2"}, {{"b", 2}}},
        EvictionCase{"ReadRenews", 2, {"a=1", "b=2", "?a", "c=3"}, {{"a", 1}, {"c", 3}}},
        EvictionCase{"SetRenews", 2, {"a=1", "b=2", "a=10", "c=3"}, {{"a", 10}, {"c", 3}}},
        EvictionCase{
            "PresentKeyAtFullEvictsNothing", 2, {"a=1", "b=2", "b=20", "a=10"}, {{"a", 10}, {"b", 20}}},
        EvictionCase{"AbsentReadChangesNothing", 2, {"a=1", "b=2", "?z", "c=3"}, {{"b", 2}, {"c", 3}}},
        EvictionCase{"EvictionChain",
                     3,
                     {"a=1", "b=2", "c=3", "?a", "d=4", "e=5", "?a", "f=6"},
                     {{"a", 1}, {"e", 5}, {"f", 6}}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(LRUCache, CapacityBelowOneMeansTheDefault) {
    for (int capacity : {0, -5}) {
        Cache cache(capacity);
        for (int i = 0; i <= Cache::DefaultCapacity; ++i) cache.Set(std::to_string(i), i);
        auto entries = Entries(cache);
        EXPECT_EQ(entries.size(), 255u) << capacity;
        EXPECT_FALSE(entries.count("0")) << capacity;
        EXPECT_TRUE(entries.count("255")) << capacity;
    }
}

TEST(LRUCache, TryGetOfAnAbsentKeyGivesTheDefault) {
    Cache cache(2);
    int value = 7;
    EXPECT_FALSE(cache.TryGet("x", value));
    EXPECT_EQ(value, 0);
    cache.Set("x", 3);
    EXPECT_TRUE(cache.TryGet("x", value));
    EXPECT_EQ(value, 3);
    cache.Clear();
    EXPECT_FALSE(cache.TryGet("x", value));
}

// Counts how keys are made: a reused node takes a new key by assignment.
struct CountedKey {
    static inline int copies = 0;
    int id = 0;
    CountedKey(int i) : id(i) {}  // NOLINT(google-explicit-constructor)
    CountedKey(const CountedKey& other) : id(other.id) { ++copies; }
    CountedKey(CountedKey&& other) noexcept : id(other.id) { ++copies; }
    CountedKey& operator=(const CountedKey&) = default;
    CountedKey& operator=(CountedKey&&) = default;
    bool operator==(const CountedKey& other) const { return id == other.id; }
};

}  // namespace

template <>
struct std::hash<CountedKey> {
    std::size_t operator()(const CountedKey& k) const noexcept { return std::hash<int>{}(k.id); }
};

namespace {

TEST(LRUCache, EvictionReusesTheEvictedNodes) {
    Qvn::LRUCache<CountedKey, int> cache(3);
    for (int i = 0; i < 3; ++i) cache.Set(CountedKey(i), i);
    const CountedKey probe(1);
    int value = 0;

    CountedKey::copies = 0;
    for (int i = 3; i < 200; ++i) {
        const CountedKey key(i);
        cache.Set(key, i);
        cache.TryGet(probe, value);
    }
    EXPECT_EQ(CountedKey::copies, 0) << "no new list or map node for an eviction";

    std::set<int> left;
    cache.ForEach([&](const CountedKey& k, int) { left.insert(k.id); });
    EXPECT_EQ(left, (std::set<int>{1, 198, 199})) << "key 1 kept being read";
}

TEST(LRUCache, ForEachRules) {
    Cache cache(3);
    int calls = 0;
    cache.ForEach([&](const std::string&, int) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_THROW(cache.ForEach(nullptr), std::invalid_argument);

    // ForEach does not renew: a stays the least recently used.
    cache.Set("a", 1);
    cache.Set("b", 2);
    cache.Set("c", 3);
    cache.ForEach([&](const std::string&, int) { ++calls; });
    EXPECT_EQ(calls, 3);
    cache.Set("d", 4);
    int value = 0;
    EXPECT_FALSE(cache.TryGet("a", value));
}

TEST(LRUCache, ForEachFailsWhenItsActionAddsAKey) {
    Cache cache(2);
    cache.Set("a", 1);
    cache.Set("b", 2);
    EXPECT_THROW(cache.ForEach([&](const std::string& k, int) { cache.Set(k + "!", 0); }),
                 Qvn::CollectionChangedError);
    // Reading and replacing values in the action is allowed (the lock is re-entrant).
    cache.Clear();
    cache.Set("a", 1);
    cache.Set("b", 2);
    cache.ForEach([&](const std::string& k, int) {
        int v = 0;
        cache.TryGet(k, v);
        cache.Set(k, v + 100);
    });
    EXPECT_EQ(Entries(cache), (std::map<std::string, int>{{"a", 101}, {"b", 102}}));
}

TEST(LRUCache, FailingActionReleasesTheLock) {
    Cache cache(4);
    cache.Set("a", 1);
    EXPECT_THROW(cache.ForEach([](const std::string&, int) { throw std::runtime_error("boom"); }),
                 std::runtime_error);
    std::thread other([&] { cache.Set("b", 2); });
    other.join();
    EXPECT_EQ(Entries(cache).size(), 2u);
}

TEST(LRUCache, ConcurrentUseKeepsTheBound) {
    Qvn::LRUCache<int, int> cache(64);
    std::atomic<int> hits{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                const int key = (i * 7 + t) % 100;
                int value = 0;
                if (cache.TryGet(key, value)) {
                    ++hits;
                    EXPECT_EQ(value, key * 2);
                } else {
                    cache.Set(key, key * 2);
                }
                if (i % 5000 == 0) {
                    int n = 0;
                    cache.ForEach([&](int, int) { ++n; });
                    EXPECT_LE(n, 64);
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    int n = 0;
    cache.ForEach([&](int, int) { ++n; });
    EXPECT_EQ(n, 64);
    EXPECT_GT(hits.load(), 0);
}

}  // namespace
