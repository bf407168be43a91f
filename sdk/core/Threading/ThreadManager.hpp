#pragma once
// The second main-thread queue (the SdkFrame lane of Engine::MainThreadQueue): always
// queues, drained once per frame by the SDK's per-frame hook. An action's exception ends
// the pass silently; the rest wait a frame.

#include <functional>

namespace Zel {

class ThreadManager {
public:
    using Action = std::function<void()>;
    // Any thread; also an empty entry is queued (the drain skips it).
    static void RunInMainThread(Action fun);
    static void Update();
    static size_t QueuedCount();
};

}  // namespace Zel
