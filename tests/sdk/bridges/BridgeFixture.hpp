#pragma once
// What the bridge suites share: an android app folder, a loop for the main thread, the
// fake activity, every bridge back at its process start, and the SDK log on the console.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "../SdkTestSupport.hpp"
#include "apps/DemoPhone/ChannelFakes.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"

namespace ZelTest {

struct BridgeTest : testing::Test {
    void SetUp() override;
    void TearDown() override;
    // Runs the SDK's main-thread queue until `done` or 5 s.
    static bool PumpUntil(const std::function<bool()>& done);
    static void Pump();

    SdkScope scope;
    Engine::Loop loop;
    Engine::LogCapture console;
    int baseline = 0;
};

}  // namespace ZelTest
