/*
 * Keeps the frame clock as whole nanoseconds in one process-wide state and turns them into seconds
 * when a value is read. TimeReset zeroes the counters and fixes the start of real time, and
 * TimeAdvance then adds one frame's delta to the totals. The frame values are separate atomics, so
 * reading them takes no lock, while the real clock is a function object and is called under a
 * mutex.
 */
#include "engine/Time.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>

#include "engine/Log.hpp"
#include "engine/World.hpp"

namespace Engine {
namespace {

struct TimeState {
    std::atomic<std::int64_t> frameCount{0};
    std::atomic<std::int64_t> deltaNs{0};
    std::atomic<std::int64_t> unscaledDeltaNs{0};
    std::atomic<std::int64_t> scaledNs{0};
    std::atomic<std::int64_t> unscaledNs{0};
    std::atomic<float> scale{1.0f};
    std::mutex clockMutex;
    std::function<double()> clock;  // guarded by clockMutex
    std::int64_t clockStartNs = 0;  // guarded by clockMutex
};

TimeState& State() {
    static TimeState s;
    return s;
}

std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// An injected clock answers in seconds, so 1.5 becomes 1,500,000,000 ns.
std::int64_t ClockNs(const std::function<double()>& clock) {
    return clock ? std::llround(clock() * 1e9) : SteadyNs();
}

double Seconds(std::int64_t ns) { return static_cast<double>(ns) / 1e9; }

}  // namespace

namespace detail {

void TimeReset(std::function<double()> realClock) {
    auto& s = State();
    s.frameCount = 0;
    s.deltaNs = 0;
    s.unscaledDeltaNs = 0;
    s.scaledNs = 0;
    s.unscaledNs = 0;
    s.scale = 1.0f;
    std::lock_guard lock(s.clockMutex);
    s.clock = std::move(realClock);
    s.clockStartNs = ClockNs(s.clock);
}

void TimeAdvance(std::int64_t unscaledNs) {
    auto& s = State();
    // A delta of 16,000,000 ns at scale 0.5 gives 8,000,000 ns. The same rounded number goes into
    // the delta and the total, so the total stays the exact sum of the deltas.
    const auto scaled = std::llround(static_cast<double>(unscaledNs) * s.scale.load());
    s.frameCount.fetch_add(1);
    s.unscaledDeltaNs = unscaledNs;
    s.deltaNs = scaled;
    s.unscaledNs.fetch_add(unscaledNs);
    s.scaledNs.fetch_add(scaled);
}

std::int64_t ScaledNs() { return State().scaledNs.load(); }
std::int64_t UnscaledNs() { return State().unscaledNs.load(); }
std::int64_t RealNs() {
    auto& s = State();
    std::lock_guard lock(s.clockMutex);
    return ClockNs(s.clock) - s.clockStartNs;
}

}  // namespace detail

float Time::DeltaTime() { return static_cast<float>(Seconds(State().deltaNs.load())); }
float Time::UnscaledDeltaTime() { return static_cast<float>(Seconds(State().unscaledDeltaNs.load())); }
float Time::TimeScale() { return State().scale.load(); }
void Time::SetTimeScale(float scale) {
    // The negated comparison also refuses NaN, for which `>=` is false; infinity would pass it and
    // needs its own test.
    if (!(scale >= 0.0f) || std::isinf(scale)) {
        Log::Error("Time scale must be a finite value of 0 or more");
        return;
    }
    State().scale = scale;
}
double Time::ScaledTime() { return Seconds(State().scaledNs.load()); }
double Time::UnscaledTime() { return Seconds(State().unscaledNs.load()); }
double Time::RealtimeSinceStartup() { return Seconds(detail::RealNs()); }
std::int64_t Time::FrameCount() { return State().frameCount.load(); }

}  // namespace Engine
