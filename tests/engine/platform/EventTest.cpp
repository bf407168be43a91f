#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/Event.hpp"

using Engine::Event;
using Engine::EventHandle;

TEST(Event, HandlersRunInAddOrderAndRemoveByHandle) {
    Event<int, const std::string&> ev;
    std::vector<std::string> seen;
    EventHandle a = ev.Add([&](int n, const std::string& s) { seen.push_back("a" + std::to_string(n) + s); });
    EventHandle b = ev.Add([&](int n, const std::string& s) { seen.push_back("b" + std::to_string(n) + s); });
    EXPECT_NE(a, b);
    EXPECT_EQ(ev.Count(), 2u);
    ev.Raise(1, "x");
    EXPECT_TRUE(ev.Remove(a));
    EXPECT_FALSE(ev.Remove(a));
    EXPECT_FALSE(ev.Remove(0));
    EXPECT_EQ(ev.Add(nullptr), 0u);
    ev.Raise(2, "y");
    EXPECT_EQ(seen, (std::vector<std::string>{"a1x", "b1x", "b2y"}));
    ev.Clear();
    EXPECT_EQ(ev.Count(), 0u);
    ev.Raise(3, "z");
    EXPECT_EQ(seen.size(), 3u);
}

TEST(Event, ChangesDuringARaise) {
    Event<> ev;
    std::vector<std::string> seen;
    EventHandle second = 0, third = 0;
    EventHandle first = 0;
    first = ev.Add([&] {
        seen.push_back("first");
        ev.Remove(first);                          // itself
        ev.Remove(third);                          // a later one: must not run in this raise
        ev.Add([&] { seen.push_back("added"); });  // runs from the next raise
    });
    second = ev.Add([&] { seen.push_back("second"); });
    third = ev.Add([&] { seen.push_back("third"); });
    ev.Raise();
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
    seen.clear();
    ev.Raise();
    EXPECT_EQ(seen, (std::vector<std::string>{"second", "added"}));

    // Clear from inside a handler stops the rest of the raise; a nested raise sees the
    // state of its own start.
    Event<int> nested;
    std::vector<int> calls;
    nested.Add([&](int depth) {
        calls.push_back(depth);
        if (depth == 0) nested.Raise(1);
    });
    nested.Add([&](int depth) {
        calls.push_back(10 + depth);
        nested.Clear();
    });
    nested.Add([&](int depth) { calls.push_back(100 + depth); });
    nested.Raise(0);
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 11}));  // the outer raise sees the clear too
    (void)second;
}

TEST(Event, ExceptionsPropagateUnlessGuarded) {
    Event<int> ev;
    std::vector<int> seen;
    ev.Add([&](int n) { seen.push_back(n); });
    ev.Add([](int) { throw std::runtime_error("handler broke"); });
    ev.Add([&](int n) { seen.push_back(n * 10); });
    EXPECT_THROW(ev.Raise(1), std::runtime_error);
    EXPECT_EQ(seen, (std::vector<int>{1}));

    Engine::LogCapture cap;
    ev.RaiseGuarded(2);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 20}));
    auto entries = cap.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, Engine::LogType::Exception);
    EXPECT_EQ(entries[0].message, "std::runtime_error: handler broke");
    EXPECT_FALSE(entries[0].stackTrace.empty());
}

// The copy a raise runs over is kept for the next raise: it must still let go of handlers at
// the end of each raise, survive the event going away inside a handler, and never be shared by
// two raises at once.
TEST(Event, TheRaiseCopyLetsGoOfHandlersAndIsNeverShared) {
    Event<> ev;
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    EventHandle self = 0;
    self = ev.Add([&ev, &self, token] { ev.Remove(self); });
    token.reset();
    ev.Raise();
    EXPECT_TRUE(watch.expired());  // a removed handler's captures go when its raise ends

    // A handler destroys the event it is raised from.
    auto owned = std::make_unique<Event<>>();
    int ran = 0;
    owned->Add([&] {
        ++ran;
        owned.reset();
    });
    owned->Raise();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(owned, nullptr);

    // A nested raise runs over its own start's handlers while the outer one goes on over
    // its own; then raises from several threads at once.
    Event<int> nested;
    std::vector<int> calls;
    nested.Add([&](int depth) {
        calls.push_back(depth);
        if (depth > 0) return;
        nested.Add([&](int d) { calls.push_back(100 + d); });
        nested.Raise(1);
        nested.Raise(2);
    });
    nested.Raise(0);
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 101, 2, 102}));
    calls.clear();
    nested.Raise(5);
    EXPECT_EQ(calls, (std::vector<int>{5, 105}));

    Event<> shared;
    std::atomic<int> total{0};
    for (int i = 0; i < 4; ++i) shared.Add([&] { total.fetch_add(1, std::memory_order_relaxed); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) shared.Raise();
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(total.load(), 4 * 5000 * 4);
}
