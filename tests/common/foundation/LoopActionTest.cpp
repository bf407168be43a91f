#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "common/Runtime/Timer/LoopAction.hpp"

namespace {

using Action = Qvn::LoopAction<void(float)>;

float g_Received = 0;
void Receive(float value) { g_Received = value; }

TEST(LoopActionTest, MadeFromWhatStdFunctionTakes) {
    float received = 0;
    void (*nullFunction)(float) = nullptr;
    std::array<char, 64> large{};
    large.back() = 'x';
    struct Case {
        const char* name;
        Action action;
        bool empty;
    } cases[] = {
        {"lambda", [&](float v) { received = v; }, false},
        {"lambda taking a double", [&](double v) { received = static_cast<float>(v); }, false},
        {"large capture", [&, large](float v) { received = large.back() == 'x' ? v : -1; }, false},
        {"function pointer", &Receive, false},
        {"null function pointer", nullFunction, true},
        {"std::function", std::function<void(float)>([&](float v) { received = v; }), false},
        {"empty std::function", std::function<void(float)>(), true},
        {"nullptr", nullptr, true},
        {"default", Action(), true},
    };
    float value = 1;
    for (auto& c : cases) {
        EXPECT_EQ(!c.action, c.empty) << c.name;
        EXPECT_EQ(c.action == nullptr, c.empty) << c.name;
        if (c.empty) {
            EXPECT_THROW(c.action(0), std::bad_function_call) << c.name;
            EXPECT_EQ(c.action.GetInvoker(), nullptr) << c.name;
            continue;
        }
        received = 0;
        g_Received = 0;
        c.action(value);
        EXPECT_EQ(received + g_Received, value) << c.name;
        // The list's way of calling: the invoker on the storage.
        received = 0;
        g_Received = 0;
        c.action.GetInvoker()(c.action.Storage(), value + 1);
        EXPECT_EQ(received + g_Received, value + 1) << c.name;
        value += 2;
    }
}

TEST(LoopActionTest, CopiesAndMovesOwnTheirTargetOnce) {
    // A small target sits in place, a large one on the heap: both count their owners.
    auto owners = std::make_shared<int>(0);
    std::array<char, 64> large{};
    int calls = 0;
    auto small = [owners, &calls](float) { ++calls; };
    auto big = [owners, large, &calls](float) { calls += large[0] + 1; };
    const long base = owners.use_count();  // owners and the two lambdas
    for (int round = 0; round < 2; ++round) {
        {
            Action a = round == 0 ? Action(small) : Action(big);
            EXPECT_EQ(owners.use_count(), base + 1);
            Action b = a;
            EXPECT_EQ(owners.use_count(), base + 2);
            Action c = std::move(a);
            EXPECT_FALSE(a);
            EXPECT_EQ(owners.use_count(), base + 2);
            b = c;  // copy over a live target: the old one goes
            EXPECT_EQ(owners.use_count(), base + 2);
            c = nullptr;
            EXPECT_EQ(owners.use_count(), base + 1);
            calls = 0;
            b(0);
            EXPECT_EQ(calls, 1);
            a = std::move(b);
            a(0);
            EXPECT_EQ(calls, 2);
        }
        EXPECT_EQ(owners.use_count(), base) << round;
    }
}

}  // namespace
