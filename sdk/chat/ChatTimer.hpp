#pragma once
// Repeating timers of the chat supervision. Every tick runs on the one timer thread (never
// on the caller's), one tick at a time. Time is the steady clock, or, for tests, a manual
// clock that moves only with Advance(): due ticks then run in time order on the timer
// thread before Advance returns.
//
// Start() arms the timer for one interval from now (a running timer keeps its schedule);
// Stop() disarms it; a tick already running finishes. Any thread, also from a tick.

#include <cstdint>
#include <functional>
#include <memory>

namespace Zel::Chat {

class ChatTimer {
public:
    static std::shared_ptr<ChatTimer> Create(int64_t intervalMs, std::function<void()> tick);
    ~ChatTimer();
    ChatTimer(const ChatTimer&) = delete;
    ChatTimer& operator=(const ChatTimer&) = delete;

    void Start();
    void Stop();
    bool Enabled() const;
    // A running timer restarts its countdown with the new interval (at least 1 ms).
    void SetInterval(int64_t intervalMs);
    int64_t Interval() const;

    struct Impl;

private:
    explicit ChatTimer(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}
    std::shared_ptr<Impl> m_impl;
};

class ChatTimerClock {
public:
    // Manual time from now on; onTime (may be empty) is told the manual milliseconds
    // elapsed before each tick and at the end of each Advance, on the timer thread.
    static void UseManualTime(std::function<void(int64_t elapsedMs)> onTime = {});
    static void UseSteadyTime();
    static bool IsManual();
    // Manual time: moves the clock, running every tick due up to the new time, and returns
    // when they have run. Must not be called from a tick.
    static void Advance(int64_t ms);
    static int64_t NowMs();
};

}  // namespace Zel::Chat
