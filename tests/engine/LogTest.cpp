#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.hpp"

using namespace Engine;

TEST(Log, CaptureSeesEveryTypeAndRedactorApplies) {
    Log::SetMainThread();
    LogCapture cap;
    Log::SetRedactor([](std::string_view s) {
        std::string out(s);
        auto pos = out.find("token=");
        if (pos != std::string::npos) out.replace(pos + 6, std::string::npos, "***");
        return out;
    });
    Log::Info("hello");
    Log::Warning("careful token=abc123");
    Log::Error("bad");
    Log::SetRedactor(nullptr);
    auto e = cap.Entries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[1].message, "careful token=***");
    EXPECT_EQ(cap.Count(LogType::Error), 1u);
}

TEST(Log, MainThreadListenerGetsWorkerLinesOnlyWhenPumped) {
    Log::SetMainThread();
    std::vector<std::string> seen;
    int h = Log::AddMainThreadListener([&](const LogEntry& e) { seen.push_back(e.message); });
    std::thread([] { Log::Info("from worker"); }).join();
    EXPECT_TRUE(seen.empty());
    Log::Info("from main");
    ASSERT_EQ(seen.size(), 1u);
    Log::PumpMainThread();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], "from worker");
    Log::RemoveListener(h);
}

// Worker lines reach main-thread listeners once each, in logging order, across pumps that
// reuse their buffers, a pump from inside a listener, and a listener that throws.
TEST(Log, PumpedLinesArriveOnceInOrderThroughNestedPumpsAndThrows) {
    Log::SetMainThread();
    auto fromWorker = [](std::vector<std::string> lines) {
        std::thread([&] {
            for (auto& line : lines) Log::Info(line);
        }).join();
    };
    std::vector<std::string> seen;
    int record = Log::AddMainThreadListener([&](const LogEntry& e) { seen.push_back(e.message); });
    int react = Log::AddMainThreadListener([&](const LogEntry& e) {
        if (e.message == "nest") {
            fromWorker({"inner"});
            Log::PumpMainThread();
        }
        if (e.message == "boom") throw std::runtime_error("listener broke");
    });

    fromWorker({"w1", "w2", "w3"});
    Log::PumpMainThread();
    fromWorker({"w4"});
    Log::PumpMainThread();
    Log::PumpMainThread();
    EXPECT_EQ(seen, (std::vector<std::string>{"w1", "w2", "w3", "w4"}));

    seen.clear();
    fromWorker({"a", "nest", "b"});
    Log::PumpMainThread();
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "nest", "inner", "b"}));

    // The rest of a batch that a listener broke is dropped, as the lines were taken.
    seen.clear();
    fromWorker({"x", "boom", "y"});
    EXPECT_THROW(Log::PumpMainThread(), std::runtime_error);
    fromWorker({"z"});
    Log::PumpMainThread();
    EXPECT_EQ(seen, (std::vector<std::string>{"x", "boom", "z"}));

    // A burst larger than what the pump keeps.
    seen.clear();
    std::vector<std::string> burst;
    for (int i = 0; i < 1000; ++i) burst.push_back("line " + std::to_string(i));
    fromWorker(burst);
    Log::PumpMainThread();
    fromWorker({"after"});
    Log::PumpMainThread();
    burst.push_back("after");
    EXPECT_EQ(seen, burst);

    Log::RemoveListener(react);
    Log::RemoveListener(record);
}

// Each line reaches the listeners present when it was written, once each, threaded ones
// first, through a line written from inside a listener, a listener that throws, and
// listeners added or removed while a line is delivered.
TEST(Log, WrittenLinesReachTheirListenersOnceThroughNestedWritesAndThrows) {
    Log::SetMainThread();
    std::vector<std::string> seen;
    int added = -1;
    auto record = [&](const char* tag) {
        return [&seen, tag](const LogEntry& e) { seen.push_back(tag + e.message); };
    };
    int threaded = Log::AddThreadedListener([&](const LogEntry& e) {
        seen.push_back("T:" + e.message);
        if (e.message == "outer") Log::Info("inner");
        if (e.message == "boom") throw std::runtime_error("listener broke");
        if (e.message == "add") added = Log::AddMainThreadListener(record("N:"));
    });
    int mainListener = Log::AddMainThreadListener(record("M:"));

    Log::Info("outer");
    EXPECT_EQ(seen, (std::vector<std::string>{"T:outer", "T:inner", "M:inner", "M:outer"}));

    seen.clear();
    EXPECT_THROW(Log::Info("boom"), std::runtime_error);
    Log::Info("after");
    EXPECT_EQ(seen, (std::vector<std::string>{"T:boom", "T:after", "M:after"}));

    seen.clear();
    Log::Info("add");
    Log::Info("next");
    EXPECT_EQ(seen, (std::vector<std::string>{"T:add", "M:add", "T:next", "M:next", "N:next"}));

    seen.clear();
    int remover = Log::AddThreadedListener([&](const LogEntry& e) {
        if (e.message == "remove") Log::RemoveListener(mainListener);
    });
    Log::Info("remove");
    Log::Info("last");
    EXPECT_EQ(seen, (std::vector<std::string>{"T:remove", "M:remove", "N:remove", "T:last", "N:last"}));

    for (int h : {threaded, remover, added}) Log::RemoveListener(h);
}
