#pragma once
// The main loop: one per process at a time, created and driven on the main thread.
//
// A frame runs these phases, in this order:
//   1. Time      Time's values advance (frame count, deltas, game and unscaled time).
//   2. Actions   Log::PumpMainThread(), then the actions Post()ed before this phase began,
//                in posting order, outside the queue's lock (the Loop lane of
//                MainThreadQueue.hpp). Actions posted while they run go to the next frame.
//                Then the ticks of every timer due by the frame's time (Timer.hpp).
//   3. Start     Start() of every active-and-enabled component that has not started yet, in
//                the order they were enabled.
//   4. Update    Update() of every started, active-and-enabled component, same order.
//                Components enabled during this phase are first updated next frame.
//   5. Routines  routines whose wait is over are stepped (Routine.hpp).
//   6. Tasks     task continuations: resumptions queued from other threads, then waits that
//                ended (NextFrame, Delay, WaitUntil, cancellation time-outs), then everything
//                these queue in turn until nothing is left (Task.hpp).
//   7. Late      LateUpdate() of every started, active-and-enabled component.
//   7b. UI       tweens advance, then the UI stage: root canvases placed, layout, then
//                graphics rebuilt (engine/UI/CanvasUpdateRegistry.hpp). Pointer events
//                are delivered first in phase 4 (engine/UI/EventSystem.hpp).
//   7c. GUI      one immediate-mode GUI pass (engine/Gui/ImmediateGui.hpp).
//   8. End       objects and components passed to Destroy() are destroyed; routines waiting
//                for the end of the frame are stepped; destroys they asked for run too.
// An exception leaving any callback is logged (message and backtrace) and the frame goes on.
//
// Quit() ends Run()/RunUntil() after the current frame; OnApplicationQuit() is sent to every
// active-and-enabled component once, when the loop stops after Quit() or, failing that,
// when the loop is destroyed. Destroying the loop then destroys every scene object
// (OnDisable, OnDestroy), shuts the default thread pool down and destroys every task
// frame still suspended.

#include <cstdint>
#include <functional>
#include <memory>

namespace Engine {

class Loop {
public:
    // The frame rates a loop accepts (frames per second); others are refused with
    // std::invalid_argument, so a frame's length always fits the clock's nanoseconds.
    static constexpr double kMinFrameRate = 1;
    static constexpr double kMaxFrameRate = 1000;
    static bool IsValidFrameRate(double framesPerSecond) {
        return framesPerSecond >= kMinFrameRate && framesPerSecond <= kMaxFrameRate;
    }

    struct Options {
        // Frames per second of Run() and RunUntil(), kMinFrameRate to kMaxFrameRate.
        double targetFrameRate = 60;
        // Run() and RunUntil() step 1/targetFrameRate each frame without sleeping.
        bool fast = false;
        // Real delta of a Run() frame is clamped to this (seconds).
        double maximumDeltaTime = 1.0 / 3.0;
        // Monotonic seconds; the steady clock when empty. Read by Time::RealtimeSinceStartup
        // and by Run()'s pacing.
        std::function<double()> realClock;
    };

    enum class Phase { Idle, Time, Actions, Start, Update, Routines, Tasks, LateUpdate, EndOfFrame };

    Loop();
    explicit Loop(Options options);
    // A second loop while one exists is a programming error (std::logic_error).
    ~Loop();
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    // The live loop, or nullptr.
    static Loop* Current();
    // Queues an action for the main thread (phase 2 of the next frame, or of this frame
    // when that phase has not begun). Any thread. Without a loop the action is dropped
    // (and a warning logged).
    static void Post(std::function<void()> action);
    // Whether the caller runs on the thread that created the live loop.
    static bool IsMainThread();

    // One frame whose real (unscaled) delta is `unscaledDeltaSeconds`. For tests and hosts
    // that pace frames themselves. Must not be called from inside a frame.
    void Step(double unscaledDeltaSeconds);
    // Runs `frames` frames at the target frame rate (or fast). Returns the frames run, fewer
    // when Quit() was called.
    std::int64_t Run(std::int64_t frames);
    // Runs frames until `done` returns true (checked before the first frame and after
    // each), Quit(), or `timeoutSeconds` of real time. Returns done's last answer.
    bool RunUntil(const std::function<bool()>& done, double timeoutSeconds = 10.0);
    // Ends Run()/RunUntil() after the current frame (see above).
    void Quit();
    bool IsQuitting() const;

    // Sends OnApplicationPause(paused) to every active-and-enabled component, now, when
    // the state changes.
    void SetPaused(bool paused);
    bool IsPaused() const;
    // Sends OnApplicationFocus(focused) to every active-and-enabled component, now, when
    // the state changes. The application starts focused.
    void SetFocused(bool focused);
    bool IsFocused() const;

    void SetTargetFrameRate(double framesPerSecond);
    double TargetFrameRate() const;
    void SetFast(bool fast);

    Phase CurrentPhase() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Engine
