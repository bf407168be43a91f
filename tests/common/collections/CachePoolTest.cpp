#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Runtime/Collection/CachePool.hpp"

namespace {

// Objects are texts like "a1"; the default (empty) text stands for "no object".
struct Recorder {
    std::vector<std::string> created;
    std::vector<std::string> destroyed;

    auto Create() {
        return [this](const std::string& info) {
            created.push_back(info);
            return "new:" + info;
        };
    }
    auto Destroy() {
        return [this](std::string ob) { destroyed.push_back(std::move(ob)); };
    }
};

template <class Pool>
class CachePoolBoth : public ::testing::Test {
protected:
    Recorder rec;
    Pool MakePool(int typeMax, int elementMax) {
        return Pool(typeMax, elementMax, rec.Create(), rec.Destroy());
    }
};

using Pools = ::testing::Types<Qvn::CachePool<std::string, std::string>,
                               Qvn::Utility::CachePool<std::string, std::string>>;
TYPED_TEST_SUITE(CachePoolBoth, Pools);

TYPED_TEST(CachePoolBoth, EmptyPoolCreatesOrAnswersNothing) {
    auto pool = this->MakePool(100, 1);
    EXPECT_EQ(pool.Get("a", "info"), "new:info");
    EXPECT_EQ(this->rec.created, std::vector<std::string>{"info"});

    TypeParam bare(100, 1);
    EXPECT_EQ(bare.Get("a", "info"), "");
}

TYPED_TEST(CachePoolBoth, FullStackDestroysTheExtraObject) {
    auto pool = this->MakePool(100, 1);
    pool.Release("a", "a1");
    pool.Release("a", "a2");
    EXPECT_EQ(this->rec.destroyed, std::vector<std::string>{"a2"});
    EXPECT_EQ(pool.Get("a", "x"), "a1");
    EXPECT_EQ(pool.Get("a", "x"), "new:x");
}

TYPED_TEST(CachePoolBoth, LastReleasedComesBackFirst) {
    auto pool = this->MakePool(100, 3);
    for (const char* ob : {"a1", "a2", "a3"}) pool.Release("a", ob);
    EXPECT_EQ(pool.Get("a", "x"), "a3");
    EXPECT_EQ(pool.Get("a", "x"), "a2");
}

TYPED_TEST(CachePoolBoth, ClearAllDestroysEachNameTopDown) {
    auto pool = this->MakePool(100, 2);
    for (const char* ob : {"a1", "b1", "a2", "b2"}) pool.Release(std::string(1, ob[0]), ob);
    pool.ClearAll();
    auto& d = this->rec.destroyed;
    ASSERT_EQ(d.size(), 4u);
    auto at = [&](const char* ob) { return std::find(d.begin(), d.end(), ob) - d.begin(); };
    EXPECT_LT(at("a2"), at("a1"));
    EXPECT_LT(at("b2"), at("b1"));
    EXPECT_EQ(pool.Get("a", "x"), "new:x") << "usable and empty afterwards";
}

TYPED_TEST(CachePoolBoth, KeepCheckRefusalDestroysAtOnce) {
    Recorder& recorder = this->rec;
    TypeParam pool(100, 2, recorder.Create(), recorder.Destroy(),
                   [](const std::string& ob) { return ob != "bad"; });
    pool.Release("a", "bad");
    pool.Release("a", "good");
    EXPECT_EQ(recorder.destroyed, std::vector<std::string>{"bad"});
    EXPECT_EQ(pool.Get("a", "x"), "good");
}

TYPED_TEST(CachePoolBoth, DestroyCallbackMayNotReenterTheDrainingPool) {
    TypeParam* self = nullptr;
    TypeParam pool(100, 1, {}, [&](std::string) { self->Release("other", "x"); });
    self = &pool;
    pool.Release("a", "a1");
    EXPECT_THROW(pool.ClearAll(), std::logic_error);
}

TYPED_TEST(CachePoolBoth, FailingDestroyCallbackKeepsTheRest) {
    bool fail = true;
    std::vector<std::string> destroyed;
    TypeParam pool(100, 2, {}, [&](std::string ob) {
        if (fail) throw std::runtime_error("boom");
        destroyed.push_back(ob);
    });
    pool.Release("a", "a1");
    pool.Release("a", "a2");
    EXPECT_THROW(pool.ClearAll(), std::runtime_error);
    fail = false;
    pool.ClearAll();
    EXPECT_EQ(destroyed, std::vector<std::string>{"a1"}) << "a2 went to the failing call, a1 stayed";
}

// The two pools keep the recency order of names differently; one script per row, the
// same script for both pools where they part ways.
struct OrderCase {
    const char* name;
    int typeMax;
    int elementMax;
    // "+n:ob" releases ob under n; "-n" gets from n (the object is appended to `got`).
    std::vector<std::string> script;
    std::vector<std::string> linkedDestroyed;
    std::vector<std::string> utilityDestroyed;
    friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }
};

template <class Pool>
std::vector<std::string> RunScript(const OrderCase& c, std::vector<std::string>& got) {
    Recorder rec;
    Pool pool(c.typeMax, c.elementMax, rec.Create(), rec.Destroy());
    for (const std::string& step : c.script) {
        const std::string name = step.substr(1, step.find(':') - 1);
        if (step[0] == '+') {
            pool.Release(name, step.substr(step.find(':') + 1));
        } else {
            got.push_back(pool.Get(name, "?"));
        }
    }
    return rec.destroyed;
}

class CachePoolOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(CachePoolOrder, EvictsTheLeastRecentlyUsedName) {
    const OrderCase& c = GetParam();
    std::vector<std::string> got;
    using Linked = Qvn::CachePool<std::string, std::string>;
    using Listed = Qvn::Utility::CachePool<std::string, std::string>;
    EXPECT_EQ(RunScript<Linked>(c, got), c.linkedDestroyed) << "Qvn::CachePool";
    got.clear();
    EXPECT_EQ(RunScript<Listed>(c, got), c.utilityDestroyed) << "Qvn::Utility::CachePool";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CachePoolOrder,
    ::testing::Values(
        // A new name at the limit evicts the oldest whole name; its next Get creates.
        OrderCase{"ThirdNameEvictsFirst", 2, 1, {"+a:a1", "+b:b1", "+c:c1", "-a"}, {"a1"}, {"a1"}},
        // Taking a's object and giving one back makes a recent in both pools.
        OrderCase{
            "GetAndReleaseRenewAName", 2, 1, {"+a:a1", "+b:b1", "-a", "+a:a2", "+c:c1"}, {"b1"}, {"b1"}},
        // A Release into an existing stack renews the name only in the list-kept pool.
        OrderCase{"ReleaseRenewsOnlyInTheListPool",
                  2,
                  2,
                  {"+a:a1", "+b:b1", "+a:a2", "+c:c1"},
                  {"a2", "a1"},
                  {"b1"}},
        // A Get that leaves objects moves the name to the front in both pools.
        OrderCase{
            "GetWithObjectsLeftRenews", 2, 2, {"+a:a1", "+a:a2", "+b:b1", "-a", "+c:c1"}, {"b1"}, {"b1"}},
        // Emptied names leave the linked order, and objects given back under them stay
        // out of it: with the order empty nothing is evicted and the pool grows past its
        // limit. The list pool evicts a.
        OrderCase{"EmptiedNamesAreNotEvicted",
                  2,
                  1,
                  {"+a:a1", "+b:b1", "-a", "-b", "+a:a2", "+b:b2", "+c:c1"},
                  {},
                  {"a2"}},
        // A Release into a full stack destroys the object but still renews the name in
        // the list pool.
        OrderCase{"SecondReleaseIntoFullStack",
                  2,
                  1,
                  {"+a:a1", "+b:b1", "+a:a2", "+c:c1"},
                  {"a2", "a1"},
                  {"a2", "b1"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(CachePool, EmptiedNameObjectsStayUntilTaken) {
    Recorder rec;
    Qvn::CachePool<std::string, std::string> pool(2, 1, rec.Create(), rec.Destroy());
    pool.Release("a", "a1");
    pool.Release("b", "b1");
    EXPECT_EQ(pool.Get("a", "?"), "a1");
    EXPECT_EQ(pool.Get("b", "?"), "b1");
    pool.Release("c", "c1");
    pool.Release("a", "a2");  // onto a's empty stack, outside the order
    pool.Release("d", "d1");  // evicts c, the only name in the order
    EXPECT_EQ(rec.destroyed, std::vector<std::string>{"c1"});
    pool.Release("e", "e1");  // evicts d; a's object is out of reach
    EXPECT_EQ(rec.destroyed, (std::vector<std::string>{"c1", "d1"}));
    EXPECT_EQ(pool.Get("a", "?"), "a2");
    EXPECT_EQ(pool.Get("e", "?"), "e1");
}

TEST(UtilityCachePool, RefusedReleaseLeavesTheOrder) {
    Recorder rec;
    Qvn::Utility::CachePool<std::string, std::string> pool(2, 1, rec.Create(), rec.Destroy(),
                                                           [](const std::string& ob) { return ob != "bad"; });
    pool.Release("a", "a1");
    pool.Release("b", "b1");
    pool.Release("a", "bad");  // refused: a does not become recent
    pool.Release("c", "c1");
    EXPECT_EQ(rec.destroyed, (std::vector<std::string>{"bad", "a1"}));
}

}  // namespace
