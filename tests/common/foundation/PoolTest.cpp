#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FreshThread.hpp"
#include "common/Runtime/Collection/ListPool.hpp"
#include "common/Runtime/Collection/ObjectPool.hpp"
#include "common/Runtime/Collection/PooledListProxy.hpp"
#include "engine/Log.hpp"

namespace {

using QvnFoundationTest::InFreshThread;

struct Node {
    int value = 0;
};

TEST(UtilityObjectPool, CountsAndCallbacks) {
    int gets = 0;
    int releases = 0;
    Qvn::Utility::ObjectPool<Node> pool([&](Node&) { ++gets; },
                                        [&](Node& n) {
                                            ++releases;
                                            n.value = 0;
                                        });
    auto a = pool.Get();
    EXPECT_EQ(pool.CountAll(), 1);
    EXPECT_EQ(pool.CountActive(), 1);
    EXPECT_EQ(pool.CountInactive(), 0);
    a->value = 5;

    Engine::LogCapture capture;
    pool.Release(a);
    pool.Release(a);  // twice in a row: reported once, stored once
    EXPECT_EQ(capture.Count(Engine::LogType::Error), 1u);
    EXPECT_TRUE(
        capture.Contains("Internal error. Trying to destroy object that is already released to pool."));
    EXPECT_EQ(pool.CountInactive(), 1);
    EXPECT_EQ(releases, 1);

    auto b = pool.Get();
    EXPECT_EQ(b, a);
    EXPECT_EQ(b->value, 0);
    EXPECT_EQ(gets, 2);
    EXPECT_EQ(pool.CountAll(), 1);
    pool.Release(b);
    pool.Clear();
    EXPECT_EQ(pool.CountInactive(), 0);
    EXPECT_EQ(pool.CountAll(), 1);
    EXPECT_EQ(pool.CountActive(), 1);
}

TEST(ListPool, ReturnsTheSameListEmptied) {
    InFreshThread([] {
        auto list = Qvn::Utility::ListPool<int>::Get();
        list->assign({1, 2, 3});
        const auto* storage = list->data();
        Qvn::Utility::ListPool<int>::Release(list);
        Qvn::Utility::ListPool<int>::Release(nullptr);
        EXPECT_EQ(Qvn::Utility::ListPool<int>::Pool().CountInactive(), 1);
        auto again = Qvn::Utility::ListPool<int>::Get();
        EXPECT_EQ(again, list);
        EXPECT_TRUE(again->empty());
        EXPECT_EQ(again->data(), storage);  // storage kept

        using Dicts = Qvn::Utility::DictionaryPool<std::string, int>;
        auto dict = Dicts::Get();
        (*dict)["a"] = 1;
        Dicts::Release(dict);
        Dicts::Release(nullptr);
        EXPECT_EQ(Dicts::Pool().CountInactive(), 1);
        auto dictAgain = Dicts::Get();
        EXPECT_EQ(dictAgain, dict);
        EXPECT_TRUE(dictAgain->empty());
    });
}

TEST(KeyedObjectPool, CapacityPlusOneAndBadInput) {
    Qvn::ObjectPool pool(2);
    std::vector<std::shared_ptr<void>> objects;
    for (int i = 0; i < 4; ++i) objects.push_back(std::make_shared<int>(i));
    EXPECT_TRUE(pool.Add("k", objects[0]));
    EXPECT_TRUE(pool.Add("k", objects[1]));
    EXPECT_TRUE(pool.Add("k", objects[2]));
    EXPECT_FALSE(pool.Add("k", objects[3]));
    EXPECT_FALSE(pool.Add("", objects[3]));
    EXPECT_FALSE(pool.Add("other", nullptr));
    EXPECT_EQ(pool.Count("other"), 0);
    EXPECT_EQ(pool.Get("K"), nullptr);  // keys are case-sensitive
    EXPECT_EQ(pool.Get("k"), objects[2]);
    EXPECT_EQ(pool.Get("k"), objects[1]);
    EXPECT_EQ(pool.Get("k"), objects[0]);
    EXPECT_EQ(pool.Get("k"), nullptr);
    EXPECT_EQ(pool.Get(""), nullptr);

    pool.Add("a", objects[0]);
    pool.Add("b", objects[1]);
    pool.Add("b", objects[2]);
    int disposed = 0;
    pool.Clear([&](const std::shared_ptr<void>&) { ++disposed; });
    EXPECT_EQ(disposed, 3);
    EXPECT_EQ(pool.Get("b"), nullptr);
}

TEST(PooledListProxy, DisposeGivesEverythingBack) {
    InFreshThread([] {
        using Proxy = Qvn::PooledListProxy<Node>;
        auto& objects = Qvn::Utility::Pool<Node>::Instance();
        {
            Proxy proxy = Proxy::Create();
            proxy.Add().value = 3;
            proxy.Add().value = 1;
            proxy.Insert(0).value = 2;
            proxy.Add().value = 9;
            proxy.RemoveAt(3);  // not given back
            proxy.Sort([](const Node& a, const Node& b) { return a.value < b.value; });
            std::vector<int> order;
            for (Node& n : proxy) order.push_back(n.value);
            EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
            EXPECT_EQ(proxy.Count(), 3);
            EXPECT_THROW(proxy.RemoveAt(3), std::out_of_range);
            EXPECT_THROW(proxy.Insert(-1), std::out_of_range);
            EXPECT_EQ(objects.CountAll(), 4);
            proxy.Dispose();
            EXPECT_EQ(objects.CountInactive(), 3);
            EXPECT_EQ(Qvn::Utility::ListPool<std::shared_ptr<Node>>::Pool().CountInactive(), 1);
            proxy.Dispose();  // once only
            EXPECT_EQ(objects.CountInactive(), 3);
        }
        EXPECT_EQ(objects.CountInactive(), 3);
    });
}

TEST(PooledListProxy, ChangeDuringEnumerationIsRefused) {
    auto proxy = Qvn::PooledListProxy<Node>::Create();
    proxy.Add();
    proxy.Add();
    EXPECT_THROW(
        {
            for (Node& n : proxy) {
                (void)n;
                proxy.Add();
            }
        },
        std::logic_error);
}

}  // namespace
