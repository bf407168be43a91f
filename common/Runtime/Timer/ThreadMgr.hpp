#pragma once
// The door between worker threads and the main thread: RunInMainThread queues an action
// from any thread; the app shell drains the queue once per frame with FixedUpdate, before
// any other frame work. Also starts named worker threads and keeps a list of them.
//
// The queue is the Shell lane of Engine::MainThreadQueue: the drain takes one action at a
// time under the queue's lock and runs it outside, so an action may wait for a worker that
// is queueing; actions queued while the drain runs (by an action or by a worker) still run
// in the same drain.

#include <functional>
#include <stop_token>

namespace Qvn {

class ThreadMgr {
public:
    using Action = std::function<void()>;

    // Records the calling thread as the main thread, opens an empty queue and empties the
    // thread list (threads still running are not stopped).
    static void Init();
    // Drops the queued actions and closes the queue; then empties the thread list without
    // stopping or joining anything. Later RunInMainThread calls are refused.
    static void DeInit();
    // Main-thread tick: forgets finished threads, then drains the queue. An exception from
    // an action leaves FixedUpdate; the actions after it run at the next tick. Called from
    // inside an action, it goes on with the same drain.
    static void FixedUpdate();
    static bool IsMainThread();

    // Starts a thread named "ThreadMgr_<id>" running threadFun; returns its id (> 0), or
    // 0 on failure. The stop-token form lets CloseThread ask the thread to end.
    static int OpenThread(std::function<void()> threadFun, bool isBackground = true);
    static int OpenThread(std::function<void(std::stop_token)> threadFun, bool isBackground = true);
    // Asks the thread to stop and forgets it: a finished or foreground thread is joined,
    // a background thread that is still running is left to end on its own.
    static void CloseThread(int threadId);
    static void CloseThreadAll();
    static int ThreadCount();

    // Queues an action for the next FixedUpdate. Any thread. Refused (false, error
    // logged) while the queue is closed: before Init or after DeInit.
    static bool RunInMainThread(Action fun);
    static size_t PendingCount();
};

}  // namespace Qvn
