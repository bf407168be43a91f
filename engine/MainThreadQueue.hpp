#pragma once
// The one hand-off of work from any thread to the main thread. Every layer that queues
// work for the main thread (Loop::Post, the framework's ThreadMgr, the SDK's ZelThreadMgr
// and ThreadManager) posts here, each into its own lane. A lane is drained where its layer
// says in the frame:
//
//   Loop      by the loop, in the actions phase of every frame (Loop.hpp)
//   Shell     by the app shell's per-frame work (ThreadMgr::FixedUpdate)
//   SdkFrame  by the SDK's per-frame hook (ThreadManager::Update)
//   SdkPump   by the SDK's 0.1 s pump (ZelThreadMgr::FixedUpdate)
//
// Rules for every lane: actions run on the main thread only (whoever calls Drain), in
// posting order, one at a time outside the lock (an action may wait for a thread that
// posts); a post takes no lock, and a drain takes what is queued from the lane in one go, so
// posters never wait for each other or for the drain, and what it took stays the lane's
// until run; a closed lane refuses posts, and closing it drops what it holds, taken or not
// (destroyed outside the lock, so their captures may post again).
// The Loop lane is open while a loop lives; Shell is opened and closed by its layer; the SDK
// lanes are always open.

#include <chrono>
#include <cstddef>
#include <functional>

namespace Engine {

class MainThreadQueue {
public:
    using Action = std::function<void()>;
    enum class Lane { Loop, Shell, SdkFrame, SdkPump };

    // Any thread. False (and nothing queued) when the lane is closed. An empty action is
    // queued as well; the drain skips it.
    static bool Post(Lane lane, Action action);

    enum class Pass {
        // Only what was queued before the drain began; what is posted meanwhile waits for
        // the next drain. An exception is logged (message and backtrace) and the drain goes on.
        Snapshot,
        // Until the lane is empty, also what is posted while it runs. An exception ends the
        // drain and reaches the caller; the failed action is gone, the rest stay queued. A
        // Drain from inside one of its actions goes on with the same queue (each action runs
        // once, in order).
        UntilEmpty,
    };
    // Main thread (the caller's thread runs the actions).
    static void Drain(Lane lane, Pass pass);

    // Opening empties the lane; closing drops what it holds (so a drain under way ends after
    // its current action). Any thread.
    static void Open(Lane lane);
    static void Close(Lane lane);
    static bool IsOpen(Lane lane);

    static std::size_t Pending(Lane lane);
    // Over all lanes.
    static std::size_t Pending();

    // For a host idle between frames: sleeps until an action is queued in any lane, or
    // `timeout` has passed. Whether an action is queued. A post wakes the sleeper at once,
    // so work from another thread does not wait out the rest of the sleep.
    static bool WaitForWork(std::chrono::nanoseconds timeout);
};

}  // namespace Engine
