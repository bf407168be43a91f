#pragma once
// The second main-thread queue (the SdkFrame lane of Engine::MainThreadQueue): always
// queues, drained once per frame by the SDK's per-frame hook. An action's exception is
// written to the error log with its text and the drain goes on with the rest.

#include <functional>
#include <string_view>

#include "engine/MainThreadQueue.hpp"

namespace Zel {

class ThreadManager {
public:
    using Action = std::function<void()>;
    // Any thread; also an empty entry is queued (the drain skips it).
    static void RunInMainThread(Action fun);
    static void Update();
    static size_t QueuedCount();
    // Drains `lane` until it is empty; each action's exception is logged (named after
    // `queue`) and the drain goes on. Main thread.
    static void DrainLogged(Engine::MainThreadQueue::Lane lane, std::string_view queue);
};

}  // namespace Zel
