#pragma once
// One-shot countdowns and repeating ticks driven by the frame delta on the main thread.
// The manager hangs on the frame update registry under "TimerManager" (Update on the
// per-frame list, LateUpdate on the late list). Timers made or destroyed during a frame
// are staged and merged in the late update, so the per-frame walk never changes the map
// it walks. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Qvn {

class TimerManager {
public:
    static constexpr int64_t Inf = 4294967295LL;

    // The handle given to callers.
    class TimerHandler {
    public:
        virtual ~TimerHandler() = default;
        // Stops counting and resets the times; the timer stays until destroyed.
        virtual void Stop() = 0;
        // Counts from zero again.
        virtual void Restart() = 0;
        // Stops and removes the timer at the next late update.
        virtual void Destroy() = 0;
        virtual std::string ToString() const = 0;
    };
    using Callback = std::function<void()>;
    using Handle = std::shared_ptr<TimerHandler>;

    static void Init();
    static void DeInit();
    // Drops every timer (not stopped: dropped). From inside a timer callback the rest of
    // the frame's walk is skipped and the timers are dropped when the walk ends.
    static void Clear();

    static Handle CountDown(double second, Callback callback);
    static Handle Tick(double second, float interval, Callback callback);

    static void Update(float deltaTime);
    static void LateUpdate(float deltaTime);

    static bool IsInitialized();
    // Live timers (merged), for inspection.
    static size_t TimerCount();
    static size_t StagedCount();
};

}  // namespace Qvn
