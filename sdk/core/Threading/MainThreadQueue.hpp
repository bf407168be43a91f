#pragma once
// A locked queue of actions for the main thread, shared by ZelThreadMgr and ThreadManager.
// A drain swaps the queue out under the lock and runs the actions outside it, so a thread
// that queues meanwhile never waits for the drain; actions queued during the drain run in
// the same pass. An action that throws ends the pass: the actions behind it go back to the
// front of the queue, and the exception reaches the caller of Drain.

#include <deque>
#include <functional>
#include <mutex>

namespace Zel {

class MainThreadQueue {
public:
    using Action = std::function<void()>;
    void Push(Action action);
    // Runs everything queued (empty entries skipped). Rethrows an action's exception.
    void Drain();
    size_t Size() const;

private:
    mutable std::mutex m_mutex;
    std::deque<Action> m_actions;
};

}  // namespace Zel
