#include <gtest/gtest.h>

#include <thread>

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
