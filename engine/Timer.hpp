#pragma once
// Timers on the engine clock: Time's unscaled time, advanced once per frame by the loop (tests
// move it with Loop::Step). The SDK's and the chat's timers tick here; routine and task waits
// and the framework's TimerManager keep their own.
//
// Ticks run on the main thread, in the loop's actions phase right after the posted actions,
// oldest due time first (equal times in the order the timers were made); a frame that passes
// several due times of a timer runs each of them. A tick runs outside every lock, so it may
// start, stop or make timers, its own included. An exception from a tick is logged (message
// and backtrace) and the timer goes on.
//
// Any thread may make, start and stop a timer. While armed a timer is kept alive by the clock,
// so dropping the last handle does not stop it: Stop() does. Without a live loop nothing ticks;
// a timer armed then counts from the next loop's start, and one still armed when a loop ends
// keeps the time it had left.

#include <cstdint>
#include <functional>
#include <memory>

namespace Engine {

class Timer : public std::enable_shared_from_this<Timer> {
public:
    // Made disarmed. A repeating timer ticks every interval until stopped; a one-shot timer
    // disarms itself when it ticks. The interval is at least 1 ms.
    static std::shared_ptr<Timer> Create(std::int64_t intervalMs, std::function<void()> tick,
                                         bool repeating = true);
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Arms the timer for one interval from now; an armed timer keeps its schedule.
    void Start();
    // Disarms it; a tick already running finishes.
    void Stop();
    bool Enabled() const;
    // An armed timer restarts its countdown with the new interval.
    void SetInterval(std::int64_t intervalMs);
    std::int64_t Interval() const;
    // Ticks run (or begun) so far.
    std::int64_t TickCount() const;

    // The timers' clock in milliseconds: the live loop's unscaled time. Any thread.
    static std::int64_t NowMs();

    struct State;

private:
    Timer() = default;
    std::shared_ptr<State> m_state;
};

namespace detail {
// The loop's side (engine-internal): start and end of a loop, and the tick pass of a frame.
void TimersLoopStarted();
void TimersLoopEnded();
void RunTimers();
}  // namespace detail

}  // namespace Engine
