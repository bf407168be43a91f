#pragma once
// Runs frames of the engine loop until a condition holds, as the uploaders' answers arrive.

#include <chrono>
#include <functional>
#include <thread>

#include "engine/Loop.hpp"

namespace QvnStatsTest {

// Frames until `done` holds or ten seconds pass.
inline bool PumpUntil(Engine::Loop& loop, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        loop.Step(0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace QvnStatsTest
