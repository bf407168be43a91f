#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/Runtime/Collection/Singleton.hpp"

namespace {

struct Manager : Qvn::Utility::Singleton<Manager> {
    int value = 0;
};

struct Queue : Singleton<Queue> {
    int value = 0;
};

TEST(UtilitySingleton, LifecycleTable) {
    Manager::Release();
    EXPECT_EQ(Manager::Ins(), nullptr);  // nothing made yet
    EXPECT_EQ(Manager::Ins(), nullptr);

    auto first = Manager::I();
    EXPECT_EQ(Manager::I(), first);
    EXPECT_EQ(Manager::Ins(), first);
    first->value = 7;

    Manager::Release();
    EXPECT_EQ(Manager::Ins(), nullptr);
    auto second = Manager::I();
    EXPECT_NE(second, first);
    EXPECT_EQ(first->value, 7);  // the old holder's object still works

    auto registered = std::make_shared<Manager>();
    Manager::RegisterSingleton(registered);
    EXPECT_EQ(Manager::I(), registered);
    Manager::Release();
}

TEST(UtilitySingleton, ConcurrentFirstUseMakesOne) {
    Manager::Release();
    std::vector<std::thread> threads;
    std::vector<Manager*> seen(8);
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = Manager::I().get(); });
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
    Manager::Release();
}

TEST(PlainSingleton, CleanInstanceFromTheInstanceItself) {
    auto first = Queue::Instance();
    EXPECT_EQ(Queue::Instance(), first);
    Queue::Instance()->CleanInstance();  // the temporary keeps the object alive meanwhile
    auto second = Queue::Instance();
    EXPECT_NE(first, second);
    second->CleanInstance();
}

}  // namespace
